/*
 * Edits a demo's lyrics in place, switching between a tappable chord sheet and a typing editor
 * that share one controller. Every change to the text arrives through the controller's signal,
 * which refreshes the sheet and starts a delayed save. m_taken tells the user's own edits from
 * lyrics saved elsewhere, and m_baseline keeps the text for the history. Changing mode deletes the
 * current content widget and builds another, so pointers into it last only until the next rebuild.
 * The destructor and the close flush write whatever the timer has not yet saved.
 */
#include "features/practice/screens/inline_lyrics_editor.h"

#include "core/async.h"
#include "data/lyrics_history.h"
#include "features/lyrics/chord_highlight_controller.h"
#include "features/lyrics/lyrics_text_ops.h"
#include "features/lyrics/ui/chord_picker.h"
#include "features/lyrics/ui/chord_sheet.h"
#include "features/lyrics/ui/editor/lyrics_chord_editor.h"
#include "features/practice/projects/performance_controller.h"
#include "features/practice/screens/studio/practice_scope.h"
#include "kit/furniture/close_flush.h"
#include "kit/ui/button.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/surface.h"
#include "kit/ui/text_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The picker stays open across the await, so the editor is held by a QPointer and tested again
// before the insert. The offset is the one from the moment of the press.
QCoro::Task<> pickAndInsert(QPointer<InlineLyricsEditor> editor, QStringList songChords, TonePlayerMaker tones,
    qsizetype offset)
{
    ChordPickerOptions options;
    options.makeTones = std::move(tones);
    QCoro::Task<std::optional<QString>> picking = pickChord(editor, std::move(songChords), options);
    const std::optional<QString> chord = co_await std::move(picking);
    if (chord && editor)
        insertChordAt(editor->controller(), offset, *chord);
}

// Works like the insert, but addresses the chord by its index in the text and opens the picker on
// the present chord.
QCoro::Task<> pickAndReplace(QPointer<InlineLyricsEditor> editor, QStringList songChords, TonePlayerMaker tones,
    int index, QString current)
{
    ChordPickerOptions options;
    options.initial = current;
    options.makeTones = std::move(tones);
    QCoro::Task<std::optional<QString>> picking = pickChord(editor, std::move(songChords), options);
    const std::optional<QString> chord = co_await std::move(picking);
    if (chord && editor)
        replaceNthChord(editor->controller(), index, *chord);
}

} // namespace

