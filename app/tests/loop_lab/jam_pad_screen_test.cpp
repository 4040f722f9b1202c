/*
 * Drives the jam pad page with mouse clicks and checks what it shows, what its player holds and
 * which plans go out to be rendered. The fixture builds a player on a fake playback engine, gives
 * it to the page and pushes that page. Clicks then change the player's chord slots, and starting
 * or changing the loop hands a plan to a renderer that records it and answers at once. Widgets are
 * found by object name, and a click lets the event loop settle before the next check.
 */
#include "features/metronome/metronome_engine.h"
#include "features/tools/screens/jam_pad_screen.h"
#include "kit/furniture/global_nav_button.h"
#include "kit/ui/button.h"
#include "kit/ui/chip.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_label.h"
#include "platform/playback/fake_playback_engine.h"
#include "support/await.h"
#include "tools/tools_fixture.h"

#include <QTest>

namespace {

// Renders answer at once with a tiny loop.
class InstantJamRenderer final : public JamLoopRenderer
{
public:
    // No SoundFont render is offered, so the player has to fall back to builtIn, the call that
    // records the plans.
    QCoro::Task<std::optional<QByteArray>> soundFont(JamLoopPlan) override { co_return std::nullopt; }
    QFuture<QByteArray> builtIn(JamLoopPlan recipe) override
    {
        recipes.push_back(recipe);
        // 46 bytes are room for a 44-byte WAV header and one 16-bit sample.
        QByteArray wav(46, '\0');
        wav.replace(0, 4, "RIFF");
        return QtFuture::makeReadyFuture(wav);
    }
    std::vector<JamLoopPlan> recipes;
};

class JamPadScreenTest : public ToolsTest
{
protected:
    JamPadScreenTest()
    {
        engine->start(PlaybackConfig{});
        auto r = std::make_unique<InstantJamRenderer>();
        // Ownership moves into the player below, so this borrowed pointer is the test's way to
        // read the recorded plans.
        renderer = r.get();
        screen = new JamPadScreen(scope.toolLookup(), scope.appRoutes,
            std::make_unique<JamPadPlayer>(std::make_unique<MetronomeEngine>(engine), std::move(r)));
        pushPage(screen, QStringLiteral("jamPad"));
    }

