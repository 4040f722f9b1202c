/*
 * Lays out the tuner as a scrolled column and turns one TunerViewInputs into the state of its
 * parts. The constructor builds the widgets once; after that setInputs derives the note, in-tune
 * and accent values and hands them to the card, pill, lane, strobe, readout and meter. The pads
 * are the exception: they are rebuilt when the names in the tuning change. Taps leave through the
 * callbacks and change nothing here by themselves. The last inputs are kept so that a theme change
 * can replay them with fresh colours.
 */
#include "features/tuner/screens/tuner_view.h"

#include "features/setlist/stage/frame_ticker.h"
#include "features/tuner/screens/string_pad.h"
#include "features/tuner/screens/strobe_band.h"
#include "features/tuner/screens/tuner_palette.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/ui/box_shadow.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/motion.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr int kMaxWidth = 480;
constexpr double kCardRadius = 24.0;
// Room for the card's shadow, which is blurred by up to 24 and shifted 6 down: 24 at the sides, 24
// - 6 = 18 above and 24 + 6 = 30 below. A larger blur or shift in paintEvent needs larger margins
// here.
constexpr QMargins kCardShadowRoom(24, 18, 24, 30);
} // namespace

namespace {

// The rounded card whose border and shadow turn green in tune (over 300 ms).
class TunerCard final : public QWidget
{
public:
    explicit TunerCard(QWidget* parent) : QWidget(parent), m_border(this, 300), m_shadow(this, 300)
    {
        setObjectName(QStringLiteral("tunerView.card"));
        setAttribute(Qt::WA_TranslucentBackground);
        setContentsMargins(kCardShadowRoom);
        setInTune(false);
    }

    // Runs on each setInputs of the view; ColourTween drops an unchanged target, so repeated calls
    // do not restart a fade. The colours fade, while the blur and border width follow m_inTune
    // directly and switch at the next repaint.
    void setInTune(bool inTune)
    {
        const QColor green = tuner_palette::inTuneGreen(uiColours().brightness);
        m_inTune = inTune;
        m_border.setTarget(inTune ? withOpacity(green, 0.5) : withOpacity(uiColours().outline, 0.18));
        m_shadow.setTarget(inTune ? withOpacity(green, 0.35) : withOpacity(uiColours().shadow, 0.14));
    }
    bool inTune() const { return m_inTune; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).marginsRemoved(QMarginsF(kCardShadowRoom));
        const double blur = m_inTune ? 24 : 14;
        paintBoxShadow(p, box, CornerRadii::all(kCardRadius), BoxShadow{m_shadow.value(), {0, 6}, blur, 0});
        p.setPen(QPen(m_border.value(), m_inTune ? 1.5 : 1.0));
        p.setBrush(uiColours().surfaceContainerLow);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    }

private:
    bool m_inTune = false;
    ColourTween m_border;
    ColourTween m_shadow;
};

// The wrapped row of string pads, which paints their glows beneath them.
class PadRow final : public QWidget
{
public:
    explicit PadRow(QWidget* parent) : QWidget(parent)
    {
        // The margins leave space for glows that spread past the pads. The side margins, 18 + 18,
        // are the 36 in the width sum of rebuildPads.
        setContentsMargins(18, 6, 18, 26);
        new WrapLayout(10, this);
    }
    // A copy of TunerView::m_pads that owns nothing. It must be replaced whenever pads are
    // deleted, or paintEvent would follow dangling pointers.
    QList<StringPad*> pads;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A widget is clipped to its own rectangle, so a pad could not paint a glow beyond its
        // edge; the row does it, and Qt paints the child pads afterwards, on top.
        for (StringPad* pad : pads)
            pad->paintGlow(p, QRectF(pad->geometry()));
    }
};

} // namespace

