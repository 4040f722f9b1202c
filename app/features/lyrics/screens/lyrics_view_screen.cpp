/*
 * Shows one song's lyrics, either as plain text or as a chord sheet that can be transposed, and
 * lets the user edit the chords or add the song to the covers. The state lies in a few members:
 * the plain text, the chord text, the transpose offset and the editing flag. Methods change these
 * and then call rebuildBody, which makes the whole area under the app bar anew from them. The
 * covers control in the bar is refreshed separately, on resizing and on library changes. Saving
 * and asking are coroutines, so they check that the page still exists after each wait.
 */
#include "features/lyrics/screens/lyrics_view_screen.h"

#include "core/async.h"
#include "features/lyrics/chord_markup.h"
#include "features/lyrics/lyrics_controller.h"
#include "features/lyrics/screens/cover_keys.h"
#include "features/lyrics/screens/lyrics_scope.h"
#include "features/lyrics/screens/spaced_plain_text.h"
#include "features/lyrics/ui/chord_sheet.h"
#include "features/setlist/setlist_controller.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/page_app_bar.h"
#include "kit/ui/button.h"
#include "kit/ui/card.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_label.h"
#include "kit/ui/text_scale.h"
#include "kit/ui/ui_theme.h"
#include "models/favourite_lyrics.h"
#include "models/song.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// Below this width, or above the text scale that follows, the covers control shrinks to an icon. A
// page 379 wide gets the icon; one 380 wide at normal text size keeps the label.
constexpr int kCompactBelowWidth = 380;
constexpr double kCompactAboveScale = 1.15;

// The transpose reading: "Key" or the offset, with its caption; a tap asks for a reset.
class TransposeReading final : public QWidget
{
public:
    // The reading is fixed when built: 3 gives "+3", -2 gives "-2" and 0 gives "Key" in a quieter
    // colour. A new offset needs a new widget, which rebuildBody provides.
    TransposeReading(int offset, std::function<void()> onTap) : m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("lyricsView.transposeReading"));
        setCursor(Qt::PointingHandCursor);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(8, 0, 8, 0);
        column->setSpacing(0);
        const QString text = offset == 0 ? QStringLiteral("Key")
                                         : (offset > 0 ? QStringLiteral("+%1").arg(offset) : QString::number(offset));
        auto* value = new TextLabel(text, &TypeScale::titleMedium,
                                    offset == 0 ? &ColorScheme::onSurfaceVariant : &ColorScheme::primary);
        value->setObjectName(QStringLiteral("lyricsView.transposeValue"));
        value->setWeight(700);
        value->setAlignment(Qt::AlignHCenter);
        column->addWidget(value);
        auto* caption = new TextLabel(QStringLiteral("transpose"), &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant);
        caption->setAlignment(Qt::AlignHCenter);
        column->addWidget(caption);
        // The labels cover most of the widget, so they let the mouse through and a tap on the text
        // lands here.
        for (QWidget* w : findChildren<QWidget*>())
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // Releasing outside the widget calls the tap off. The callback may rebuild the body this
    // widget sits in; that is why rebuildBody deletes the old one later, after this handler has
    // returned.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// Takes over content and keeps it as wide as the viewport, so long lines wrap instead of scrolling
// sideways.
QScrollArea* scrolling(QWidget* content)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rule names both the area and the content inside its viewport, since either would
    // otherwise paint over the page's background.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(content);
    return scroll;
}

} // namespace

