#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace kestrow {

// What the program's command line and environment say beyond the link
// settings, which the library reads from the same sources.
struct CommandLine {
    // Where the session store lives; empty: the user's application data folder.
    QString dataFolder;
    // Set when the program should end at once (help, version or a bad option),
    // with this text for the terminal and this exit code.
    bool exitNow = false;
    int exitCode = 0;
    QString output;

    // True when the arguments only ask for text (help or version), which needs no display.
    static bool asksOnlyForText(const QStringList& arguments);
    // `arguments` as QCoreApplication gives them, the program's name first.
    static CommandLine parse(const QStringList& arguments, const QProcessEnvironment& environment);
};

} // namespace kestrow
