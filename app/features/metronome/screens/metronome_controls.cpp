/*
 * Buttons, pills and a captioned section that paint themselves, reading the colour scheme anew at
 * each paint. Setters store the new state and call update(), and paintEvent() draws from it. Sizes
 * are agreed between sizeHint() and paintEvent() through the same constants, so a change in one
 * needs the same change in the other. DropPill hands its options to a coroutine, which waits for
 * the menu and passes the chosen value to the callback. The two functions at the end make step
 * buttons and empty layouts for pages that build their rows in code.
 */
#include "features/metronome/screens/metronome_controls.h"

#include "core/async.h"
#include "kit/ui/box_shadow.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/plain_text.h"
#include "kit/ui/popup_menu.h"
#include "kit/ui/press_and_hold.h"
#include "kit/ui/route.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A default-constructed QColor is invalid, so a scheme role that was left unset gives way to the
// second colour.
QColor orFallback(const QColor& colour, const QColor& fallback) { return colour.isValid() ? colour : fallback; }

QFont styled(double size, int weight, double spacing = 0.0)
{
    TextStyle style = uiTheme().text.labelLarge;
    style.size = size;
    style.weight = weight;
    style.letterSpacing = spacing;
    return style.font();
}

// The parameters are taken by value because the coroutine is suspended while the menu is open. By
// then the pill may be destroyed, and references to its options or callback would dangle. The
// QPointer turns null in that case.
QCoro::Task<> openDropMenu(QPointer<DropPill> pill, QList<PopupMenuItem> items, DropPill::Options options,
    std::function<void(const QVariant&)> onSelected)
{
    const std::optional<QString> chosen = co_await showPopupMenu(pill, items);
    // An empty result means that nothing was chosen. The second test keeps the callback from
    // running for a pill that is no longer shown.
    if (!chosen || !isStillShown(QPointer<QWidget>(pill.data())))
        co_return;
    // DropPill::open() wrote each option's position as text, so "2" leads to options[2].first. The
    // range test comes before the list access, which is not valid for an index outside the list.
    const int index = chosen->toInt();
    if (index >= 0 && index < options.size())
        onSelected(options[index].first);
}

} // namespace

// ---- PlayButton

PlayButton::PlayButton(QWidget* parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("metronomeScreen.play"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("Play"));
}

void PlayButton::setRunning(bool running)
{
    // MetronomeDial::refresh() calls this on every pass, so an unchanged state returns before it
    // costs a repaint.
    if (running == m_running)
        return;
    m_running = running;
    setAccessibleName(running ? QStringLiteral("Stop") : QStringLiteral("Play"));
    update();
}

QString PlayButton::glyph() const { return m_running ? QStringLiteral("stop") : QStringLiteral("play_arrow"); }

void PlayButton::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = uiColours();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The fixed size is 78 + 2 * 34 = 146, so the circle starts at x = 34 and, moved up by 6, at y
    // = 28. That leaves 40 below it for the shadow, which falls 6 down.
    const QRectF circle((width() - 78) / 2.0, (height() - 78) / 2.0 - 6, 78, 78);
    paintBoxShadow(p, circle, CornerRadii::all(39),
        BoxShadow{withOpacity(c.primary, m_running ? 0.55 : 0.30), {0, 6}, m_running ? 26.0 : 16.0, 0});
    QLinearGradient gradient(circle.topLeft(), circle.bottomRight());
    gradient.setColorAt(0, c.primary);
    gradient.setColorAt(1, orFallback(c.tertiary, c.secondary));
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(circle);
    // The pressed look is a thin white layer over the gradient: an alpha of 40 out of 255 is about
    // 16 percent, so the colours still show through.
    if (isDown())
    {
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawEllipse(circle);
    }
    paintIcon(p, circle, glyph(), 38, Qt::white);
}

// ---- SideButton

SideButton::SideButton(const QString& glyph, const QString& label, QWidget* parent) : QAbstractButton(parent), m_glyph(glyph)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

void SideButton::setGlyph(const QString& glyph)
{
    m_glyph = glyph;
    update();
}

void SideButton::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = uiColours();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The parts stack up to the hint's height of 74: the circle takes 0 to 52, then comes a gap of
    // 4, and the label takes 56 to 74. At the hint's width of 64 the circle starts at x = 6.
    const QRectF circle((width() - 52) / 2.0, 0, 52, 52);
    const QColor fill = orFallback(c.secondaryContainer, c.secondary);
    paintBoxShadow(p, circle, CornerRadii::all(26), BoxShadow{withOpacity(c.shadow, 0.18), {0, 1}, 3, 0});
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() ? fill.darker(110) : fill);
    p.drawEllipse(circle);
    paintIcon(p, circle, m_glyph, 24, orFallback(c.onSecondaryContainer, c.onSecondary));
    p.setFont(uiTheme().text.labelSmall.font());
    p.setPen(orFallback(c.onSurfaceVariant, c.onSurface));
    p.drawText(QRectF(0, 56, width(), 18), Qt::AlignHCenter | Qt::AlignTop, text());
}

