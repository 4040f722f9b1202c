/*
 * Draws the strip of theme packs and keeps it in step with ThemeController. The section makes one
 * card per pack, in the order of themePacks(), and a click does no more than hand the pack's id to
 * the controller. The cards change when the controller emits changed: refresh() works out a colour
 * scheme and an active flag for each and passes them to setState(), which eases the border and
 * repaints. Card and strip sizes come from the same clamped text scale, so the miniature, the name
 * and the scroll area fit each other.
 */
#include "features/settings/theme_section.h"

#include "core/async.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_controller.h"
#include "kit/theme/theme_pack.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/text_label.h"
#include "kit/ui/text_scale.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Keeps the text scale between 1.0 and 1.6, so cards neither shrink below their base size nor grow
// without limit.
double scale() { return std::clamp(textScaleFactor(), 1.0, 1.6); }

// The name over at most two lines, the second ending in an ellipsis when it does not fit.
void drawName(QPainter& p, const QRectF& box, const QString& text)
{
    const QFontMetricsF fm(p.font());
    QTextLayout layout(text, p.font());
    layout.beginLayout();
    double y = box.top();
    int lines = 0;
    while (lines < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width is what breaks the text, so it has to be set before textStart() and
        // textLength() are read.
        line.setLineWidth(box.width());
        QString part = text.mid(line.textStart(), line.textLength());
        // On the second line with text left over, everything from this line's start is elided as
        // one piece, so the ellipsis stands for the whole rest and not just for this line's share.
        if (lines == 1 && line.textStart() + line.textLength() < text.size())
            part = fm.elidedText(text.mid(line.textStart()), Qt::ElideRight, box.width());
        p.drawText(QPointF(box.left(), y + fm.ascent()), part.trimmed());
        y += fm.lineSpacing();
        ++lines;
    }
    layout.endLayout();
}

} // namespace

// Keeps a reference to the pack, not a copy, so the pack has to outlive the card. The button isn't
// checkable: a click must not mark it, since the active state comes from setState().
PackCard::PackCard(const ThemePack& pack, QWidget* parent) : QAbstractButton(parent), m_pack(pack)
{
    setObjectName(QStringLiteral("themePacks.card.") + pack.id);
    setAccessibleName(pack.name);
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(ThemePacksSection::cardWidth(), ThemePacksSection::stripHeight());
}

void PackCard::setState(const ColorScheme& scheme, bool active)
{
    m_scheme = scheme;
    // Only a change of the flag starts the easing; new colours alone just repaint. A card begins
    // idle, so the active one takes this path on its first call too.
    if (active != m_active) {
        m_active = active;
        // The easing starts from whatever m_selection holds now, not from a fixed 0 or 1.
        const double from = m_selection;
        const double to = active ? 1.0 : 0.0;
        QPointer<PackCard> self(this);
        animate(this, 150, QEasingCurve::OutCubic, [self, from, to](double t) {
            if (self) {
                self->m_selection = from + (to - from) * t;
                self->update();
            }
        });
    }
    setAccessibleDescription(active ? QStringLiteral("selected") : QString());
    update();
}

