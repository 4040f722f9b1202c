/*
 * Builds a single-choice row from checkable buttons of equal width. The selected index is the one
 * source of truth: a click or setSelectedIndex() changes it, and sync() copies it to the buttons'
 * checked states. Only the click path goes on to emit picked(). The control paints the outline and
 * dividers, and each button then paints its own fill, state layer, icon and label on top.
 */
#include "kit/ui/segmented_control.h"

#include "kit/ui/icon_font.h"
#include "kit/ui/pressable_paint.h"
#include "kit/ui/ui_theme.h"
#include "platform/haptics.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kHeight = 40;
constexpr double kPad = 12;

class SegmentButton final : public PressableButton
{
public:
    SegmentButton(const Segment& segment, bool first, bool last, QWidget* parent)
        : PressableButton(parent), m_icon(segment.iconName), m_first(first), m_last(last)
    {
        setLabel(segment.label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The control's outline and dividers lie beneath the buttons and have to show through.
        setAttribute(Qt::WA_TranslucentBackground);
    }

    void setShowsCheck(bool shows)
    {
        m_showsCheck = shows;
        // The check mark can change the width of the leading icon, and with it the size hint.
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF fm(font());
        // Measured with the glyph now shown and rounded up, so a fraction of a pixel does not
        // elide the label: 41.3 of text, 15 of icon and 24 of padding give 81.
        const double w = fm.horizontalAdvance(text()) + 2 * kPad + pressable::leadingIconWidth(glyph());
        return QSize(int(std::ceil(w)), int(kHeight));
    }
    QSize minimumSizeHint() const override { return QSize(48, int(kHeight)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& c = coloursOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double r = box.height() / 2;
        QPainterPath shape;
        // The squares added below overlap the rounded box; the default odd-even rule would leave
        // holes there.
        shape.setFillRule(Qt::WindingFill);
        shape.addRoundedRect(box, r, r);
        // Square the inner ends so neighbours meet edge to edge.
        if (!m_first)
            shape.addRect(box.adjusted(0, 0, -box.width() / 2, 0));
        // A middle segment gets both halves and becomes a full rectangle; a lone segment is first
        // and last, so it keeps both round ends.
        if (!m_last)
            shape.addRect(box.adjusted(box.width() / 2, 0, 0, 0));
        const QColor fg = isChecked() ? c.onSecondaryContainer : c.onSurface;
        if (isChecked())
            p.fillPath(shape.simplified(), c.secondaryContainer);
        pressable::paintStateLayer(p, shape.simplified(), fg, isEnabled(), isDown(), focusShown(), hovered());

        QFont f = font();
        const QFontMetricsF fm(f);
        const QString icon = glyph();
        const double content = fm.horizontalAdvance(text()) + pressable::leadingIconWidth(icon);
        // Centres icon and label, but never closer to the left than the padding: in 100 pixels,
        // content of 60 starts at 20, while content of 90 would start at 5 and is moved to 12.
        const double x0 = std::max(kPad, (width() - content) / 2);
        const double x = pressable::paintLeadingIcon(p, x0, height(), icon, fg);
        p.setFont(f);
        p.setPen(isEnabled() ? fg : withOpacity(fg, 0.38));
        // The label may use half the right padding before it is elided: with x at 12 in a width of
        // 100, it has 82.
        const QString shown = fm.elidedText(text(), Qt::ElideRight, std::max(0.0, width() - x - kPad / 2));
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    }

private:
    // The check mark takes the place of the segment's own icon rather than joining it.
    QString glyph() const { return isChecked() && m_showsCheck ? QStringLiteral("check") : m_icon; }

    QString m_icon;
    bool m_first;
    bool m_last;
    bool m_showsCheck = false;
};

} // namespace

SegmentedControl::SegmentedControl(const QString& name, const QList<Segment>& segments, int selected, QWidget* parent)
    : QWidget(parent), m_row(new QHBoxLayout(this))
{
    setObjectName(name);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    for (int i = 0; i < segments.size(); ++i) {
        auto* button = new SegmentButton(segments[i], i == 0, i == segments.size() - 1, this);
        button->setObjectName(name + QLatin1Char('.') + (segments[i].key.isEmpty() ? QString::number(i) : segments[i].key));
        // Listens to clicked, not toggled: the setChecked() calls in sync() emit toggled, and
        // would otherwise be taken for picks.
        connect(button, &QAbstractButton::clicked, this, [this, i]() {
            if (i != m_selected)
                Haptics::current().selection();
            m_selected = i;
            // Qt has already flipped the button by now, so a click on the selected segment has
            // unchecked it; sync() checks it again. picked() is still emitted then, only the
            // haptic is skipped.
            sync();
            emit picked(i);
        });
        m_buttons << button;
        m_row->addWidget(button, 1);
    }
    // An initial index out of range is clamped, 7 of three segments giving 2, whereas
    // setSelectedIndex() ignores one. An empty list is handled apart because its clamp range would
    // be inverted.
    m_selected = segments.isEmpty() ? -1 : std::clamp(selected, 0, int(segments.size()) - 1);
    sync();
    followTheme(this, [this]() {
        const TextStyle& style = themeOf(this).text.labelLarge;
        // Buttons measure and paint with their own font, so it has to be handed to them; colours
        // are looked up when painting.
        for (auto* b : m_buttons)
            b->setFont(style.font());
        update();
    });
}

void SegmentedControl::setSelectedIndex(int index)
{
    if (index < 0 || index >= count())
        return;
    m_selected = index;
    sync();
}

void SegmentedControl::setLabel(int index, const QString& label)
{
    if (index < 0 || index >= count())
        return;
    m_buttons[index]->setLabel(label);
    m_buttons[index]->updateGeometry();
}

QString SegmentedControl::label(int index) const
{
    return index >= 0 && index < count() ? m_buttons[index]->text() : QString();
}

void SegmentedControl::setShowsCheck(bool shows)
{
    m_showsCheck = shows;
    // The cast holds because the constructor puts nothing but SegmentButtons in the list.
    for (auto* b : m_buttons)
        static_cast<SegmentButton*>(b)->setShowsCheck(shows);
}

QAbstractButton* SegmentedControl::segment(int index) const
{
    return index >= 0 && index < count() ? m_buttons[index] : nullptr;
}

QSize SegmentedControl::sizeHint() const
{
    int widest = 0;
    for (const auto* b : m_buttons)
        widest = std::max({widest, b->sizeHint().width(), b->minimumSizeHint().width()});
    // Equal shares mean the widest segment sets the width for all: 60, 90 and 70 ask for 270, not
    // 220.
    return QSize(widest * count(), int(kHeight));
}

void SegmentedControl::sync()
{
    for (int i = 0; i < count(); ++i)
        m_buttons[i]->setChecked(i == m_selected);
    update();
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = box.height() / 2;
    p.setPen(QPen(coloursOf(this).outline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, r, r);
    for (int i = 1; i < count(); ++i) {
        // Dividers follow the buttons' laid-out left edges, skipping the first. The half pixel
        // centres the line on one column: an edge at 100 is drawn at 100.5 and fills column 100.
        const double x = m_buttons[i]->geometry().left() + 0.5;
        p.drawLine(QPointF(x, box.top()), QPointF(x, box.bottom()));
    }
}