// ---- RoundIcon

RoundIcon::RoundIcon(const QString& glyph, const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent), m_glyph(glyph)
{
    setAccessibleName(accessibleName);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

void RoundIcon::setLongPress(std::function<void()> onLongPress)
{
    m_onLongPress = std::move(onLongPress);
    // One PressAndHold serves all later actions, since its lambda reads m_onLongPress when the
    // hold happens and not when it is made. Replacing one action by another therefore needs no new
    // object.
    if (m_onLongPress && !m_hold)
        m_hold = new PressAndHold(this, [this]() {
            // Calling an empty std::function throws, so the action is tested again at the moment
            // of the hold.
            if (m_onLongPress)
                m_onLongPress();
        });
    else if (!m_onLongPress && m_hold) {
        delete m_hold;
        // The pointer must be cleared, as it decides above whether a new object is made; a stale
        // one would also be deleted a second time.
        m_hold = nullptr;
    }
    setAccessibleDescription(m_onLongPress ? QStringLiteral("fine adjust") : QString());
}

void RoundIcon::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = uiColours();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() ? c.surfaceContainerHigh : orFallback(c.surfaceContainerHighest, c.surface));
    p.drawEllipse(QRectF(rect()));
    paintIcon(p, QRectF(rect()), m_glyph, 20, orFallback(c.onSurfaceVariant, c.onSurface));
}

// ---- DropPill

DropPill::DropPill(const QString& caption, const QString& valueText, const QVariant& value, Options options,
    std::function<void(const QVariant&)> onSelected, QWidget* parent)
    : QAbstractButton(parent), m_caption(caption), m_valueText(valueText), m_value(value),
      m_options(std::move(options)), m_onSelected(std::move(onSelected))
{
    setObjectName(QStringLiteral("dropPill.") + caption);
    setToolTip(plainToolTip(caption));
    setAccessibleName(caption);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    // The pill stays at sizeHint(), which is measured from both texts. If a layout squeezed it,
    // the arrow, placed from the right edge, would run into the value.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &DropPill::open);
}

QSize DropPill::sizeHint() const
{
    // Adds up what paintEvent() lays out from left to right: caption, gap of 6, value, gap of 4,
    // arrow of 18, and 12 of padding on both sides. A caption 30 wide and a value 25.5 wide give
    // 107.5, rounded up to 108 so that no text is cut. Fonts and gaps must match those in
    // paintEvent().
    const double w = QFontMetricsF(styled(9.5, 800, 0.6)).horizontalAdvance(m_caption) + 6
        + QFontMetricsF(styled(13.5, 700)).horizontalAdvance(m_valueText) + 4 + 18 + 2 * 12;
    return QSize(int(std::ceil(w)), 38);
}

