/*
 * Defines the shell's log category; debug messages are off by default.
 */
#include "shell/ShellLog.h"

Q_LOGGING_CATEGORY(shellLog, "kestrow.shell", QtInfoMsg)
