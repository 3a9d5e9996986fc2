#pragma once

#include <QString>

namespace kestrow {

// Whether the desktop has a program that opens a kind of link ("mailto",
// "tel"): a handler named for x-scheme-handler/<scheme> in the user's or the
// system's mime associations (mimeapps.list, mimeinfo.cache) whose desktop
// entry is installed. Read afresh on every call, as the desktop may change.
bool desktopCanOpenLinks(const QString& scheme);

} // namespace kestrow