void DropPill::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = uiColours();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(orFallback(c.outlineVariant, c.onSurface), 0.4), 1));
    p.setBrush(isDown() ? c.surfaceContainerHighest : orFallback(c.surfaceContainerHigh, c.surface));
    // The pen is 1 wide and centred on the outline, so moving the outline in by half a pixel keeps
    // the whole stroke inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    double x = 12;
    const QFont caption = styled(9.5, 800, 0.6);
    p.setFont(caption);
    p.setPen(orFallback(c.onSurfaceVariant, c.onSurface));
    // The rectangle may reach past the right edge: with left alignment only its x places the text,
    // and sizeHint() has already made room for it.
    p.drawText(QRectF(x, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, m_caption);
    x += QFontMetricsF(caption).horizontalAdvance(m_caption) + 6;
    const QFont value = styled(13.5, 700);
    p.setFont(value);
    p.setPen(c.onSurface);
    p.drawText(QRectF(x, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, m_valueText);
    paintIcon(p, QRectF(width() - 12 - 18, (height() - 18) / 2.0, 18, 18), QStringLiteral("arrow_drop_down"), 18,
        orFallback(c.onSurfaceVariant, c.onSurface));
}

void DropPill::open()
{
    // Each item carries its position as its value, so options of any QVariant type can pass
    // through the menu's text values and be found again afterwards. The item whose value equals
    // m_value gets the check.
    QList<PopupMenuItem> items;
    for (int i = 0; i < m_options.size(); ++i) {
        PopupMenuItem item;
        item.value = QString::number(i);
        item.label = m_options[i].second;
        item.checked = m_options[i].first == m_value;
        items.append(item);
    }
    // The menu is left to run by itself and this slot returns. The list and the callback go along
    // as copies, for the reason given at openDropMenu().
    fireAndForget(openDropMenu(QPointer<DropPill>(this), items, m_options, m_onSelected));
}

// ---- OptionPill

OptionPill::OptionPill(const QString& label, bool selected, QWidget* parent)
    : QAbstractButton(parent), m_label(label), m_selected(selected)
{
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    new PressAndHold(this, [this]() { emit longPressed(); });
}

QStringList OptionPill::shownLines() const
{
    const QFont font = styled(13.5, 700);
    const QFontMetricsF fm(font);
    // The 32 is the same side padding that sizeHint() adds, so a pill 300 wide wraps its text at
    // 268. Before the pill has a width the hint stands in, and the floor of 20 keeps the wrapping
    // width positive.
    const double width = std::max(20.0, double(this->width() > 0 ? this->width() : sizeHint().width()) - 32);
    QTextLayout layout(m_label, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before textLength() is read, because setting it is what breaks
        // the line.
        line.setLineWidth(width);
        // The second line takes all the text that is left, not just what fits, so that
        // elidedText() can see the overflow and end it with an ellipsis. The loop then stops,
        // which holds the label to two lines.
        if (lines.size() == 1) {
            lines << fm.elidedText(m_label.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        lines << m_label.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QSize OptionPill::sizeHint() const
{
    const QFontMetricsF fm(styled(13.5, 700));
    // A label 100 wide gives a pill 132 wide on one line. One 280 wide would need 312, so it is
    // held at 300 and gets the height of a second line. With a font height of 17 the heights are
    // 38 (33 raised to the minimum) and 50.
    const double w = std::min(300.0, fm.horizontalAdvance(m_label) + 32);
    const double oneLine = fm.height() + 16;
    const bool twoLines = fm.horizontalAdvance(m_label) + 32 > 300;
    return QSize(int(std::ceil(w)), int(std::max(38.0, std::ceil(twoLines ? oneLine + fm.height() : oneLine))));
}

void OptionPill::paintEvent(QPaintEvent*)
{
    const ColorScheme& c = uiColours();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the selected pill's shadow, with more below because it falls 2
    // down. A pill 38 high has a box of 32 and a radius of 16, while one 50 high has a box of 44
    // and a radius held at 19.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -4);
    const double r = std::min(box.height() / 2, 19.0);
    if (m_selected)
        paintBoxShadow(p, box, CornerRadii::all(r), BoxShadow{withOpacity(c.primary, 0.5), {0, 2}, 6, 0});
    p.setPen(Qt::NoPen);
    p.setBrush(m_selected ? c.primary : orFallback(c.surfaceContainerHigh, c.surface));
    p.drawRoundedRect(box, r, r);
    p.setFont(styled(13.5, 700));
    p.setPen(m_selected ? c.onPrimary : orFallback(c.onSurfaceVariant, c.onSurface));
    p.drawText(box, Qt::AlignCenter, shownLines().join(QLatin1Char('\n')));
}

// ---- MetronomeSection

MetronomeSection::MetronomeSection(const QString& title, QWidget* content, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* caption = new TextLabel(title, &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant, this);
    caption->setWeight(800);
    caption->setLetterSpacing(1.2);
    column->addWidget(caption);
    // Adding the content to the layout makes it a child of this section, so it is destroyed with
    // the section.
    column->addWidget(content);
}

// ---- rows

RoundIcon* metronome_ui::stepButton(const QString& glyph, const QString& name, const QString& accessible, QWidget* parent)
{
    auto* b = new RoundIcon(glyph, accessible, parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

void metronome_ui::clearLayout(QLayout* layout)
{
    // takeAt(0) removes the item and moves the rest up, so the loop ends with a null item once the
    // layout is empty. Stretches and spacers are neither widget nor layout and go with the delete
    // below.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Without a parent the widget disappears from the page immediately, while
            // deleteLater() waits for the event loop. This matters when the clearing is set off by
            // a signal of one of these very widgets, which must outlive its own handler.
            w->setParent(nullptr);
            w->deleteLater();
        }
        // For a nested layout, item->layout() is the item itself. It is emptied first, since the
        // delete below would otherwise leave its widgets on the page.
        if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}
