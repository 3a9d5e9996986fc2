/*
 * Lays out a small desktop in a temporary folder and asks desktopCanOpenLinks() about mailto and
 * tel for each arrangement of files. That function takes just a scheme, so the fixture points four
 * XDG variables at its own folders before a test and puts the old values back afterwards. Each
 * case empties the folders, writes at most one association file and one desktop entry, and then
 * asks about both schemes.
 */
#include "shell/DesktopLinks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kestrow {
namespace {

// The user's and the system's folders of a desktop, made afresh in a
// temporary folder and named through the XDG variables for the test's length.
class DesktopLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        for (const char* name : variables)
            saved.push_back(qgetenv(name));
        qputenv("XDG_CONFIG_HOME", path("user-config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", path("system-config").toUtf8());
        qputenv("XDG_DATA_HOME", path("user-data").toUtf8());
        qputenv("XDG_DATA_DIRS", path("system-data").toUtf8());
    }

    void TearDown() override
    {
        for (std::size_t k = 0; k < std::size(variables); ++k) {
            // qgetenv() gives a null array for a variable that was not set and an empty one for a
            // variable set to nothing. Testing for null keeps the two apart, so an unset variable
            // is unset again rather than left empty.
            if (saved[k].isNull())
                qunsetenv(variables[k]);
            else
                qputenv(variables[k], saved[k]);
        }
    }

    QString path(const QString& relative) const { return root.filePath(relative); }

    // Makes the parent folders first, since opening a file does not. A failed assertion ends this
    // helper, not the test that called it.
    void write(const QString& relative, const QByteArray& text) const
    {
        const QString file = path(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
    }

    // The position in this list ties a name to its entry in saved, so both must keep the same
    // order.
    static constexpr const char* variables[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME",
                                                "XDG_DATA_DIRS"};
    QTemporaryDir root;
    std::vector<QByteArray> saved;
};

TEST_F(DesktopLinksTest, OnlyAnInstalledProgramNamedForTheSchemeOpensItsLinks)
{
    struct Case {
        const char* what;
        const char* file;
        QByteArray text;
        bool installed;
        bool mail;
        bool phone;
    };
    // In the cache case tel lists gone.desktop, for which no file is written, before mail.desktop.
    // The answer is still true, so a missing program must be passed over and the next one tried.
    const Case cases[] = {
        {"no association at all", nullptr, {}, false, false, false},
        {"the user's default", "user-config/mimeapps.list",
         "[Default Applications]\nx-scheme-handler/mailto=mail.desktop;\n", true, true, false},
        {"a default whose program is not installed", "user-config/mimeapps.list",
         "[Default Applications]\nx-scheme-handler/mailto=mail.desktop;\n", false, false, false},
        {"an association the user added", "user-data/applications/mimeapps.list",
         "[Added Associations]\nx-scheme-handler/tel=mail.desktop\n", true, false, true},
        {"the system's cache", "system-data/applications/mimeinfo.cache",
         "[MIME Cache]\ntext/plain=other.desktop;\nx-scheme-handler/tel=gone.desktop;mail.desktop;\n", true, false, true},
        {"an association the user removed", "system-config/mimeapps.list",
         "[Removed Associations]\nx-scheme-handler/mailto=mail.desktop;\n", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this a file from one case would answer for a later one: the user's default for
        // mailto would still be there in the case of the added tel association, which expects
        // false for mail.
        for (const char* folder : {"user-config", "system-config", "user-data", "system-data"})
            QDir(path(QString::fromLatin1(folder))).removeRecursively();
        if (c.file)
            write(QString::fromLatin1(c.file), c.text);
        // The program sits in the system's data folder in all cases, even where the association is
        // the user's, so a lookup must combine the folders.
        if (c.installed)
            write(QStringLiteral("system-data/applications/mail.desktop"), "[Desktop Entry]\nName=Mail\n");
        EXPECT_EQ(desktopCanOpenLinks(QStringLiteral("mailto")), c.mail);
        EXPECT_EQ(desktopCanOpenLinks(QStringLiteral("tel")), c.phone);
    }
}

} // namespace
} // namespace kestrow
