#include "support/NarrowWindowSchedules.h"

#include <array>
#include <random>
#include <vector>

namespace kestrow::test {

namespace {

using namespace std::chrono_literals;
using Kind = SimulationStep::Kind;
using Milliseconds = std::chrono::milliseconds;

// The things edited twice: two channels' names, the rig's two mixers' names
// and two submixes.
struct EditedThing {
    Kind kind;
    int number;
};
constexpr std::array editedThings{
    EditedThing{Kind::renameChannel, PeerSimulation::firstChannel},
    EditedThing{Kind::renameChannel, PeerSimulation::firstChannel + 1},
    EditedThing{Kind::renameMixer, PeerSimulation::firstMixer},
    EditedThing{Kind::renameMixer, PeerSimulation::firstMixer + 1},
    EditedThing{Kind::renameSubmix, PeerSimulation::submixChannel},
    EditedThing{Kind::renameSubmix, PeerSimulation::submixChannel + 1},
};

// Every draw is taken from mt19937 alone, whose sequence the standard fixes,
// so a seed gives the same schedule with any library.
class NarrowWindowDraw {
public:
    NarrowWindowDraw(std::uint32_t seed, int copies, SimulationPeriods periods)
        : random_(seed)
        , copies_(copies)
        , periods_(periods)
        , search_(periods.peer(0, QString()).searchPeriod)
        , silence_(periods.peer(0, QString()).keepAlive.silence)
        , editedAt_(static_cast<std::size_t>(copies), -savedWithin)
    {
    }

    SimulationSchedule draw()
    {
        add(SimulationStep{Kind::start, server});
        add(SimulationStep{Kind::awaitServing, server});
        for (int copy = 1; copy < copies_; ++copy)
            add(SimulationStep{Kind::start, copy});
        for (int episodes = 2 + below(3); episodes > 0; --episodes) {
            if (below(3) == 0)
                editWhileTheServerIsHeld();
            else
                editHeldOnItsWay();
        }
        if (below(2) == 0)
            askerVanishes();
        else
            requestLostInACut();
        return schedule_;
    }

private:
    // A vanished copy saved nothing since its periodic saves: its session
    // every 200 ms, its kept edits every second, late on a busy machine.
    static constexpr Milliseconds savedWithin{3000};

    int below(int bound) { return static_cast<int>(random_() % static_cast<std::uint32_t>(bound)); }

    // Copy 0 serves throughout: a cut or hold shorter than the silence bound
    // drops nobody, and the last episode is left to the check.
    static constexpr int server = 0;

    int anyClient() { return 1 + below(copies_ - 1); }

    void add(SimulationStep step, Milliseconds after = 0ms)
    {
        step.after = after;
        clock_ += after;
        schedule_.push_back(std::move(step));
    }

    // After the last step.
    void pause(Milliseconds more)
    {
        schedule_.back().after += more;
        clock_ += more;
    }

    void edit(const EditedThing& thing, int copy, Milliseconds after)
    {
        add(SimulationStep{thing.kind, copy, thing.number, QStringLiteral("w%1c%2").arg(schedule_.size()).arg(copy)},
            after);
        editedAt_[static_cast<std::size_t>(copy)] = clock_ - after;
    }

    const EditedThing& anyThing()
    {
        return editedThings[static_cast<std::size_t>(below(static_cast<int>(editedThings.size())))];
    }

    void awaitEveryClient() { add(SimulationStep{Kind::awaitClients, server, copies_ - 1}); }

    // The client's edit waits in the cut while the server makes its own later
    // one; the cut lasts less than the silence bound, so the connection stays
    // and the server reads the frame as sent live.
    void editHeldOnItsWay()
    {
        const int client = anyClient();
        const EditedThing& thing = anyThing();
        awaitEveryClient();
        add(SimulationStep{Kind::cut, client});
        edit(thing, client, silence_ * (3 + below(3)) / 10);
        edit(thing, server, Milliseconds(20 * below(2)));
        add(SimulationStep{Kind::heal, client}, search_);
    }

    // Held for less than the silence bound, the server makes its own edit as
    // soon as it runs again: before or after it reads the client's.
    void editWhileTheServerIsHeld()
    {
        const int client = anyClient();
        const EditedThing& thing = anyThing();
        awaitEveryClient();
        add(SimulationStep{Kind::suspend, server});
        edit(thing, client, silence_ * (2 + below(3)) / 10);
        add(SimulationStep{Kind::resume, server});
        edit(thing, server, search_);
    }

    // The old server reads the request, and after its pause looks for the
    // asker, whose record lingers: its connection is never taken. The other
    // copies quit first, or one of them would serve under the asker's name
    // before the old server looks. The old server must serve by the
    // vanishing's bound, before the check starts the asker again.
    void askerVanishes()
    {
        const int asker = anyClient();
        awaitEveryClient();
        for (int copy = 1; copy < copies_; ++copy) {
            if (copy != asker)
                add(SimulationStep{Kind::quit, copy});
        }
        if (const Milliseconds since = clock_ - editedAt_[static_cast<std::size_t>(asker)]; since < savedWithin)
            pause(savedWithin - since);
        add(SimulationStep{Kind::becomeServer, asker});
        const std::array<Milliseconds, 3> published{0ms, 20ms, periods_.probing() / 2};
        add(SimulationStep{Kind::awaitPublished, asker}, published[static_cast<std::size_t>(below(3))]);
        add(SimulationStep{Kind::vanish, asker});
        add(SimulationStep{Kind::awaitOneServer, server});
    }

    // The request waits in the cut until the old server has dropped the
    // silent asker; the heal comes while the leaving bound still runs, a
    // third of a search or more after the drop.
    void requestLostInACut()
    {
        const int asker = anyClient();
        awaitEveryClient();
        add(SimulationStep{Kind::cut, asker}, Milliseconds(20 * below(2)));
        add(SimulationStep{Kind::becomeServer, asker}, silence_ + search_ / 3 + search_ * below(3));
        add(SimulationStep{Kind::heal, asker});
    }

    std::mt19937 random_;
    const int copies_;
    const SimulationPeriods periods_;
    const Milliseconds search_;
    const Milliseconds silence_;
    std::vector<Milliseconds> editedAt_;
    Milliseconds clock_{0};
    SimulationSchedule schedule_;
};

} // namespace

SimulationSchedule narrowWindowSchedule(std::uint32_t seed, int copies, SimulationPeriods periods)
{
    return NarrowWindowDraw(seed, copies, periods).draw();
}

} // namespace kestrow::test
