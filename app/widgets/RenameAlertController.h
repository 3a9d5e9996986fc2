#pragma once

#include "model/DeviceProtocols.h"
#include "model/Mixer.h"
#include "model/Submix.h"
#include "network/packets/MixerCommandPackets.h"
#include "widgets/AlertDialog.h"
#include "widgets/QuenvarAlertController.h"
#include "widgets/RenameEditor.h"

#include <functional>
#include <optional>
#include <type_traits>

namespace kestrow {

// How many bytes of a name the hardware keeps for this kind of record; no limit
// for kinds the hardware never shows.
template <UserNameable T>
constexpr std::optional<qsizetype> renameByteLimit()
{
    if constexpr (std::is_same_v<T, Mixer>)
        return qsizetype(MixerCommandPackets::mixerNameCapacity);
    else if constexpr (std::is_same_v<T, Submix>)
        return qsizetype(MixerCommandPackets::channelNameCapacity);
    else
        return std::nullopt;
}

// Makes the rename alert for a mixer, a submix or any other named record. The
// done handler receives a copy of the value carrying the new name; the caller's
// own value is never changed. The alert owns everything it needs: the caller
// keeps neither the controller nor the alert.
template <UserNameable T>
class RenameAlertController final : public QuenvarAlertController {
public:
    using QuenvarAlertController::makeAlert;

    AlertDialog* makeAlert(const QString& title, const QString& message, Style preferredStyle, T userNameable,
                           std::function<void()> cancelHandler, std::function<void(const T&)> doneHandler,
                           QWidget* parent = nullptr) const
    {
        AlertDialog* alert = makeAlert(title, message, preferredStyle, parent);
        const QString currentName = userNameable.name;
        auto apply = [value = std::move(userNameable), done = std::move(doneHandler)](const QString& name) mutable {
            value.name = name;
            if (done)
                done(value);
        };
        new RenameEditor(*alert, currentName, renameByteLimit<T>(), std::move(apply), std::move(cancelHandler));
        return alert;
    }
};

} // namespace kestrow
