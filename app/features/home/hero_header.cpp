/*
 * Builds Home's header as three layers over a gradient: moving bars, a black scrim, and a content
 * column with the title row, greeting, headline and search pill. The column sits in a layout,
 * while the bars and scrim are placed by hand in resizeEvent. setGradientFromSeed sets the
 * gradient, glow and scrim together, so they match. An event filter on the title row tells the
 * cloud dot when space is short, and change events are passed on so that the bars can follow
 * reduced motion.
 */
#include "features/home/hero_header.h"

#include "features/home/cloud_dot.h"
#include "features/home/equaliser_layer.h"
#include "features/home/home_card.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/furniture_text.h"
#include "kit/furniture/icon_button.h"
#include "kit/theme/qt_colour.h"
#include "kit/ui/box_shadow.h"
#include "kit/ui/corner_radii.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/text_scale.h"
#include "kit/ui/ui_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kContentMax = 780;

QColor white(double opacity) { return withOpacity(Qt::white, opacity); }

// A black film over both the gradient and the bars. It covers the whole header, so it must let
// mouse events through, and at opacity 0 it paints nothing.
class ScrimLayer final : public QWidget
{
public:
    explicit ScrimLayer(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_opacity <= 0)
            return;
        QPainter(this).fillRect(rect(), withOpacity(Qt::black, m_opacity));
    }

private:
    double m_opacity = 0;
};

// Paints a pale circle behind the settings button; the button is its child and is therefore drawn
// on top.
class Disc final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(white(0.16));
        p.drawEllipse(QRectF(rect()));
    }
};

HomePanel* searchPill(std::function<void()> onSearch)
{
    auto* pill = new HomePanel(999, [] { return white(0.18); }, [] { return white(0.28); });
    pill->setObjectName(QStringLiteral("home.searchPill"));
    pill->setAccessibleName(QStringLiteral("Search everything"));
    // The pill grows with the text scale but stops at 1.6, and the result is cut to whole pixels:
    // scale 1.0 gives 42, 1.5 gives 63 and 2.0 gives 67.
    const int height = int(42 * std::clamp(textScaleFactor(), 1.0, 1.6));
    pill->setFixedHeight(height);
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(14, 0, 8, 0);
    row->setSpacing(10);
    row->addWidget(new IconLabel(QStringLiteral("search"), 20, Qt::white), 0, Qt::AlignVCenter);
    auto* hint = new ElidedLabel(QStringLiteral("Search songs, lyrics, demos, gigs…"), textStyle(13.5, 400), white(0.85), 1);
    hint->setObjectName(QStringLiteral("home.searchPill.hint"));
    row->addWidget(hint, 1, Qt::AlignVCenter);
    auto* chip = new HomePanel(6, [] { return white(0.16); }, [] { return white(0.30); });
    auto* chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(6, 2, 6, 2);
    auto* keys = new ElidedLabel(QStringLiteral("Ctrl+K"), textStyle(11, 600), white(0.9), 1);
    keys->setObjectName(QStringLiteral("home.searchPill.keys"));
    chipRow->addWidget(keys);
    row->addWidget(chip, 0, Qt::AlignVCenter);
    // With an empty onSearch the pill stays a plain panel, without hand cursor, focus or click.
    pill->setOnClick(std::move(onSearch));
    return pill;
}

} // namespace

