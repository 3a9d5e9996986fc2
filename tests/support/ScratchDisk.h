#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <utility>

namespace kestrow::test {

// A disk of the test's own mounted over a folder, inside the test network's
// private mount namespace, and taken away with it: a small empty one that the
// test can fill up, or the folder again read-only (and then writable again).
// made() is false where no mount can be made (the test is then skipped).
class ScratchDisk {
public:
    static ScratchDisk small(const QString& folder)
    {
        return ScratchDisk(folder, {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                    QStringLiteral("size=8m"), QStringLiteral("tmpfs"), folder});
    }
    static ScratchDisk readOnly(const QString& folder)
    {
        return ScratchDisk(folder, {QStringLiteral("--bind"), QStringLiteral("-o"), QStringLiteral("ro"), folder,
                                    folder});
    }

    ScratchDisk(ScratchDisk&& other) noexcept
        : folder_(std::move(other.folder_)), made_(std::exchange(other.made_, false))
    {
    }
    ScratchDisk& operator=(ScratchDisk&&) = delete;
    ~ScratchDisk()
    {
        if (made_)
            QProcess::execute(QStringLiteral("umount"), {folder_});
    }

    bool made() const { return made_; }

    // Writes a file until the disk takes no more.
    void fill()
    {
        QFile filler(fillerPath());
        if (!filler.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(64 * 1024, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        // The last partial page too.
        while (filler.write("f", 1) == 1 && filler.flush()) {
        }
    }
    // Gives the room back.
    void makeRoom() { QFile::remove(fillerPath()); }
    // Mounts a read-only one for writing again, as its user would.
    bool makeWritable()
    {
        return QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,bind,rw"),
                                                           folder_})
            == 0;
    }

private:
    ScratchDisk(QString folder, const QStringList& mountArguments)
        : folder_(std::move(folder)), made_(QProcess::execute(QStringLiteral("mount"), mountArguments) == 0)
    {
    }
    QString fillerPath() const { return QDir(folder_).filePath(QStringLiteral("filler")); }

    QString folder_;
    bool made_ = false;
};

} // namespace kestrow::test