// Mixes two sets of colours: the miniature is painted from m_scheme, while the card's ground,
// name, check and border use the app's current colours.
void PackCard::paintEvent(QPaintEvent*)
{
    const ColorScheme& ui = uiColours();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = 20;
    const double border = 1 + m_selection;
    // A pen is centred on its path, so the box is inset by half the border to keep the stroke
    // inside the widget. Halfway through the easing the border is 1.5 px and the inset 0.75 px.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    p.fillPath(shape, ui.surfaceContainerLow);

    p.save();
    // The clip rounds the miniature's upper corners. It is lifted again before the border is
    // drawn, as it would cut off the outer half of the stroke.
    p.setClipPath(shape);
    const double s = scale();
    const double lowerHeight = 46 * s;
    const QRectF upper(box.left(), box.top(), box.width(), box.height() - lowerHeight);
    p.fillRect(upper, m_scheme.surface);
    const double pad = 12;
    double y = upper.top() + pad;
    p.setPen(Qt::NoPen);
    p.setBrush(m_scheme.primary);
    p.drawEllipse(QRectF(upper.left() + pad, y, 10, 10));
    p.setBrush(withOpacity(m_scheme.onSurface, 0.85));
    p.drawRoundedRect(QRectF(upper.left() + pad + 16, y + 2, upper.width() - 2 * pad - 30, 6), 3, 3);
    y += 18;
    p.setBrush(m_scheme.surfaceContainerHigh);
    // Draws a bar only if it ends at least 4 px above the name area. On an idle card at scale 1
    // that area starts at 101.5, and the bars end at 56.5 and 88.5, so both fit.
    for (int i = 0; i < 2 && y + 26 <= upper.bottom() - 4; ++i) {
        p.drawRoundedRect(QRectF(upper.left() + pad, y, upper.width() - 2 * pad, 26), 8, 8);
        y += 32;
    }
    p.restore();

    const QRectF lower(box.left() + 10, box.bottom() - lowerHeight + 6, box.width() - 20, lowerHeight - 8);
    TextStyle nameStyle = uiTheme().text.labelMedium;
    nameStyle.weight = 700;
    p.setFont(nameStyle.font());
    p.setPen(ui.onSurface);
    // Follows m_active and not m_selection: the check and the room it takes appear at once while
    // the border is still easing.
    const double checkWidth = m_active ? 18 : 0;
    drawName(p, QRectF(lower.left(), lower.top(), lower.width() - checkWidth, lower.height()), m_pack.name);
    if (m_active) {
        QFont icons(iconFontFamily());
        icons.setPixelSize(16);
        p.setFont(icons);
        p.setPen(ui.primary);
        p.drawText(QRectF(lower.right() - 16, lower.top(), 16, 16), Qt::AlignCenter, iconText(QStringLiteral("check_circle")));
    }

    const QColor idle = ui.outlineVariant;
    const QColor accent = ui.primary;
    const double t = m_selection;
    // Blends each channel in a straight line, from outlineVariant at 0 to primary at 1, in step
    // with the border's width.
    const QColor edge = QColor::fromRgbF(idle.redF() + (accent.redF() - idle.redF()) * t,
        idle.greenF() + (accent.greenF() - idle.greenF()) * t, idle.blueF() + (accent.blueF() - idle.blueF()) * t);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(edge, border));
    p.drawPath(shape);
}

// At scale 1 a card is 118 by 148 px; at the upper limit of 1.6 it is 189 by 237, rounded from
// 188.8 and 236.8.
int ThemePacksSection::stripHeight() { return int(std::lround(148 * scale())); }
int ThemePacksSection::cardWidth() { return int(std::lround(118 * scale())); }

ThemePacksSection::ThemePacksSection(ThemeController& theme, QWidget* parent) : QWidget(parent), m_theme(theme)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* heading = new TextLabel(QStringLiteral("Theme"), &TypeScale::titleSmall);
    heading->setWeight(700);
    column->addWidget(heading);
    column->addWidget(new TextLabel(QStringLiteral("Seven rooms, one app — every screen follows."),
        &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant));
    column->addSpacing(6);

    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (const ThemePack& pack : themePacks()) {
        auto* card = new PackCard(pack);
        // The handler outlives this loop, so it captures its own copy of the id.
        const QString id = pack.id;
        connect(card, &PackCard::clicked, this, [this, id] { fireAndForget(m_theme.setPack(id)); });
        row->addWidget(card);
        m_cards << card;
    }
    row->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("themePacks.strip"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(strip);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A horizontal scroll bar takes its height out of the area, so the extra 14 px leave room for
    // it under the cards.
    scroll->setFixedHeight(stripHeight() + 14);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns the widget's background filling on.
    strip->setAutoFillBackground(false);
    column->addWidget(scroll);

    connect(&m_theme, &ThemeController::changed, this, &ThemePacksSection::refresh);
    refresh();
}

void ThemePacksSection::refresh()
{
    const auto packs = themePacks();
    const bool classicActive = m_theme.pack().isClassic();
    // The classic card shows the app's own colours while it is active, else the classic theme of
    // the stored seed in the brightness the mode would give.
    const bool dark = m_theme.themeMode() == ThemeMode::dark
        || (m_theme.themeMode() == ThemeMode::system && m_theme.effectiveBrightness() == Brightness::dark
            && classicActive);
    for (int i = 0; i < m_cards.size(); ++i) {
        // Cards and packs are matched by index alone, so themePacks() must keep the order and
        // length it had when the cards were made.
        const ThemePack& pack = packs[i];
        ColorScheme scheme;
        if (pack.isClassic())
            scheme = classicActive ? m_theme.activeTheme().colors
                                   : AppTheme::classicScheme(m_theme.seed(), dark ? Brightness::dark : Brightness::light);
        else
            scheme = AppTheme::fromPack(pack).colors;
        // The classic card is also marked when the controller reports a classic pack under a
        // stored id that isn't this card's.
        m_cards[i]->setState(scheme, pack.id == m_theme.packId() || (pack.isClassic() && classicActive));
    }
}
