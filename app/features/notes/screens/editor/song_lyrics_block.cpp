/*
 * Runs the lyrics card, which shows either a chord sheet to read or an editor to write in. Both
 * work on one ChordHighlightController: its change signal brings the sheet and the statistics up
 * to date, and changes made from the sheet go through it too. setEditing and finish flip
 * m_editingLyrics, and refreshMode then shows or hides each part to match. build has to run before
 * the mode can change, and the editor itself is made on first use by ensureEditor. A gutter beside
 * the page makes room for the editor's writing rail; the page passes the events it filters to
 * watch, which keeps the gutter fitting.
 */
#include "features/notes/screens/editor/song_lyrics_block.h"

#include "core/preferences.h"
#include "features/lyrics/chord_highlight_controller.h"
#include "features/lyrics/chord_markup.h"
#include "features/lyrics/lyrics_text_ops.h"
#include "features/lyrics/ui/chord_picker.h"
#include "features/lyrics/ui/chord_sheet.h"
#include "features/lyrics/ui/editor/lyrics_chord_editor.h"
#include "features/lyrics/ui/editor/lyrics_field.h"
#include "features/notes/screens/editor/lyrics_stats.h"
#include "features/notes/screens/editor/section_card.h"
#include "features/notes/screens/editor/song_editor_scope.h"
#include "features/notes/screens/editor/verse_meter_view.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/text_controller.h"
#include "kit/ui/chip.h"
#include "kit/ui/navigator.h"
#include "kit/ui/surface.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The view-mode box around the chord sheet: rounded, outlined, a tap on it (not on a chord) edits.
class SheetBox final : public Surface
{
public:
    SheetBox(std::function<void()> onTap, QWidget* parent = nullptr)
        : Surface(&ColorScheme::surfaceContainerLow, CornerRadii::all(20), parent), m_onTap(std::move(onTap))
    {
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The surface paints its background first, and the outline goes on top of it.
        Surface::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withOpacity(uiColours().outline, 0.35), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Pressing inside and releasing outside does not count as a tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

IconButton* toolButton(const QString& glyph, const QString& tip, const QString& name)
{
    auto* b = new IconButton(glyph, tip);
    b->setObjectName(name);
    return b;
}

} // namespace

SongLyricsBlock::SongLyricsBlock(SongEditorScope& scope, ChordHighlightController& lyrics, TextController& key,
    QWidget* page, bool editing, bool autofocus, Actions actions)
    : m_scope(scope)
    , m_lyrics(lyrics)
    , m_key(key)
    , m_page(page)
    , m_editingLyrics(editing)
    , m_autofocus(autofocus)
    , m_actions(std::move(actions))
{
}

// The pending meter update holds this object and must not fire after it is gone.
SongLyricsBlock::~SongLyricsBlock() { cancelMeterUpdate(); }

SectionCard* SongLyricsBlock::build()
{
    m_lyricsCard = new SectionCard(QStringLiteral("lyrics"), QStringLiteral("Lyrics & chords"),
        QStringLiteral("songEditor.lyrics"));

    m_lyricsEditActions = new QWidget;
    auto* editRow = new QHBoxLayout(m_lyricsEditActions);
    editRow->setContentsMargins(0, 0, 0, 0);
    editRow->setSpacing(2);
    auto* chordTool = toolButton(QStringLiteral("library_music"),
        QStringLiteral("Chord dictionary \u2014 tap Use to drop it in"), QStringLiteral("songEditor.chordTool"));
    QObject::connect(chordTool, &QAbstractButton::clicked, m_page, [this]() { m_actions.pickChordFromTool(); });
    editRow->addWidget(chordTool);
    auto* rhymeTool = toolButton(QStringLiteral("spellcheck"), QStringLiteral("Rhyme finder \u2014 tap a word to insert it"),
        QStringLiteral("songEditor.rhymeTool"));
    QObject::connect(rhymeTool, &QAbstractButton::clicked, m_page, [this]() { m_actions.pickRhyme(); });
    editRow->addWidget(rhymeTool);
    m_lyricsCard->addAction(m_lyricsEditActions);

    // The history is offered in both modes, between the tools and Done or Edit.
    auto* history = toolButton(QStringLiteral("history"), QStringLiteral("Version history"),
        QStringLiteral("songEditor.lyricsHistory"));
    QObject::connect(history, &QAbstractButton::clicked, m_page, [this]() { m_actions.showLyricsHistory(); });
    m_lyricsCard->addAction(history);

    auto* done = compactButton(QStringLiteral("Done"), QStringLiteral("check"), ButtonKind::tonal,
        QStringLiteral("songEditor.lyricsDone"));
    // Leads to finish, as the editor's own onDone does, so both ways out of editing clear the
    // focus and switch the mode alike.
    QObject::connect(done, &QAbstractButton::clicked, m_page, [this]() { finish(); });
    m_lyricsDone = done;
    m_lyricsCard->addAction(done);

    m_lyricsViewActions = new QWidget;
    auto* viewRow = new QHBoxLayout(m_lyricsViewActions);
    viewRow->setContentsMargins(0, 0, 0, 0);
    auto* edit = compactButton(QStringLiteral("Edit"), QStringLiteral("edit"), ButtonKind::tonal,
        QStringLiteral("songEditor.lyricsEdit"));
    QObject::connect(edit, &QAbstractButton::clicked, m_page, [this]() { setEditing(true); });
    viewRow->addWidget(edit);
    m_lyricsCard->addAction(m_lyricsViewActions);

    // The chips insert a section heading at the cursor and are visible only while editing, when
    // there is a cursor to insert at.
    m_sectionChips = new QWidget;
    m_sectionChips->setObjectName(QStringLiteral("songEditor.sectionChips"));
    auto* chips = new QHBoxLayout(m_sectionChips);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    for (const char* word : {"Verse", "Chorus", "Bridge", "Pre-Chorus", "Intro", "Outro"}) {
        auto* chip = new Chip(QString::fromLatin1(word), m_sectionChips);
        chip->setIconName(QStringLiteral("add"));
        chip->setObjectName(QStringLiteral("songEditor.section.") + QString::fromLatin1(word));
        QObject::connect(chip, &QAbstractButton::clicked, m_page, [this, section = QString::fromLatin1(word)]() {
            insertSection(section);
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    m_lyricsCard->content()->addWidget(m_sectionChips);

    // The editor box is made when the lyrics are first edited: a song opened to read pays nothing for it.
    m_lyricsEditorAt = m_lyricsCard->content()->count();
    // The position taken above, just after the section chips, is where ensureEditor inserts the
    // editor, however late that happens. Widgets added below do not shift it, because they come
    // after it.
    if (m_editingLyrics)
        ensureEditor();

    // Stands in for the sheet while the lyrics are blank, when there would be nothing to tap.
    auto* write = compactButton(QStringLiteral("Write lyrics"), QStringLiteral("edit"), ButtonKind::text,
        QStringLiteral("songEditor.writeLyrics"));
    QObject::connect(write, &QAbstractButton::clicked, m_page, [this]() { setEditing(true); });
    m_writeLyrics = write;
    m_lyricsCard->content()->addWidget(write, 0, Qt::AlignLeft);

    auto* box = new SheetBox([this]() { setEditing(true); });
    box->setObjectName(QStringLiteral("songEditor.lyricsBox"));
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(16, 16, 16, 16);
    m_lyricsView = new ChordSheet;
    m_lyricsView->setObjectName(QStringLiteral("songEditor.lyricsSheet"));
    m_lyricsView->setFontSize(16);
    m_lyricsView->setText(m_lyrics.text());
    // The sheet's gestures are told apart here: a tap on a chord changes that chord, a long press
    // on the lyrics adds one at that offset, and a tap elsewhere starts editing. The box around
    // the sheet handles taps on its margins.
    m_lyricsView->setOnChordTap([this](int index, const QString& chord) { changeChordInView(index, chord); });
    m_lyricsView->setOnLyricLongPress([this](qsizetype offset) { addChordInView(offset); });
    m_lyricsView->setOnTapElsewhere([this]() { setEditing(true); });
    boxColumn->addWidget(m_lyricsView);
    m_lyricsViewBox = box;
    m_lyricsCard->content()->addWidget(box);
    auto* hint = new TextLabel(
        QStringLiteral("Tap the sheet to edit \u00B7 tap a chord to change it \u00B7 hold a word to add one"),
        &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    hint->setObjectName(QStringLiteral("songEditor.lyricsHint"));
    hint->setWordWrap(true);
    m_lyricsHint = hint;
    m_lyricsCard->content()->addWidget(hint);

    m_lyricsStats = new StatsLine;
    m_lyricsCard->content()->addWidget(m_lyricsStats);
    m_verseMeter = new VerseMeterView;
    m_lyricsCard->content()->addWidget(m_verseMeter);

    // The sheet follows the text while it shows; typing in edit mode leaves it alone.
    QObject::connect(&m_lyrics, &ChordHighlightController::changed, m_lyricsView, [this]() {
        if (!m_editingLyrics && m_lyricsView->text() != m_lyrics.text())
            m_lyricsView->setText(m_lyrics.text());
        // A change in reading mode, such as a chord picked from the sheet or lyrics restored, may
        // turn blank lyrics into filled ones or back, which swaps the write button and the sheet.
        if (!m_editingLyrics)
            refreshMode();
    });
    QObject::connect(&m_lyrics, &ChordHighlightController::changed, m_page, [this]() { refreshStats(); });
    return m_lyricsCard;
}

// Shows the gutter only while editing, with a rail present that still has its default place.
// buildRailGutter must have run before this is called.
void SongLyricsBlock::refreshRailGutter()
{
    WritingRail* rail = m_lyricsEditor ? m_lyricsEditor->writingRail() : nullptr;
    // The property marks a rail that is already watched, so repeated calls install the page's
    // filter once for each rail.
    if (rail && !rail->property("songEditorWatched").toBool()) {
        rail->setProperty("songEditorWatched", true);
        rail->installEventFilter(m_page);
    }
    // A rail the user has moved stays where they put it.
    const Preferences& preferences = m_scope.preferences();
    // Both coordinates must be stored for the rail to count as moved; one alone leaves the gutter
    // in use.
    const bool placed = preferences.getDouble(QString::fromLatin1(LyricsChordEditor::kRailXKey)).has_value()
        && preferences.getDouble(QString::fromLatin1(LyricsChordEditor::kRailYKey)).has_value();
    const bool wanted = m_editingLyrics && rail && !placed;
    // The rail sits 6 px in from the edge; as much again parts it from the page.
    if (wanted)
        m_railGutter->setFixedWidth(rail->width() + 12);
    m_railGutter->setVisible(wanted);
}

// Makes the editor once and keeps it; later switches of mode only show or hide it, so it is still
// there when the user comes back to writing.
void SongLyricsBlock::ensureEditor()
{
    if (m_lyricsEditor)
        return;
    LyricsChordEditor::Options options;
    // A new song starts in its lyrics, unless it was opened to record.
    options.autofocus = m_autofocus;
    options.onDone = [this]() { finish(); };
    // Asked for at the time of use, so that the editor sees the key as it is typed now and not as
    // it was when the editor was made.
    options.songKey = [this]() -> std::optional<QString> { return m_key.text(); };
    m_lyricsEditor = new LyricsChordEditor(m_lyrics, options, m_scope.lyricsEditorServices());
    m_lyricsEditor->setObjectName(QStringLiteral("songEditor.lyricsEditor"));
    m_lyricsCard->content()->insertWidget(m_lyricsEditorAt, m_lyricsEditor);
    // Lets the page see the field gain focus, which is what watch waits for.
    m_lyricsEditor->field()->installEventFilter(m_page);
}

void SongLyricsBlock::finish()
{
    // Focus is cleared before the editor is hidden, since Qt would otherwise pass it on to another
    // widget. Focus outside the editor is left alone.
    if (QWidget* focused = QApplication::focusWidget(); focused && m_lyricsEditor && m_lyricsEditor->isAncestorOf(focused))
        focused->clearFocus();
    m_editingLyrics = false;
    refreshMode();
}

// Opens the chord picker on the tapped chord and replaces it with the choice; a cancelled picker
// changes nothing. The chord is taken by value because a coroutine's reference parameter could
// dangle by the time it resumes.
QCoro::Task<> SongLyricsBlock::changeChordInView(int index, QString chord)
{
    QPointer<QWidget> self(m_page);
    ChordPickerOptions options;
    options.initial = chord;
    options.songKey = m_key.text().trimmed();
    QCoro::Task<std::optional<QString>> picking = pickChord(m_page, songChordsIn(m_lyrics.text()), options);
    const std::optional<QString> picked = co_await std::move(picking);
    // The page may have closed or been covered while the picker was open, so nothing is written
    // unless it is still there and shown. The index counts chords, not characters.
    if (self && picked && isStillShown(QPointer<QWidget>(m_page)))
        replaceNthChord(m_lyrics, index, *picked);
}

// Works like changeChordInView, but starts the picker with no chord chosen and inserts at an
// offset in the lyrics instead of replacing.
QCoro::Task<> SongLyricsBlock::addChordInView(qsizetype offset)
{
    QPointer<QWidget> self(m_page);
    ChordPickerOptions options;
    options.songKey = m_key.text().trimmed();
    QCoro::Task<std::optional<QString>> picking = pickChord(m_page, songChordsIn(m_lyrics.text()), options);
    const std::optional<QString> picked = co_await std::move(picking);
    if (self && picked && isStillShown(QPointer<QWidget>(m_page)))
        insertChordAt(m_lyrics, offset, *picked);
}

void SongLyricsBlock::setEditing(bool editing)
{
    if (editing == m_editingLyrics)
        return;
    if (!editing) {
        finish();
        return;
    }
    m_editingLyrics = true;
    // Has to come before the focus line: refreshMode creates the editor through ensureEditor, and
    // until then m_lyricsEditor may be null.
    refreshMode();
    m_lyricsEditor->field()->setFocus();
    refreshRailGutter();
}

// Brings the whole card in line with m_editingLyrics and with whether the lyrics are blank.
// Editing shows the tools, chips, Done and the editor; reading shows Edit and either the write
// button, for blank lyrics, or the sheet with its hint. Lyrics of spaces and line breaks alone
// count as blank.
void SongLyricsBlock::refreshMode()
{
    const bool blank = m_lyrics.text().trimmed().isEmpty();
    m_lyricsEditActions->setVisible(m_editingLyrics);
    m_lyricsDone->setVisible(m_editingLyrics);
    m_lyricsViewActions->setVisible(!m_editingLyrics);
    m_sectionChips->setVisible(m_editingLyrics);
    if (m_editingLyrics)
        ensureEditor();
    if (m_lyricsEditor)
        m_lyricsEditor->setVisible(m_editingLyrics);
    // The gutter is built separately from the card and may not exist yet.
    if (m_railGutter)
        refreshRailGutter();
    m_writeLyrics->setVisible(!m_editingLyrics && blank);
    m_lyricsViewBox->setVisible(!m_editingLyrics && !blank);
    m_lyricsHint->setVisible(!m_editingLyrics && !blank);
    // The sheet is not updated during editing, so it catches up here when the mode changes back.
    if (!m_editingLyrics && m_lyricsView->text() != m_lyrics.text())
        m_lyricsView->setText(m_lyrics.text());
    refreshStats();
    // Called last, so that the listener finds the card already in its new state.
    m_actions.modeChanged();
}

// Updates the statistics line at once and the verse meter after a pause. The caret's place is
// passed on only while editing with a valid selection; otherwise the line covers the text without
// it, and the meter is cleared straight away.
void SongLyricsBlock::refreshStats()
{
    const QString& text = m_lyrics.text();
    const TextSelection selection = m_lyrics.selection();
    const bool caret = m_editingLyrics && selection.isValid();
    const QString line = lyricsStatsLine(text, caret ? std::optional(selection.start()) : std::nullopt);
    m_lyricsStats->setText(line);
    if (!caret || line.isEmpty()) {
        cancelMeterUpdate();
        m_verseMeter->setModel(std::nullopt);
        return;
    }
    // The meter reads the whole lyric: while keys come it follows once typing pauses.
    cancelMeterUpdate();
    m_meterTimer = m_scope.clock().startTimer(kMeterDelayMs, [this]() {
        m_meterTimer = 0;
        const TextSelection now = m_lyrics.selection();
        // Reads mode, text and caret again, because any of them may have changed since the timer
        // was started.
        m_verseMeter->setModel(m_editingLyrics && now.isValid() ? verseMeterAt(m_lyrics.text(), now.start()) : std::nullopt);
    });
}

void SongLyricsBlock::cancelMeterUpdate()
{
    if (m_meterTimer) {
        m_scope.clock().cancelTimer(m_meterTimer);
        m_meterTimer = 0;
    }
}

QString SongLyricsBlock::statsText() const { return m_lyricsStats->text(); }

void SongLyricsBlock::insertSection(const QString& word) { insertSectionAtCursor(m_lyrics, word); }

// Starts hidden; refreshRailGutter sets its width and shows it once a rail needs the room.
QWidget* SongLyricsBlock::buildRailGutter()
{
    m_railGutter = new QWidget;
    m_railGutter->setObjectName(QStringLiteral("songEditor.railGutter"));
    m_railGutter->hide();
    return m_railGutter;
}

// Takes events that the page has filtered. A resized rail changes the gutter's width at once,
// while a focused field must wait, as its rail does not exist yet.
void SongLyricsBlock::watch(QObject* watched, QEvent* event)
{
    if (m_lyricsEditor && watched == m_lyricsEditor->writingRail() && event->type() == QEvent::Resize)
        refreshRailGutter();
    else if (m_lyricsEditor && watched == m_lyricsEditor->field() && event->type() == QEvent::FocusIn)
        // The editor makes its rail on this same event, after this filter.
        QMetaObject::invokeMethod(m_page, [this]() { refreshRailGutter(); }, Qt::QueuedConnection);
}
