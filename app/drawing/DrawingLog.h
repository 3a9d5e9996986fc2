#pragma once

#include <QLoggingCategory>

// "com.Kestrow.Quenvar.drawing": the drawing kit's refusals.
Q_DECLARE_LOGGING_CATEGORY(drawingLog)
