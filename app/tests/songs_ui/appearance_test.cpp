/*
 * Drives the appearance sheet through real clicks and keys, from the moment it opens until it
 * answers. A test opens the sheet on a starting look, taps controls by object name, and reads the
 * pending edit from the sheet while it is up. Once the sheet closes, the awaiting coroutine stores
 * its answer in a shared field, and the test reads that instead. The upload case also checks the
 * files left on disk.
 */
#include "songs_fixture.h"

#include "features/notes/screens/appearance_sheet.h"
#include "features/notes/screens/pick_appearance.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QTest>

namespace {

class AppearanceTest : public SongsTest
{
protected:
    void open(Appearance current)
    {
        // Clearing the old answer lets a test open the sheet repeatedly: a value in result then
        // means that this run has finished.
        result.reset();
        task = run(std::move(current));
        settle();
        ASSERT_NE(sheet(), nullptr);
    }
    // Taken by value, so the look lives in the coroutine's frame while the sheet is awaited.
    QCoro::Task<> run(Appearance current)
    {
        result = co_await pickAppearance(firstPage, scope, QStringLiteral("album"), std::move(current));
    }
    AppearanceSheet* sheet() const { return window.findChild<AppearanceSheet*>(QStringLiteral("appearanceSheet")); }
    void tap(const QString& name)
    {
        auto* button = window.findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    // The suffix of the name picks the image format. The save is checked with EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    QString photoFile(const QString& name)
    {
        const QString path = home.path() + QLatin1Char('/') + name;
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // The outer optional says whether the picker has returned, the inner one whether it returned a
    // look. After Cancel the outer is set and the inner is empty.
    std::optional<std::optional<Appearance>> result;
    QCoro::Task<> task;
};

} // namespace

TEST_F(AppearanceTest, ColourKeepsAPhotoAnIconDropsItAndSaveAnswersTheEdit)
{
    // Starts with both an icon and a photo, so tapping "mic" later changes no icon and shows only
    // the loss of the photo.
    open(Appearance{.iconKey = QStringLiteral("mic"), .colorValue = {}, .imageFileName = QStringLiteral("img_1.png")});
    tap(QStringLiteral("appearanceSheet.swatch.3"));
    EXPECT_EQ(sheet()->edited().colorValue, qint64(0xFF8A3838));
    EXPECT_EQ(sheet()->edited().imageFileName, QStringLiteral("img_1.png")) << "a colour keeps the photo";
    EXPECT_EQ(sheet()->accent(), QColor::fromRgba(0xFF8A3838));

    tap(QStringLiteral("appearanceSheet.icon.mic"));
    EXPECT_FALSE(sheet()->edited().imageFileName) << "even the icon already chosen drops the photo";
    EXPECT_EQ(sheet()->edited().iconKey, QStringLiteral("mic"));
    EXPECT_TRUE(window.findChild<QAbstractButton*>(QStringLiteral("appearanceSheet.icon.mic"))->isChecked());

    tap(QStringLiteral("appearanceSheet.save"));
    ASSERT_TRUE(result);
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->iconKey, QStringLiteral("mic"));
    EXPECT_EQ((*result)->colorValue, qint64(0xFF8A3838));
    EXPECT_FALSE((*result)->imageFileName);
}

TEST_F(AppearanceTest, ResetAnswersAnEmptyLookWhileCancelAndDismissAnswerNothing)
{
    const Appearance styled{.iconKey = QStringLiteral("star"), .colorValue = 0xFF368352, .imageFileName = {}};
    struct Case {
        const char* how;
        bool answers;
    };
    for (const Case c : {Case{"appearanceSheet.reset", true}, Case{"appearanceSheet.cancel", false}, Case{"escape", false}}) {
        SCOPED_TRACE(c.how);
        open(styled);
        // Makes an edit first, so Cancel and Escape have something to discard.
        tap(QStringLiteral("appearanceSheet.swatch.0"));
        if (QString::fromLatin1(c.how) == QLatin1String("escape")) {
            QTest::keyClick(sheet(), Qt::Key_Escape);
            settle();
        } else {
            tap(QString::fromLatin1(c.how));
        }
        ASSERT_TRUE(result) << "the sheet closed";
        EXPECT_EQ(result->has_value(), c.answers);
        if (c.answers) {
            EXPECT_FALSE((*result)->iconKey);
            EXPECT_FALSE((*result)->colorValue);
            EXPECT_FALSE((*result)->imageFileName);
        }
    }
}

TEST_F(AppearanceTest, UploadCopiesThePickedImageIntoImagesAndShowsItInThePreview)
{
    open(Appearance::empty());
    // Queued before the tap, because the tap is what asks for a file.
    scope.files->queueOpen({photoFile(QStringLiteral("cover.png"))});
    tap(QStringLiteral("appearanceSheet.upload"));
    ASSERT_TRUE(waitUntil([&] { return !sheet()->isBusy(); }));
    settle();
    const auto name = sheet()->edited().imageFileName;
    ASSERT_TRUE(name);
    EXPECT_TRUE(name->startsWith(QStringLiteral("img_")) && name->endsWith(QStringLiteral(".png"))) << name->toStdString();
    EXPECT_TRUE(QFile::exists(dataDir() + QStringLiteral("/images/") + *name));
    ASSERT_EQ(scope.files->openCalls().size(), 1);
    EXPECT_EQ(scope.files->openCalls()[0].group.label, QStringLiteral("Images"));
    auto* upload = window.findChild<QAbstractButton*>(QStringLiteral("appearanceSheet.upload"));
    EXPECT_EQ(upload->text(), QStringLiteral("Replace image"));
    EXPECT_TRUE(upload->isEnabled());
    EXPECT_TRUE(window.findChild<QAbstractButton*>(QStringLiteral("appearanceSheet.remove"))->isVisible());

    const QImage preview = window.findChild<QWidget*>(QStringLiteral("appearanceSheet.preview"))->grab().toImage();
    // The source image is red all over, so one pixel inside the photo is enough.
    EXPECT_EQ(QColor(preview.pixel(26, 26)), QColor(Qt::red)) << "the preview shows the photo";

    // An empty list plays the part of a dialog closed without a choice.
    scope.files->queueOpen({});
    tap(QStringLiteral("appearanceSheet.upload"));
    ASSERT_TRUE(waitUntil([&] { return !sheet()->isBusy(); }));
    EXPECT_EQ(sheet()->edited().imageFileName, name) << "a cancelled dialog changes nothing";

    tap(QStringLiteral("appearanceSheet.cancel"));
    EXPECT_TRUE(QFile::exists(dataDir() + QStringLiteral("/images/") + *name)) << "the copy stays after Cancel";
}