// Blank lyrics open straight in typing mode, and others open as a sheet. The later members read
// m_project, which therefore has to stay declared before them.
InlineLyricsEditor::InlineLyricsEditor(PracticeScope& scope, std::shared_ptr<PerformanceProject> project,
    QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_project(std::move(project))
    , m_ctrl(std::make_unique<ChordHighlightController>(m_project->lyrics))
    , m_baseline(m_project->lyrics)
    , m_taken(m_project->lyrics)
    , m_editing(m_project->lyrics.trimmed().isEmpty())
{
    setObjectName(QStringLiteral("inlineLyrics"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new IconLabel(QStringLiteral("lyrics"), 20, &ColorScheme::primary));
    auto* title = new TextLabel(QStringLiteral("Lyrics"), &TypeScale::titleMedium, &ColorScheme::onSurface);
    title->setWeight(700);
    header->addWidget(title);
    auto* note = new TextLabel(QStringLiteral("auto-saves"), &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant);
    note->setObjectName(QStringLiteral("inlineLyrics.note"));
    header->addWidget(note, 0, Qt::AlignBottom);
    header->addStretch();
    m_toggle = new Button({}, ButtonKind::text);
    connect(m_toggle, &QAbstractButton::clicked, this, [this]() {
        if (m_editing)
            fold();
        else
            setEditing(true);
    });
    header->addWidget(m_toggle);
    column->addLayout(header);
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_body);

    connect(m_ctrl.get(), &ChordHighlightController::changed, this, &InlineLyricsEditor::onChanged);
    // This signal can also follow the editor's own saves; onProjectsChanged recognises those by
    // m_taken.
    connect(&scope.performances(), &PerformanceController::changed, this, &InlineLyricsEditor::onProjectsChanged);
    addCloseFlush(this, [this] { return flushForClose(); });
    rebuild();
}

// The order matters. The timer is stopped so that it cannot fire into a dying object, and the
// flush puts the last text into the project. Only then can the comparison with the baseline tell
// whether the history needs the old lyrics.
InlineLyricsEditor::~InlineLyricsEditor()
{
    m_saveTimer.cancel();
    flush();
    if (m_project->lyrics != m_baseline)
        fireAndForget(m_scope.lyricsHistory().snapshot(m_project->id, m_baseline));
    // The typing editor holds the controller: it goes first.
    delete m_content;
    // The content would otherwise be deleted by the QWidget base, after the controller member is
    // already gone.
    m_content = nullptr;
}

void InlineLyricsEditor::setEditing(bool editing)
{
    if (m_editing == editing)
        return;
    m_editing = editing;
    rebuild();
}

// Focus is taken away first because the rebuild that follows deletes the focused widget.
void InlineLyricsEditor::fold()
{
    if (QWidget* focused = window()->focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    setEditing(false);
}

void InlineLyricsEditor::onChanged()
{
    if (!m_editing)
        refreshSheet();
    // Also a caret move while unsaved text waits restarts the pause.
    if (m_ctrl->text() == m_project->lyrics)
        return;
    // Each change starts the pause anew, so steady typing is saved once it rests. If the text
    // returns to what was saved, a timer already running finds nothing to write.
    m_saveTimer.start(kSaveDelayMs, [this]() { flush(); });
}

// m_taken moves even when the project already holds the same text, so the editor no longer counts
// as having an edit of its own. Both are set before any save starts, so a change signal raised by
// that save is not mistaken for lyrics from elsewhere.
bool InlineLyricsEditor::takeTypedText()
{
    const QString text = m_ctrl->text();
    if (text == m_taken)
        return false;
    m_taken = text;
    if (text == m_project->lyrics)
        return false;
    m_project->lyrics = text;
    return true;
}

void InlineLyricsEditor::flush()
{
    if (takeTypedText())
        fireAndForget(m_scope.performances().saveProject(m_project));
}

// Unlike flush, this awaits the save, so the caller can wait for the text to be written.
// settleWrites is awaited even with nothing new typed, because flush starts saves without waiting
// for them. The controller is held in a local, so nothing after the first await reads this widget.
QCoro::Task<> InlineLyricsEditor::flushForClose()
{
    m_saveTimer.cancel();
    PerformanceController& performances = m_scope.performances();
    if (takeTypedText()) {
        QCoro::Task<> saving = performances.saveProject(m_project);
        co_await std::move(saving);
    }
    QCoro::Task<> settling = performances.settleWrites();
    co_await std::move(settling);
}

void InlineLyricsEditor::onProjectsChanged()
{
    // The newest record is adopted even while typing goes on, so that the next save does not write
    // back old values of its other fields. If the demo is no longer found, the last known record
    // stays.
    if (ProjectPtr current = m_scope.performances().byId(m_project->id))
        m_project = current;
    const QString lyrics = m_project->lyrics;
    // Lyrics saved elsewhere (the "Edit demo" page, a song's sync) replace an editor holding no
    // edit of its own; that writer recorded the history of its change.
    if (lyrics == m_taken || m_ctrl->text() != m_taken)
        return;
    // With "A" taken and "A" in the editor, a foreign "B" is shown; had the user typed "A1", the
    // return above would have kept it. The project already holds the new text, so a change signal
    // from setText starts no save.
    m_taken = lyrics;
    // Moving the baseline as well keeps the destructor from recording a change this editor did not
    // make.
    m_baseline = lyrics;
    m_ctrl->setText(lyrics);
    if (!m_editing)
        refreshSheet();
}

void InlineLyricsEditor::rebuild()
{
    m_toggle->setObjectName(m_editing ? QStringLiteral("inlineLyrics.done") : QStringLiteral("inlineLyrics.edit"));
    m_toggle->setLabel(m_editing ? QStringLiteral("Done") : QStringLiteral("Edit"));
    m_toggle->setIconName(m_editing ? QStringLiteral("check") : QStringLiteral("edit"));
    // Deleting the content takes its child widgets along, so the three pointers into it are
    // cleared at once. A null m_sheet also tells refreshSheet that no sheet is shown.
    delete m_content;
    m_sheet = nullptr;
    m_sheetBox = nullptr;
    m_editor = nullptr;
    m_content = new QWidget;
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (m_editing) {
        LyricsChordEditor::Options options;
        options.autofocus = false;
        options.onDone = [this]() { fold(); };
        m_editor = new LyricsChordEditor(*m_ctrl, options, m_scope.lyricsEditorServices());
        m_editor->setObjectName(QStringLiteral("inlineLyrics.editor"));
        column->addWidget(m_editor);
    } else if (m_ctrl->text().trimmed().isEmpty()) {
        auto* write = new Button(QStringLiteral("Write lyrics"), ButtonKind::text);
        write->setObjectName(QStringLiteral("inlineLyrics.write"));
        write->setIconName(QStringLiteral("edit"));
        connect(write, &QAbstractButton::clicked, this, [this]() { setEditing(true); });
        column->addWidget(write, 0, Qt::AlignLeft);
    } else {
        auto* box = new Surface(&ColorScheme::surfaceContainerLow, CornerRadii::all(16));
        box->setObjectName(QStringLiteral("inlineLyrics.box"));
        box->setCursor(Qt::IBeamCursor);
        // The filter sees the clicks that reach the box itself; the sheet's own taps and long
        // presses go through the two callbacks below.
        box->installEventFilter(this);
        auto* boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(16, 14, 16, 14);
        m_sheet = new ChordSheet;
        m_sheet->setObjectName(QStringLiteral("inlineLyrics.sheet"));
        m_sheet->setFontSize(16);
        m_sheet->setAlign(Qt::AlignLeft);
        m_sheet->setTranspose(0);
        m_sheet->setOnChordTap([this](int index, const QString& chord) { changeChordInView(index, chord); });
        m_sheet->setOnLyricLongPress([this](qsizetype offset) { addChordInView(offset); });
        m_sheet->setText(m_ctrl->text());
        boxColumn->addWidget(m_sheet);
        m_sheetBox = box;
        column->addWidget(box);
        auto* hint = new TextLabel(
            QStringLiteral("Tap the sheet to edit · tap a chord to change it · hold a word to add one"),
            &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
        hint->setObjectName(QStringLiteral("inlineLyrics.hint"));
        hint->setWordWrap(true);
        column->addWidget(hint);
    }
    m_body->addWidget(m_content);
}

void InlineLyricsEditor::refreshSheet()
{
    // A sheet emptied by a change becomes the "Write lyrics" button and back.
    const bool blank = m_ctrl->text().trimmed().isEmpty();
    // Called only outside typing mode, where a null m_sheet means the button is showing. Blank
    // text with a sheet, or text without one, needs a rebuild; when the two agree, setting the
    // text is enough and the widgets stay.
    if (blank != (m_sheet == nullptr)) {
        rebuild();
        return;
    }
    if (m_sheet)
        m_sheet->setText(m_ctrl->text());
}

bool InlineLyricsEditor::eventFilter(QObject* watched, QEvent* event)
{
    // A click on the box outside the sheet's chords and words opens typing.
    if (watched == m_sheetBox && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Opening the editor deletes the box that is receiving this event. Returning true is
        // required, because it stops Qt from passing the event on to the deleted widget.
        setEditing(true);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void InlineLyricsEditor::addChordInView(qsizetype offset)
{
    // The chords already in the song are gathered now, from the unsaved text as well, and offered
    // to the picker.
    fireAndForget(pickAndInsert(this, songChordsIn(m_ctrl->text()), m_scope.lyricsEditorServices().makeTonePlayer,
        offset));
}

void InlineLyricsEditor::changeChordInView(int index, const QString& chord)
{
    fireAndForget(pickAndReplace(this, songChordsIn(m_ctrl->text()), m_scope.lyricsEditorServices().makeTonePlayer,
        index, chord));
}
