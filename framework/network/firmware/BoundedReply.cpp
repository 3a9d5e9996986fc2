/*
 * Collects the bytes of a Qt reply while holding it to a size, a silence and a total time. Signals
 * of the reply feed takeAvailable() and heard(), both timers lead into cut(), and cut() records
 * one reason in cutOff_ and aborts. The owner calls takeBody() once the reply has finished, then
 * asks cutOff() whether an empty result came from a cut-off.
 */
#include "network/firmware/BoundedReply.h"

#include <QNetworkReply>

#include <algorithm>

namespace kestrow {

namespace {

// What Qt may hold for us between two reads.
constexpr qint64 readBufferSize = 64 * 1024;

} // namespace

BoundedReply::BoundedReply(QNetworkReply* reply, Limits limits) : QObject(reply), reply_(reply), limits_(limits)
{
    reply->setReadBufferSize(readBufferSize);
    silence_.setSingleShot(true);
    whole_.setSingleShot(true);
    connect(&silence_, &QTimer::timeout, this, [this] { cut(CutOff::silent); });
    connect(&whole_, &QTimer::timeout, this, [this] { cut(CutOff::late); });
    connect(reply, &QNetworkReply::readyRead, this, &BoundedReply::takeAvailable);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        heard();
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limits_.size)
            cut(CutOff::tooLarge);
    });
    connect(reply, &QNetworkReply::redirected, this, &BoundedReply::heard);
    connect(reply, &QNetworkReply::finished, this, [this] {
        silence_.stop();
        whole_.stop();
    });
    silence_.start(limits.silence);
    whole_.start(limits.whole);
}

QByteArray BoundedReply::takeBody()
{
    takeAvailable();
    return cutOff_ == CutOff::none ? std::exchange(body_, {}) : QByteArray();
}

void BoundedReply::takeAvailable()
{
    if (cutOff_ != CutOff::none)
        return;
    heard();
    while (reply_->bytesAvailable() > 0) {
        // One byte past the limit is enough to know it was crossed.
        const qint64 room = limits_.size - body_.size() + 1;
        body_ += reply_->read(std::min(reply_->bytesAvailable(), room));
        if (body_.size() > limits_.size) {
            cut(CutOff::tooLarge);
            return;
        }
    }
}

void BoundedReply::heard()
{
    // takeBody() also gets here after the reply finished; the isActive() test keeps that last read
    // from starting the stopped timer again.
    if (cutOff_ == CutOff::none && silence_.isActive())
        silence_.start(limits_.silence);
}

void BoundedReply::cut(CutOff why)
{
    if (cutOff_ != CutOff::none || reply_->isFinished())
        return;
    // Set before abort(), which emits finished() from within the call: a handler then already
    // finds the reason, and takeAvailable() reads no more.
    cutOff_ = why;
    silence_.stop();
    whole_.stop();
    body_.clear();
    reply_->abort();
}

} // namespace kestrow
