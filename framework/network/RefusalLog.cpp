/*
 * Thins a repeating event to one log line per period: lineDue() decides and counts what it holds
 * back, and writeLine() folds that count into the next line and resets it.
 */
#include "network/RefusalLog.h"

namespace kestrow {

RefusalLog::RefusalLog(Category category, Clock clock, std::chrono::milliseconds period, QtMsgType level,
                       const char* counted)
    : category_(category), clock_(std::move(clock)), period_(period), level_(level), counted_(counted)
{
}

bool RefusalLog::lineDue()
{
    const auto now = clock_();
    // lastLine_ is empty before the first event, so that one is logged at once. Held-back events
    // leave lastLine_ alone; otherwise a steady flood would push the next line off forever.
    if (lastLine_ && now - *lastLine_ < period_) {
        ++unreported_;
        return false;
    }
    lastLine_ = now;
    return true;
}

void RefusalLog::writeLine(const QString& what)
{
    const QString line = unreported_ == 0
        ? what
        : QStringLiteral("%1 (and %2 more %3 since the last report)").arg(what).arg(unreported_).arg(QLatin1String(counted_));
    unreported_ = 0;
    if (level_ == QtInfoMsg)
        qCInfo(category_).noquote() << line;
    else if (level_ == QtDebugMsg)
        qCDebug(category_).noquote() << line;
    else
        qCWarning(category_).noquote() << line;
}

} // namespace kestrow
