/*
 * Shows the stage settings page and checks that it displays the stored or default values, writes a
 * change as soon as a control is used, and follows changes made elsewhere. Data runs from a
 * control to the settings and on to the preferences, and back from the settings to the controls,
 * the value labels and the preview. Tests count the recorded writes to make sure that following a
 * change does not store it a second time. The geometry tests measure the preview's chip and lines,
 * and the last test saves pictures of the page in several looks.
 */
#include "features/setlist/screens/stage_settings_screen.h"

#include "stage_ui_fixture.h"

#include "kit/theme/theme_controller.h"
#include "kit/ui/segmented_control.h"
#include "kit/ui/slider.h"
#include "kit/ui/switch_row.h"
#include "support/await.h"

#include "build_tree.h"
#include "support/review_looks.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The page pushed over the first page.
class StageSettingsPage : public StageUiTest
{
public:
    // The optional function fills the preferences before the page is built on the settings, so the
    // page's first state already reflects them. Without it the defaults apply.
    void open(const std::function<void(Preferences&)>& stored = {})
    {
        start(stored);
        pushPage(new StageSettingsScreen(*settings), QStringLiteral("stageSettings"));
    }
};

TEST_F(StageSettingsPage, ShowsTheDefaultsAndThePedalKeysWithNothingStored)
{
    open();
    // The choices are ordered left, centre, right, so index 1 is the centre.
    EXPECT_EQ(find<SegmentedControl>(QStringLiteral("stageSettings.placement"))->selectedIndex(), 1);
    EXPECT_EQ(find<QAbstractButton>(QStringLiteral("stageSettings.placement.center"))->text(), QStringLiteral("Centre"));
    EXPECT_TRUE(find<SwitchRow>(QStringLiteral("stageSettings.dark"))->isChecked());
    EXPECT_FALSE(find<SwitchRow>(QStringLiteral("stageSettings.nashville"))->isChecked());
    EXPECT_EQ(find<Slider>(QStringLiteral("stageSettings.fontSize"))->value(), 30);
    EXPECT_EQ(text(QStringLiteral("stageSettings.fontSizeValue")), QStringLiteral("30"));
    EXPECT_EQ(find<Slider>(QStringLiteral("stageSettings.chordSize"))->value(), 15);
    EXPECT_EQ(text(QStringLiteral("stageSettings.chordSizeValue")), QStringLiteral("15"));
    EXPECT_EQ(text(QStringLiteral("stageSettings.scrollSpeedValue")), QStringLiteral("30"));
    auto* preview = find<StageSettingsPreview>(QStringLiteral("stageSettings.preview"));
    EXPECT_EQ(preview->fontSize(), 30);
    EXPECT_EQ(preview->chordSize(), 15);

    const QStringList headings = {QStringLiteral("LYRIC PLACEMENT"), QStringLiteral("TEXT SIZE"),
        QStringLiteral("CHORD SIZE"), QStringLiteral("DEFAULT SCROLL SPEED"), QStringLiteral("FOOT PEDAL / KEYBOARD")};
    // Headings are named by their position, so this loop checks their order as well as their
    // wording.
    for (int i = 0; i < headings.size(); ++i)
        EXPECT_EQ(text(QStringLiteral("stageSettings.heading.%1").arg(i)), headings[i]);

    const QList<QPair<QString, QString>> keys = {
        {QStringLiteral("Space"), QStringLiteral("Start / pause the scroll")},
        {QStringLiteral("↓ / Page Down"), QStringLiteral("Nudge the sheet down")},
        {QStringLiteral("↑ / Page Up"), QStringLiteral("Nudge the sheet up")},
        {QStringLiteral("→ / N"), QStringLiteral("Next song in the setlist")},
        {QStringLiteral("←"), QStringLiteral("Previous song (first song: back to the top)")},
        {QStringLiteral("Home"), QStringLiteral("Back to the top of the song")},
        {QStringLiteral("B"), QStringLiteral("Blackout (any key wakes)")},
    };
    for (int i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(find(QStringLiteral("stageSettings.key.%1").arg(i))->accessibleName(), keys[i].first);
        EXPECT_EQ(text(QStringLiteral("stageSettings.key.%1.action").arg(i)), keys[i].second);
    }
    // The seven rows are numbered 0 to 6, so a row 7 would mean a key that the list above does not
    // cover. The window is searched directly because null is the wanted answer.
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("stageSettings.key.7")), nullptr);
}