// lyrics may be absent, which is kept apart from empty: saveChords then files the edited text as
// the lyrics as well.
LyricsViewScreen::LyricsViewScreen(LyricsScope& scope, QString artist, QString title, std::optional<QString> lyrics,
                                   QWidget* parent)
    : QWidget(parent), m_scope(scope), m_covers(CoverIndex::of(scope.setlists())), m_artist(std::move(artist)), m_title(std::move(title)), m_plain(std::move(lyrics))
{
    setObjectName(QStringLiteral("lyricsView"));
    // Read once, at opening. The page doesn't listen to the LyricsController, so saveChords
    // updates m_chordText itself.
    if (const auto favourite = scope.lyrics().favouriteFor(m_artist, m_title); favourite && favourite->hasChords())
        m_chordText = favourite->chordPro;
    m_page = new QVBoxLayout(this);
    m_page->setContentsMargins(0, 0, 0, 0);
    m_page->setSpacing(0);
    m_coversSlot = new QWidget;
    m_coversSlot->setObjectName(QStringLiteral("lyricsView.coversSlot"));
    auto* slotRow = new QHBoxLayout(m_coversSlot);
    slotRow->setContentsMargins(0, 0, 8, 0);
    m_bar = new PageAppBar(m_title, m_artist, {m_coversSlot});
    m_bar->setObjectName(QStringLiteral("lyricsView.appBar"));
    m_page->addWidget(m_bar);
    connect(&scope.setlists(), &SetlistController::changed, this, [this] {
        // Set before the refresh, which otherwise trusts the covered state it read earlier.
        m_libraryChanged = true;
        refreshCoversControl();
    });
    refreshCoversControl();
    rebuildBody();
}

LyricsViewScreen::~LyricsViewScreen() = default;

void LyricsViewScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The guard is set once, though the page can be shown many times. It is done here because the
    // page has no route around it yet in the constructor; if none is found, the next showing tries
    // again.
    if (m_guarded)
        return;
    if (Route* route = Route::of(this)) {
        m_guarded = true;
        // The route holds the guard and may outlive the page, so the guard goes through a pointer
        // that turns null with it.
        QPointer<LyricsViewScreen> self(this);
        route->setPopGuard([self]() {
            if (!self || !self->m_editing)
                return true;
            // The pop is refused at once and the question asked afterwards. Going back while
            // editing therefore ends the editing at most, and going back again leaves the page.
            fireAndForget(self->cancelEditing());
            return false;
        });
    }
}

void LyricsViewScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Runs for each step of a resize, and mostly ends at the early return because neither the form
    // nor the covered state has changed.
    refreshCoversControl();
}

// Chord text without a single marker doesn't count as a sheet: the page then shows the plain form
// and offers "Add chords" instead of the transpose buttons.
bool LyricsViewScreen::sheetForm() const { return m_chordText && hasChordMarkers(*m_chordText); }

bool LyricsViewScreen::inCovers() const
{
    // One key goes in and front() reads the one answer for it, so this relies on coversAmong
    // giving an entry for each key.
    return m_covers.coversAmong({favouriteKey(m_artist, m_title)}).front();
}

// The chord text wins over the plain lyrics. This is what the editor opens with, what
// cancelEditing compares against and what addToCovers stores, so a song with chords goes to the
// covers with its markers.
QString LyricsViewScreen::startingText() const
{
    if (m_chordText)
        return *m_chordText;
    return m_plain.value_or(QString());
}

void LyricsViewScreen::refreshCoversControl()
{
    const bool compact = textScaleFactor() > kCompactAboveScale || width() < kCompactBelowWidth;
    // Resizing asks again whether the control is compact; whether the song is a cover is read
    // only when the library changed.
    if (!m_inCoversShown || m_libraryChanged)
        m_covered = inCovers();
    m_libraryChanged = false;
    const bool covered = m_covered;
    // Rebuilding on each resize step would throw away a button the user may be pressing or has
    // focused.
    if (m_compactShown == compact && m_inCoversShown == covered)
        return;
    m_compactShown = compact;
    m_inCoversShown = covered;
    auto* row = static_cast<QHBoxLayout*>(m_coversSlot->layout());
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QString label = covered ? QStringLiteral("In covers") : QStringLiteral("Add to covers");
    const QString glyph = covered ? QStringLiteral("check_circle") : QStringLiteral("library_add");
    QAbstractButton* control;
    if (compact) {
        control = new IconButton(glyph, label);
    } else {
        auto* button = new Button(label, ButtonKind::tonal);
        button->setIconName(glyph);
        control = button;
    }
    control->setObjectName(QStringLiteral("lyricsView.covers"));
    control->setEnabled(m_plain.has_value());
    connect(control, &QAbstractButton::clicked, this, [this] { fireAndForget(addToCovers()); });
    row->addWidget(control);
}

