/*
 * Draws the horizontal row of album choices and reports taps through callbacks. The shelf builds
 * its tiles once, in its constructor, from the notes and folders of that moment; it listens to no
 * change signal, so new counts or another choice need a new shelf. A tile is a column with a
 * painted SquareArt on top and text below. The square lets the mouse through, the tile detects the
 * tap, and the shelf turns it into the id passed to onChoose.
 */
#include "features/notes/screens/album_shelf.h"

#include "features/notes/notes_controller.h"
#include "features/notes/screens/photo.h"
#include "features/notes/screens/songs_texts.h"
#include "features/notes/screens/songs_widgets.h"
#include "kit/furniture/elided_label.h"
#include "kit/theme/colour/gradient_ops.h"
#include "kit/theme/qt_colour.h"
#include "kit/ui/box_shadow.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/text_scale.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shared by the painted square and by the size asked of loadPhoto, so photos are requested at the
// size they are drawn.
constexpr int kSquare = 62;

// The picture part of a tile. The add variant paints an outlined plus and stops; otherwise the
// layers go from back to front: glow if chosen, photo or gradient, ring if chosen.
class SquareArt final : public QWidget
{
public:
    SquareArt(bool chosen, QString glyph, std::optional<QColor> colour, QPixmap photo, bool add)
        : m_chosen(chosen), m_glyph(std::move(glyph)), m_colour(colour), m_photo(std::move(photo)), m_add(add)
    {
        // 62 + 8 = 70, which leaves 4 px on either side; the box in paintEvent starts at (4, 4) to
        // match, so change both together.
        setFixedSize(kSquare + 8, kSquare + 8); // room for the ring
        // Without this the square would receive the clicks itself, and the tile's
        // mouseReleaseEvent would not see them first.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& c = uiColours();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(4, 4, kSquare, kSquare);
        if (m_add) {
            // The pen is centred on the path, so the half-pixel inset keeps the 1 px outline
            // inside the box: it covers 4 to 5 on the left edge.
            p.setPen(QPen(c.outlineVariant, 1));
            p.setBrush(c.surfaceContainerHigh);
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
            paintIcon(p, box, QStringLiteral("add"), 28, c.onSurfaceVariant);
            return;
        }
        const QColor colour = m_colour.value_or(noteColour(std::nullopt, c.primary, true));
        if (m_chosen) {
            p.setPen(Qt::NoPen);
            // Stacks three faint shapes into a soft glow that is moved down by 2 px. For i = 1 the
            // shape ends 3 px below the square but starts 1 px inside its top edge, so the glow
            // shows mostly underneath. It has to come before the square, which covers the middle.
            for (int i = 3; i >= 1; --i) {
                p.setBrush(withOpacity(colour, 0.10));
                p.drawRoundedRect(box.adjusted(-i, -i + 2, i, i + 2), 12 + i, 12 + i);
            }
        }
        if (!m_photo.isNull()) {
            paintPhoto(p, box, m_photo, 12);
        } else {
            QLinearGradient g(box.topLeft(), box.bottomRight());
            g.setColorAt(0, colour);
            // A factor of 150 divides the brightness by 1.5, so the gradient runs from the full
            // colour at the top left to two thirds of its brightness at the bottom right.
            g.setColorAt(1, colour.darker(150));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawRoundedRect(box, 12, 12);
            paintIcon(p, box, m_glyph, 28, Qt::white);
        }
        // Painted last so that neither photo nor gradient covers it. The path lies 1.25 px outside
        // the box and the pen is 2.5 wide, so the ring spans 0 to 2.5 px outside the square,
        // within the 4 px margin.
        if (m_chosen) {
            p.setPen(QPen(c.primary, 2.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(-1.25, -1.25, 1.25, 1.25), 13, 13);
        }
    }

private:
    bool m_chosen;
    QString m_glyph;
    std::optional<QColor> m_colour;
    QPixmap m_photo;
    bool m_add;
};

// The closing tile of the shelf, built like an AlbumTile but with a fixed width of 70, equal to
// the full width of its square.
class AddTile final : public QWidget
{
public:
    explicit AddTile(std::function<void()> onTap) : m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("albumShelf.manage"));
        setCursor(Qt::PointingHandCursor);
        setFixedWidth(70);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        // The empty glyph, colour and photo are not read, because the add variant returns before
        // they are needed.
        column->addWidget(new SquareArt(false, {}, {}, {}, true), 0, Qt::AlignHCenter);
        TextStyle label = uiTheme().text.labelSmall;
        label.size = 11.5;
        label.weight = 600;
        auto* albums = elidedText(QStringLiteral("Albums"), label, &ColorScheme::onSurfaceVariant, 1);
        albums->setAlignment(Qt::AlignHCenter);
        column->addWidget(albums);
        TextStyle small = uiTheme().text.labelSmall;
        small.size = 9.5;
        column->addWidget(elidedText(QStringLiteral("manage"), small, &ColorScheme::onSurfaceVariant, 1));
        column->addStretch(1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Qt sends the release to the widget that was pressed, even if the pointer has moved away.
        // The rect test therefore lets the user cancel by sliding off the tile.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

double AlbumTile::sizeFactor() { return std::clamp(textScaleFactor(), 1.0, 1.6); }

// Look and texts are settled here from the arguments, and the class has no setters, so a tile with
// another count or chosen state has to be built anew.
AlbumTile::AlbumTile(const QString& label, int count, bool chosen, const QString& glyph, std::optional<QColor> colour,
    QPixmap photo, QWidget* parent)
    : QWidget(parent), m_chosen(chosen), m_glyph(glyph), m_colour(colour), m_photo(photo)
{
    const double s = sizeFactor();
    // The limits grow with the text scale to give larger labels room, and are cut to whole pixels:
    // 66 to 118 at factor 1.0, 105 to 188 at 1.6. The square keeps its size.
    setMinimumWidth(int(66 * s));
    setMaximumWidth(int(118 * s));
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(new SquareArt(chosen, glyph, colour, photo, false), 0, Qt::AlignHCenter);
    TextStyle labelStyle = uiTheme().text.labelSmall;
    labelStyle.size = 11.5;
    labelStyle.weight = chosen ? 800 : 600;
    auto* name = elidedText(label, labelStyle, chosen ? &ColorScheme::onSurface : &ColorScheme::onSurfaceVariant, 2,
        QStringLiteral("albumTile.label"));
    column->addWidget(name);
    TextStyle countStyle = uiTheme().text.labelSmall;
    countStyle.size = 9.5;
    column->addWidget(elidedText(songCount(count), countStyle, &ColorScheme::onSurfaceVariant, 1,
        QStringLiteral("albumTile.count")));
    column->addStretch(1);
}

void AlbumTile::paintEvent(QPaintEvent* event) { QWidget::paintEvent(event); }

void AlbumTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

// Both references are used only while the constructor runs; the tap closures keep copies of the
// callbacks and of the choice.
AlbumShelf::AlbumShelf(const NotesController& notes, const ImageStorage& images, const std::optional<QString>& chosen,
    std::function<void(std::optional<QString>)> onChoose, std::function<void()> onManage, QColor background,
    QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("albumShelf"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    // The scroll area, its viewport and the strip paint separate backgrounds, so all three get the
    // same palette; otherwise a different shade could show around the tiles.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::Base, background);
    setPalette(pal);
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    auto* strip = new QWidget;
    strip->setPalette(pal);
    strip->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    // Together with the stretch after the last tile this centres a row that is narrower than the
    // page; in a wider row both shrink to nothing.
    row->addStretch(1);
    auto add = [&](const QString& name, const QString& label, int count, bool isChosen, const QString& glyph,
                   std::optional<QColor> colour, QPixmap photo, std::optional<QString> choice) {
        auto* tile = new AlbumTile(label, count, isChosen, glyph, colour, photo);
        tile->setObjectName(name);
        // onChoose must hold a function, because it is called without a test; an empty onManage,
        // by contrast, is tolerated by AddTile.
        connect(tile, &AlbumTile::tapped, this, [onChoose, choice] { onChoose(choice); });
        row->addWidget(tile, 0, Qt::AlignTop);
    };
    const RecordList<Note> all = notes.notes();
    // An empty choice stands for "All", so this tile is the chosen one exactly when chosen holds
    // no value.
    add(QStringLiteral("albumShelf.all"), QStringLiteral("All"), int(all.size()), !chosen, QStringLiteral("grid_view"),
        std::nullopt, {}, std::nullopt);
    for (const auto& folder : notes.folders()) {
        // Stays empty for an album without a colour, and SquareArt then picks its own default.
        std::optional<QColor> colour;
        if (const auto argb = folder->appearance.color())
            colour = toQColor(vividize(Argb(*argb)));
        add(QStringLiteral("albumShelf.") + folder->id, folder->name, notes.noteCountIn(folder->id), chosen == folder->id,
            folder->appearance.icon().value_or(QStringLiteral("album")), colour,
            loadPhoto(images, folder->appearance, QSize(kSquare, kSquare)), folder->id);
    }
    // Two notations for the same songs meet here. The count asks for those with no folder id, but
    // the choice has to be kUnfiledId, since an empty choice already means "All".
    add(QStringLiteral("albumShelf.singles"), QStringLiteral("Singles"), notes.noteCountIn(std::nullopt),
        chosen == kUnfiledId, QStringLiteral("music_note"), std::nullopt, {}, kUnfiledId);
    row->addWidget(new AddTile(onManage), 0, Qt::AlignTop);
    row->addStretch(1);
    setWidget(strip);
    // Must follow the adding of the tiles, as the hint is computed from them. The height is then
    // fixed, and with the vertical bar switched off there is no way to scroll to anything taller.
    const int height = strip->sizeHint().height() + 14;
    setFixedHeight(height);
}
