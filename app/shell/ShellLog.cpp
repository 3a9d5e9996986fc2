#include "shell/ShellLog.h"

Q_LOGGING_CATEGORY(shellLog, "com.Kestrow.Quenvar.shell", QtInfoMsg)
