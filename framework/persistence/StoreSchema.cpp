#include "persistence/StoreSchema.h"

#include "persistence/StoreContext.h"

#include <QString>

namespace kestrow {

namespace {

// Version 1: a table per entity. Keys are the identifiers the values are saved
// under, so saving a stored value again updates it in place. A mix and its
// channels are keyed by their mixer (one mix per mixer, channels by knob
// position), input channels by their session and position (a channel kept
// outside a session by its identifier): their own identifiers are not unique.
// Many-to-many links are tables of their own.
void createVersion1(StoreContext& context)
{
    const char* statements[] = {
        R"(CREATE TABLE SessionMO (
               id TEXT PRIMARY KEY NOT NULL,
               selectedMixerID TEXT,
               saveOrder INTEGER NOT NULL))",
        R"(CREATE TABLE InputChannelMO (
               session TEXT REFERENCES SessionMO(id) ON DELETE CASCADE,
               position INTEGER NOT NULL,
               id TEXT NOT NULL,
               channelNumber INTEGER NOT NULL,
               mode INTEGER NOT NULL,
               name TEXT,
               UNIQUE (session, position)))",
        R"(CREATE TABLE HubMO (
               id TEXT PRIMARY KEY NOT NULL,
               channelCount INTEGER NOT NULL,
               clockStatus INTEGER NOT NULL,
               connection INTEGER NOT NULL,
               firmware BLOB,
               inputSelect INTEGER NOT NULL,
               lastResponseTime REAL NOT NULL,
               meters BLOB,
               positionInHubChain INTEGER NOT NULL,
               samplingRate INTEGER NOT NULL,
               temperature INTEGER NOT NULL))",
        R"(CREATE TABLE MixerMO (
               id TEXT PRIMARY KEY NOT NULL,
               bootloaderFirmware BLOB,
               brightnessLevel INTEGER NOT NULL,
               connection INTEGER NOT NULL,
               firmware BLOB,
               "group" INTEGER NOT NULL,
               lastResponseTime REAL NOT NULL,
               lockouts INTEGER NOT NULL,
               mixerType INTEGER NOT NULL,
               name TEXT))",
        R"(CREATE TABLE MixMO (
               mixer TEXT PRIMARY KEY NOT NULL REFERENCES MixerMO(id) ON DELETE CASCADE,
               identifier TEXT,
               auxVolume REAL NOT NULL,
               intercomVolume REAL NOT NULL,
               links INTEGER NOT NULL,
               masterVolume REAL NOT NULL))",
        R"(CREATE TABLE MixerChannelMO (
               mix TEXT NOT NULL REFERENCES MixMO(mixer) ON DELETE CASCADE,
               position INTEGER NOT NULL,
               identifier TEXT,
               pan REAL NOT NULL,
               sourceID INTEGER,
               sourceKind INTEGER,
               volume REAL NOT NULL,
               width REAL NOT NULL,
               PRIMARY KEY (mix, position)))",
        R"(CREATE TABLE SubmixMO (
               id TEXT PRIMARY KEY NOT NULL,
               builtDuringSession TEXT,
               mixerBuiltOn TEXT,
               name TEXT,
               slots BLOB NOT NULL,
               timeBuilt REAL NOT NULL))",
        R"(CREATE TABLE AppSettingsModelMO (
               single INTEGER PRIMARY KEY CHECK (single = 1),
               getNamesFromDevices INTEGER NOT NULL,
               keepScreenFromDimming INTEGER NOT NULL,
               mixerFirmwareUpdateAvailable INTEGER NOT NULL,
               syncMixerLinksWithSources INTEGER NOT NULL))",
        R"(CREATE TABLE SessionHubs (
               session TEXT NOT NULL REFERENCES SessionMO(id) ON DELETE CASCADE,
               position INTEGER NOT NULL,
               hub TEXT NOT NULL REFERENCES HubMO(id) ON DELETE CASCADE,
               PRIMARY KEY (session, position)))",
        R"(CREATE TABLE SessionMixers (
               session TEXT NOT NULL REFERENCES SessionMO(id) ON DELETE CASCADE,
               mixer TEXT NOT NULL REFERENCES MixerMO(id) ON DELETE CASCADE,
               PRIMARY KEY (session, mixer)))",
        R"(CREATE TABLE SessionSubmixes (
               session TEXT NOT NULL REFERENCES SessionMO(id) ON DELETE CASCADE,
               submix TEXT NOT NULL REFERENCES SubmixMO(id) ON DELETE CASCADE,
               PRIMARY KEY (session, submix)))",
        // Deleting a hub, mixer or submix looks its links up from this side.
        "CREATE INDEX SessionHubsByHub ON SessionHubs(hub)",
        "CREATE INDEX SessionMixersByMixer ON SessionMixers(mixer)",
        "CREATE INDEX SessionSubmixesBySubmix ON SessionSubmixes(submix)",
    };
    for (const char* statement : statements)
        context.execute(QString::fromLatin1(statement));
}

