#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace kestrow::test {

// A program on a copy's peer connection that sends, as that copy, a
// channel's rename stamped far ahead ("madeAt"), claiming no edit it was
// made over: what a forged or broken peer may send. A frame carries its
// stamps as JSON numbers.
namespace forged_stamp {

// The largest whole number of ms a frame's reader takes as a stamp: the
// last double below 2^63, past what a JSON number holds to the millisecond.
constexpr qint64 largest = 9'223'372'036'854'774'784;
// The stamp forged `years` ahead of `now`; the largest at 0.
qint64 ahead(int years, qint64 now);
// The frame of channel `channel` renamed `name`, made as it is sent, stamped `madeAt`.
QByteArray rename(int channel, const QString& name, qint64 madeAt, qint64 wallNow);

} // namespace forged_stamp
} // namespace kestrow::test
