/*
 * Provides what is laid over the stage: a black layer that a press wakes, a beat number on a dark
 * scrim, a hint pill and the button for the next song. Backgrounds are painted in paintEvent(),
 * while most texts are child labels placed by layouts; the beat number is painted directly. The
 * scrim and the hint let the mouse through to the stage, whereas the black layer and the button
 * take it. In the scrim, setBeat() sets the number, the visibility and a running scale, and
 * paintEvent() draws from them.
 */
#include "features/setlist/screens/stage_overlays.h"

#include "kit/theme/type_scale.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/motion.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The colour is fixed rather than taken from the theme, because the text stands on plain black. An
// opacity of 0.22 leaves a grey of about 56 out of 255. Fractions of a pixel in the size are
// dropped.
TextLabel* dimWhite(const QString& name, double pixels, double opacity)
{
    auto* label = new TextLabel({}, &TypeScale::bodyLarge);
    label->setObjectName(name);
    label->setColour(QColor::fromRgbF(1, 1, 1, opacity));
    QFont font = label->font();
    font.setPixelSize(int(pixels));
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

class TapHint final : public QWidget
{
public:
    TapHint()
    {
        setObjectName(QStringLiteral("stage.tapHint"));
        // The pill lies over the area it invites the user to tap, so a tap on it has to reach the
        // stage below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 8, 16, 8);
        row->setSpacing(6);
        row->addWidget(new IconLabel(QStringLiteral("play_arrow"), 18, &ColorScheme::onSurface));
        row->addWidget(new TextLabel(QStringLiteral("Tap anywhere to scroll"), &TypeScale::labelLarge));
        followTheme(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(coloursOf(this).surface, 0.8));
        // A radius of half the height makes the ends half circles: a pill 36 px high gets corners
        // of 18 px.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
};

} // namespace

BlackoutLayer::BlackoutLayer(std::function<void()> wake, QWidget* parent)
    : QWidget(parent)
    , m_wake(std::move(wake))
{
    setObjectName(QStringLiteral("stage.blackout"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 24);
    // This stretch and the equal one after the set time centre the two lines in the height that
    // the hint leaves over.
    column->addStretch();
    m_time = dimWhite(QStringLiteral("stage.blackout.time"), 44, 0.22);
    column->addWidget(m_time);
    m_set = dimWhite(QStringLiteral("stage.blackout.set"), 20, 0.16);
    column->addWidget(m_set);
    column->addStretch();
    column->addWidget(dimWhite(QStringLiteral("stage.blackout.hint"), 14, 0.18));
    // The hint is fetched back as the last item of the column, so this line has to follow directly
    // on the one that adds it. It gets no member because its text stays the same.
    static_cast<TextLabel*>(column->itemAt(column->count() - 1)->widget())->setText(QStringLiteral("tap to wake"));
}

void BlackoutLayer::setTexts(const QString& timeOfDay, const QString& setTime)
{
    m_time->setText(timeOfDay);
    m_set->setText(setTime);
    // A hidden label takes no room in the layout, so the time then stands centred by itself.
    m_set->setVisible(!setTime.isEmpty());
}

void BlackoutLayer::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

// Accepting the event keeps the press from going on to the parent. m_wake is called unchecked, so
// the constructor must be given a callable function; nothing here touches the layer after it
// returns.
void BlackoutLayer::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    m_wake();
}

CountOffScrim::CountOffScrim(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("stage.countOff"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// A beat of 0 or less hides the scrim; 1 and up shows it. As t runs from 0 to 1 the scale falls
// from 1.25 through 1.125 at 0.5 to 1. Setting the same beat again plays the pop once more, as
// there is no test for an unchanged value.
void CountOffScrim::setBeat(int beat)
{
    m_beat = beat;
    setVisible(beat > 0);
    if (beat <= 0)
        return;
    animate(this, 180, QEasingCurve::OutCubic, [this](double t) {
        m_scale = 1.25 - 0.25 * t;
        update();
    });
    update();
}

void CountOffScrim::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.55));
    // Without a beat the scrim is a plain dark layer, so no "0" is drawn if it is shown before the
    // first setBeat().
    if (m_beat <= 0)
        return;
    QFont font = themeOf(this).text.displayLarge.font();
    font.setPixelSize(170);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    p.setPen(Qt::white);
    // Moving the origin to the middle before scaling makes the number grow around its own centre.
    // The text box is symmetric about that origin for the same reason: its 400 by 240 become 500
    // by 300 at the scale of 1.25.
    p.translate(rect().center());
    p.scale(m_scale, m_scale);
    p.drawText(QRectF(-200, -120, 400, 240), Qt::AlignCenter, QString::number(m_beat));
}

// Comes without a parent, so the caller has to place it in a widget or own it.
QWidget* makeTapToScrollHint()
{
    return new TapHint;
}

NextSongButton::NextSongButton(const QString& title, QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("stage.next"));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(64);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 20, 10);
    row->setSpacing(12);
    auto* icon = new IconLabel(QStringLiteral("skip_next"), 28, &ColorScheme::onSecondaryContainer);
    // Set on the icon and both labels, so that a press on them lands on the button, which then
    // tracks it and emits clicked.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    auto* label = new TextLabel(QStringLiteral("NEXT"), &TypeScale::labelSmall, &ColorScheme::onSecondaryContainer);
    label->setWeight(700);
    label->setLetterSpacing(0.8);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(label);
    m_title = new TextLabel(title, &TypeScale::titleMedium, &ColorScheme::onSecondaryContainer);
    m_title->setObjectName(QStringLiteral("stage.next.title"));
    m_title->setWeight(700);
    m_title->setMaximumLines(2);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_title);
    row->addLayout(column, 1);
    followTheme(this, [this] { update(); });
}

// The title gets what the margins (16 and 20), the gap (12) and the icon (28) leave: 224 of 300.
// At 120 only 44 would remain, so the floor of 60 applies. The numbers repeat the constructor's
// and have to change with them.
void NextSongButton::setMaxWidth(int width)
{
    setMaximumWidth(width);
    m_title->setMaximumWidth(std::max(60, width - 16 - 20 - 12 - 28));
}

// Paints just the box, darker while the button is held down; the icon and texts are child widgets
// and draw themselves on top.
void NextSongButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor fill = coloursOf(this).secondaryContainer;
    p.setBrush(isDown() ? fill.darker(110) : fill);
    p.drawRoundedRect(QRectF(rect()), 20, 20);
}
