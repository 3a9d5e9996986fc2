#pragma once

#include "shell/LinkSettings.h"
#include "viewmodel/MixerFirmwareUpdatePrompt.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace kestrow {

// What the program's command line and environment say, read once at the start;
// an option on the command line wins over its environment variable. The
// library reads neither: the program hands these to the system's settings.
struct CommandLine {
    // Where the session store lives; empty: the user's application data folder.
    QString dataFolder;
    LinkSettings link;
    // Who sends bootloader update cards; empty parts are not offered.
    SupportContact support;
    // Set when the program should end at once (help, version or a bad option),
    // with this text for the terminal and this exit code.
    bool exitNow = false;
    int exitCode = 0;
    QString output;

    // True when the arguments only ask for text (help or version), which needs no display.
    static bool asksOnlyForText(const QStringList& arguments);
    // `arguments` as QCoreApplication gives them, the program's name first.
    static CommandLine parse(const QStringList& arguments, const QProcessEnvironment& environment);

    // The data folder and the link settings into a system's settings.
    void applyTo(SystemSettings& settings) const;
};

} // namespace kestrow
