/*
 * Lays out one song as a tappable card: a badge, a column of texts and caller-supplied widgets,
 * then trailing controls. The constructor builds the whole row once from the song, and later only
 * colours and geometry change. A dimmed tile gets a veil on top, which is no part of the layout
 * and so is sized in resizeEvent.
 */
#include "features/setlist/ui/song_tile.h"

#include "features/lyrics/chord_markup.h"
#include "kit/furniture/elided_label.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A tinted rounded square with an icon. The category picks the colour and the presence of chord
// markers picks the icon; both are fixed at construction, while the colours are read anew at each
// paint, so a theme change needs just an update.
class CategoryBadge final : public QWidget
{
public:
    CategoryBadge(SongCategory category, bool chords, QWidget* parent = nullptr)
        : QWidget(parent), m_category(category), m_chords(chords)
    {
        setFixedSize(42, 42);
        followTheme(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& c = uiColours();
        QColor colour = c.primary;
        // Covers take the tertiary colour, or the secondary one in a scheme that leaves tertiary
        // invalid.
        if (m_category == SongCategory::covers)
            colour = c.tertiary.isValid() ? c.tertiary : c.secondary;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colour, 0.15));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        paintIcon(p, QRectF(rect()), m_chords ? QStringLiteral("library_music") : QStringLiteral("lyrics"), 22, colour);
    }

private:
    SongCategory m_category;
    bool m_chords;
};

// Half the page colour laid over the whole tile after its children: on the page's plain background
// that is the tile drawn at 50 %, without rendering the tile off screen as an opacity effect would.
class DimVeil final : public QWidget
{
public:
    explicit DimVeil(QWidget* tile) : QWidget(tile)
    {
        // Clicks pass through to the card and its controls, so a dimmed tile can still be tapped.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The cast is unchecked: the parent must be a Surface, as the tile is. Its radii keep the
        // veil inside the card's rounded corners.
        const auto* tile = static_cast<const Surface*>(parentWidget());
        p.fillPath(roundedPath(QRectF(rect()), tile->cornerRadii()), withOpacity(uiColours().surface, 0.5));
    }
};

} // namespace

QString SongTile::displayTitle(const Song& song)
{
    const QString title = song.title.trimmed();
    return title.isEmpty() ? QStringLiteral("Untitled song") : title;
}

QString SongTile::subtitle(const Song& song)
{
    QStringList parts;
    if (!song.artist.trimmed().isEmpty())
        parts << song.artist.trimmed();
    if (song.bpm)
        parts << QStringLiteral("%1 BPM").arg(*song.bpm);
    // Joining a list puts the separator only between parts that exist: an artist "Trio" at 96
    // gives "Trio · 96 BPM", without a tempo just "Trio".
    return parts.join(QStringLiteral(" · "));
}

SongTile::SongTile(const Song& song, SongTileParts parts, QWidget* parent) : Card(parent), m_dimmed(parts.dimmed)
{
    setObjectName(QStringLiteral("songTile.") + song.id);
    setCornerRadii(CornerRadii::all(20));
    setClickable(true);
    if (parts.onTap)
        connect(this, &Card::clicked, this, parts.onTap);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 8, 12);
    row->setSpacing(12);
    // A badge from the caller replaces the default one, and the lyrics are then not searched for
    // chord markers.
    row->addWidget(parts.badge ? parts.badge : new CategoryBadge(song.category, hasChordMarkers(song.lyrics)), 0,
        Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    TextStyle titleStyle = uiTheme().text.titleSmall;
    titleStyle.weight = 700;
    auto* title = new ElidedLabel(displayTitle(song), titleStyle, uiColours().onSurface, 2);
    title->setObjectName(QStringLiteral("songTile.title"));
    // The label is given its colour as a value, so it has to be set again when the theme changes.
    followTheme(title, [title] { title->setColour(uiColours().onSurface); });
    column->addWidget(title);
    const QString sub = subtitle(song);
    // No label is made for an empty subtitle, so the column keeps no blank line or extra spacing.
    if (!sub.isEmpty()) {
        auto* subLabel = new ElidedLabel(sub, uiTheme().text.bodySmall, uiColours().onSurfaceVariant, 1);
        subLabel->setObjectName(QStringLiteral("songTile.subtitle"));
        followTheme(subLabel, [subLabel] { subLabel->setColour(uiColours().onSurfaceVariant); });
        column->addWidget(subLabel);
    }
    if (parts.extra)
        column->addWidget(parts.extra);
    for (QWidget* line : parts.lines)
        column->addWidget(line);
    row->addLayout(column, 1);
    // Trailing controls sit in a plain layout, not a widget of their own: a long set has hundreds
    // of tiles.
    auto* ends = new QHBoxLayout;
    ends->setSpacing(0);
    // Both controls are optional; the braces fix their order, trailing first and the handle last.
    for (QWidget* end : {parts.trailing, parts.handle})
        if (end)
            ends->addWidget(end, 0, Qt::AlignVCenter);
    row->addLayout(ends);
    if (m_dimmed) {
        // Made after the row is filled and then raised, so that it covers the other children.
        m_veil = new DimVeil(this);
        m_veil->setObjectName(QStringLiteral("songTile.dimmed"));
        m_veil->raise();
    }
}

void SongTile::paintEvent(QPaintEvent* event) { Card::paintEvent(event); }

void SongTile::resizeEvent(QResizeEvent* event)
{
    Card::resizeEvent(event);
    // Only dimmed tiles have a veil, and no layout moves it, so it must follow the tile's size
    // here.
    if (m_veil)
        m_veil->setGeometry(rect());
}
