// Renders the lyrics editor, the chord views, the picker, the diagram card, the rhyme panel and
// the section sheet into build/ui-review/ at 1280×720 in three looks, for people to look at.
#include "build_tree.h"
#include "core/preferences.h"
#include "features/lyrics/chord_highlight_controller.h"
#include "features/lyrics/chord_markup.h"
#include "features/lyrics/ui/chord_chip.h"
#include "features/lyrics/ui/chord_picker.h"
#include "features/lyrics/ui/chord_sheet.h"
#include "features/lyrics/ui/editor/lyrics_chord_editor.h"
#include "features/lyrics/ui/editor/lyrics_field.h"
#include "features/lyrics/ui/recent_chords.h"
#include "features/lyrics/ui/sectioned_sheet.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/ui_theme.h"
#include "platform/fakes/fake_speech_to_text.h"
#include "ui_fixture.h"
#include "wait_for.h"
#include "support/review_looks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QScrollArea>
#include <QTest>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <functional>

namespace {

// Has two headed sections, and chords both at the start and in the middle of lines, so one text
// serves the editor, the chord sheet and the section views.
const QString kSong = QStringLiteral(
    "[Verse 1]\n[G]Streetlights hum a [Em]tune I used to [C]know\n[G]Every window [D]glowing soft and "
    "[Em]low\n\n[Chorus]\n[C]Carry me [G]home, [D]carry me [Em]home\n[C]Down the long [G]road where the "
    "[D]wild things [G]roam\n");

// Gives the same words for whatever is asked and never waits, so the pictures do not depend on a
// dictionary or on timing. A blank word gets an empty result, which the empty panel's picture
// needs.
RhymeLookup cannedRhymes()
{
    return [](QString word) -> QCoro::Task<RhymeResult> {
        if (word.trimmed().isEmpty())
            co_return RhymeResult();
        co_return RhymeResult({"song", "strong", "along", "belong", "wrong"}, {"lawn", "gone", "dawn"});
    };
}

class LyricsReviewTest : public UiTest
{
protected:
    LyricsReviewTest() : preferences(dir.filePath(QStringLiteral("preferences.json")))
    {
        window.resize(1280, 720);
        RecentChords::instance().reset();
        // The shared recent chords now point at this fixture's preferences, so the destructor has
        // to detach them.
        RecentChords::instance().setPreferences(&preferences);
    }
    // The body of a destructor runs before the members are destroyed, so the shared object lets go
    // of the preferences while they still exist.
    ~LyricsReviewTest() override { RecentChords::instance().setPreferences(nullptr); }

    // A page with a title and a scrolling column, as the song editor hosts the editor.
    QVBoxLayout* page()
    {
        QWidget* p = pushPage(QStringLiteral("review"));
        auto* outer = new QVBoxLayout(p);
        outer->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea(p);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        // Made without a parent: the scroll area takes ownership in setWidget.
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(32, 24, 120, 24);
        scroll->setWidget(body);
        outer->addWidget(scroll);
        return column;
    }
    // Each call adds a controller and keeps the earlier ones, since editors hold on to theirs by
    // reference for as long as their page lives. The vector stores pointers, so growing it does
    // not move the controllers themselves.
    LyricsChordEditor* editor(QVBoxLayout* column, const QString& text, SpeechToText* speech = nullptr)
    {
        controllers.push_back(std::make_unique<ChordHighlightController>(text));
        auto* e = new LyricsChordEditor(*controllers.back(), {},
                                        LyricsEditorServices{preferences, clock, speech, {}, cannedRhymes()});
        column->addWidget(e);
        column->addStretch(1);
        settle();
        return e;
    }
    // Settles first, so that pending layout and painting are in the picture. The name and look
    // form the file name, as in lyrics-editor-empty- followed by the look. A failed assertion here
    // ends only this function; the test goes on to its next picture.
    void save(const QString& name, const char* look)
    {
        settle();
        const QString folder = test_build_tree::qtPath(MELVARRA_UI_REVIEW_DIR);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/lyrics-%1-%2.png").arg(name, QString::fromLatin1(look));
        ASSERT_TRUE(window.grab().save(file)) << file.toStdString();
        EXPECT_EQ(richLabels(&window), QStringList());
    }
    void focus(LyricsChordEditor* e)
    {
        QApplication::setActiveWindow(&window);
        e->field()->setFocus(Qt::OtherFocusReason);
        settle();
    }
    // Clears pages and also snack bars and banners, which would otherwise show up in the next
    // picture.
    void reset()
    {
        navigator->popUntilFirst();
        snackBars->hideCurrent();
        snackBars->hideCurrentBanner();
        settle();
    }

