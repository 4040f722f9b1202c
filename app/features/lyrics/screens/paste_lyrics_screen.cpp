/*
 * Builds a scrolling form with a title, an artist and a chord editor, and stores what it holds
 * either as a Note or as a covers Song. The editor works on the text in m_lyrics, so both save
 * methods take the lyrics from that controller and not from the editor. A converted sheet comes
 * back through onSheetConverted, which can fill the blank fields and set the key that the next
 * save uses. The two saves share m_saving, so one under way blocks the other, and a save that
 * succeeds while the screen is still shown ends in done, which closes it.
 */
#include "features/lyrics/screens/paste_lyrics_screen.h"

#include "core/async.h"
#include "features/lyrics/chord_highlight_controller.h"
#include "features/lyrics/chord_markup.h"
#include "features/lyrics/screens/lyrics_scope.h"
#include "features/lyrics/ui/editor/lyrics_chord_editor.h"
#include "features/notes/notes_controller.h"
#include "features/setlist/setlist_controller.h"
#include "kit/furniture/page_app_bar.h"
#include "kit/ui/button.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_field.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "models/note.h"
#include "models/song.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

TextField* field(const QString& name, const QString& label, const QString& hint, const QString& icon)
{
    auto* f = new TextField(name);
    f->setLabel(label);
    f->setHint(hint);
    f->setIconName(icon);
    return f;
}

} // namespace

