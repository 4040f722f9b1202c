/*
 * Draws the small parts of the tuner's card and its level bar, and words the texts they show.
 * Callers push readings, flags and colours in through setInputs; a part keeps what its painting
 * needs and asks for a repaint, or a new size, when that changes. ColourTween and LevelMeter share
 * one pattern: remember the target, stop the running animation and start again from the value
 * reached so far. The text functions keep no state, so their wording depends on their arguments
 * alone.
 */
#include "features/tuner/screens/tuner_view_parts.h"

#include "core/level_meter.h"
#include "features/tuner/screens/tuner_palette.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/motion.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {

const char* const kNoteNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// The sizeHint and paintEvent of a part must ask for the same size, 12 in the pill and 11 in the
// chip, or the text no longer fits the measured width.
QFont boldLabel(double size)
{
    TextStyle style = uiTheme().text.labelLarge;
    style.size = size;
    style.weight = 800;
    style.letterSpacing = 0.8;
    return style.font();
}

// The cents badge: its text on a rounded tint of the accent.
class BadgeLabel final : public TextLabel
{
public:
    explicit BadgeLabel(QWidget* parent) : TextLabel(QString(), &TypeScale::labelLarge, &ColorScheme::onSurface, parent)
    {
        setContentsMargins(8, 2, 8, 2);
    }
    void setTint(const QColor& tint)
    {
        m_tint = tint;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The inner block ends this painter before the base class paints, because a widget can
            // have only one active QPainter at a time.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(m_tint);
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        TextLabel::paintEvent(event);
    }

private:
    QColor m_tint;
};

} // namespace

// Fades from the colour reached so far, so a change in mid-fade does not jump. The first call has
// no valid value and starts from the target itself. Comparing with m_target rather than m_value
// lets the same colour be set again during a fade without restarting it.
void ColourTween::setTarget(const QColor& colour)
{
    if (colour == m_target)
        return;
    const QColor from = m_value.isValid() ? m_value : colour;
    m_target = colour;
    if (m_animation)
        m_animation->stop();
    QWidget* owner = m_owner;
    // The lambda holds this, so the tween must stay at the same address and outlive the running
    // animation.
    m_animation = animate(owner, m_ms, QEasingCurve::InOutCubic, [this, from, colour, owner](double t) {
        m_value = tuner_palette::mix(from, colour, t);
        owner->update();
    });
}

// The order of the tests is the priority: a pause hides a lost input, and a lost input hides the
// reading. After the third test a note is certain, so the lines below may dereference the reading.
TunerStatusLine tunerStatusLine(const std::optional<TunerReadingData>& reading, bool paused, bool inputLost)
{
    using Tone = TunerStatusLine::Tone;
    if (paused)
        return {QStringLiteral("pause"), QStringLiteral("PAUSED — SPACE TO RESUME"), Tone::muted};
    if (inputLost)
        return {QStringLiteral("sync"), QStringLiteral("INPUT LOST — RECONNECTING"), Tone::muted};
    if (!reading || reading->midiNote < 0)
        return {QStringLiteral("graphic_eq"), QStringLiteral("LISTENING"), Tone::muted};
    if (reading->signalState == TunerSignalState::inTune)
        return {QStringLiteral("check"), QStringLiteral("IN TUNE"), Tone::inTune};
    // Positive cents mean the string is sharp: +12 says "TUNE DOWN" and -12 says "TUNE UP".
    // Exactly 0 that is not yet reported as in tune also says "TUNE DOWN".
    if (reading->cents >= 0)
        return {QStringLiteral("arrow_downward"), QStringLiteral("TUNE DOWN"), Tone::accent};
    return {QStringLiteral("arrow_upward"), QStringLiteral("TUNE UP"), Tone::accent};
}

// Works in equal temperament from note 69 at a4. For midi 40 and a4 440, 40 % 12 = 4 is E,
// floor(40 / 12.0) - 1 = 2 is the octave and 440 * 2^(-29/12) is 82.4, so the text begins "TARGET
// E2 · 82.4 Hz".
QString lockChipText(int midi, double a4)
{
    // In C++ % keeps the sign of the left side, so the second step brings negative notes into 0 to
    // 11: -1 becomes 11, a B.
    const QString name = QString::fromLatin1(kNoteNames[((midi % 12) + 12) % 12]);
    // Floor on a double rounds down below zero too, where integer division would round -1 / 12 to
    // 0 and give the wrong octave.
    const int octave = int(std::floor(midi / 12.0)) - 1;
    const double hz = a4 * std::pow(2.0, (midi - 69) / 12.0);
    return QStringLiteral("TARGET ") + name + QString::number(octave) + QStringLiteral(" · ")
        + QString::number(hz, 'f', 1) + QStringLiteral(" Hz · ↑↓ MOVE · TAP TO RELEASE");
}

// QString::number writes a minus but no plus, so the plus is added here: 4.6 reads "+5¢", 0 reads
// "+0¢" and -12.3 reads "-12¢".
QString centsBadgeText(double cents)
{
    const long rounded = std::lround(cents);
    QString text = cents >= 0 ? QStringLiteral("+") : QString();
    // A small negative value still shows its sign: -0.4 reads "-0¢".
    if (cents < 0 && rounded == 0)
        text = QStringLiteral("-");
    return text + QString::number(rounded) + QStringLiteral("¢");
}