// Made anew with each body, so the labels and the reading can be taken from the current state and
// need no updating. The transpose buttons change the offset and ask for a new body.
QWidget* LyricsViewScreen::toolbar()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("lyricsView.toolbar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 16, 8);
    row->setSpacing(4);
    if (sheetForm()) {
        auto* down = new IconButton(QStringLiteral("remove"), QStringLiteral("Transpose down"));
        down->setObjectName(QStringLiteral("lyricsView.transposeDown"));
        connect(down, &QAbstractButton::clicked, this, [this] {
            --m_transpose;
            rebuildBody();
        });
        row->addWidget(down);
        row->addWidget(new TransposeReading(m_transpose, [this] {
            // The reading already says "Key", so there is nothing to reset and no need to rebuild.
            if (m_transpose == 0)
                return;
            m_transpose = 0;
            rebuildBody();
        }));
        auto* up = new IconButton(QStringLiteral("add"), QStringLiteral("Transpose up"));
        up->setObjectName(QStringLiteral("lyricsView.transposeUp"));
        connect(up, &QAbstractButton::clicked, this, [this] {
            ++m_transpose;
            rebuildBody();
        });
        row->addWidget(up);
    }
    row->addStretch(1);
    auto* edit = new Button(sheetForm() ? QStringLiteral("Edit") : QStringLiteral("Add chords"), ButtonKind::tonal);
    edit->setObjectName(QStringLiteral("lyricsView.edit"));
    edit->setIconName(sheetForm() ? QStringLiteral("edit") : QStringLiteral("add"));
    connect(edit, &QAbstractButton::clicked, this, [this] { startEditing(); });
    row->addWidget(edit);
    return bar;
}

