/*
 * Mounts a folder a second time at another path and restricts only that mount. The constructor
 * does the whole setup and made_ records whether every step succeeded; remounting for writing and
 * unmounting both depend on it.
 */
#include "support/ReadOnlyView.h"

#include <QDir>
#include <QFile>

#include <sys/mount.h>
#include <unistd.h>

#include <utility>

namespace kestrow::test {

ReadOnlyView::ReadOnlyView(const QString& folder, QString view) : view_(std::move(view))
{
    if (!inPrivateMountNamespace() || !QDir().mkpath(view_))
        return;
    const QByteArray from = QFile::encodeName(folder);
    const QByteArray at = QFile::encodeName(view_);
    // Linux ignores MS_RDONLY on the call that creates a bind mount, so a remount sets it below.
    if (::mount(from.constData(), at.constData(), nullptr, MS_BIND, nullptr) != 0)
        return;
    // Kept from every other namespace, whatever the parent's propagation.
    made_ = ::mount(nullptr, at.constData(), nullptr, MS_PRIVATE, nullptr) == 0
            && ::mount(nullptr, at.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    // Detached here because the destructor unmounts only when made_ is set.
    if (!made_)
        ::umount2(at.constData(), MNT_DETACH);
}

ReadOnlyView::~ReadOnlyView()
{
    // A lazy detach frees the path even while files are open there, so rmdir can follow.
    if (made_)
        ::umount2(QFile::encodeName(view_).constData(), MNT_DETACH);
    QDir().rmdir(view_);
}

bool ReadOnlyView::makeWritable() const
{
    return made_
           && ::mount(nullptr, QFile::encodeName(view_).constData(), nullptr, MS_REMOUNT | MS_BIND, nullptr) == 0;
}

bool ReadOnlyView::inPrivateMountNamespace()
{
    // The one scripts/in-test-network.sh made, as it says; the machine's is never named so.
    const QString made = qEnvironmentVariable("KESTROW_TEST_MOUNT_NAMESPACE");
    char own[64] = {};
    const ssize_t length = ::readlink("/proc/self/ns/mnt", own, sizeof own - 1);
    // readlink adds no terminator, hence the explicit length; the link reads like
    // mnt:[4026532201].
    return !made.isEmpty() && length > 0 && made == QString::fromLatin1(own, static_cast<int>(length));
}

} // namespace kestrow::test