// ---- TunerStatusPill

TunerStatusPill::TunerStatusPill(QWidget* parent) : QWidget(parent), m_colour(this, 200), m_tint(this, 200)
{
    setObjectName(QStringLiteral("tunerView.status"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Comparing the text alone is enough, as tunerStatusLine gives each text one fixed icon and tone.
// The colours are set outside that test because the accent can change while the text stays.
// Without a note the tint fades to fully transparent.
void TunerStatusPill::setInputs(const TunerStatusLine& line, const QColor& colour, bool tinted)
{
    if (line.text != m_line.text) {
        m_line = line;
        updateGeometry();
        update();
    }
    m_colour.setTarget(colour);
    m_tint.setTarget(tinted ? withOpacity(colour, 0.14) : QColor(0, 0, 0, 0));
}

QSize TunerStatusPill::sizeHint() const
{
    const QFontMetricsF fm(boldLabel(12));
    // Padding 14, icon 18, gap 6, then the text and padding 14. The first three make the 38 at
    // which paintEvent starts the text, so both must change together.
    return QSize(int(std::ceil(fm.horizontalAdvance(m_line.text) + 14 + 18 + 6 + 14)), 30);
}

void TunerStatusPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(m_tint.value());
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QColor fg = m_colour.value();
    paintIcon(p, QRectF(14, (box.height() - 18) / 2, 18, 18), m_line.icon, 18, fg);
    p.setFont(boldLabel(12));
    p.setPen(fg);
    p.drawText(QRectF(38, 0, box.width() - 38 - 10, box.height()), Qt::AlignVCenter | Qt::AlignLeft, m_line.text);
}

// ---- LockChip

LockChip::LockChip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tunerView.lockChip"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LockChip::setInputs(int midi, double a4)
{
    // The finished text stands for both arguments: a change of a4 too small to alter the rounded
    // hertz causes no repaint or new layout.
    const QString text = lockChipText(midi, a4);
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

QSize LockChip::sizeHint() const
{
    const QFontMetricsF fm(boldLabel(11));
    return QSize(int(std::ceil(fm.horizontalAdvance(m_text) + 12 + 16 + 6 + 12)), 28);
}

void LockChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = uiColours().primary;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withOpacity(primary, 0.5), 1));
    p.setBrush(withOpacity(primary, 0.12));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    paintIcon(p, QRectF(12, (height() - 16) / 2.0, 16, 16), QStringLiteral("lock"), 16, primary);
    p.setFont(boldLabel(11));
    p.setPen(primary);
    p.drawText(QRectF(34, 0, width() - 34 - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

void LockChip::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a release inside the chip counts, so a press can be abandoned by dragging off it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

// ---- AccidentalGlyph and NoteDisplay

AccidentalGlyph::AccidentalGlyph(const QString& glyph, QWidget* parent)
    : QWidget(parent), m_glyph(glyph), m_colour(this, 200)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    m_colour.setTarget(withOpacity(tuner_palette::muted(), 0.22));
}

void AccidentalGlyph::setInputs(bool lit, const QColor& litColour)
{
    m_lit = lit;
    m_colour.setTarget(lit ? litColour : withOpacity(tuner_palette::muted(), 0.22));
}

QSize AccidentalGlyph::sizeHint() const { return QSize(40, 56); }

void AccidentalGlyph::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    TextStyle style = uiTheme().text.displaySmall;
    style.size = 40;
    style.weight = 700;
    p.setFont(style.font());
    p.setPen(m_colour.value());
    p.drawText(rect(), Qt::AlignCenter, m_glyph);
}

NoteDisplay::NoteDisplay(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_flat = new AccidentalGlyph(QStringLiteral("♭"), this);
    m_flat->setObjectName(QStringLiteral("tunerView.flat"));
    m_sharp = new AccidentalGlyph(QStringLiteral("♯"), this);
    m_sharp->setObjectName(QStringLiteral("tunerView.sharp"));
    m_letter = new TextLabel(QStringLiteral("—"), &TypeScale::displayLarge, &ColorScheme::onSurface, this);
    m_letter->setObjectName(QStringLiteral("tunerView.note"));
    m_letter->setWeight(800);
    QFont big = m_letter->font();
    big.setPixelSize(80);
    m_letter->setFont(big);
    m_sharpSign = new TextLabel(QString(), &TypeScale::headlineLarge, &ColorScheme::onSurfaceVariant, this);
    m_sharpSign->setObjectName(QStringLiteral("tunerView.noteSharp"));
    m_sharpSign->setWeight(700);
    m_octave = new TextLabel(QString(), &TypeScale::headlineMedium, &ColorScheme::onSurfaceVariant, this);
    m_octave->setObjectName(QStringLiteral("tunerView.octave"));
    m_octave->setWeight(700);

    auto* noteColumn = new QHBoxLayout;
    noteColumn->setSpacing(2);
    noteColumn->addWidget(m_letter, 0, Qt::AlignBottom);
    auto* small = new QVBoxLayout;
    small->setSpacing(0);
    small->addWidget(m_sharpSign, 0, Qt::AlignLeft | Qt::AlignTop);
    small->addStretch();
    small->addWidget(m_octave, 0, Qt::AlignLeft | Qt::AlignBottom);
    noteColumn->addLayout(small);

    row->addStretch();
    row->addWidget(m_flat, 0, Qt::AlignVCenter);
    row->addLayout(noteColumn);
    row->addWidget(m_sharp, 0, Qt::AlignVCenter);
    row->addStretch();
}

void NoteDisplay::setInputs(const std::optional<TunerReadingData>& reading, bool inTune, const QColor& accent,
    const QColor& inTuneColour)
{
    const bool hasNote = reading && reading->midiNote >= 0;
    const QString name = reading ? reading->noteName() : QStringLiteral("—");
    m_letter->setText(name.left(1));
    // A name of two characters, such as "F#", is split into the large F and a separate sharp sign;
    // "A" leaves the sign empty.
    m_sharpSign->setText(hasNote && name.size() == 2 ? QStringLiteral("♯") : QString());
    m_octave->setText(hasNote ? QString::number(reading->octave) : QString());
    const QColor muted = tuner_palette::muted();
    m_letter->setColour(inTune ? inTuneColour : hasNote ? uiColours().onSurface : withOpacity(muted, 0.4));
    m_sharpSign->setColour(inTune ? inTuneColour : muted);
    m_octave->setColour(muted);
    // These glyphs show the direction of the error and are not part of the note's name. The flat
    // lights below -5 cents and the sharp above 5, so -8 lights the flat, while exactly 5 lights
    // neither.
    m_flat->setInputs(hasNote && !inTune && reading->cents < -5, accent);
    m_sharp->setInputs(hasNote && !inTune && reading->cents > 5, accent);
}

// ---- HzReadout

HzReadout::HzReadout(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(30);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_text = new TextLabel(QStringLiteral("Listening…"), &TypeScale::titleMedium, &ColorScheme::onSurfaceVariant, this);
    m_text->setObjectName(QStringLiteral("tunerView.readout"));
    // Noto Sans draws its figures at one width, so the readout does not jitter.
    m_badge = new BadgeLabel(this);
    m_badge->setObjectName(QStringLiteral("tunerView.badge"));
    m_badge->setWeight(800);
    m_badge->hide();
    row->addStretch();
    row->addWidget(m_text);
    row->addWidget(m_badge);
    row->addStretch();
}

void HzReadout::setInputs(const std::optional<TunerReadingData>& reading, const QColor& accent)
{
    // A frequency of 0 or less counts as no reading, even with a note set. Otherwise 109.4 against
    // 110 reads "109.4 → 110.0 Hz", with the cents in the badge.
    if (!reading || reading->midiNote < 0 || reading->frequencyHz <= 0) {
        m_text->setText(QStringLiteral("Listening…"));
        m_badge->hide();
        return;
    }
    m_text->setText(QString::number(reading->frequencyHz, 'f', 1) + QStringLiteral(" → ")
        + QString::number(reading->referenceHz, 'f', 1) + QStringLiteral(" Hz"));
    m_badge->setText(centsBadgeText(reading->cents));
    m_badge->setColour(accent);
    static_cast<BadgeLabel*>(m_badge)->setTint(withOpacity(accent, 0.15));
    m_badge->show();
}

// ---- LevelMeter

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("tunerView.level"));
    setFixedHeight(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void LevelMeter::setInputs(double level, bool clipped)
{
    const double m = levelToMeter(level);
    // Clipping is handled before the early return below, since it can change the colour while the
    // bar's target stays the same.
    if (clipped != m_clipped) {
        m_clipped = clipped;
        update();
    }
    if (m == m_target)
        return;
    // Starting from the shown value keeps the bar from jumping when a new level arrives within the
    // 80 ms.
    const double from = m_shown;
    m_target = m;
    if (m_animation)
        m_animation->stop();
    m_animation = animate(this, 80, QEasingCurve::Linear, [this, from, m](double t) {
        m_shown = from + (m - from) * t;
        update();
    });
}

// Judged by the target, not the moving bar, so the colour can change before the bar gets there. A
// target of 0.7 is amber, exactly 0.6 is still green, and clipping is red at any level.
QColor LevelMeter::fillColour() const
{
    const Brightness b = uiColours().brightness;
    if (m_clipped || m_target > 0.85)
        return tuner_palette::red(b);
    if (m_target > 0.6)
        return tuner_palette::amber(b);
    return tuner_palette::inTuneGreen(b);
}

void LevelMeter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track(0, (height() - 6) / 2.0, width(), 6);
    p.setBrush(withOpacity(tuner_palette::muted(), 0.18));
    p.drawRoundedRect(track, 3, 3);
    // At zero only the empty track remains visible.
    if (m_shown <= 0)
        return;
    p.setBrush(fillColour());
    p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * m_shown, track.height()), 3, 3);
}
