#pragma once

#include <QValidator>

namespace kestrow {

// What a channel's name field accepts: a name that fits the hardware's name
// field, counted in the UTF-8 bytes the packets carry, so no name is cut.
// A name that already exceeds it (one not typed here) can only shrink to fit.
class ChannelNameValidator final : public QValidator {
    Q_OBJECT
public:
    static constexpr int capacityBytes = 9;

    using QValidator::QValidator;

    static bool fits(const QString& name) { return name.toUtf8().size() <= capacityBytes; }

    State validate(QString& input, int&) const override { return fits(input) ? Acceptable : Invalid; }
};

} // namespace kestrow