    template<class T = QWidget>
    T* part(const QString& name) const
    {
        return window.findChild<T*>(name);
    }
    void click(const QString& name)
    {
        auto* w = part(name);
        // A failed assert leaves only this helper, not the calling test, which then runs on
        // without the click.
        ASSERT_NE(w, nullptr) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    QString summary() const { return part<TextLabel>(QStringLiteral("jamPad.summary"))->text(); }
    // An id stays with its slot when the slot moves, so this list shows the order. Widget names
    // such as jamPad.slot.1 are built from ids too, not from positions.
    QList<int> slotIds() const
    {
        QList<int> ids;
        for (const JamSlot& s : screen->player().chordSlots)
            ids.append(s.id);
        return ids;
    }

    std::shared_ptr<FakePlaybackEngine> engine = std::make_shared<FakePlaybackEngine>();
    InstantJamRenderer* renderer = nullptr;
    JamPadScreen* screen = nullptr;
};

// The floating navigation button sits in the window's bottom-right corner unless dragged away.
TEST_F(JamPadScreenTest, TheDockButtonsStayClearOfTheFloatingButton)
{
    for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
        SCOPED_TRACE(QStringLiteral("%1 × %2").arg(size.width()).arg(size.height()).toStdString());
        window.resize(size);
        settle();
        const int corner = GlobalNavButton::size + GlobalNavButton::margin;
        // At 1280 × 720 the left edge lies at 1280 minus size and margin, which leaves the margin
        // free on the right; the same holds for the bottom.
        const QRect navButton(size.width() - corner, size.height() - corner, GlobalNavButton::size, GlobalNavButton::size);
        for (const QString& name : {QStringLiteral("jamPad.play"), QStringLiteral("jamPad.toLoopLab")}) {
            const QWidget* button = part(name);
            ASSERT_NE(button, nullptr) << name.toStdString();
            EXPECT_FALSE(QRect(button->mapTo(&window, QPoint(0, 0)), button->size()).intersects(navButton))
                << name.toStdString();
        }
    }
}

TEST_F(JamPadScreenTest, SummaryAndLimitsFollowTheSlots)
{
    EXPECT_EQ(summary(), QStringLiteral("4 × 1 bar of 4/4"));
    EXPECT_EQ(part<Button>(QStringLiteral("jamPad.play"))->text(), QStringLiteral("Play loop"));
    click(QStringLiteral("jamPad.preset.5"));
    EXPECT_EQ(summary(), QStringLiteral("2 × 1 bar of 4/4"));
    click(QStringLiteral("jamPad.preset.4"));
    click(QStringLiteral("jamPad.addSlot"));
    ASSERT_EQ(screen->player().chordSlots.size(), 5);
    // Degrees count from 0, so 2 is the third chord of the key.
    EXPECT_EQ(screen->player().chordSlots[4].degree, 2);
    for (int i = 0; i < 3; ++i)
        click(QStringLiteral("jamPad.addSlot"));
    // Four slots from the preset and four added ones reach the limit of eight, where the add
    // button disappears.
    EXPECT_EQ(screen->player().chordSlots.size(), 8);
    EXPECT_FALSE(part(QStringLiteral("jamPad.addSlot"))->isVisible());
    screen->setBarsPerChord(2);
    EXPECT_EQ(summary(), QStringLiteral("8 × 2 bars of 4/4"));

    click(QStringLiteral("jamPad.preset.0"));
    // Read once, because removing a slot leaves the ids of the others as they are. The last slot
    // left has no remove button.
    const QList<int> ids = slotIds();
    for (int i = 0; i < 3; ++i)
        click(QStringLiteral("jamPad.slot.%1.remove").arg(ids[i]));
    EXPECT_EQ(slotIds(), QList<int>{ids[3]});
    EXPECT_EQ(part(QStringLiteral("jamPad.slot.%1.remove").arg(ids[3])), nullptr);
}

TEST_F(JamPadScreenTest, ReorderingAndPickingChangeTheLoop)
{
    screen->reorder(0, 3);
    // Slot 0 is taken out and put in again at index 3, so the others move up by one.
    EXPECT_EQ(slotIds(), (QList<int>{1, 2, 3, 0}));
    // Slot 1 now comes first and still has degree 4, the chord ticked in the picker; choosing
    // degree 1 turns it into Dm.
    click(QStringLiteral("jamPad.slot.1"));
    EXPECT_NE(part(QStringLiteral("jamPad.chord.4.check")), nullptr);
    click(QStringLiteral("jamPad.chord.1"));
    EXPECT_EQ(screen->player().chordSlots[0].degree, 1);

    click(QStringLiteral("jamPad.play"));
    ASSERT_TRUE(screen->player().playing());
    ASSERT_FALSE(renderer->recipes.empty());
    // The bass D is 38, and the triad D, F, A starts an octave higher at 50.
    EXPECT_EQ(renderer->recipes.back().voicings.front(), (std::vector<int>{38, 50, 53, 57})); // Dm first
    click(QStringLiteral("jamPad.key.C")); // the same key still renders again
    EXPECT_EQ(renderer->recipes.size(), 2u);
}

TEST_F(JamPadScreenTest, HandsTheChordsToTheLoopLabStopped)
{
    std::optional<LoopLabInputs> handed;
    // The page was built before this route is set, so the test relies on the page seeing the late
    // assignment when the button is clicked.
    scope.appRoutes.loopLab = [&handed](LoopLabInputs inputs) -> QWidget* {
        handed = inputs;
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("loopLabStandIn"));
        return page;
    };
    click(QStringLiteral("jamPad.key.Eb"));
    click(QStringLiteral("jamPad.play"));
    ASSERT_TRUE(screen->player().playing());
    click(QStringLiteral("jamPad.toLoopLab"));
    EXPECT_FALSE(screen->player().playing());
    ASSERT_TRUE(handed.has_value());
    // The default degrees 0, 4, 5, 3 spelled in Eb. The key goes along as pitch class 3, counted
    // in semitones from C, and no spec or project is handed over.
    EXPECT_EQ(handed->chords, QStringLiteral("Eb Bb Cm Ab"));
    EXPECT_EQ(handed->key, 3);
    EXPECT_FALSE(handed->loopSpec || handed->projectId || handed->loopTrackId);
    EXPECT_NE(part(QStringLiteral("loopLabStandIn")), nullptr);
}

} // namespace
