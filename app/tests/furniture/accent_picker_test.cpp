/*
 * Tests the icon order of the accent picker and what its sheet, or the dialog shown in its place
 * under another theme pack, leaves in the preferences. Most tests follow one path: set the stored
 * state through the theme, open the picker, press a part found by its object name, await the task,
 * then read the preferences directly. The await has to come before the checks, because storing
 * happens inside the picker's coroutine after the sheet has answered. Tests that open the picker
 * repeatedly settle between rounds, as each round looks up the same names.
 */
#include "furniture_fixture.h"

#include "kit/furniture/accent_picker.h"
#include "kit/furniture/accent_picker_sheet.h"
#include "kit/ui/icon_keys.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_label.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>

namespace {

// The preference keys read by the stored… helpers spell this name out, so the two must change
// together.
const QString studio = QStringLiteral("studio");

class AccentPickerTest : public FurnitureTest
{
protected:
    // A QCoro task starts running when it is called, up to its first suspension. The sheet is
    // therefore already on the navigator when this returns, and a test can look for its parts
    // before it awaits the task.
    QCoro::Task<> open(QWidget* context = nullptr)
    {
        return showAccentPicker(context ? context : firstPage, scope, studio, QStringLiteral("Studio card"));
    }

    template<class T = QAbstractButton>
    T* part(const QString& name) const
    {
        // Searches the whole tree below the navigator and gives null when no child has both the
        // name and the type T. The sheet itself is not a button, so it needs T = QWidget, and
        // titles need TextLabel.
        return navigator->findChild<T*>(name);
    }

    void click(const QString& name)
    {
        auto* button = part(name);
        // A failed ASSERT returns from this helper only; the calling test goes on with its next
        // line.
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Read from the preferences and not through the theme, so the tests also fix the key names and
    // show that the choice was really stored. No value means nothing is stored under the key.
    std::optional<qint64> storedColour() const { return scope.prefs->getInt(QStringLiteral("home.cardColor.studio")); }
    std::optional<QString> storedIcon() const { return scope.prefs->getString(QStringLiteral("home.cardIcon.studio")); }
    std::optional<QString> storedImage() const
    {
        return scope.prefs->getString(QStringLiteral("home.cardImage.studio"));
    }

    // The bytes are plain text under a .png name, so a test that imports this file expects it to
    // be taken without being decoded. The QFile closes when the function returns, which puts the
    // bytes on disk before the caller uses the path.
    QString pictureFile()
    {
        const QString path = home.path() + QStringLiteral("/band.png");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("not really a png");
        return path;
    }
};

TEST_F(AccentPickerTest, TheIconKeysOfASpaceComeFirstThenTheRestOfTheCatalogueOnce)
{
    struct Case {
        QString space;
        QStringList first;
    };
    // The first three keys for tools are the same as for songs, and are also the ones live
    // continues with after its own list.
    const Case cases[] = {
        {QStringLiteral("songs"), {QStringLiteral("lyrics"), QStringLiteral("edit_note"), QStringLiteral("music_note")}},
        {QStringLiteral("studio"), {QStringLiteral("console"), QStringLiteral("multitrack"), QStringLiteral("patchbay")}},
        {QStringLiteral("live"), {QStringLiteral("queue_music"), QStringLiteral("stadium"), QStringLiteral("celebration")}},
        {QStringLiteral("tools"), {QStringLiteral("lyrics"), QStringLiteral("edit_note"), QStringLiteral("music_note")}},
    };
    const QStringList catalogue = spaceCardIconKeys();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.space.toStdString());
        const QStringList keys = iconKeysFor(c.space);
        EXPECT_EQ(keys.mid(0, 3), c.first);
        // The set comparison below ignores order and repeats, so it alone would accept a key
        // listed twice. The count catches that: 24 distinct keys plus one repeat would still give
        // equal sets but a size of 25.
        EXPECT_EQ(keys.size(), 24);
        EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()), QSet<QString>(catalogue.begin(), catalogue.end()));
    }
    // After its own list a space continues in catalogue order.
    const QStringList live = iconKeysFor(QStringLiteral("live"));
    // The six keys of live's own list fill indexes 0 to 5, so index 6 is the first one taken from
    // the catalogue.
    EXPECT_EQ(live.mid(6, 3), (QStringList{QStringLiteral("lyrics"), QStringLiteral("edit_note"),
                                  QStringLiteral("music_note")}));
}

