/*
 * Supplies the pieces that stand on or beside the scrolling sheet: speed buttons with their
 * readout, cue pills, the metronome button and the pages shown in place of lyrics. Controls act
 * through callbacks handed in by the owner, and those for speed and metronome call engage() before
 * they do their own work. State flows back through the changed signals of the scroller and the
 * metronome, each of which runs a sync() that rewrites the labels. Both objects are held by
 * QPointer, so a control that outlives its source does nothing more to it.
 */
#include "features/setlist/screens/stage_panes.h"

#include "features/practice/projects/metronome/practice_metronome.h"
#include "features/setlist/stage/auto_scroller.h"
#include "features/setlist/stage/scroll_speed.h"
#include "kit/furniture/icon_button.h"
#include "kit/theme/type_scale.h"
#include "kit/ui/button.h"
#include "kit/ui/chip.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/plain_text.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "models/song.h"
#include "platform/haptics.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Handed to adjustSpeed() as +6 or -6, in the scroller's own unit of speed.
constexpr double kSpeedStep = 6;

// Builds an icon, a title and a wrapped text, with the name also serving as prefix for the parts'
// names. There is a stretch above the content but none below: the caller adds whatever else it
// needs and then closes the column with a second stretch, without which the message would sit at
// the bottom.
QWidget* centredMessage(const QString& name, const QString& icon, const QString& title, const QString& body)
{
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(12);
    column->addStretch();
    column->addWidget(new IconLabel(icon, 56, &ColorScheme::onSurfaceVariant), 0, Qt::AlignHCenter);
    auto* heading = new TextLabel(title, &TypeScale::titleLarge);
    heading->setObjectName(name + QStringLiteral(".title"));
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto* text = new TextLabel(body, &TypeScale::bodyLarge, &ColorScheme::onSurfaceVariant);
    text->setObjectName(name + QStringLiteral(".text"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    return page;
}

} // namespace

SpeedButton::SpeedButton(const QString& icon, const QString& toolTip, std::function<void()> onPress, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
{
    setFixedSize(58, 58);
    setCursor(Qt::PointingHandCursor);
    setToolTip(plainToolTip(toolTip));
    // The tick comes before the action, so it is felt even if the action takes a while. onPress is
    // called unchecked and must not be empty.
    connect(this, &QAbstractButton::clicked, this, [onPress = std::move(onPress)] {
        Haptics::current().selection();
        onPress();
    });
    followTheme(this, [this] { update(); });
}

void SpeedButton::paintEvent(QPaintEvent*)
{
    const ColorScheme& colours = coloursOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() ? colours.primary.darker(115) : colours.primary);
    // One pixel of inset on each side keeps the smoothed edge within the widget: a circle of 56 px
    // in a square of 58.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    paintIcon(p, QRectF(rect()), m_icon, 30, colours.onPrimary);
}

SpeedControls::SpeedControls(AutoScroller& scroller, std::shared_ptr<const Song> song, std::function<void()> openLength,
    std::function<void()> engage, QWidget* parent)
    : QWidget(parent)
    , m_scroller(&scroller)
    , m_song(std::move(song))
{
    setObjectName(QStringLiteral("stage.speed"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Makes the handler for one direction. engage is copied into it, since the handler outlives
    // this constructor. The scroller is tested after engage() has run, so that one destroyed by
    // then is skipped.
    auto step = [this, engage](double delta) {
        return [this, engage, delta] {
            engage();
            if (m_scroller)
                m_scroller->adjustSpeed(delta);
        };
    };
    auto* up = new SpeedButton(QStringLiteral("add"), QStringLiteral("Faster"), step(kSpeedStep));
    up->setObjectName(QStringLiteral("stage.speed.up"));
    column->addWidget(up, 0, Qt::AlignHCenter);
    m_value = new TextLabel({}, &TypeScale::titleLarge);
    m_value->setObjectName(QStringLiteral("stage.speed.value"));
    m_value->setWeight(700);
    m_value->setAlignment(Qt::AlignCenter);
    column->addWidget(m_value, 0, Qt::AlignHCenter);
    auto* caption = new TextLabel(QStringLiteral("speed"), &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant);
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption, 0, Qt::AlignHCenter);
    auto* down = new SpeedButton(QStringLiteral("remove"), QStringLiteral("Slower"), step(-kSpeedStep));
    down->setObjectName(QStringLiteral("stage.speed.down"));
    column->addWidget(down, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    // Made without a text, like the value label above; the sync() at the end fills both.
    m_length = new Chip(QString());
    m_length->setObjectName(QStringLiteral("stage.speed.length"));
    column->addWidget(m_length, 0, Qt::AlignHCenter);
    // Opening the length counts as working the stage too, so the song is marked engaged before the
    // length view comes up.
    connect(m_length, &Chip::clicked, this, [engage, openLength] {
        engage();
        openLength();
    });
    connect(&scroller, &AutoScroller::changed, this, &SpeedControls::sync);
    sync();
}

// Shows the speed as a whole number, 41.6 as 42, while the scroller keeps its fraction. The chip
// is told whether the pace is settled, either by the song's own speed or by a pinned scroller.
// m_song is read unchecked, and the constructor already calls this, so the song must not be null.
// The song sends no signal, hence the public access.
void SpeedControls::sync()
{
    if (!m_scroller)
        return;
    m_value->setText(QString::number(std::lround(m_scroller->speed())));
    m_length->setLabel(lengthChipLabel(m_song->durationSec, m_song->scrollSpeed.has_value() || m_scroller->pinned()));
}

// Whether a tap function is given decides how the pill treats the mouse for good: with one it
// shows the hand cursor and takes taps, without one it lets them through to the stage below.
StageCue::StageCue(const QString& icon, const QString& text, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 16, 8);
    row->setSpacing(8);
    row->addWidget(new IconLabel(icon, 18, &ColorScheme::onPrimaryContainer), 0, Qt::AlignVCenter);
    m_text = new TextLabel(text, &TypeScale::titleMedium, &ColorScheme::onPrimaryContainer);
    m_text->setObjectName(QStringLiteral("stageCue.text"));
    m_text->setWeight(700);
    QFont font = m_text->font();
    font.setPixelSize(18);
    m_text->setFont(font);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setMaximumLines(3);
    row->addWidget(m_text, 1);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    else
        setAttribute(Qt::WA_TransparentForMouseEvents);
    followTheme(this, [this] { update(); });
}

// The text gets the width less the margins (14 and 16), the gap (8) and the icon (18), so 244 of
// 300. At 80 only 24 would be left and the floor of 40 applies. Keep the numbers in step with the
// constructor's.
void StageCue::setMaxWidth(int width)
{
    setMaximumWidth(width);
    m_text->setMaximumWidth(std::max(40, width - 14 - 16 - 8 - 18));
}

QString StageCue::text() const { return m_text->text(); }

void StageCue::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(coloursOf(this).primaryContainer, 0.9));
    p.drawRoundedRect(QRectF(rect()), 18, 18);
}

