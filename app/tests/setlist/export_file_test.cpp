/*
 * Checks how an export gets its file name and how its bytes reach the disk. exportFileName joins a
 * cleaned base or its fallback with a suffix and an extension, within 255 bytes. writeExportFile
 * puts the data under a bare name in the app's own temporary folder, replaces what stands there
 * and returns the path.
 */
#include "features/setlist/export_file.h"

#include "core/app_folders.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

std::string str(const QString& s) { return s.toStdString(); }

TEST(ExportFileName, ReplacesUnsafeCharactersAndFallsBack)
{
    // The base is trimmed first, and a blank one gives way to the fallback. Each unsafe character
    // then becomes one underscore, so neighbours are not merged: the quote after "<a>" yields
    // "_a__b". The suffix keeps its leading space, and other non-ASCII text passes unchanged.
    const struct {
        const char* base;
        const char* fallback;
        const char* suffix;
        const char* ext;
        const char* name;
    } cases[] = {
        {"Friday: Acme/Bar", "setlist", "", "pdf", "Friday_ Acme_Bar.pdf"},
        {"Friday: Acme/Bar", "setlist", " songbook", "pdf", "Friday_ Acme_Bar songbook.pdf"},
        {"", "setlist", "", "pdf", "setlist.pdf"},
        {"   ", "setlist", " songbook", "pdf", "setlist songbook.pdf"},
        {"Rain/Shine: Live?", "song", "", "cho", "Rain_Shine_ Live_.cho"},
        {"  <a>\"b\"\\c|d*e  ", "song", "", "cho", "_a__b__c_d_e.cho"},
        {"tab\there\nnew\x7f", "song", "", "cho", "tab_here_new_.cho"},
        {"Café — Live · 2026", "setlist", "", "pdf", "Café — Live · 2026.pdf"},
        {"..", "setlist", "", "pdf", "...pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(exportFileName(QString::fromUtf8(c.base), QString::fromUtf8(c.fallback), QString::fromUtf8(c.suffix),
                                     QString::fromUtf8(c.ext))),
                  c.name)
            << c.base;
}

TEST(ExportFileName, StaysWithin255BytesCutAtACharacterBoundary)
{
    // "é" is two UTF-8 bytes, "👍🏽" (thumb and skin tone) one character of eight.
    for (const QString& unit : {QStringLiteral("é"), QStringLiteral("👍🏽"), QStringLiteral("a")}) {
        // The ending " songbook.pdf" takes 13 bytes, which leaves 242 for the repeated unit: at
        // most 121 of "é" or 30 of the eight-byte thumb.
        const QString name = exportFileName(unit.repeated(400), QStringLiteral("setlist"), QStringLiteral(" songbook"),
                                            QStringLiteral("pdf"));
        const QByteArray bytes = name.toUtf8();
        EXPECT_LE(bytes.size(), 255) << str(unit);
        // The lower bound keeps the cut from being too generous: no more than one unit's bytes may
        // go unused.
        EXPECT_GT(bytes.size(), 255 - unit.toUtf8().size() - 1) << str(unit);
        EXPECT_TRUE(name.endsWith(QStringLiteral(" songbook.pdf")));
        const QString stem = name.chopped(QStringLiteral(" songbook.pdf").size());
        // Sizes here are UTF-16 units, not bytes. A stem ending in part of a character would
        // differ from a whole number of repeats.
        EXPECT_EQ(stem, unit.repeated(stem.size() / unit.size())) << "no character is split: " << str(unit);
    }
}

class ExportFileWrite : public TempHomeTest
{
};

TEST_F(ExportFileWrite, WritesIntoThePrivateTemporaryFolderReplacingAnEarlierExport)
{
    const QString path = writeExportFile(QStringLiteral("Friday.pdf"), QByteArray("first"));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(appTempFolder()).absolutePath());
    struct stat info {};
    // The mask drops the file type bits; what remains must give access to the owner alone.
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    EXPECT_EQ(writeExportFile(QStringLiteral("Friday.pdf"), QByteArray("second")), path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second"));
    // Hidden and system entries are listed too, so a leftover working file with a dotted name
    // would show up.
    EXPECT_EQ(QDir(appTempFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("Friday.pdf")})
        << "nothing is left beside it";
}

TEST_F(ExportFileWrite, NeitherFollowsNorChangesALinkUnderThatName)
{
    // The system temporary folder: a link there is never looked at.
    QTemporaryDir system;
    // Qt takes the system temporary folder from TMPDIR, so this moves it to a folder the test can
    // fill.
    qputenv("TMPDIR", QFile::encodeName(system.path()));
    QTemporaryDir victims;
    const QString victim = victims.filePath(QStringLiteral("victim"));
    {
        // The inner scope closes the file, so its content is on disk before anything links to it.
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::WriteOnly));
        v.write("precious");
    }
    ASSERT_TRUE(QFile::link(victim, QDir(system.path()).filePath(QStringLiteral("Friday.pdf"))));
    // Even one inside the app's own folder is replaced as a link, not written through.
    ASSERT_TRUE(QFile::link(victim, QDir(appTempFolder()).filePath(QStringLiteral("Friday.pdf"))));

    const QString path = writeExportFile(QStringLiteral("Friday.pdf"), QByteArray("export"));
    qunsetenv("TMPDIR");
    // The returned path must be a file of its own, while the link's target and the link in the
    // system folder stay as they were.
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("precious"));
    EXPECT_EQ(QFileInfo(QDir(system.path()).filePath(QStringLiteral("Friday.pdf"))).symLinkTarget(), victim);
}

TEST_F(ExportFileWrite, RefusesNamesThatAreNotBare)
{
    // An empty name or a dot name denotes no file, and a slash would lead out of the folder or
    // below it.
    for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x.pdf"),
                                QStringLiteral("a/b.pdf")})
        EXPECT_THROW(writeExportFile(name, QByteArray("x")), ExportFileError) << str(name);
}

} // namespace