// Needs m_editing, m_chordText and m_transpose to be up to date beforehand, since the new body is
// built from them alone and from the plain lyrics. Text typed in the old editor is not carried
// over.
void LyricsViewScreen::rebuildBody()
{
    if (m_body) {
        m_page->removeWidget(m_body);
        // The rebuild is often asked for by a button inside the old body, which must last until
        // its click has been handled.
        m_body->deleteLater();
    }
    // saveChords and cancelEditing take a null editor to mean that nothing is being edited, and
    // the old pointer would soon dangle.
    m_editor = nullptr;
    m_body = new QWidget;
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_editing) {
        auto* hint = new TextLabel(QStringLiteral("Put chords in [brackets] right before the word they land on — e.g. "
                                                  "“[G]Twinkle [C]twinkle [G]little star”."),
                                   &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
        hint->setObjectName(QStringLiteral("lyricsView.editHint"));
        hint->setWordWrap(true);
        hint->setContentsMargins(20, 12, 20, 12);
        column->addWidget(hint);
        m_editor = new QPlainTextEdit;
        m_editor->setObjectName(QStringLiteral("lyricsView.editor"));
        m_editor->setFrameShape(QFrame::NoFrame);
        m_editor->setPlaceholderText(QStringLiteral("Lyrics with [chords]…"));
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        const QFont body = uiTheme().text.bodyLarge.font();
        // A QFont set in points reports -1 as its pixel size, so the size is copied in whichever
        // unit the theme used. A body font of 16 pixels gives a fixed-width font of 16 pixels.
        if (body.pixelSize() > 0)
            mono.setPixelSize(body.pixelSize());
        else
            mono.setPointSizeF(body.pointSizeF());
        m_editor->setFont(mono);
        m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; padding: 8px 12px; }"));
        column->addWidget(m_editor, 1);
        auto* buttons = new QHBoxLayout;
        buttons->setContentsMargins(16, 8, 16, 16);
        buttons->setSpacing(12);
        auto* cancel = new Button(QStringLiteral("Cancel"), ButtonKind::outlined);
        cancel->setObjectName(QStringLiteral("lyricsView.cancel"));
        auto* save = new Button(QStringLiteral("Save chords"), ButtonKind::filled);
        save->setObjectName(QStringLiteral("lyricsView.save"));
        save->setIconName(QStringLiteral("check"));
        for (Button* b : {cancel, save}) {
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            buttons->addWidget(b, 1);
        }
        connect(cancel, &QAbstractButton::clicked, this, [this] { fireAndForget(cancelEditing()); });
        connect(save, &QAbstractButton::clicked, this, [this] { fireAndForget(saveChords()); });
        column->addLayout(buttons);
    } else {
        column->addWidget(toolbar());
        auto* divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(1);
        column->addWidget(divider);
        auto* content = new QWidget;
        auto* inner = new QVBoxLayout(content);
        inner->setContentsMargins(20, 16, 20, 24);
        inner->setSpacing(16);
        if (sheetForm()) {
            auto* sheet = new ChordSheet;
            sheet->setObjectName(QStringLiteral("lyricsView.sheet"));
            sheet->setFontSize(16);
            sheet->setAlign(Qt::AlignLeft);
            sheet->setText(*m_chordText);
            // The offset goes to the sheet alone and m_chordText stays as saved, so with the
            // reading at "+2" the editor still opens in the stored key.
            sheet->setTranspose(m_transpose);
            inner->addWidget(sheet);
        } else {
            auto* plain = new SpacedPlainText(m_plain.value_or(QString()), 1.6);
            plain->setObjectName(QStringLiteral("lyricsView.plain"));
            inner->addWidget(plain);
            auto* hint = new Card;
            hint->setObjectName(QStringLiteral("lyricsView.addChordsHint"));
            auto* row = new QHBoxLayout(hint);
            row->setContentsMargins(16, 14, 12, 14);
            row->setSpacing(12);
            row->addWidget(new IconLabel(QStringLiteral("queue_music"), 24, &ColorScheme::primary));
            auto* text = new TextLabel(QStringLiteral("Add chords above the lyrics to turn this into a play-along chord "
                                                      "sheet — with transpose."),
                                       &TypeScale::bodyMedium);
            text->setWordWrap(true);
            row->addWidget(text, 1);
            auto* add = new Button(QStringLiteral("Add"), ButtonKind::text);
            add->setObjectName(QStringLiteral("lyricsView.hintAdd"));
            connect(add, &QAbstractButton::clicked, this, [this] { startEditing(); });
            row->addWidget(add);
            inner->addWidget(hint);
        }
        // Takes up the spare height, so that short lyrics stay at the top.
        inner->addStretch(1);
        column->addWidget(scrolling(content), 1);
    }
    m_page->addWidget(m_body, 1);
}

