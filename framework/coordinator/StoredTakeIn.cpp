#include "coordinator/StoredTakeIn.h"

#include "coordinator/SessionBound.h"
#include "persistence/MixRecord.h"
#include "persistence/SubmixRecord.h"

#include <algorithm>

namespace kestrow {

namespace {

// One thing of a whole (a mixer, an input channel, the settings): how two
// wholes compare in it, how it is taken from one into another, and its words.
template <typename Whole>
struct Thing {
    const char* word;
    bool (*same)(const Whole& a, const Whole& b);
    void (*take)(const Whole& from, Whole& to);
    // The value shown beside the word, where it is a name.
    QString (*shown)(const Whole& whole) = nullptr;
};

enum class Outcome { unchanged, taken, keptOwn };

// The stored value is taken unless this copy changed it since it read it;
// where both changed it, and not alike, this copy's stays.
template <typename Whole>
Outcome takeThing(const Thing<Whole>& thing, const Whole& read, const Whole& stored, Whole& mine)
{
    if (thing.same(stored, read) || thing.same(mine, stored))
        return Outcome::unchanged;
    if (!thing.same(mine, read))
        return Outcome::keptOwn;
    thing.take(stored, mine);
    return Outcome::taken;
}

// "the name of mixer 258 "B258"", or the thing's word alone where `of` is empty.
template <typename Whole>
QString worded(const Thing<Whole>& thing, const QString& of, const Whole& whole)
{
    QString word = QStringLiteral("the ") + QLatin1StringView(thing.word);
    if (!of.isEmpty())
        word += QStringLiteral(" of ") + of;
    return thing.shown ? QStringLiteral("%1 \"%2\"").arg(word, thing.shown(whole)) : word;
}

// Takes each of `things` of a whole, noting in `taken` and `keptOwn` which it
// took and where this copy's own stayed. True when it took any.
template <typename Whole, std::size_t count>
bool takeThings(const Thing<Whole> (&things)[count], const Whole& read, const Whole& stored, Whole& mine,
                const QString& of, QStringList& taken, QStringList& keptOwn)
{
    bool any = false;
    for (const Thing<Whole>& thing : things) {
        switch (takeThing(thing, read, stored, mine)) {
        case Outcome::taken:
            any = true;
            taken << worded(thing, of, mine);
            break;
        case Outcome::keptOwn:
            keptOwn << worded(thing, of, mine);
            break;
        case Outcome::unchanged:
            break;
        }
    }
    return any;
}

// A thing that is one field of its whole.
template <typename Whole, auto field>
constexpr Thing<Whole> fieldThing(const char* word, QString (*shown)(const Whole&) = nullptr)
{
    return {word, [](const Whole& a, const Whole& b) { return a.*field == b.*field; },
            [](const Whole& from, Whole& to) { to.*field = from.*field; }, shown};
}

const Thing<Mixer> mixerThings[] = {
    fieldThing<Mixer, &Mixer::name>("name", [](const Mixer& mixer) { return mixer.name; }),
    fieldThing<Mixer, &Mixer::group>("group"),
    {"mix",
     [](const Mixer& a, const Mixer& b) { return MixRecord::fingerprint(a.mix) == MixRecord::fingerprint(b.mix); },
     [](const Mixer& from, Mixer& to) { to.mix = from.mix; }},
    fieldThing<Mixer, &Mixer::lockout>("lockouts"),
    fieldThing<Mixer, &Mixer::brightnessLevel>("brightness"),
    {"firmware versions",
     [](const Mixer& a, const Mixer& b) {
         return a.firmware == b.firmware && a.bootloaderFirmware == b.bootloaderFirmware;
     },
     [](const Mixer& from, Mixer& to) {
         to.firmware = from.firmware;
         to.bootloaderFirmware = from.bootloaderFirmware;
     }},
};

// Absent and empty both mean unnamed.
QString nameOf(const InputChannel& channel)
{
    return channel.name.value_or(QString());
}

const Thing<InputChannel> inputChannelThings[] = {
    {"name", [](const InputChannel& a, const InputChannel& b) { return nameOf(a) == nameOf(b); },
     [](const InputChannel& from, InputChannel& to) { to.name = from.name; }, &nameOf},
    fieldThing<InputChannel, &InputChannel::mode>("stereo link"),
};

// As the settings screen names them.
const Thing<AppSettingsModel> settingsThings[] = {
    fieldThing<AppSettingsModel, &AppSettingsModel::getNamesFromDevices>("switch \"Get Channel Names from Hub\""),
    fieldThing<AppSettingsModel, &AppSettingsModel::syncMixerLinksWithSources>(
        "switch \"Sync Mixer Links with Sources\""),
    fieldThing<AppSettingsModel, &AppSettingsModel::keepScreenFromDimming>("switch \"Keep Screen Awake\""),
    fieldThing<AppSettingsModel, &AppSettingsModel::mixerFirmwareUpdateAvailable>("notice of a firmware update"),
};

// A submix as the store keeps it: its name and what is kept beside it.
bool sameSubmix(const Submix& a, const Submix& b)
{
    return SubmixRecord::fingerprint(a) == SubmixRecord::fingerprint(b);
}

const Thing<Submix> submixThing = {"submix", &sameSubmix, [](const Submix& from, Submix& to) { to = from; }};

QString submixWorded(const Submix& submix)
{
    return QStringLiteral("submix %1 \"%2\"").arg(submix.hashValue()).arg(submix.name);
}

// Every item while they are few; past that the first ones and how many more.
QString listed(const QStringList& items)
{
    constexpr qsizetype shownAtMost = 24;
    if (items.size() <= shownAtMost)
        return items.join(QLatin1String(", "));
    return QStringLiteral("%1 and %2 more")
        .arg(items.first(shownAtMost).join(QLatin1String(", ")))
        .arg(items.size() - shownAtMost);
}

} // namespace

void StoredTakeIn::takeSession(const Session& read, const Session& stored, const HeardNames& heard, Session& mine)
{
    takeMixers(read, stored, mine);
    takeInputChannels(read, stored, heard, mine);
    takeSubmixes(read, stored, mine);
}

void StoredTakeIn::takeMixers(const Session& read, const Session& stored, Session& mine)
{
    for (const Mixer& theirs : stored.mixers) {
        const Mixer* wasRead = read.mixer(theirs.id);
        if (!mine.mixer(theirs.id)) {
            // Only the bound lets a mixer go, and only one nobody touched.
            if (wasRead && !theirs.touched)
                continue;
            if (!theirs.touched) {
                const std::optional<std::vector<std::uint16_t>> left =
                    session_bound::makeRoomForOneMore(mine, session_bound::untouchedMixers());
                if (!left)
                    continue;
                mixers_.insert(mixers_.end(), left->begin(), left->end());
            }
            Mixer joining = theirs;
            // Heard by the other copy, not by this one.
            joining.setConnection(HardwareConnection::disconnected);
            mine.mixers.push_back(std::move(joining));
            takeStamp(shared_thing::mixer(theirs.id), stored, mine);
            mixers_.push_back(theirs.id);
            taken_ << QStringLiteral("mixer %1 \"%2\"").arg(theirs.id).arg(theirs.name);
            continue;
        }
        Mixer asNew; // what a session holds of a mixer it has just heard of
        asNew.id = theirs.id;
        const Mixer& base = wasRead ? *wasRead : asNew;
        const QString of = QStringLiteral("mixer %1").arg(theirs.id);
        bool renamed = false;
        mine.modifyMixer(theirs.id, [&](Mixer& own) {
            const QString nameBefore = own.name;
            bool changed = !own.touched && theirs.touched;
            own.touched = own.touched || theirs.touched;
            changed = takeThings(mixerThings, base, theirs, own, of, taken_, keptOwn_) || changed;
            if (changed) {
                own.setControls();
                mixers_.push_back(own.id);
            }
            renamed = own.name != nameBefore;
        });
        if (renamed)
            takeStamp(shared_thing::mixer(theirs.id), stored, mine);
    }
}

void StoredTakeIn::takeInputChannels(const Session& read, const Session& stored, const HeardNames& heard,
                                     Session& mine)
{
    const std::size_t count =
        std::min({read.inputChannels.size(), stored.inputChannels.size(), mine.inputChannels.size()});
    for (std::size_t position = 0; position < count; ++position) {
        InputChannel base = read.inputChannels[position];
        const InputChannel& theirs = stored.inputChannels[position];
        InputChannel& own = mine.inputChannels[position];
        // The name the hardware reported counts as unchanged here where the
        // other copy renamed the channel.
        if (const auto found = heard.find(position);
            found != heard.end() && nameOf(own) == found->second && nameOf(theirs) != nameOf(base))
            base.name = own.name;
        const QString nameBefore = nameOf(own);
        if (takeThings(inputChannelThings, base, theirs, own, QStringLiteral("input channel %1").arg(position),
                       taken_, keptOwn_))
            inputChannels_.push_back(static_cast<int>(position));
        if (nameOf(own) != nameBefore)
            takeStamp(shared_thing::channel(own.channelNumber), stored, mine);
    }
}

void StoredTakeIn::takeSubmixes(const Session& read, const Session& stored, Session& mine)
{
    for (const Submix& theirs : stored.submixes) {
        const std::uint16_t hash = theirs.hashValue();
        const Submix* wasRead = read.submix(hash);
        Submix* own = mine.submix(hash);
        // One this copy deleted stays deleted.
        if (!own && wasRead)
            continue;
        if (!own) {
            mine.submixes.push_back(theirs);
            takeStamp(shared_thing::submix(theirs.slotID()), stored, mine);
            submixes_.push_back(hash);
            taken_ << submixWorded(theirs);
            continue;
        }
        // Read before: the rule of every thing; made on both copies since: this copy's stays unless alike.
        const Outcome outcome = wasRead ? takeThing(submixThing, *wasRead, theirs, *own)
            : sameSubmix(*own, theirs)  ? Outcome::unchanged
                                        : Outcome::keptOwn;
        if (outcome == Outcome::taken) {
            takeStamp(shared_thing::submix(theirs.slotID()), stored, mine);
            submixes_.push_back(hash);
            taken_ << submixWorded(theirs);
        } else if (outcome == Outcome::keptOwn) {
            keptOwn_ << submixWorded(*own);
        }
    }
    // One the other copy deleted leaves, unless this copy changed it.
    for (const Submix& wasRead : read.submixes) {
        const std::uint16_t hash = wasRead.hashValue();
        const Submix* own = mine.submix(hash);
        if (stored.submix(hash) || !own)
            continue;
        if (!sameSubmix(*own, wasRead)) {
            keptOwn_ << submixWorded(*own);
            continue;
        }
        std::erase_if(mine.submixes, [hash](const Submix& submix) { return submix.hashValue() == hash; });
        takeStamp(shared_thing::submix(wasRead.slotID()), stored, mine);
        submixes_.push_back(hash);
        taken_ << QStringLiteral("the deletion of submix %1").arg(hash);
    }
}

void StoredTakeIn::takeStamp(const QString& thing, const Session& stored, Session& mine)
{
    if (const auto found = stored.stamps.find(thing); found != stored.stamps.end()) {
        mine.stamps[thing] = found->second;
        stamps_[thing] = found->second;
    } else {
        mine.stamps.erase(thing);
    }
}

void StoredTakeIn::takeSettings(const AppSettingsModel& read, const AppSettingsModel& stored, AppSettingsModel& mine)
{
    settingsTaken_ = takeThings(settingsThings, read, stored, mine, QString(), taken_, keptOwn_);
}

QString StoredTakeIn::said() const
{
    QString line = QStringLiteral("Another copy of Kestrow stored in the data folder since this copy read it");
    if (!taken_.isEmpty())
        line += QStringLiteral("; taken in: %1").arg(listed(taken_));
    if (!keptOwn_.isEmpty())
        line += QStringLiteral("; changed here too, so this copy's own stays: %1").arg(listed(keptOwn_));
    return line;
}

} // namespace kestrow
