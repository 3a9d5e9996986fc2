#pragma once

#include <QLoggingCategory>

// "kestrow.shell": the application's life cycle and its window.
Q_DECLARE_LOGGING_CATEGORY(shellLog)
