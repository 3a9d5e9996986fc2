#pragma once

#include <QLoggingCategory>
#include <QString>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

namespace kestrow {

// Says what the receive side refused (or another event a flood can repeat) at
// most once a period: a flood costs one line per period, which counts the
// events it stands for. Not thread-safe: its owner calls it from one thread
// at a time.
class RefusalLog {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Category = const QLoggingCategory& (*)();

    static constexpr std::chrono::seconds defaultPeriod{10};

    // `counted` names what the count of a line stands for ("refused", "dropped").
    RefusalLog(Category category, Clock clock, std::chrono::milliseconds period = defaultPeriod,
               QtMsgType level = QtWarningMsg, const char* counted = "refused");

    // `describe` makes the line's text, and runs only when a line is due: a
    // flood costs a count, not a formatted text, per refusal.
    template <typename Describe>
    void refused(Describe&& describe)
    {
        if (lineDue())
            writeLine(describe());
    }

private:
    // Counts the event when no line is due.
    bool lineDue();
    void writeLine(const QString& what);

    const Category category_;
    const Clock clock_;
    const std::chrono::milliseconds period_;
    const QtMsgType level_;
    const char* const counted_;
    std::optional<std::chrono::steady_clock::time_point> lastLine_;
    std::size_t unreported_ = 0;   // events since the last line
};

} // namespace kestrow
