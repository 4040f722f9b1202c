// Renders the metronome page in its states and looks into build/ui-review/ for people to look at
// (suite MetronomeWidgetReview…, label ui): 1280 × 720, a fixed clock, scripted snapshots.
#include "features/metronome/screens/metronome_controls.h"
#include "kit/theme/theme_controller.h"
#include "kit/ui/ui_theme.h"

#include "build_tree.h"
#include "metronome_page_fixture.h"
#include "support/review_looks.h"

#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// Saves pictures of the page and checks little about their look; what fails here is a picture that
// cannot be written or has the wrong size, or a label that is not plain text.
class MetronomeWidgetReviewTest : public MetronomePageTest
{
protected:
    void apply(const ReviewLook& look)
    {
        applyReviewLook(*scope.theme, look);
        // The pointer is moved off the window so that no control is drawn in its hover state.
        QCursor::setPos(-1000, -1000);
    }

    // Settles first, so the picture shows the result of the last snapshot or click.
    void save(const QString& name)
    {
        settle();
        const QString dir = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
        QDir().mkpath(dir);
        const QString path = dir + QStringLiteral("/metronome-") + name + QStringLiteral(".png");
        const QPixmap picture = window.grab();
        ASSERT_TRUE(picture.save(path)) << path.toStdString();
        // Reads the file back from disk. The grab has device pixels, so at a ratio of 2 the 1280 ×
        // 720 window gives 2560 × 1440.
        EXPECT_EQ(QImage(path).size(), QSize(1280, 720) * picture.devicePixelRatio());
        // Preset names are user text; a label in automatic or rich format could take markup in
        // them for formatting.
        for (const QLabel* label : window.findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
};

} // namespace

TEST_F(MetronomeWidgetReviewTest, PageStatesInEachLook)
{
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        SCOPED_TRACE(look.name);
        apply(look);
        const QString suffix = QStringLiteral("-") + QString::fromLatin1(look.name);

        // The previous look has stored its presets in the same file, so the empty state needs them
        // removed before the page opens.
        await(scope.prefs->remove(QStringLiteral("metronome.presets")));
        open();
        save(QStringLiteral("page-stopped-empty") + suffix);
        close();

        // One entry in pipe form, one short JSON entry and one with a name long enough to wrap.
        await(scope.prefs->setStringList(QStringLiteral("metronome.presets"),
            {QStringLiteral("96|3"), QStringLiteral("{\"name\":\"Guitar fast practice\",\"bpm\":132.0,\"beats\":4}"),
                QStringLiteral("{\"name\":\"Ballad — slow and steady, with a very long name that needs two lines\",\"bpm\":64.0,\"beats\":6,\"den\":8,\"dotted\":true}")}));
        ScriptedMetronomeEngine* engine = openScripted();
        screen->setBpm(120);
        click(QStringLiteral("tempoTrainer"));
        click(QStringLiteral("gapTrainer"));
        click(QStringLiteral("metronomeScreen.play"));
        engine->push(beatAt(1, 2, 120));
        save(QStringLiteral("page-running-dots") + suffix);
        // The presets and trainers under the dial, scrolled into view.
        auto* scroll = screen->findChild<QScrollArea*>();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        save(QStringLiteral("page-running-dots-lower") + suffix);
        scroll->verticalScrollBar()->setValue(0);

        // Bar -1 lies before the first bar, as a count-in does.
        engine->push(beatAt(-1, 1, 120, false, MetronomeSignal::countIn));
        save(QStringLiteral("page-countin") + suffix);

        engine->push(beatAt(4, 0, 120, true));
        save(QStringLiteral("page-muted") + suffix);

        pick(QStringLiteral("VISUAL"), QStringLiteral("Pendulum"));
        MetronomeSnapshotData swing = beatAt(1, 1, 120);
        // A phase of 0.5 is upright and a whole beat is the end of the swing, so 0.85 shows the
        // pendulum far out to one side.
        swing.phase = 0.85;
        engine->push(swing);
        settle();
        // The ticker is moved by hand: the pendulum takes up the new position only when it gets a
        // frame.
        ticker->frame(16'000);
        save(QStringLiteral("page-pendulum") + suffix);

        pick(QStringLiteral("VISUAL"), QStringLiteral("Flash"));
        engine->push(beatAt(1, 0, 120));
        save(QStringLiteral("page-flash") + suffix);

        click(QStringLiteral("metronomeScreen.tempo"));
        save(QStringLiteral("tempo-dialog") + suffix);
        // Cancelling closes the dialog without changing the tempo, so the page is free for the
        // next step.
        click(QStringLiteral("tempoDialog.cancel"));

        pick(QStringLiteral("TIME"), QStringLiteral("6/8"));
        click(QStringLiteral("metronomeScreen.save"));
        save(QStringLiteral("save-preset") + suffix);
        click(QStringLiteral("presetDialog.cancel"));
        close();
    }
}
