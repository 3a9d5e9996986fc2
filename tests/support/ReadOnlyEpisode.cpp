#include "support/ReadOnlyEpisode.h"

namespace kestrow::test {

SimulationSchedule readOnlyEpisode(std::mt19937& draw, const std::vector<bool>& running,
                                   const std::vector<bool>& held, const std::vector<bool>& cutOff,
                                   const SimulationPeriods& periods)
{
    using Kind = SimulationStepKind;
    const auto below = [&](std::size_t bound) { return static_cast<int>(draw() % static_cast<std::uint32_t>(bound)); };
    std::vector<int> owners;
    std::vector<int> readers;
    for (std::size_t copy = 0; copy < running.size(); ++copy) {
        if (!held[copy])
            owners.push_back(static_cast<int>(copy));
        if (!running[copy])
            readers.push_back(static_cast<int>(copy));
    }
    if (owners.empty() || readers.empty())
        return {};
    const int reader = readers[static_cast<std::size_t>(below(readers.size()))];
    std::erase(owners, reader);
    if (owners.empty())
        return {};
    const int owner = owners[static_cast<std::size_t>(below(owners.size()))];
    const bool ownerRan = running[static_cast<std::size_t>(owner)];
    const int apart = below(3);   // linked, the copy on the view cut off, or the owner
    const int cut = apart == 1 ? reader : apart == 2 ? owner : -1;
    const bool cutHere = cut >= 0 && !cutOff[static_cast<std::size_t>(cut)];

    SimulationStep settled{Kind::start, owner, 0, QString(), periods.editGap()};
    // A folder another copy holds is refused read-only too: the owner starts
    // second, as no lock can be made on the view.
    SimulationSchedule steps;
    if (ownerRan)
        steps.emplace_back(Kind::quit, owner);
    if (cutHere)
        steps.push_back(SimulationStep{Kind::cut, cut});
    steps.emplace_back(Kind::readOnlyStart, reader, owner);
    steps.push_back(settled);
    const int channel = PeerSimulation::firstChannel + below(PeerSimulation::channelCount);
    std::vector<SimulationStep> renames;
    renames.emplace_back(Kind::renameChannel, reader, channel, QStringLiteral("ro%1c%2").arg(below(1000)).arg(reader),
                         periods.editGap());
    // The channel the other renames, the other channel (whose name the hub
    // reports), or a mixer.
    if (const int owners = below(3); owners < 2)
        renames.emplace_back(Kind::renameChannel, owner,
                             owners == 0 ? channel : 2 * PeerSimulation::firstChannel + 1 - channel,
                             QStringLiteral("ro%1c%2").arg(below(1000)).arg(owner), periods.editGap());
    else
        renames.emplace_back(Kind::renameMixer, owner, PeerSimulation::firstMixer + below(PeerSimulation::mixerCount),
                             QStringLiteral("ro%1c%2").arg(below(1000)).arg(owner), periods.editGap());
    if (below(2) == 0)
        std::swap(renames[0], renames[1]);
    steps.insert(steps.end(), renames.begin(), renames.end());
    steps.emplace_back(Kind::makeWritable, reader);
    steps.emplace_back(Kind::quit, owner);
    // It serves or joins with what it took in a while, the cut healed first.
    const std::chrono::milliseconds aWhile = 2 * periods.editGap();
    steps.emplace_back(Kind::awaitFolder, reader, 0, QString(), cutHere ? std::chrono::milliseconds(0) : aWhile);
    if (cutHere)
        steps.emplace_back(Kind::heal, cut, 0, QString(), aWhile);
    steps.emplace_back(Kind::quit, reader);
    if (ownerRan)
        steps.emplace_back(Kind::start, owner);
    return steps;
}

} // namespace kestrow::test