TEST_F(StageSettingsPage, ShowsWhatIsStored)
{
    open([](Preferences& p) {
        await(p.setDouble(QStringLiteral("stage.fontSize"), 44));
        await(p.setInt(QStringLiteral("stage.placement"), 2));
        await(p.setBool(QStringLiteral("stage.dark"), false));
        await(p.setBool(QStringLiteral("stage.nashville"), true));
        // No chord size is stored here, only a scale. A scale of 2 must give 30, which is the
        // default of 15 doubled and does not depend on the text size of 44.
        await(p.setDouble(QStringLiteral("stage.chordScale"), 2));
        // The label shows whole numbers, so 72.6 has to appear as 73.
        await(p.setDouble(QStringLiteral("stage.scrollSpeed"), 72.6));
    });
    EXPECT_EQ(find<SegmentedControl>(QStringLiteral("stageSettings.placement"))->selectedIndex(), 2);
    EXPECT_FALSE(find<SwitchRow>(QStringLiteral("stageSettings.dark"))->isChecked());
    EXPECT_TRUE(find<SwitchRow>(QStringLiteral("stageSettings.nashville"))->isChecked());
    EXPECT_EQ(text(QStringLiteral("stageSettings.fontSizeValue")), QStringLiteral("44"));
    EXPECT_EQ(text(QStringLiteral("stageSettings.chordSizeValue")), QStringLiteral("30"));
    EXPECT_EQ(text(QStringLiteral("stageSettings.scrollSpeedValue")), QStringLiteral("73"));
}

// Each control writes its own key once, and nothing else; the cases run in turn on one page.
TEST_F(StageSettingsPage, EachControlActsAtOnceAndWritesItsKeyOnce)
{
    // One use of one control: act performs it, key and stored say what the preferences must then
    // hold, and holds checks the settings object. Act is given the page because the lambdas in the
    // table do not capture the test.
    struct Case {
        const char* what;
        std::function<void(StageSettingsPage&)> act;
        QString key;
        QVariant stored;
        std::function<bool(const StageSettings&)> holds;
    };
    const auto key = [](StageSettingsPage& t, const char* name, Qt::Key k) {
        auto* slider = t.find<Slider>(QString::fromLatin1(name));
        slider->setFocus();
        QTest::keyClick(slider, k);
    };
    // The expected values start from the defaults: text goes from 30 to 32 and chords from 15 to
    // 14. Each case touches a different setting, so earlier cases do not disturb later ones.
    const Case cases[] = {
        {"placement", [](StageSettingsPage& t) { QTest::mouseClick(t.find<QAbstractButton>(QStringLiteral("stageSettings.placement.right")), Qt::LeftButton); },
            QStringLiteral("stage.placement"), 2, [](const StageSettings& s) { return s.placement() == LyricPlacement::right; }},
        {"dark stage", [](StageSettingsPage& t) { QTest::mouseClick(t.find(QStringLiteral("stageSettings.dark")), Qt::LeftButton); },
            QStringLiteral("stage.dark"), false, [](const StageSettings& s) { return !s.darkStage(); }},
        {"nashville", [](StageSettingsPage& t) { QTest::mouseClick(t.find(QStringLiteral("stageSettings.nashville")), Qt::LeftButton); },
            QStringLiteral("stage.nashville"), true, [](const StageSettings& s) { return s.nashville(); }},
        {"text size steps by two", [key](StageSettingsPage& t) { key(t, "stageSettings.fontSize", Qt::Key_Right); },
            QStringLiteral("stage.fontSize"), 32.0, [](const StageSettings& s) { return s.fontSize() == 32; }},
        {"chord size steps by one", [key](StageSettingsPage& t) { key(t, "stageSettings.chordSize", Qt::Key_Left); },
            QStringLiteral("stage.chordSize"), 14.0, [](const StageSettings& s) { return s.chordSize() == 14; }},
        {"speed to its end", [key](StageSettingsPage& t) { key(t, "stageSettings.scrollSpeed", Qt::Key_End); },
            QStringLiteral("stage.scrollSpeed"), 140.0, [](const StageSettings& s) { return s.scrollSpeed() == 140; }},
    };
    open();
    QStringList& written = *recordWrites();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so the comparison with a one-element list catches both a repeated
        // write and a write to another key.
        written.clear();
        c.act(*this);
        settle();
        EXPECT_TRUE(c.holds(*settings));
        EXPECT_EQ(written, QStringList{c.key});
        // The type of the expected value picks the getter, so the literals in the table matter: 2
        // is read as an int and 32.0 as a double. Writing 32 for a size would send it to the wrong
        // getter.
        if (c.stored.typeId() == QMetaType::Bool)
            EXPECT_EQ(prefs.getBool(c.key), c.stored.toBool());
        else if (c.stored.typeId() == QMetaType::Int)
            EXPECT_EQ(prefs.getInt(c.key), c.stored.toInt());
        else
            EXPECT_EQ(prefs.getDouble(c.key), c.stored.toDouble());
    }
}

