#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace kestrow {

// Tells a page or a message from a firmware image, which always holds bytes of
// no text, and decodes the server's texts. Pure functions.
namespace FirmwareBodyText {

// Strict UTF-8: none when any sequence is invalid or the text ends inside one.
std::optional<QString> decodeUtf8(QByteArrayView bytes);

// Markup: after byte-order marks, whitespace and comments (or after leading
// NUL bytes) a real tag (`<name` ended by whitespace, `>` or `/`), a doctype or
// an XML prolog. `<` and a letter alone do not make markup.
bool isMarkup(QByteArrayView body);

// Printable text as a server's message or error page: UTF-8, UTF-16 with or
// without a byte-order mark, or Latin-1.
bool isText(QByteArrayView body);

} // namespace FirmwareBodyText

} // namespace kestrow