// Version 2: each session keeps its own mixers (with their mixes) and submixes,
// keyed by the session's id and their own; values stored on their own are kept
// under the session ''. Each session gets a copy of what it held, and the link
// tables go. A session's values go with it.
void giveEachSessionItsOwnMixersAndSubmixes(StoreContext& context)
{
    const char* statements[] = {
        // Renaming a table moves the references to it along.
        "ALTER TABLE MixerChannelMO RENAME TO MixerChannelMO_1",
        "ALTER TABLE MixMO RENAME TO MixMO_1",
        "ALTER TABLE MixerMO RENAME TO MixerMO_1",
        "ALTER TABLE SubmixMO RENAME TO SubmixMO_1",
        R"(CREATE TABLE MixerMO (
               session TEXT NOT NULL DEFAULT '',
               id TEXT NOT NULL,
               bootloaderFirmware BLOB,
               brightnessLevel INTEGER NOT NULL,
               connection INTEGER NOT NULL,
               firmware BLOB,
               "group" INTEGER NOT NULL,
               lastResponseTime REAL NOT NULL,
               lockouts INTEGER NOT NULL,
               mixerType INTEGER NOT NULL,
               name TEXT,
               PRIMARY KEY (session, id)))",
        R"(CREATE TABLE MixMO (
               session TEXT NOT NULL DEFAULT '',
               mixer TEXT NOT NULL,
               identifier TEXT,
               auxVolume REAL NOT NULL,
               intercomVolume REAL NOT NULL,
               links INTEGER NOT NULL,
               masterVolume REAL NOT NULL,
               PRIMARY KEY (session, mixer),
               FOREIGN KEY (session, mixer) REFERENCES MixerMO(session, id) ON DELETE CASCADE))",
        R"(CREATE TABLE MixerChannelMO (
               session TEXT NOT NULL DEFAULT '',
               mix TEXT NOT NULL,
               position INTEGER NOT NULL,
               identifier TEXT,
               pan REAL NOT NULL,
               sourceID INTEGER,
               sourceKind INTEGER,
               volume REAL NOT NULL,
               width REAL NOT NULL,
               PRIMARY KEY (session, mix, position),
               FOREIGN KEY (session, mix) REFERENCES MixMO(session, mixer) ON DELETE CASCADE))",
        R"(CREATE TABLE SubmixMO (
               session TEXT NOT NULL DEFAULT '',
               id TEXT NOT NULL,
               builtDuringSession TEXT,
               mixerBuiltOn TEXT,
               name TEXT,
               slots BLOB NOT NULL,
               timeBuilt REAL NOT NULL,
               PRIMARY KEY (session, id)))",
        "INSERT INTO MixerMO SELECT '', * FROM MixerMO_1",
        "INSERT INTO MixerMO SELECT l.session, m.* FROM SessionMixers AS l JOIN MixerMO_1 AS m ON m.id = l.mixer",
        "INSERT INTO MixMO SELECT m.session, x.* FROM MixerMO AS m JOIN MixMO_1 AS x ON x.mixer = m.id",
        "INSERT INTO MixerChannelMO SELECT x.session, c.* FROM MixMO AS x JOIN MixerChannelMO_1 AS c ON c.mix = x.mixer",
        "INSERT INTO SubmixMO SELECT '', * FROM SubmixMO_1",
        "INSERT INTO SubmixMO SELECT l.session, s.* FROM SessionSubmixes AS l JOIN SubmixMO_1 AS s ON s.id = l.submix",
        "DROP TABLE SessionMixers",
        "DROP TABLE SessionSubmixes",
        "DROP TABLE MixerChannelMO_1",
        "DROP TABLE MixMO_1",
        "DROP TABLE MixerMO_1",
        "DROP TABLE SubmixMO_1",
        R"(CREATE TRIGGER SessionMOTakesItsOwn AFTER DELETE ON SessionMO BEGIN
               DELETE FROM MixerMO WHERE session = old.id;
               DELETE FROM SubmixMO WHERE session = old.id;
           END)",
    };
    for (const char* statement : statements)
        context.execute(QString::fromLatin1(statement));
}

// Version 3: a mixer keeps whether a user touched it (renamed, grouped, opened
// or edited it), so that only mixers nobody touched give way to new ones. No
// earlier store kept an edit or an opening as such: every mixer named or
// grouped counts as touched, as the earlier releases judged it, and keeps its
// place.
void keepWhetherAUserTouchedEachMixer(StoreContext& context)
{
    context.execute(QStringLiteral("ALTER TABLE MixerMO ADD COLUMN touched INTEGER NOT NULL DEFAULT 0"));
    context.execute(QStringLiteral(
        "UPDATE MixerMO SET touched = 1 WHERE name IS NOT 'New Mixer' OR \"group\" <> 0"));
}

// Version 4: each session keeps the stamp of the edit that set each shared
// value (a channel's or mixer's name, a submix, a submix's removal), by the
// peer link's name of the thing, written with the values: one row a session,
// the stamps as a JSON object (EditStampRecord). Earlier stores kept no
// stamps: their values keep none, and order as they did.
void keepTheStampOfEachSharedValue(StoreContext& context)
{
    const char* statements[] = {
        R"(CREATE TABLE EditStampMO (
               session TEXT PRIMARY KEY NOT NULL,
               stamps TEXT NOT NULL))",
        R"(CREATE TRIGGER SessionMOTakesItsStamps AFTER DELETE ON SessionMO BEGIN
               DELETE FROM EditStampMO WHERE session = old.id;
           END)",
    };
    for (const char* statement : statements)
        context.execute(QString::fromLatin1(statement));
}

} // namespace

std::vector<SchemaMigration> StoreSchema::migrations()
{
    return {createVersion1, giveEachSessionItsOwnMixersAndSubmixes, keepWhetherAUserTouchedEachMixer,
            keepTheStampOfEachSharedValue};
}

} // namespace kestrow
