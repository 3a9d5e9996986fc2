#pragma once

#include <QString>
#include <QStringList>

namespace kestrow {

// A free name, in `file`'s folder, for a file of ours that cannot be read and
// is moved aside rather than deleted: "<base>-unreadable-<stamp><suffix>", with
// "-2", "-3"... when that is taken. A name is taken when it, or it with one of
// `companions` appended (the files that travel with it), exists.
QString asideName(const QString& file, const QString& base, const QString& suffix,
                  const QStringList& companions = {});

} // namespace kestrow