// Acts on the release and only if it falls within the pill, so sliding off before letting go
// cancels the tap.
void StageCue::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_onTap && rect().contains(event->position().toPoint()))
        m_onTap();
}

QWidget* makeNoLyricsStage(std::function<void()> back)
{
    QWidget* page = centredMessage(QStringLiteral("stage.noLyrics"), QStringLiteral("lyrics"),
        QStringLiteral("This song has no lyrics yet"),
        QStringLiteral("Add lyrics to the song and they’ll scroll here on stage."));
    auto* button = new Button(QStringLiteral("Back"), ButtonKind::tonal);
    button->setObjectName(QStringLiteral("stage.noLyrics.back"));
    button->setIconName(QStringLiteral("arrow_back"));
    // The page is the connection's context object, so the connection ends with the page. back is
    // called unchecked and must not be empty.
    QObject::connect(button, &QAbstractButton::clicked, page, [back = std::move(back)] { back(); });
    // Relies on centredMessage() giving its page a QVBoxLayout. The button goes below the text,
    // and the closing stretch then centres message and button together.
    auto* column = static_cast<QVBoxLayout*>(page->layout());
    column->addSpacing(8);
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch();
    return page;
}

QWidget* makeInstrumentalStage()
{
    QWidget* page = centredMessage(QStringLiteral("stage.instrumental"), QStringLiteral("piano"),
        QStringLiteral("Instrumental"), QStringLiteral("No lyrics for this one — swipe left or tap Next when it’s done."));
    // Nothing is added below the text here, so the column is closed with its second stretch right
    // away.
    static_cast<QVBoxLayout*>(page->layout())->addStretch();
    return page;
}

MetronomeButton::MetronomeButton(PracticeMetronome& metronome, std::function<void()> engage, QWidget* parent)
    : QWidget(parent)
    , m_metronome(&metronome)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button = new IconButton(QStringLiteral("av_timer"), QString());
    m_button->setObjectName(QStringLiteral("stage.metronome"));
    // A focused button would take the space bar as a press of its own. Without focus, a click on
    // the metronome leaves the keyboard, and pedals that act as one, with the stage.
    m_button->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_button);
    // engage() runs first and the metronome is tested afterwards, so one that is gone by then is
    // skipped.
    connect(m_button, &QAbstractButton::clicked, this, [this, engage = std::move(engage)] {
        engage();
        if (m_metronome)
            m_metronome->toggle();
    });
    connect(&metronome, &PracticeMetronome::changed, this, &MetronomeButton::sync);
    sync();
}

// Runs on each change of the metronome, so the tool tip follows the tempo, for example "Metronome
// (120 BPM)". The click handler does not touch the look itself: it toggles, and the changed signal
// brings the new colour.
void MetronomeButton::sync()
{
    if (!m_metronome)
        return;
    m_button->setToolTip(plainToolTip(QStringLiteral("Metronome (%1 BPM)").arg(m_metronome->bpm())));
    m_button->setEnabled(m_metronome->isReady());
    m_button->setColourRole(m_metronome->isRunning() ? &ColorScheme::primary : &ColorScheme::onSurfaceVariant);
}
