/*
 * Builds the hub and mixer settings screens on the system's coordinator, without a parent, so the
 * caller must take ownership.
 */
#include "screens/HubAndMixerScreens.h"

#include "coordinator/KestrowSystem.h"
#include "screens/hub/HubSettingsScreen.h"
#include "screens/mixersettings/MixerSettingsScreen.h"

namespace kestrow {

QWidget* makeHubScreen(KestrowSystem& system)
{
    return new HubSettingsScreen(system.coordinator());
}

QWidget* makeMixerSettingsScreen(KestrowSystem& system, std::uint16_t mixerId)
{
    auto* screen = new MixerSettingsScreen(system.coordinator());
    // Kept in a local so the mixer looked up in it stays valid while it is shown.
    const Session session = system.coordinator().session();
    if (const Mixer* mixer = session.mixer(mixerId))
        screen->showMixer(*mixer);
    return screen;
}

} // namespace kestrow
