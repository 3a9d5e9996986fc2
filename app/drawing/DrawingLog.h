#pragma once

#include <QLoggingCategory>

// "kestrow.drawing": the drawing kit's refusals.
Q_DECLARE_LOGGING_CATEGORY(drawingLog)