// The controller is created before the body runs because the editor is built on a reference to it.
// It is a child of the screen, so both saves can read it for as long as the screen exists.
PasteLyricsScreen::PasteLyricsScreen(LyricsScope& scope, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_lyrics(new ChordHighlightController(QString(), this))
{
    setObjectName(QStringLiteral("pasteLyrics"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new PageAppBar(QStringLiteral("Paste lyrics")));

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pasteLyrics.scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 12, 20, 24);
    column->setSpacing(14);

    m_title = field(QStringLiteral("pasteLyrics.title"), QStringLiteral("Song title"), QStringLiteral("Song title"),
                    QStringLiteral("music_note"));
    m_title->edit()->setFont(uiTheme().text.titleLarge.font());
    column->addWidget(m_title);
    m_artist = field(QStringLiteral("pasteLyrics.artist"), QStringLiteral("Artist (optional)"), QString(),
                     QStringLiteral("person"));
    column->addWidget(m_artist);

    auto* heading = new TextLabel(QStringLiteral("Lyrics & chords"), &TypeScale::titleMedium);
    heading->setObjectName(QStringLiteral("pasteLyrics.heading"));
    heading->setWeight(700);
    column->addWidget(heading);
    auto* help = new TextLabel(QStringLiteral("Paste lyrics here. Put chords in [brackets] before the word they land "
                                              "on — e.g. “[G]Twinkle [C]little star”."),
                               &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    help->setObjectName(QStringLiteral("pasteLyrics.help"));
    help->setWordWrap(true);
    column->addWidget(help);

    LyricsChordEditor::Options options;
    options.autofocus = false;
    // The callback captures the screen as a plain pointer; the editor lives in the screen's own
    // widget tree and does not outlive it.
    options.onSheetConverted = [this](const ConvertedSheet& sheet) { onSheetConverted(sheet); };
    m_editor = new LyricsChordEditor(*m_lyrics, std::move(options), scope.lyricsEditorServices());
    column->addWidget(m_editor);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* asSong = new Button(QStringLiteral("Save as a song"), ButtonKind::outlined);
    asSong->setObjectName(QStringLiteral("pasteLyrics.saveSong"));
    asSong->setIconName(QStringLiteral("edit_note"));
    auto* asCover = new Button(QStringLiteral("Add to Covers"), ButtonKind::filled);
    asCover->setObjectName(QStringLiteral("pasteLyrics.addCover"));
    asCover->setIconName(QStringLiteral("library_music"));
    // Equal stretch with an expanding width policy shares the row evenly, however long each label
    // is.
    for (Button* b : {asSong, asCover}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttons->addWidget(b, 1);
    }
    connect(asSong, &QAbstractButton::clicked, this, [this] { fireAndForget(saveToIdeas()); });
    connect(asCover, &QAbstractButton::clicked, this, [this] { fireAndForget(saveToSetlist()); });
    column->addLayout(buttons);
    // The content widget is stretched to at least the viewport's height, so this takes up the
    // spare room and keeps the fields together at the top.
    column->addStretch(1);
    scroll->setWidget(content);
    page->addWidget(scroll, 1);
}

PasteLyricsScreen::~PasteLyricsScreen() = default;

// A title or lyrics alone is enough to save, and whitespace counts as empty. The artist is left
// out of the test, so a form with only an artist filled in saves nothing.
bool PasteLyricsScreen::hasContent() const
{
    return !m_title->text().trimmed().isEmpty() || !m_lyrics->text().trimmed().isEmpty();
}

// Typed text wins over the sheet: title and artist are filled only where blank. The key has no
// field to protect, so each sheet that names one replaces the last, while a sheet without a key
// leaves the earlier one in place.
void PasteLyricsScreen::onSheetConverted(const ConvertedSheet& sheet)
{
    if (m_title->text().trimmed().isEmpty() && sheet.title)
        m_title->setText(*sheet.title);
    if (m_artist->text().trimmed().isEmpty() && sheet.artist)
        m_artist->setText(*sheet.artist);
    if (sheet.key)
        m_key = sheet.key;
}

// The note gets the title, the lyrics and the key just as the sheet gave it; the artist field is
// not carried over.
QCoro::Task<> PasteLyricsScreen::saveToIdeas()
{
    if (!hasContent() || m_saving)
        co_return;
    // The screen can be destroyed while the save is suspended, so after the await no member may be
    // touched until this pointer has been checked.
    QPointer<QWidget> self(this);
    auto note = std::make_shared<Note>();
    note->title = m_title->text().trimmed();
    note->lyrics = m_lyrics->text();
    note->key = m_key;
    // Set before the first suspension, so a click handled while the save waits is turned away by
    // the check at the top.
    m_saving = true;
    try {
        QCoro::Task<> saving = m_scope.notes().save(note);
        co_await std::move(saving);
    } catch (...) {
        // A failed save releases the flag so the buttons work again with the form still filled in;
        // the exception then travels on to the caller.
        if (self)
            m_saving = false;
        throw;
    }
    if (!self)
        co_return;
    m_saving = false;
    // A screen that still exists but is no longer the one shown gets no message and closes
    // nothing; the record is stored all the same.
    if (isStillShown(self))
        done(QStringLiteral("Saved to your songs"));
}

// Follows the same guard, await and recheck steps as saveToIdeas, but fills a Song in the covers
// category and includes the artist.
QCoro::Task<> PasteLyricsScreen::saveToSetlist()
{
    if (!hasContent() || m_saving)
        co_return;
    QPointer<QWidget> self(this);
    auto song = std::make_shared<Song>();
    song->category = SongCategory::covers;
    song->title = m_title->text().trimmed();
    song->artist = m_artist->text().trimmed();
    song->lyrics = m_lyrics->text();
    // The cover's key goes through normalizeKeyRoot, unlike the note's; with no converted key the
    // field stays empty.
    song->songKey = m_key ? normalizeKeyRoot(*m_key) : std::nullopt;
    m_saving = true;
    try {
        QCoro::Task<> saving = m_scope.setlists().saveSong(song);
        co_await std::move(saving);
    } catch (...) {
        if (self)
            m_saving = false;
        throw;
    }
    if (!self)
        co_return;
    m_saving = false;
    if (isStillShown(self))
        done(QStringLiteral("Added to your Covers shelf in Songs"));
}

void PasteLyricsScreen::done(const QString& message)
{
    // The host is looked up from this screen, so the message goes out before the route closes.
    // Without a host the message is dropped and the screen still closes.
    if (auto* host = SnackBarHost::of(this)) {
        host->hideCurrent();
        host->show(message, std::nullopt, 4000);
    }
    closeRouteOf(this);
}