HeroHeader::HeroHeader(ShellScope& scope, HeroHeaderParts parts, QWidget* parent) : GradientBox(parent)
{
    setObjectName(QStringLiteral("home.header"));
    setCornerRadii(CornerRadii::bottom(24));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The headline may wrap to a second line, so the height depends on the width; the flag makes a
    // parent layout ask heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_eq = new EqualiserLayer(this);
    m_scrim = new ScrimLayer(this);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("home.header.content"));
    content->setMaximumWidth(kContentMax);
    outer->addWidget(content);

    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 10, 20, 26);
    column->setSpacing(0);

    m_topRow = new QWidget;
    // The cloud dot's form depends on the width of this row, not of the header, so the row's own
    // resize events are watched.
    m_topRow->installEventFilter(this);
    auto* top = new QHBoxLayout(m_topRow);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    auto* name = new ElidedLabel(QStringLiteral("Melvarra"), textStyle(21, 800, -0.4), Qt::white, 1);
    name->setObjectName(QStringLiteral("home.productName"));
    top->addWidget(name, 1, Qt::AlignVCenter);
    m_cloud = new CloudDot(scope, m_topRow);
    top->addWidget(m_cloud, 0, Qt::AlignVCenter);
    auto* disc = new Disc;
    disc->setFixedSize(44, 44);
    auto* discLayout = new QHBoxLayout(disc);
    discLayout->setContentsMargins(0, 0, 0, 0);
    auto* settings = new IconButton(QStringLiteral("settings"), QStringLiteral("Settings"));
    settings->setObjectName(QStringLiteral("home.settings"));
    settings->setColour(Qt::white);
    settings->setFixedSize(44, 44);
    discLayout->addWidget(settings);
    top->addWidget(disc, 0, Qt::AlignVCenter);
    // The callback is copied into the handler because parts ends with the constructor; an unset
    // one makes the click do nothing.
    connect(settings, &QAbstractButton::clicked, this, [onSettings = parts.onSettings]() {
        if (onSettings)
            onSettings();
    });
    column->addWidget(m_topRow);

    column->addSpacing(14);
    m_greeting = new ElidedLabel(parts.greetingLine, textStyle(13, 400, 0.2), white(0.85), 1);
    m_greeting->setObjectName(QStringLiteral("home.greeting"));
    column->addWidget(m_greeting);
    column->addSpacing(3);
    auto* headline = new ElidedLabel(parts.headline, textStyle(24, 800, -0.5), Qt::white, 2);
    headline->setObjectName(QStringLiteral("home.headline"));
    column->addWidget(headline);
    column->addSpacing(16);
    column->addWidget(searchPill(parts.onSearch));

    // Fixes the stacking from back to front as bars, scrim, content. The scrim has to darken the
    // bars without dimming the text.
    m_eq->lower();
    m_scrim->stackUnder(content);
    setGradientFromSeed(parts.gradient);
}

// Expects the gradient without a scrim, since the scrim is worked out here and painted as a
// separate layer; one already mixed in would darken the header twice. It needs m_scrim, so the
// constructor calls it last.
void HeroHeader::setGradientFromSeed(const LinearGradient& gradient)
{
    setGradient(gradient);
    setShadow(glowShadow(toQColor(gradient.middleColor())));
    m_scrimOpacity = scrimFor(gradient);
    // The member is a plain QWidget pointer because ScrimLayer is local to this file; the
    // constructor only ever stores a ScrimLayer there, so the cast holds.
    static_cast<ScrimLayer*>(m_scrim)->setOpacity(m_scrimOpacity);
}

void HeroHeader::setGreetingLine(const QString& line) { m_greeting->setText(line); }

int HeroHeader::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

QSize HeroHeader::sizeHint() const
{
    // Before the first layout the width may be tiny, which would wrap the text and inflate the
    // height, so at least 320 is assumed.
    const int w = std::max(320, width());
    return {w, heightForWidth(w)};
}

void HeroHeader::resizeEvent(QResizeEvent* event)
{
    GradientBox::resizeEvent(event);
    // The bars never rise above 25 px, so the layer keeps to that strip and a frame repaints
    // only what it can change.
    constexpr int kEqStrip = 26;
    // A header 200 px high puts the strip at y 174 with height 26; one only 20 px high gets a
    // strip at y 0 that fills it.
    m_eq->setGeometry(0, std::max(0, height() - kEqStrip), width(), std::min(height(), kEqStrip));
    m_scrim->setGeometry(rect());
}

bool HeroHeader::eventFilter(QObject* watched, QEvent* event)
{
    // The column's side margins take 40 px, so a header 439 px wide leaves a row of 399 and a
    // tight dot, while 440 leaves 400 and the normal one.
    if (watched == m_topRow && event->type() == QEvent::Resize)
        m_cloud->setTight(m_topRow->width() < 400);
    return GradientBox::eventFilter(watched, event);
}

void HeroHeader::changeEvent(QEvent* event)
{
    GradientBox::changeEvent(event);
    m_eq->syncMotion();
}
