#pragma once

#include "model/InputChannel.h"
#include "model/Submix.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace kestrow {

struct Session;

// The kind of a knob source; its raw value is what JSON carries.
enum class MapsToKnobContentType { input = 0, submix = 1 };

std::optional<MapsToKnobContentType> mapsToKnobContentTypeFromRaw(std::int64_t raw);

// What a knob plays: one hub input channel or a submix, held by value.
// An identifier is unique only within its kind (input channel 3 and a submix
// whose hash is 3 share slotID 3), so identity is always kind and identifier.
class MapsToKnob {
public:
    MapsToKnob(InputChannel channel) : source_(std::move(channel)) {}
    MapsToKnob(Submix submix) : source_(std::move(submix)) {}

    // The input channels a submix gathers; absent for an input channel.
    std::optional<std::vector<MapsToKnob>> contents() const;
    // The submix's name, or the session's display name of the input channel.
    QString slotName(const Session& session) const;
    std::int64_t slotID() const;
    MapsToKnobContentType contentType() const;

    const InputChannel* inputChannel() const { return std::get_if<InputChannel>(&source_); }
    // Whether this is that very channel record: same number, mode and name.
    bool isRecordOf(const InputChannel& channel) const;
    const Submix* submix() const { return std::get_if<Submix>(&source_); }

    // Same kind and same identifier.
    friend bool operator==(const MapsToKnob& a, const MapsToKnob& b)
    {
        return a.contentType() == b.contentType() && a.slotID() == b.slotID();
    }

private:
    std::variant<InputChannel, Submix> source_;
};

} // namespace kestrow