TunerView::TunerView(std::unique_ptr<FrameTicker> strobeTicker, Callbacks callbacks, QWidget* parent)
    : QScrollArea(parent), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("tunerView"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);

    auto* content = new QWidget;
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(16, 8, 16, 24);
    auto* columnBox = new QWidget(content);
    columnBox->setMaximumWidth(kMaxWidth);
    outer->addWidget(columnBox);
    auto* column = new QVBoxLayout(columnBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* card = new TunerCard(columnBox);
    m_card = card;
    auto* inCard = new QVBoxLayout(m_card);
    inCard->setContentsMargins(kCardShadowRoom.left() + 18, kCardShadowRoom.top() + 16, kCardShadowRoom.right() + 18,
        kCardShadowRoom.bottom() + 16);
    inCard->setSpacing(6);
    m_status = new TunerStatusPill(m_card);
    inCard->addWidget(m_status, 0, Qt::AlignHCenter);
    m_lock = new LockChip(m_card);
    m_lock->hide();
    connect(m_lock, &LockChip::tapped, this, [this]() {
        if (m_callbacks.onRelease)
            m_callbacks.onRelease();
    });
    inCard->addWidget(m_lock, 0, Qt::AlignHCenter);
    m_note = new NoteDisplay(m_card);
    inCard->addWidget(m_note);
    m_lane = new CentsLane(m_card);
    inCard->addWidget(m_lane);
    m_strobe = new StrobeBand(std::move(strobeTicker), m_card);
    inCard->addWidget(m_strobe);
    m_readout = new HzReadout(m_card);
    inCard->addWidget(m_readout);
    column->addWidget(m_card);

    auto* levelRow = new QHBoxLayout;
    levelRow->setSpacing(8);
    levelRow->setContentsMargins(12, 0, 12, 0);
    levelRow->addWidget(new IconLabel(QStringLiteral("mic"), 16, &ColorScheme::onSurfaceVariant, columnBox));
    m_level = new LevelMeter(columnBox);
    levelRow->addWidget(m_level, 1);
    m_device = new ElidedLabel(QString(), uiTheme().text.labelMedium, tuner_palette::muted(), 1, columnBox);
    m_device->setObjectName(QStringLiteral("tunerView.deviceLabel"));
    m_device->setMaximumWidth(200);
    levelRow->addWidget(m_device);
    column->addLayout(levelRow);

    m_hint = new TextLabel(QStringLiteral("TAP A STRING = HEAR IT · HOLD = LOCK TARGET"), &TypeScale::labelSmall,
        &ColorScheme::onSurfaceVariant, columnBox);
    m_hint->setObjectName(QStringLiteral("tunerView.hint"));
    m_hint->setWeight(700);
    m_hint->setLetterSpacing(0.8);
    m_hint->setAlignment(Qt::AlignCenter);
    column->addWidget(m_hint);
    m_padBox = new PadRow(columnBox);
    column->addWidget(m_padBox);
    m_chromatic = new TextLabel(QStringLiteral("CHROMATIC · ANY NOTE"), &TypeScale::labelMedium,
        &ColorScheme::onSurfaceVariant, columnBox);
    m_chromatic->setObjectName(QStringLiteral("tunerView.chromatic"));
    m_chromatic->setWeight(700);
    m_chromatic->setAlignment(Qt::AlignCenter);
    column->addWidget(m_chromatic);
    column->addStretch();
    setWidget(content);

    followTheme(this, [this]() {
        m_device->setColour(tuner_palette::muted());
        // Until the first setInputs there is nothing to replay. Afterwards, replaying the stored
        // inputs recomputes the colours that were worked out from the old theme.
        if (!m_first)
            setInputs(m_inputs);
    });
}

QWidget* TunerView::card() const { return m_card; }

// Does nothing while the tuning's name and string names stay the same, as setInputs calls it every
// time. A tuning T with strings E2 and A2 has the key "T|E2|A2". The first call always builds,
// even if the key equals the empty initial m_padsFor.
void TunerView::rebuildPads(const tuner::Tuning& tuning)
{
    QString key = QString::fromStdString(tuning.name);
    for (const tuner::GuitarString& s : tuning.strings)
        key += QLatin1Char('|') + QString::fromStdString(s.name);
    if (!m_first && key == m_padsFor)
        return;
    m_padsFor = key;
    // The pads are destroyed at once, not through deleteLater, so a callback from a pad must not
    // lead straight to setInputs with another tuning.
    qDeleteAll(m_pads);
    m_pads.clear();
    // A wrapping row, centred: one WrapLayout row per line is enough for up to eight pads.
    auto* layout = m_padBox->layout();
    for (const tuner::GuitarString& s : tuning.strings) {
        auto* pad = new StringPad(QString::fromStdString(s.name), m_padBox);
        // The string is captured by value, because s refers into the caller's tuning, which need
        // not live as long as the pad.
        connect(pad, &QAbstractButton::clicked, this, [this, s]() {
            if (m_callbacks.onPlay)
                m_callbacks.onPlay(s);
        });
        connect(pad, &StringPad::longPressed, this, [this, s]() {
            if (m_callbacks.onToggleLock)
                m_callbacks.onToggleLock(s);
        });
        layout->addWidget(pad);
        m_pads.append(pad);
        connect(pad, &StringPad::glowChanged, m_padBox, qOverload<>(&QWidget::update));
    }
    static_cast<PadRow*>(m_padBox)->pads = m_pads;
    // The front pad's width stands for all of them. If a pad were 56 wide, six would need 6 * 56 +
    // 5 * 10 + 36 = 422; eight would need 554 and be held to 480, so they wrap.
    const int perRow = std::max(1, int(m_pads.size()));
    const int padWidth = m_pads.isEmpty() ? 0 : m_pads.front()->sizeHint().width();
    // Centre the pads: the row is only as wide as its pads.
    m_padBox->setMaximumWidth(std::min(kMaxWidth, perRow * padWidth + (perRow - 1) * 10 + 36));
    m_padBox->parentWidget()->layout()->setAlignment(m_padBox, Qt::AlignHCenter);
}

