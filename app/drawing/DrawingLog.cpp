#include "drawing/DrawingLog.h"

Q_LOGGING_CATEGORY(drawingLog, "com.Kestrow.Quenvar.drawing", QtInfoMsg)