TEST_F(AccentPickerTest, TheSheetAnswerIsStored)
{
    struct Case {
        const char* name;
        std::optional<qint64> colourBefore;
        bool photoBefore;
        QString press; // empty: dismissed with nothing
        std::optional<qint64> colourAfter;
        bool photoAfter;
    };
    // Colours are stored as ARGB in a 64-bit integer, so the opaque 0xFF383A8A is the positive
    // number 4281875082 and not a negative 32-bit one. Pressing the current swatch keeps the
    // colour, whereas pressing the current icon clears the icon. Removing the photo must leave the
    // colour as it was.
    const Case cases[] = {
        {"a swatch", std::nullopt, false, QStringLiteral("accentPicker.swatch.3"), 0xFF383A8A, false},
        {"the current swatch again", 0xFF383A8A, false, QStringLiteral("accentPicker.swatch.3"), 0xFF383A8A, false},
        {"the last swatch", std::nullopt, false, QStringLiteral("accentPicker.swatch.14"), 0xFF74482F, false},
        {"automatic", 0xFF383A8A, false, QStringLiteral("accentPicker.automatic"), std::nullopt, false},
        {"remove photo", 0xFF383A8A, true, QStringLiteral("accentPicker.removePhoto"), 0xFF383A8A, false},
        {"dismissed", 0xFF383A8A, true, QString(), 0xFF383A8A, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both values are set in every round, also to nothing, because the rows share one fixture:
        // "the last swatch" starts without a colour although the row before it stored one.
        // fromRgba keeps the alpha byte, which fromRgb would replace with opaque.
        await(scope.theme->setSpaceColor(studio, c.colourBefore ? std::optional<QColor>(QColor::fromRgba(QRgb(*c.colourBefore)))
                                                                : std::nullopt));
        await(scope.theme->setSpaceImage(studio, c.photoBefore ? std::optional<QString>(QStringLiteral("img_1.png"))
                                                               : std::nullopt));
        QCoro::Task<> picker = open();
        // The first page and the sheet on top of it. Back at 1 after the await, the sheet has
        // closed and the page beneath it is still there.
        ASSERT_EQ(navigator->depth(), 2);
        EXPECT_EQ(part<TextLabel>(QStringLiteral("accentPicker.title"))->text(), QStringLiteral("Studio card colour"));
        // Closing the route without pressing anything stands for a dismissal, which must change
        // neither the colour nor the photo.
        if (c.press.isEmpty())
            closeRouteOf(part<QWidget>(QStringLiteral("accentPicker")));
        else
            click(c.press);
        // A task can be moved but not copied. Once it has finished, the answer has been handled
        // and the preferences can be checked.
        await(std::move(picker));
        EXPECT_EQ(navigator->depth(), 1);
        EXPECT_EQ(storedColour(), c.colourAfter);
        EXPECT_EQ(storedImage().has_value(), c.photoAfter);
        settle();
    }
}

TEST_F(AccentPickerTest, RemovePhotoIsOfferedOnlyWhileAPhotoIsStored)
{
    // The photo is set before the sheet opens, since the offer is checked against what was stored
    // at that moment. The name img_1.png is only a stored value here; the test writes no such
    // file.
    for (const bool photo : {false, true}) {
        SCOPED_TRACE(photo);
        await(scope.theme->setSpaceImage(studio, photo ? std::optional<QString>(QStringLiteral("img_1.png"))
                                                       : std::nullopt));
        QCoro::Task<> picker = open();
        // Checks both directions: the button must be missing without a photo and present with one.
        EXPECT_EQ(part(QStringLiteral("accentPicker.removePhoto")) != nullptr, photo);
        EXPECT_NE(part(QStringLiteral("accentPicker.choosePhoto")), nullptr);
        closeRouteOf(part<QWidget>(QStringLiteral("accentPicker")));
        await(std::move(picker));
        settle();
    }
}

TEST_F(AccentPickerTest, TappingAnIconStoresItAndTappingTheCurrentOneClearsIt)
{
    QCoro::Task<> first = open();
    click(QStringLiteral("accentPicker.icon.patchbay"));
    await(std::move(first));
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(storedIcon(), QStringLiteral("patchbay"));
    settle();

    // The icon stored by the first round is now the current one, so the same press has to take it
    // away.
    QCoro::Task<> second = open();
    click(QStringLiteral("accentPicker.icon.patchbay"));
    await(std::move(second));
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(storedIcon(), std::nullopt);
    // Choosing an icon leaves the colour alone.
    EXPECT_EQ(storedColour(), std::nullopt);
}

TEST_F(AccentPickerTest, AChosenPhotoIsImportedAndStored)
{
    const QString source = pictureFile();
    // Queued before the press, so that the fake dialog has an answer ready when the picker asks
    // for a file.
    scope.files->queueOpen({source});
    QCoro::Task<> picker = open();
    click(QStringLiteral("accentPicker.choosePhoto"));
    await(std::move(picker));

    // An ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(scope.files->openCalls().size(), 1);
    const FakeFileSelection::OpenCall call = scope.files->openCalls().front();
    EXPECT_EQ(call.group.label, QStringLiteral("Images"));
    EXPECT_EQ(call.group.extensions, (QStringList{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                         QStringLiteral("webp"), QStringLiteral("bmp")}));
    EXPECT_FALSE(call.multiple);
    const std::optional<QString> stored = storedImage();
    ASSERT_TRUE(stored.has_value());
    // The stored value is a bare file name with a new stem and the extension of the source:
    // band.png becomes img_….png. The file itself has to lie under images in the data folder.
    EXPECT_TRUE(stored->startsWith(QStringLiteral("img_")));
    EXPECT_TRUE(stored->endsWith(QStringLiteral(".png")));
    EXPECT_TRUE(QFile::exists(home.dataDir() + QStringLiteral("/images/") + *stored));
}

TEST_F(AccentPickerTest, ACancelledFileDialogOrAClosedPageStoresNoPhoto)
{
    // Cancelled: the fake answers no files.
    QCoro::Task<> cancelled = open();
    click(QStringLiteral("accentPicker.choosePhoto"));
    await(std::move(cancelled));
    EXPECT_EQ(storedImage(), std::nullopt);

    // The page goes while the dialog is open.
    auto* page = pushPage(new QWidget);
    scope.files->queueOpen({pictureFile()});
    // Holds back the queued answer, which keeps the dialog open until release() and leaves time to
    // close the page in between.
    scope.files->hold();
    QCoro::Task<> closing = open(page);
    click(QStringLiteral("accentPicker.choosePhoto"));
    settle();
    ASSERT_EQ(scope.files->openDialogs(), 1);
    // This pop is meant for the pushed page, so the test relies on the sheet having closed by
    // itself once the photo button was pressed.
    navigator->pop();
    // The dialog now answers with a real file, but after its page has gone; the task must still
    // come to its end.
    scope.files->release();
    await(std::move(closing));
    EXPECT_EQ(storedImage(), std::nullopt);
    // The picture must not be copied either, which the missing preference alone would not show.
    // The list is also empty when the folder was never created.
    EXPECT_TRUE(QDir(home.dataDir() + QStringLiteral("/images")).entryList(QDir::Files).isEmpty());
}

TEST_F(AccentPickerTest, AnotherPackOffersTheClassicLookInstead)
{
    struct Case {
        const char* name;
        QString press; // empty: dismissed
        QString packAfter;
    };
    const Case cases[] = {
        {"use classic", QStringLiteral("packDialog.useClassic"), QStringLiteral("melvarra")},
        {"keep", QStringLiteral("packDialog.keep"), QStringLiteral("venueHaze")},
        {"dismissed", QString(), QStringLiteral("venueHaze")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again in each round, because the "use classic" row leaves melvarra as the pack.
        await(scope.theme->setPack(QStringLiteral("venueHaze")));
        QCoro::Task<> picker = open();
        // The dialog is a route like the sheet, so the depth alone cannot tell them apart; the
        // next check makes sure that the sheet is not the one on show.
        ASSERT_EQ(navigator->depth(), 2);
        EXPECT_EQ(part<QWidget>(QStringLiteral("accentPicker")), nullptr);
        EXPECT_EQ(part<TextLabel>(QStringLiteral("packDialog.title"))->text(),
            QStringLiteral("Colours come with your theme"));
        EXPECT_EQ(part<TextLabel>(QStringLiteral("packDialog.message"))->text(),
            QStringLiteral("Accent and space colours are part of the Venue Haze theme. Switch back to the classic "
                           "Melvarra look to pick your own."));
        EXPECT_EQ(part(QStringLiteral("packDialog.keep"))->text(), QStringLiteral("Keep Venue Haze"));
        EXPECT_EQ(part(QStringLiteral("packDialog.useClassic"))->text(), QStringLiteral("Use classic"));
        // Escape dismisses the dialog, which must leave the pack as the keep button does.
        if (c.press.isEmpty())
            QTest::keyClick(part<QWidget>(QStringLiteral("packDialog")), Qt::Key_Escape);
        else
            click(c.press);
        await(std::move(picker));
        EXPECT_EQ(navigator->depth(), 1);
        EXPECT_EQ(scope.prefs->getString(QStringLiteral("theme.pack")), c.packAfter);
        settle();
    }
}

} // namespace
