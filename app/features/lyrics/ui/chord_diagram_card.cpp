/*
 * Looks up the chord's first guitar position once, at construction, and paints either its diagram
 * or a short text in a rounded box with a shadow. Layout is worked out for the box alone;
 * shadowMargins is added to get the widget's size and geometry, and taken off again for painting
 * and for box(). Those places have to use the same margins, or the box would shift within the
 * widget.
 */
#include "features/lyrics/ui/chord_diagram_card.h"

#include "features/chords/chord_shape_dataset.h"
#include "features/chords/instruments.h"
#include "features/lyrics/resolve_chord.h"
#include "kit/ui/box_shadow.h"
#include "kit/ui/chord_diagram.h"
#include "kit/ui/ui_theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kRadius = 20;
constexpr int kPadTop = 12;
constexpr int kPadSide = 16;
constexpr int kDiagramWidth = 180;
constexpr int kDiagramHeight = 210;

BoxShadow cardShadow() { return BoxShadow{QColor(0, 0, 0, 0x2E), QPointF(0, 6), 18, 0}; }

QFont titleFont()
{
    TextStyle style = uiTheme().text.titleLarge;
    style.weight = 800;
    return style.font();
}

// Null covers both a chord that does not resolve and one with no shapes in the dataset; the card
// treats them alike. The first position is copied, so the card does not depend on the local list.
std::unique_ptr<DiagramPosition> firstPosition(const QString& chord)
{
    const auto resolved = resolveChord(chord);
    if (!resolved)
        return nullptr;
    const auto positions = builtInChordShapes().positions(Instrument::guitar, resolved->root.toStdString(),
                                                          resolved->suffix.toStdString());
    if (positions.empty())
        return nullptr;
    return std::make_unique<DiagramPosition>(positions.front());
}

} // namespace

ChordDiagramCard::ChordDiagramCard(const QString& chord, QWidget* parent)
    : QWidget(parent), m_chord(chord), m_position(firstPosition(chord))
{
    setObjectName(QStringLiteral("chordDiagramCard"));
    // Without this the card could take the pointer from the chip beneath it, and the resulting
    // leave event would remove the card.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
}

// The header only declares DiagramPosition, and unique_ptr needs the complete type to delete it,
// so the destructor is defined here.
ChordDiagramCard::~ChordDiagramCard() = default;

bool ChordDiagramCard::hasDiagram() const { return m_position != nullptr; }

QMargins ChordDiagramCard::shadowMargins() const
{
    // Each side is rounded up so a fractional blur edge is not clipped.
    const QMarginsF outset = shadowOutset(cardShadow());
    return {static_cast<int>(std::ceil(outset.left())), static_cast<int>(std::ceil(outset.top())),
            static_cast<int>(std::ceil(outset.right())), static_cast<int>(std::ceil(outset.bottom()))};
}

QSize ChordDiagramCard::boxSize() const
{
    const double title = QFontMetricsF(titleFont()).height();
    double body = kDiagramHeight;
    // One line of text with 24 above and below; paintEvent starts that line at the same offset of
    // 24.
    if (!m_position)
        body = 24 + QFontMetricsF(uiTheme().text.bodyMedium.font()).height() + 24;
    // With a title 28 high and a diagram, the height is 12 + 28 + 8 + 210 + 16 = 274.
    return {kWidth, static_cast<int>(std::ceil(kPadTop + title + 8 + body + kPadSide))};
}

QSize ChordDiagramCard::sizeHint() const { return boxSize().grownBy(shadowMargins()); }

QRect ChordDiagramCard::box() const { return geometry().marginsRemoved(shadowMargins()); }

void ChordDiagramCard::placeFor(const QRect& chip, const QSize& areaSize)
{
    // The limit of 228 is the box's 220 plus the 8 kept free at the right. In an area 400 wide, a
    // chip centred at 380 would put the box at 270 or so, and it is held at 172. The inner max
    // keeps the upper bound from falling below 8 in a narrow area, which std::clamp does not
    // allow.
    const int left = std::clamp(chip.center().x() + 1 - kWidth / 2, 8, std::max(8, areaSize.width() - 228));
    int top = chip.top() - 286;
    // A chip whose top is at 300 puts the box at 14, which fits; at 290 it would be 4, so the box
    // goes below. QRect::bottom is one less than the real lower edge, hence the extra 1.
    if (top < 8)
        top = chip.bottom() + 1 + 6;
    setGeometry(QRect(QPoint(left, top), boxSize()).marginsAdded(shadowMargins()));
}

void ChordDiagramCard::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = uiColours();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Worked out from rect(), in the widget's own coordinates, whereas box() answers in the
    // parent's.
    const QRectF box = rect().marginsRemoved(shadowMargins());
    paintBoxShadow(painter, box, CornerRadii::all(kRadius), cardShadow());
    painter.setPen(QPen(c.outlineVariant, 1.0));
    painter.setBrush(c.surfaceContainerHighest);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);

    const QFont title = titleFont();
    const double titleHeight = QFontMetricsF(title).height();
    painter.setFont(title);
    painter.setPen(c.primary);
    const QRectF content = box.adjusted(kPadSide, kPadTop, -kPadSide, -kPadSide);
    painter.drawText(QRectF(content.left(), content.top(), content.width(), titleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_chord);
    const double bodyTop = content.top() + titleHeight + 8;
    if (m_position) {
        // The content is 188 wide after padding, so the 180 wide diagram sits with 4 to spare on
        // each side.
        const QRectF area(content.left() + (content.width() - kDiagramWidth) / 2, bodyTop, kDiagramWidth,
                          kDiagramHeight);
        paintChordDiagram(painter, QString::fromStdString(m_position->frets),
                          QString::fromStdString(m_position->fingers), m_position->baseFret, 6, area,
                          {c.onSurface, c.primary, c.onPrimary, c.onSurfaceVariant});
    } else {
        const QFont body = uiTheme().text.bodyMedium.font();
        painter.setFont(body);
        painter.setPen(c.onSurfaceVariant);
        painter.drawText(QRectF(content.left(), bodyTop + 24, content.width(), QFontMetricsF(body).height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("No diagram"));
    }
}
