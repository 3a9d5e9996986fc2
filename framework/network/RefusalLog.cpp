#include "network/RefusalLog.h"

namespace kestrow {

RefusalLog::RefusalLog(Category category, Clock clock, std::chrono::milliseconds period)
    : category_(category), clock_(std::move(clock)), period_(period)
{
}

bool RefusalLog::lineDue()
{
    const auto now = clock_();
    if (lastLine_ && now - *lastLine_ < period_) {
        ++unreported_;
        return false;
    }
    lastLine_ = now;
    return true;
}

void RefusalLog::writeLine(const QString& what)
{
    if (unreported_ == 0)
        qCWarning(category_).noquote() << what;
    else
        qCWarning(category_).noquote() << what << QStringLiteral("(and %1 more refused since the last report)").arg(unreported_);
    unreported_ = 0;
}

} // namespace kestrow
