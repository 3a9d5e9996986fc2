#pragma once

#include <QLoggingCategory>

// "com.Kestrow.Quenvar.shell": the application's life cycle and its window.
Q_DECLARE_LOGGING_CATEGORY(shellLog)