// Passes the colours and the active flag on at once, but eases the value over 120 ms. A new target
// starts from the value now shown: if a move from 0 to 20 is interrupted at 12 by a target of 30,
// it goes on from 12 without a jump. A repeated target leaves the running animation alone.
void TunerView::moveLaneTo(double cents, bool active, const QColor& accent, const QColor& inTune)
{
    m_laneInputs.active = active;
    m_laneInputs.accent = accent;
    m_laneInputs.inTune = inTune;
    m_laneInputs.muted = tuner_palette::muted();
    if (cents != m_laneTarget) {
        const double from = m_laneInputs.value;
        m_laneTarget = cents;
        if (m_laneAnimation)
            m_laneAnimation->stop();
        m_laneAnimation = animate(this, 120, QEasingCurve::OutCubic, [this, from, cents](double t) {
            m_laneInputs.value = from + (cents - from) * t;
            m_lane->setInputs(m_laneInputs);
        });
    }
    m_lane->setInputs(m_laneInputs);
}

void TunerView::setInputs(const TunerViewInputs& in)
{
    const Brightness brightness = uiColours().brightness;
    const QColor green = tuner_palette::inTuneGreen(brightness);
    const QColor muted = tuner_palette::muted();
    const std::optional<TunerReadingData>& r = in.reading;
    const bool hasNote = r && r->midiNote >= 0;
    const bool inTune = hasNote && r->signalState == TunerSignalState::inTune;
    const QColor accent = hasNote ? tuner_palette::accentFor(brightness, r->cents) : muted;

    static_cast<TunerCard*>(m_card)->setInTune(inTune);
    const TunerStatusLine line = tunerStatusLine(r, in.paused, in.inputLost);
    const QColor statusColour = line.tone == TunerStatusLine::Tone::inTune ? green
        : line.tone == TunerStatusLine::Tone::accent                       ? accent
                                                                           : muted;
    m_status->setInputs(line, statusColour, hasNote);
    m_lock->setVisible(in.lockedMidi >= 0);
    if (in.lockedMidi >= 0)
        m_lock->setInputs(in.lockedMidi, in.a4);
    m_note->setInputs(r, inTune, accent, green);
    // Only the lane is held to 50 cents either side: a reading of 73 is drawn at 50, while the
    // readout still gets 73. Without a note the lane eases back to 0.
    moveLaneTo(hasNote ? std::clamp(r->cents, -50.0, 50.0) : 0.0, hasNote, accent, green);

    StrobeBand::Inputs strobe;
    strobe.active = hasNote;
    strobe.inTune = inTune;
    strobe.phase = hasNote ? r->strobePhase : 0.0;
    // The error in hertz times 2π gives radians per second: 111 Hz against 110 Hz is about 6.28,
    // one turn a second, and a flat note gives a negative rate. In tune the rate is forced to 0,
    // hiding the small error that remains.
    strobe.driftRate = hasNote && !inTune ? (r->frequencyHz - r->referenceHz) * 2 * std::numbers::pi : 0.0;
    strobe.accent = accent;
    strobe.inTuneColour = green;
    strobe.outline = uiColours().outline;
    m_strobe->setInputs(strobe);
    m_readout->setInputs(r, accent);
    m_level->setInputs(r ? r->level : 0.0, r ? r->clipped : false);
    if (m_device->text() != in.deviceLabel)
        m_device->setText(in.deviceLabel);

    rebuildPads(in.tuning);
    const bool hasStrings = !in.tuning.strings.empty();
    m_hint->setVisible(hasStrings);
    m_padBox->setVisible(hasStrings);
    m_chromatic->setVisible(!hasStrings);
    // Index i means the same string in both lists only because rebuildPads has just run for this
    // tuning. Only the nearest string's pad can show in tune.
    for (std::size_t i = 0; i < in.tuning.strings.size() && i < std::size_t(m_pads.size()); ++i) {
        const tuner::GuitarString& s = in.tuning.strings[i];
        const bool nearest = in.nearest && in.nearest->name == s.name;
        StringPad::Inputs pad;
        pad.nearest = nearest;
        pad.inTune = inTune && nearest;
        pad.tuned = in.tunedStrings.contains(QString::fromStdString(s.name));
        // The target is a note number, not a string, so two strings of the same pitch both show as
        // locked.
        pad.locked = in.lockedMidi >= 0 && in.lockedMidi == midiOfFrequency(s.hz);
        pad.inTuneColour = green;
        m_pads[qsizetype(i)]->setInputs(pad);
    }
    // Stored after rebuildPads, which still needs the old m_first. On a theme change in is
    // m_inputs itself, and the assignment changes nothing.
    m_inputs = in;
    m_first = false;
}
