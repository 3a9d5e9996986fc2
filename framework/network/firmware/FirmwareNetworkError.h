#pragma once

#include <QString>

namespace kestrow {

// Why a firmware-server request failed.
struct FirmwareNetworkError {
    enum class Kind {
        transport,         // no answer: refused, timed out, cut off
        badStatusCode,     // an HTTP status outside 200-299
        noData,            // an answer without a body
        invalidResponse,   // not an HTTP answer
        incorrectMimeType, // a listing or notes of the wrong type, or an HTML page for an image
        invalidText,       // a listing or notes that are not UTF-8
        invalidSize,       // an image the transfer cannot carry, or an answer too large to hold
        unreadableListing, // a listing that names no firmware image at all
    };

    Kind kind = Kind::transport;
    qint64 statusCode = 0; // of badStatusCode
    QString description;   // readable, for logs and the screens
};

} // namespace kestrow