void LyricsViewScreen::startEditing()
{
    // Must come before rebuildBody, which creates m_editor just when this is set; the text can be
    // filled in after that.
    m_editing = true;
    rebuildBody();
    m_editor->setPlainText(startingText());
    // A roomier line for reading chords against words.
    QTextCursor all(m_editor->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat spaced;
    spaced.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    // The spacing is block formatting and no part of toPlainText, so it is neither saved nor
    // compared in cancelEditing.
    all.mergeBlockFormat(spaced);
    m_editor->document()->setModified(false);
    m_editor->setFocus(Qt::OtherFocusReason);
}

// Stores the editor's text and then shows it as a sheet. m_busy is shared with addToCovers, so a
// second press, or adding the song while chords are being saved, does nothing.
QCoro::Task<> LyricsViewScreen::saveChords()
{
    if (!m_editor || m_busy)
        co_return;
    QPointer<QWidget> self(this);
    // Taken before the wait, so the text that was stored and the one shown afterwards are the same
    // even if the editor changes meanwhile.
    const QString text = m_editor->toPlainText();
    const QString lyrics = m_plain.value_or(text);
    m_busy = true;
    try {
        QCoro::Task<FavouriteLyrics> saving = m_scope.lyrics().saveChords(m_artist, m_title, lyrics, text);
        co_await std::move(saving);
    } catch (...) {
        // After a failed save the page stays in editing with the text intact, and the flag is
        // released so that the user can try again. The error is passed on to the caller.
        if (self)
            m_busy = false;
        throw;
    }
    if (!self)
        co_return;
    // Cleared before the next check, or a page that lives on out of sight would refuse later
    // saves.
    m_busy = false;
    if (!isStillShown(self))
        co_return;
    // These three are set before rebuildBody reads them. The offset goes back to 0, so the sheet
    // appears in the key just saved.
    m_chordText = text;
    m_editing = false;
    m_transpose = 0;
    rebuildBody();
    if (auto* host = SnackBarHost::of(this)) {
        host->hideCurrent();
        host->show(QStringLiteral("Chords saved"), std::nullopt, 2000);
    }
}

// Ends editing at once when nothing has changed and asks first otherwise. Both the Cancel button
// and the route's pop guard come here.
QCoro::Task<> LyricsViewScreen::cancelEditing()
{
    if (!m_editor)
        co_return;
    // Compares the texts themselves, so typing a letter and deleting it again raises no question.
    if (m_editor->toPlainText() == startingText()) {
        m_editing = false;
        rebuildBody();
        co_return;
    }
    QPointer<QWidget> self(this);
    auto* dialog = new AlertDialog(QStringLiteral("discardChords"));
    dialog->setTitle(QStringLiteral("Discard chord edits?"));
    dialog->setMessage(QStringLiteral("Your changes haven’t been saved."));
    dialog->addAction(QStringLiteral("Keep editing"), ButtonKind::text, QVariant(), QStringLiteral("discardChords.keep"));
    dialog->addAction(QStringLiteral("Discard"), ButtonKind::text, QVariant(true), QStringLiteral("discardChords.discard"));
    QCoro::Task<QVariant> asking = showDialog(this, dialog, true, QStringLiteral("discardChords"));
    const QVariant answer = co_await std::move(asking);
    // An empty QVariant reads as false, so "Keep editing" leaves the editor as it is; only the
    // true carried by "Discard" goes on.
    if (!answer.toBool() || !isStillShown(self))
        co_return;
    m_editing = false;
    rebuildBody();
}

// Does nothing for blank text or while another save is running. The control in the bar is not
// touched here: it is redrawn when the SetlistController signals changed.
QCoro::Task<> LyricsViewScreen::addToCovers()
{
    const QString text = startingText();
    if (text.trimmed().isEmpty() || m_busy)
        co_return;
    // Asks the index afresh instead of trusting m_covered, which is as old as the last refresh.
    if (inCovers()) {
        showSnack(QStringLiteral("Already on your Covers shelf in Songs."));
        co_return;
    }
    QPointer<QWidget> self(this);
    auto song = std::make_shared<Song>();
    song->category = SongCategory::covers;
    song->title = m_title;
    song->artist = m_artist;
    song->lyrics = text;
    m_busy = true;
    try {
        QCoro::Task<> saving = m_scope.setlists().saveSong(song);
        co_await std::move(saving);
    } catch (...) {
        // The page may have been destroyed during the wait, so no member is touched before this
        // check.
        if (self)
            m_busy = false;
        throw;
    }
    if (!self)
        co_return;
    m_busy = false;
    if (isStillShown(self))
        showSnack(QStringLiteral("Added “%1” to Covers in Songs").arg(m_title));
}

// Without a host around the page the message is dropped.
void LyricsViewScreen::showSnack(const QString& text)
{
    if (auto* host = SnackBarHost::of(this)) {
        host->hideCurrent();
        host->show(text, std::nullopt, 2000);
    }
}
