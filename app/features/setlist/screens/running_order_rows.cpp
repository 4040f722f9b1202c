/*
 * Builds the widgets for the rows of a running order, and the page that stands in when there are
 * none. Each row gets its index at construction and bakes it into its object names, so rows have
 * to be rebuilt when the order changes. Rows change no data themselves: taps, removals and toggles
 * go to callbacks supplied by the page. Each row also exposes its drag handle, which the page
 * passes to the list together with the row.
 */
#include "features/setlist/screens/running_order_rows.h"

#include "features/setlist/ui/song_tile.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/icon_button.h"
#include "kit/ui/button.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/plain_text.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The index comes first, then the part: part(3, "badge") gives "gigRow.3.badge".
QString part(int index, const char* name)
{
    return QStringLiteral("gigRow.%1.%2").arg(index).arg(QLatin1String(name));
}

// The row is the context of the connection, so the callback is dropped when the row is destroyed.
// The button is returned without a parent; adding it to the row's layout gives it one.
IconButton* removeButton(int index, std::function<void()> onRemove, QWidget* owner)
{
    auto* remove = new IconButton(QStringLiteral("close"), QStringLiteral("Remove"));
    remove->setObjectName(part(index, "remove"));
    remove->setColourRole(&ColorScheme::onSurfaceVariant);
    QObject::connect(remove, &QAbstractButton::clicked, owner, std::move(onRemove));
    return remove;
}

} // namespace

namespace {

// The 44-px grip a row is dragged by; one widget, since a long set has hundreds.
class DragHandle final : public QWidget
{
public:
    DragHandle()
    {
        setFixedSize(44, 44);
        setToolTip(plainToolTip(QStringLiteral("Reorder")));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // A 22 px icon in a 44 px square leaves (44 - 22) / 2 = 11 px on each side.
        paintIcon(p, QRectF(11, 11, 22, 22), QStringLiteral("drag_indicator"), 22, uiColours().onSurfaceVariant);
    }
};

} // namespace

// The handle has no parent yet, so the caller must place it in a layout or otherwise take
// ownership.
QWidget* makeDragHandle(int index)
{
    auto* handle = new DragHandle;
    handle->setObjectName(part(index, "handle"));
    return handle;
}

// Tooltip, accessible name and check mark are all fixed from played here. A new state needs a new
// badge.
PlayedBadge::PlayedBadge(bool played, std::function<void()> onTap, QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setChecked(played);
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    setToolTip(plainToolTip(played ? QStringLiteral("Mark as not played") : QStringLiteral("Mark as played")));
    setAccessibleName(played ? QStringLiteral("Played — tap to unmark") : QStringLiteral("Not played yet — tap to mark"));
    // The controller decides; the badge shows the stored state until the page redraws.
    connect(this, &QAbstractButton::clicked, this, [this, played, onTap = std::move(onTap)]() {
        // Qt has already flipped the checked state when clicked arrives, so this puts it back. It
        // comes before onTap so that the lambda doesn't touch the badge after the callback.
        setChecked(played);
        onTap();
    });
}

void PlayedBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& c = uiColours();
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? withOpacity(c.primary, 0.16) : c.surfaceContainerHighest);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    // Leaves a circle 20 px across in the middle of the 44 px badge. The tick's points are offsets
    // from the top left of that 20 px square and have to change with it.
    const QRectF circle = QRectF(rect()).adjusted(12, 12, -12, -12);
    if (isChecked()) {
        p.setBrush(c.primary);
        p.drawEllipse(circle);
        QPen tick(c.onPrimary, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        const QPointF o = circle.topLeft();
        p.drawPolyline(QPolygonF{o + QPointF(5, 10.5), o + QPointF(8.5, 14), o + QPointF(15, 6.5)});
    } else {
        p.setPen(QPen(c.onSurfaceVariant, 2));
        p.setBrush(Qt::NoBrush);
        // A 2 px pen paints 1 px to each side of its path. Drawing the outline 1 px further in
        // makes its outer edge match the filled circle of a played song.
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
}

// Creates the badge, the optional lines, the menu button and the handle, then passes them all to
// the tile. The handle also goes out through the reference, since the caller needs it to register
// the row for dragging. A played song's tile is dimmed.
QWidget* makeSongRow(const Song& song, SongRowParts parts, QWidget*& handle)
{
    const int index = parts.index;
    const ColorScheme& c = uiColours();
    auto* badge = new PlayedBadge(parts.played, parts.togglePlayed);
    badge->setObjectName(part(index, "badge"));

    // The cue goes above the line for live material, and an empty text adds no label, so it leaves
    // no blank line. A cue may take two lines, the other text one.
    QList<QWidget*> lines;
    if (!parts.cue.isEmpty()) {
        TextStyle cueStyle = uiTheme().text.bodySmall;
        cueStyle.weight = 600;
        auto* cueText = new ElidedLabel(parts.cue, cueStyle, c.primary, 2);
        cueText->setLeadingIcon(QStringLiteral("push_pin"), 14);
        cueText->setObjectName(part(index, "cue"));
        lines << cueText;
    }
    if (!parts.live.isEmpty()) {
        auto* liveText = new ElidedLabel(parts.live, uiTheme().text.bodySmall, c.onSurfaceVariant, 1);
        liveText->setLeadingIcon(QStringLiteral("sensors"), 14);
        liveText->setObjectName(part(index, "live"));
        lines << liveText;
    }

    auto* menu = new IconButton(QStringLiteral("more_vert"), QStringLiteral("More"));
    menu->setObjectName(part(index, "menu"));
    menu->setColourRole(&ColorScheme::onSurfaceVariant);
    // Hands the button itself to the callback, so the menu can open next to it.
    QObject::connect(menu, &QAbstractButton::clicked, menu, [menu, open = parts.menu]() { open(menu); });
    handle = makeDragHandle(index);

    auto* tile = new SongTile(song,
        SongTileParts{.badge = badge, .lines = lines, .trailing = menu, .handle = handle, .dimmed = parts.played, .onTap = parts.tap});
    tile->setProperty("rowIndex", index);
    return tile;
}

// The whole card can be clicked, besides its remove button and handle. The handle is created
// before the layout exists and gets its parent when it is added as the last item.
BreakRow::BreakRow(int index, const QString& text, std::function<void()> onTap, std::function<void()> onRemove,
    QWidget* parent)
    : Card(parent), m_handle(makeDragHandle(index))
{
    setObjectName(part(index, "row"));
    setClickable(true);
    connect(this, &Card::clicked, this, std::move(onTap));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 4, 4, 4);
    row->setSpacing(10);
    row->addWidget(new IconLabel(QStringLiteral("more_horiz"), 20, &ColorScheme::onSurfaceVariant));
    TextStyle style = uiTheme().text.bodyMedium;
    style.weight = 600;
    // An emptied note stays visible as "Break" rather than as a blank row.
    auto* label = new ElidedLabel(text.isEmpty() ? QStringLiteral("Break") : text, style, uiColours().onSurfaceVariant, 2);
    // Starts from the label's current font so that only the slant changes.
    QFont italic = label->font();
    italic.setItalic(true);
    label->setFont(italic);
    label->setObjectName(part(index, "text"));
    row->addWidget(label, 1, Qt::AlignVCenter);
    row->addWidget(removeButton(index, std::move(onRemove), this));
    row->addWidget(m_handle);
}

// Replaces the card's own painting without calling the base class, so the translucent fill is all
// that is painted behind the contents.
void BreakRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(uiColours().secondaryContainer, 0.5));
    p.drawRoundedRect(QRectF(rect()), 14, 14);
}

// Stands for a row whose song can't be found. Nothing happens on a tap; the row can only be
// removed or dragged, which keeps its place in the order until the user decides.
MissingRow::MissingRow(int index, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent), m_handle(makeDragHandle(index))
{
    setObjectName(part(index, "row"));
    const QColor dim = withOpacity(uiColours().onSurfaceVariant, 0.6);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 4, 4, 4);
    row->setSpacing(10);
    row->addWidget(new IconLabel(QStringLiteral("music_off"), 20, dim));
    auto* label = new ElidedLabel(QStringLiteral("Song no longer in your library"), uiTheme().text.bodyMedium, dim, 1);
    label->setObjectName(part(index, "text"));
    row->addWidget(label, 1, Qt::AlignVCenter);
    row->addWidget(removeButton(index, std::move(onRemove), this));
    row->addWidget(m_handle);
}

// The wording depends on whether this is a template or a gig; the add button starts the same
// callback in both.
EmptySetlist::EmptySetlist(bool isTemplate, std::function<void()> onAdd, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(12);
    column->addStretch(1);
    auto* circle = new QWidget;
    circle->setFixedSize(96, 96);
    // A radius of 48 is half of the 96 px side, which makes the square a circle. The colour is
    // written into the style sheet as text, so a theme change needs a new widget.
    circle->setStyleSheet(QStringLiteral("background: %1; border-radius: 48px;").arg(uiColours().primaryContainer.name()));
    auto* inCircle = new QVBoxLayout(circle);
    inCircle->addWidget(new IconLabel(QStringLiteral("playlist_add"), 44, &ColorScheme::onPrimaryContainer), 0, Qt::AlignCenter);
    column->addWidget(circle, 0, Qt::AlignHCenter);
    auto* title = new TextLabel(isTemplate ? QStringLiteral("This setlist is empty") : QStringLiteral("This gig has no songs yet"),
        &TypeScale::titleLarge);
    title->setObjectName(QStringLiteral("gigPage.empty.title"));
    title->setWeight(800);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* text = new TextLabel(QStringLiteral("Pull songs from My Songs and Covers into the order you’ll play them tonight."),
        &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    auto* add = new Button(QStringLiteral("Add songs"));
    add->setObjectName(QStringLiteral("gigPage.empty.add"));
    add->setIconName(QStringLiteral("playlist_add"));
    connect(add, &QAbstractButton::clicked, this, std::move(onAdd));
    column->addWidget(add, 0, Qt::AlignHCenter);
    // With one part of stretch above and two below, the content sits above the middle: of 300 px
    // to spare, 100 go above and 200 below.
    column->addStretch(2);
}
