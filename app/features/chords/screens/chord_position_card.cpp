/*
 * Draws one position of a chord as a card and opens it enlarged in a dialog on a left click or on
 * Return, Enter or Space. The mouse and key handlers both end in zoom(), which wraps a larger
 * ChordBox in the dialog's content and leaves the dialog running on its own. Card and enlarged box
 * paint through paintThemedChordBox(), so they share the same colours.
 */
#include "features/chords/screens/chord_position_card.h"

#include "core/async.h"
#include "kit/theme/theme.h"
#include "kit/ui/chord_diagram.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr QSize kBox(156, 196);
constexpr int kPad = 12;
constexpr int kTagHeight = 26;

// The zoom dialog's content: a tap anywhere closes it.
class ZoomContent final : public QWidget
{
public:
    // The layout makes picture a child of this widget, which then owns it.
    ZoomContent(const QString& title, QWidget* picture)
    {
        setObjectName(QStringLiteral("chords.zoom"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 20, 24, 16);
        column->setSpacing(12);
        auto* heading = new TextLabel(title, &TypeScale::titleLarge);
        heading->setObjectName(QStringLiteral("chords.zoom.title"));
        heading->setWeight(800);
        column->addWidget(heading);
        column->addWidget(picture, 0, Qt::AlignHCenter);
        auto* hint = new TextLabel(QStringLiteral("Tap anywhere to close"), &TypeScale::bodySmall,
            &ColorScheme::onSurfaceVariant);
        column->addWidget(hint, 0, Qt::AlignHCenter);
    }

protected:
    void mouseReleaseEvent(QMouseEvent*) override { closeRouteOf(this); }
};

} // namespace

void paintThemedChordBox(QPainter& painter, const QRectF& box, const DiagramPosition& position, int strings)
{
    // The colours are read at each paint, not stored.
    const ColorScheme& c = uiColours();
    paintChordDiagram(painter, QString::fromStdString(position.frets), QString::fromStdString(position.fingers),
        position.baseFret, strings, box, {c.onSurface, c.primary, c.onPrimary, c.onSurfaceVariant});
}

ChordBox::ChordBox(DiagramPosition position, int strings, QWidget* parent)
    : QWidget(parent)
    , m_position(std::move(position))
    , m_strings(strings)
{
    // Lets clicks on the diagram through to the widget behind it; in the dialog that is
    // ZoomContent, so a tap on the picture closes it too.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChordBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintThemedChordBox(p, QRectF(rect()), m_position, m_strings);
}

ChordPositionCard::ChordPositionCard(QString chordName, DiagramPosition position, int strings, int index, QWidget* parent)
    : QWidget(parent)
    , m_chordName(std::move(chordName))
    , m_position(std::move(position))
    , m_strings(strings)
    , m_index(index)
{
    setObjectName(QStringLiteral("chords.card.%1").arg(index));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(m_chordName + QStringLiteral(", ") + label());
}

// index counts from zero, so index 1 reads "Position 2".
QString ChordPositionCard::positionLabel(int index)
{
    return index == 0 ? QStringLiteral("Open / position 1") : QStringLiteral("Position %1").arg(index + 1);
}

// Comes to 156 + 24 = 180 by 196 + 26 + 8 + 24 = 254. paintEvent() places its parts with the same
// constants and the same gap of 8, so the two must change together.
QSize ChordPositionCard::sizeHint() const { return {kBox.width() + 2 * kPad, kBox.height() + kTagHeight + 8 + 2 * kPad}; }

void ChordPositionCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& c = uiColours();
    // Half a pixel inwards puts the 1 px outline on whole pixels and inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(c.outlineVariant, 1));
    p.setBrush(c.surfaceContainerLow);
    p.drawRoundedRect(card, 18, 18);
    QFont tagFont = uiTheme().text.labelMedium.font();
    tagFont.setBold(true);
    const QString tag = label();
    // The extra 20 px leave 10 on each side of the text.
    const double tagWidth = QFontMetricsF(tagFont).horizontalAdvance(tag) + 20;
    const QRectF tagRect(kPad, kPad, tagWidth, kTagHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(c.secondaryContainer);
    p.drawRoundedRect(tagRect, kTagHeight / 2.0, kTagHeight / 2.0);
    p.setFont(tagFont);
    p.setPen(c.onSecondaryContainer);
    p.drawText(tagRect, Qt::AlignCenter, tag);
    // 3 px down centres the 20 px icon box on the 26 px tag.
    paintIcon(p, QRectF(width() - kPad - 20, kPad + 3, 20, 20), QStringLiteral("open_in_full"), 18, c.onSurfaceVariant);
    paintThemedChordBox(p, QRectF(kPad, kPad + kTagHeight + 8, kBox.width(), kBox.height()), m_position, m_strings);
}

void ChordPositionCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the card cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        zoom();
}

void ChordPositionCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        zoom();
    else
        QWidget::keyPressEvent(event);
}

void ChordPositionCard::zoom()
{
    const int screenWidth = window()->width();
    // 70 % of the window's width, kept within 240 to 360. A window 400 wide gives 280 by 358; one
    // 1000 wide gives 360 by 461.
    const int w = std::clamp(int(screenWidth * 0.7), 240, 360);
    auto* box = new ChordBox(m_position, m_strings);
    box->setFixedSize(w, int(std::lround(1.28 * w)));
    // The pointers are passed as parameters because a coroutine keeps those in its own frame.
    // Captures would live in the temporary lambda, which is gone once this statement ends while
    // the dialog is still open.
    fireAndForget([](QWidget* context, QWidget* content) -> QCoro::Task<> {
        co_await showDialog(context, content, true, QStringLiteral("chordZoom"));
    }(this, new ZoomContent(m_chordName + QStringLiteral("  ·  ") + label(), box)));
}
