/*
 * Defines the drawing log category, with debug messages off by default.
 */
#include "drawing/DrawingLog.h"

Q_LOGGING_CATEGORY(drawingLog, "kestrow.drawing", QtInfoMsg)
