/*
 * Builds a read-only preview of one song: title, a line of details, a Perform button and the
 * scrolling lyrics. Everything is set up in the constructor from the song's values at that moment,
 * so showing another song or an edited one takes a new pane.
 */
#include "features/setlist/ui/song_preview_pane.h"

#include "core/ui/button.h"
#include "core/ui/text_label.h"
#include "core/ui/ui_theme.h"

#include <QScrollArea>
#include <QVBoxLayout>

SongPreviewPane::SongPreviewPane(std::shared_ptr<Song> song, std::function<void()> perform, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 20);
    outer->setSpacing(10);
    // Without a song the pane holds just the centred hint, and the early return keeps the code
    // below free to dereference the pointer.
    if (!song) {
        auto* hint = new TextLabel(QStringLiteral("Tap a song to preview its lyrics here."), &TypeScale::bodyLarge,
            &ColorScheme::onSurfaceVariant);
        hint->setObjectName(QStringLiteral("songPreview.hint"));
        hint->setAlignment(Qt::AlignCenter);
        outer->addWidget(hint, 1);
        return;
    }
    auto* title = new TextLabel(song->title.trimmed().isEmpty() ? QStringLiteral("Untitled") : song->title.trimmed(),
        &TypeScale::headlineSmall);
    title->setObjectName(QStringLiteral("songPreview.title"));
    title->setWeight(800);
    title->setWordWrap(true);
    outer->addWidget(title);
    // Details that are blank or unset are left out before joining, so no stray separator appears:
    // key G and 96 with no artist gives "Key G · 96 BPM".
    QStringList meta;
    if (!song->artist.trimmed().isEmpty())
        meta << song->artist.trimmed();
    if (song->songKey && !song->songKey->trimmed().isEmpty())
        meta << QStringLiteral("Key ") + song->songKey->trimmed();
    if (song->bpm)
        meta << QStringLiteral("%1 BPM").arg(*song->bpm);
    if (!meta.isEmpty()) {
        auto* line = new TextLabel(meta.join(QStringLiteral(" · ")), &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
        line->setObjectName(QStringLiteral("songPreview.meta"));
        outer->addWidget(line);
    }
    auto* button = new Button(QStringLiteral("Perform"));
    button->setObjectName(QStringLiteral("songPreview.perform"));
    button->setIconName(QStringLiteral("play_arrow"));
    connect(button, &QAbstractButton::clicked, this, std::move(perform));
    outer->addWidget(button, 0, Qt::AlignLeft);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The label takes the width of the viewport, which lets the lyrics wrap instead of scrolling
    // sideways.
    scroll->setWidgetResizable(true);
    // Trimming only decides whether there are lyrics; the text itself is shown untrimmed, keeping
    // its leading space and blank lines.
    auto* lyrics = new TextLabel(song->lyrics.trimmed().isEmpty() ? QStringLiteral("This song has no lyrics yet.") : song->lyrics,
        &TypeScale::bodyLarge);
    lyrics->setObjectName(QStringLiteral("songPreview.lyrics"));
    lyrics->setWordWrap(true);
    lyrics->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(lyrics);
    outer->addWidget(scroll, 1);
}