    QTemporaryDir dir;
    Preferences preferences;
    std::vector<std::unique_ptr<ChordHighlightController>> controllers;
};

TEST_F(LyricsReviewTest, PicturesOfTheEditorAndItsPieces)
{
    for (const ReviewLook& look : kClassicAndNeonLooks) {
        // Names the look in any failure below, as the same checks run once per look.
        SCOPED_TRACE(look.name);
        UiTheme::instance().setTheme(reviewTheme(look));

        editor(page(), QString());
        save(QStringLiteral("editor-empty"), look.name);
        reset();

        LyricsChordEditor* filled = editor(page(), kSong);
        focus(filled);
        save(QStringLiteral("editor-filled"), look.name);
        reset();

        LyricsChordEditor* error = editor(page(), kSong);
        // This editor was given no speech service, so asking for dictation brings up the error to
        // be pictured.
        QTest::mouseClick(window.findChild<QAbstractButton*>(QStringLiteral("lyricsEditor.dictate")), Qt::LeftButton);
        Q_UNUSED(error);
        save(QStringLiteral("editor-error"), look.name);
        reset();

        {
            // Declared before the editor that points to it, and the block ends with reset(), so
            // the page is popped while the speech service still exists.
            FakeSpeechToText speech;
            speech.setLanguages({{QStringLiteral("en-US"), QStringLiteral("English (United States)")},
                                 {QStringLiteral("el-GR"), QStringLiteral("Greek (Greece)")}});
            LyricsChordEditor* busy = editor(page(), kSong, &speech);
            focus(busy);
            QTest::mouseClick(window.findChild<QAbstractButton*>(QStringLiteral("lyricsEditor.dictate")),
                              Qt::LeftButton);
            save(QStringLiteral("editor-busy"), look.name);
            QTest::mouseClick(window.findChild<QAbstractButton*>(QStringLiteral("lyricsEditor.dictationLanguage")),
                              Qt::LeftButton);
            // The language sheet may take a few turns of the event loop to fill; the Greek row
            // shows that the list has arrived.
            ASSERT_TRUE(waitFor([this] { return window.findChild<QWidget*>(QStringLiteral("dictationSheet.el-GR")); }));
            save(QStringLiteral("dictationLanguage-filled"), look.name);
            reset();
        }

        // Here the chords stand on lines of their own above the words instead of in brackets, the
        // kind of text that raises the banner.
        editor(page(), QStringLiteral("Key: G\nG       C\nAmazing grace how sweet\nD       G\nThe sun that saved me"));
        save(QStringLiteral("editor-banner"), look.name);
        reset();

        {
            QVBoxLayout* column = page();
            auto* sheet = new ChordSheet;
            sheet->setFontSize(20);
            sheet->setText(kSong);
            column->addWidget(sheet);
            auto* sections = new SectionedSheet;
            sections->setSections(splitSections(kSong), {});
            column->addWidget(sections);
            column->addStretch(1);
            save(QStringLiteral("chordSheet-filled"), look.name);
            // One colour probe: a chip's fill is the primary colour at 14 % over the page.
            const QRect chip = sheet->chordRect(0);
            // Only the sheet is grabbed, not the window, so the chord's rectangle can be used as
            // pixel positions without an offset.
            const QImage shot = sheet->grab().toImage();
            // Three pixels in from the left edge, at mid height, to hit the fill rather than the
            // rounded edge or the letters.
            const QColor fill = shot.pixelColor(chip.left() + 3, chip.center().y());
            const QColor page = shot.pixelColor(chip.right() + 40, chip.top() + 1);
            const QColor primary = uiColours().primary;
            // Ordinary blending: with a primary red of 100 on a page red of 255 this gives 14 +
            // 219.3, so 233. The check allows 4 either way for rounding.
            const int expectedRed = qRound(primary.red() * 0.14 + page.red() * 0.86);
            EXPECT_NEAR(fill.red(), expectedRed, 4);
            reset();
        }

        {
            // Not awaited, because it would finish only when someone picks. A QCoro task starts
            // running at once, so the picker is up after settle().
            auto task = pickChord(firstPage, {"G", "Em", "C", "D"}, {std::nullopt, QStringLiteral("G"), {}});
            settle();
            save(QStringLiteral("chordPicker-filled"), look.name);
            reset();
            auto empty = pickChord(firstPage, {}, {QStringLiteral("Bbm"), QString(), {}});
            settle();
            save(QStringLiteral("chordPicker-empty"), look.name);
            reset();
        }

        // "Am" has a diagram to show; "1m" is not a chord, so its card is the empty one.
        for (const auto& [chord, name] : {std::pair{"Am", "diagramCard-filled"}, std::pair{"1m", "diagramCard-empty"}}) {
            QVBoxLayout* column = page();
            auto* chip = new ChordChip(QString::fromLatin1(chord), {}, true, 18);
            column->addSpacing(320);
            column->addWidget(chip, 0, Qt::AlignHCenter);
            column->addStretch(1);
            settle();
            // Hover is sent as an event, so the picture does not depend on where the real pointer
            // is.
            QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
            QCoreApplication::sendEvent(chip, &enter);
            save(QString::fromLatin1(name), look.name);
            // Ends the hover before the page goes, so that the card does not stay for the next
            // picture.
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(chip, &leave);
            reset();
        }

        // The first text has end words to offer as targets; the second has none, so the panel
        // opens with no word to look up.
        for (const auto& [text, name] : {std::pair{"the night is long\nwe hum along\n", "rhymePanel-filled"},
                                         std::pair{"", "rhymePanel-empty"}}) {
            LyricsChordEditor* e = editor(page(), QString::fromLatin1(text));
            focus(e);
            e->toggleRhyme();
            settle();
            save(QString::fromLatin1(name), look.name);
            reset();
        }

        LyricsChordEditor* sections = editor(page(), kSong);
        sections->pickSection();
        settle();
        save(QStringLiteral("sectionSheet-filled"), look.name);
        reset();
    }
    // The theme is shared by the whole process; without this, later tests would run in the last
    // look of the loop.
    UiTheme::instance().setTheme(classicLight());
}

} // namespace