TEST_F(StageSettingsPage, DraggingTheSpeedWritesOnEveryMoveAndTheValueFollows)
{
    open();
    auto* slider = find<Slider>(QStringLiteral("stageSettings.scrollSpeed"));
    QStringList& written = *recordWrites();
    const int y = slider->height() - 10;
    // positionOf turns a value into a place along the slider, so the test does not depend on the
    // slider's width.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(int(slider->positionOf(20)), y));
    QTest::mouseMove(slider, QPoint(int(slider->positionOf(60)), y));
    QTest::mouseMove(slider, QPoint(int(slider->positionOf(100)), y));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(int(slider->positionOf(100)), y));
    settle();
    // One write for the press at 20 and one for each move, to 60 and to 100. The release happens
    // where the last move ended and must add nothing.
    EXPECT_EQ(written.size(), 3);
    // Positions are cut to whole pixels, so the value reached may miss 100 slightly. For the same
    // reason the label is compared with the rounded setting, not with a literal 100.
    EXPECT_NEAR(settings->scrollSpeed(), 100, 1);
    EXPECT_EQ(text(QStringLiteral("stageSettings.scrollSpeedValue")), QString::number(qRound(settings->scrollSpeed())));
}

// A change made elsewhere (the stage's own display sheet) shows here at once, without writing back.
TEST_F(StageSettingsPage, FollowsChangesMadeElsewhere)
{
    open();
    QStringList& written = *recordWrites();
    // 100 lies beyond the range, so the settings hold 60, and the slider, label and preview must
    // all show the clamped value.
    settings->setFontSize(100);
    settings->setChordSize(22);
    settings->setPlacement(LyricPlacement::left);
    settings->setDarkStage(false);
    settle();
    EXPECT_EQ(find<Slider>(QStringLiteral("stageSettings.fontSize"))->value(), 60);
    EXPECT_EQ(text(QStringLiteral("stageSettings.fontSizeValue")), QStringLiteral("60"));
    EXPECT_EQ(text(QStringLiteral("stageSettings.chordSizeValue")), QStringLiteral("22"));
    EXPECT_EQ(find<SegmentedControl>(QStringLiteral("stageSettings.placement"))->selectedIndex(), 0);
    EXPECT_FALSE(find<SwitchRow>(QStringLiteral("stageSettings.dark"))->isChecked());
    auto* preview = find<StageSettingsPreview>(QStringLiteral("stageSettings.preview"));
    EXPECT_EQ(preview->fontSize(), 60);
    EXPECT_EQ(preview->chordSize(), 22);
    EXPECT_EQ(preview->placement(), LyricPlacement::left);
    // Four setters were called, so four writes are due. A control that stored its value again
    // while following the change would raise the count.
    EXPECT_EQ(written.size(), 4);
}

