/*
 * Lays out a preview of one song from top to bottom: title, a line of facts, a button to perform
 * it and the lyrics. Everything happens in the constructor, which stops early when there is no
 * song or no lyrics. The pane has no way to change its song afterwards, so showing another one
 * takes a new pane.
 */
#include "features/setlist/screens/song_preview_pane.h"

#include "features/lyrics/chord_markup.h"
#include "features/lyrics/ui/sectioned_sheet.h"
#include "features/setlist/effective_key.h"
#include "kit/furniture/elided_label.h"
#include "kit/ui/button.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QScrollArea>
#include <QVBoxLayout>

SongPreviewPane::SongPreviewPane(std::shared_ptr<Song> song, std::function<void()> perform, QWidget* parent)
    : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 20);
    outer->setSpacing(10);
    // The perform callback is not used on this path, so it may be empty when there is no song.
    if (!song) {
        auto* hint = new TextLabel(QStringLiteral("Tap a song to preview its lyrics here."), &TypeScale::bodyLarge,
            &ColorScheme::onSurfaceVariant);
        hint->setObjectName(QStringLiteral("songPreview.hint"));
        hint->setAlignment(Qt::AlignCenter);
        outer->addWidget(hint, 1);
        return;
    }
    TextStyle titleStyle = uiTheme().text.headlineSmall;
    titleStyle.weight = 800;
    auto* title = new ElidedLabel(song->title.trimmed().isEmpty() ? QStringLiteral("Untitled") : song->title.trimmed(),
        titleStyle, uiColours().onSurface, 1);
    title->setObjectName(QStringLiteral("songPreview.title"));
    outer->addWidget(title);
    // Parts that are missing are left out together with their separator: an artist Ann, key G and
    // 120 bpm give "Ann · Key G · 120 BPM", and without the artist the line is "Key G · 120 BPM".
    // With no parts at all the line is not made.
    QStringList meta;
    if (!song->artist.trimmed().isEmpty())
        meta << song->artist.trimmed();
    // The key it is played in, as the gig's PDF prints it.
    if (const std::optional<QString> key = effectiveKey(*song))
        meta << QStringLiteral("Key ") + *key;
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
    // Connected directly, with no check for an empty function, so a pane with a song needs a
    // callable perform.
    connect(button, &QAbstractButton::clicked, this, std::move(perform));
    outer->addWidget(button, 0, Qt::AlignLeft);
    if (song->lyrics.trimmed().isEmpty()) {
        auto* none = new TextLabel(QStringLiteral("This song has no lyrics yet."), &TypeScale::bodyLarge,
            &ColorScheme::onSurfaceVariant);
        none->setObjectName(QStringLiteral("songPreview.noLyrics"));
        outer->addWidget(none);
        // Takes up the free height so that the title, button and message stay at the top.
        outer->addStretch(1);
        return;
    }
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
    auto* sheet = new SectionedSheet;
    sheet->setObjectName(QStringLiteral("songPreview.lyrics"));
    scroll->setWidget(sheet);
    SectionedSheet::Options options;
    options.fontSize = 17;
    options.align = Qt::AlignLeft;
    // The stored lyrics stay as they are; the transposition is applied by the sheet when it shows
    // them.
    options.transpose = int(song->transpose);
    sheet->setSections(splitSections(song->lyrics), options);
}
