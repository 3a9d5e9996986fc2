#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <chrono>

class QNetworkReply;

namespace kestrow {

// Takes a reply's body in as it arrives, within a size limit and two
// deadlines, and cuts the reply off once, as soon as one is crossed: Qt's own
// buffer is bounded, so too large an answer is never held whole. The silence
// deadline runs from the request and restarts with everything the server sends,
// on every redirect hop; the whole-answer deadline runs from the request.
// A child of the reply, living on its thread.
class BoundedReply final : public QObject {
public:
    enum class CutOff { none, tooLarge, silent, late };

    struct Limits {
        qint64 size = 0;
        std::chrono::milliseconds silence{0};
        std::chrono::milliseconds whole{0};
    };

    BoundedReply(QNetworkReply* reply, Limits limits);

    CutOff cutOff() const { return cutOff_; }
    // The body as received; empty once the reply was cut off.
    QByteArray takeBody();

private:
    void takeAvailable();
    void heard();
    void cut(CutOff why);

    QNetworkReply* const reply_;
    const Limits limits_;
    QByteArray body_;
    QTimer silence_;
    QTimer whole_;
    CutOff cutOff_ = CutOff::none;
};

} // namespace kestrow
