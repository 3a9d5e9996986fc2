#pragma once

#include <QByteArray>
#include <QString>

namespace kestrow {

// The longest prefix of the text's UTF-8 bytes that fits `maxBytes` and ends
// on a character boundary, so a fixed field never holds half a character.
QByteArray utf8Prefix(const QString& text, qsizetype maxBytes);

} // namespace kestrow