TEST_F(StageSettingsPage, PreviewPlacesChipAndLinesAsTheLyricsWillBe)
{
    open();
    auto* preview = find<StageSettingsPreview>(QStringLiteral("stageSettings.preview"));
    // The preview's whole rectangle is the card. The sample keeps 16 pixels from its sides.
    const QRectF card = QRectF(preview->rect());
    for (const LyricPlacement placement : {LyricPlacement::left, LyricPlacement::center, LyricPlacement::right}) {
        SCOPED_TRACE(int(placement));
        settings->setPlacement(placement);
        settle();
        const QRectF chip = preview->chipRect();
        const QList<QRectF> lines = preview->lineRects();
        ASSERT_EQ(lines.size(), 2);
        // The chip and both lines share one alignment: the left or right edge is compared for the
        // outer placements and the middle for the centre.
        for (const QRectF& edge : {chip, lines[0], lines[1]}) {
            if (placement == LyricPlacement::left)
                EXPECT_NEAR(edge.left() - card.left(), 16, 1);
            else if (placement == LyricPlacement::right)
                EXPECT_NEAR(card.right() - edge.right(), 16, 1);
            else
                EXPECT_NEAR(edge.center().x(), card.center().x(), 1);
        }
        EXPECT_GT(lines[0].top(), chip.bottom());
        // The tops of the lines are 1.4 times the text size apart, 42 pixels at the default of 30.
        EXPECT_NEAR(lines[1].top() - lines[0].top(), 30 * 1.4, 0.01);
    }
}

// At the largest size in a narrow window the sample wraps inside the card instead of clipping,
// and the card grows to hold it.
TEST_F(StageSettingsPage, LargeTextWrapsInsideANarrowCard)
{
    open();
    // Both sizes are at their upper limit, the hardest case for a window of 420 pixels.
    settings->setFontSize(60);
    settings->setChordSize(60);
    window.resize(420, 720);
    settle();
    auto* preview = find<StageSettingsPreview>(QStringLiteral("stageSettings.preview"));
    const QList<QRectF> lines = preview->lineRects();
    // The sample takes two lines at the default size, so more than two shows that it has wrapped.
    EXPECT_GT(lines.size(), 2);
    // Lines must stay within the 16 pixel margin, with half a pixel allowed for rounding. The
    // check on the bottom edge is the one that fails if the card does not grow with the text.
    for (const QRectF& line : lines) {
        EXPECT_GE(line.left(), 16 - 0.5);
        EXPECT_LE(line.right(), preview->width() - 16 + 0.5);
        EXPECT_LE(line.bottom(), preview->height() - 16 + 0.5);
    }
}

TEST_F(StageSettingsPage, ReviewPictures)
{
    // Values away from the defaults make the pictures show a page that has been set up by a user.
    open([](Preferences& p) {
        await(p.setDouble(QStringLiteral("stage.fontSize"), 36));
        await(p.setInt(QStringLiteral("stage.placement"), 0));
        await(p.setBool(QStringLiteral("stage.nashville"), true));
        await(p.setDouble(QStringLiteral("stage.chordSize"), 20));
    });
    const QString dir = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
    QDir().mkpath(dir);
    // The theme gets preferences of its own, so switching looks does not touch those of the stage.
    InMemoryPreferences themePrefs;
    ThemeController theme(themePrefs);
    // Brightness is pinned to light, so the pictures do not depend on the machine's own setting.
    theme.setPlatformBrightness([] { return Brightness::light; });
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        applyReviewLook(theme, look);
        // The new look has to reach the widgets before the window is grabbed, or the picture could
        // still show the one before.
        settle();
        const QString path = dir + QStringLiteral("/setlist-stagesettings-filled-%1.png").arg(QLatin1String(look.name));
        const QPixmap picture = window.grab();
        ASSERT_TRUE(picture.save(path)) << path.toStdString();
    }
    // The theme is shared by the whole process, so the light one is set again for the tests that
    // run after this.
    UiTheme::instance().setTheme(AppTheme::light(QColor::fromRgba(0xFF4D7CFE)));
}

} // namespace
