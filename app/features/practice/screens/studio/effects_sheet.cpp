/*
 * Edits one layer's effects on a private copy, m_fx, and hands it out only when Done is pressed.
 * Controls report to change(), which replaces the copy and calls sync() to write the result back
 * into the widgets, so what is shown derives from m_fx and not from the control last touched. An
 * optional preset switches the sheet between two modes: with it, the header offers a return to
 * that preset; without it, a reset to the defaults. Closing the sheet by another route emits
 * nothing from here.
 */
#include "features/practice/screens/studio/effects_sheet.h"

#include "kit/ui/button.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/segmented_control.h"
#include "kit/ui/slider.h"
#include "kit/ui/surface.h"
#include "kit/ui/switch.h"
#include "kit/ui/switch_row.h"
#include "kit/ui/text_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The order must match the segments of the tone control: a picked index is looked up here, and
// sync() turns the stored name back into an index. The same holds for kMods and the modulation
// control.
const QStringList kTones{QStringLiteral("none"), QStringLiteral("warm"), QStringLiteral("bright"), QStringLiteral("radio")};
const QStringList kMods{QStringLiteral("none"), QStringLiteral("chorus"), QStringLiteral("flanger")};

TextLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new TextLabel(text, &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant, parent);
    label->setWeight(700);
    label->setLetterSpacing(1.0);
    return label;
}

// Clamps before rounding, so 0.256 reads 26% and an out-of-range 1.4 reads 100%.
QString percent(double v)
{
    return QStringLiteral("%1%").arg(std::lround(std::clamp(v, 0.0, 1.0) * 100));
}

// Lines a choice up with the sliders, past their 96-px label column.
QWidget* indented(QWidget* inner, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    // 104 is the 96 px label width plus the 8 px spacing used in amountRow(); change them
    // together.
    row->setContentsMargins(104, 0, 0, 0);
    row->addWidget(inner, 0, Qt::AlignLeft);
    row->addStretch(1);
    return box;
}

} // namespace

// Keeps mix and time consistent, since a delay counts as off when delayMs is 0. Starting from 0
// ms, a mix of 0.4 sets 350 ms; starting from 120 ms, it leaves 120. A mix of 0.01 is still stored
// but the time drops to 0, which sync() then shows as 0%.
TrackEffects EffectsSheet::withDelay(const TrackEffects& fx, double mix)
{
    TrackEffects next = fx;
    next.delayMix = mix;
    if (mix <= 0.01)
        next.delayMs = 0;
    else if (next.delayMs <= 0)
        next.delayMs = 350;
    return next;
}

// Creates the slider and its value label and stores them through the two reference parameters, so
// the row must be built before the caller connects to the slider. The label starts empty; sync()
// fills it.
QWidget* EffectsSheet::amountRow(const QString& label, const QString& part, Slider*& slider, TextLabel*& text)
{
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* name = new TextLabel(label, &TypeScale::bodyMedium, &ColorScheme::onSurface, row);
    name->setWeight(600);
    name->setFixedWidth(96);
    line->addWidget(name);
    slider = new Slider(0, 1, row);
    slider->setObjectName(QStringLiteral("effectsSheet.") + part);
    line->addWidget(slider, 1);
    text = new TextLabel(QString(), &TypeScale::labelLarge, &ColorScheme::onSurfaceVariant, row);
    text->setObjectName(QStringLiteral("effectsSheet.") + part + QStringLiteral("Text"));
    // A fixed width keeps the slider from changing length as the text goes from 0% to 100%.
    text->setFixedWidth(48);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(text);
    return row;
}

// Only one of m_backToAuto and m_reset is created, depending on whether a preset came in; the
// other stays null, which is why sync() tests both. Widgets are built with placeholder values and
// get the real ones from the sync() at the end.
EffectsSheet::EffectsSheet(const QString& trackName, TrackEffects initial, std::optional<TrackEffects> preset, QWidget* parent)
    : QWidget(parent)
    , m_fx(std::move(initial))
    , m_preset(std::move(preset))
{
    setObjectName(QStringLiteral("effectsSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(caption(QStringLiteral("EFFECTS"), this));
    auto* name = new TextLabel(trackName, &TypeScale::titleLarge, &ColorScheme::onSurface, this);
    name->setObjectName(QStringLiteral("effectsSheet.name"));
    name->setWeight(700);
    name->setMaximumLines(2);
    name->setWordWrap(true);
    titles->addWidget(name);
    header->addLayout(titles, 1);
    if (m_preset) {
        m_backToAuto = new Button(QStringLiteral("Back to auto"), ButtonKind::text, this);
        m_backToAuto->setObjectName(QStringLiteral("effectsSheet.backToAuto"));
        // Dereferencing is valid here because this button exists only when the preset does, and
        // the preset is not changed after construction.
        connect(m_backToAuto, &Button::clicked, this, [this] { change(*m_preset); });
        header->addWidget(m_backToAuto, 0, Qt::AlignTop);
    } else {
        m_reset = new Button(QStringLiteral("Reset"), ButtonKind::text, this);
        m_reset->setObjectName(QStringLiteral("effectsSheet.reset"));
        connect(m_reset, &Button::clicked, this, [this] { change(TrackEffects::defaults()); });
        header->addWidget(m_reset, 0, Qt::AlignTop);
    }
    column->addLayout(header);
    auto* intro = new TextLabel(QStringLiteral("Hands-on effects for this layer. Prefer one tap? The ✨ Enhance toggle on the "
                                               "layer auto-applies clean-up, EQ, compression and a touch of reverb tuned to "
                                               "what it is."),
        &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant, this);
    intro->setWordWrap(true);
    column->addWidget(intro);
    if (m_preset) {
        auto* info = new Surface(&ColorScheme::secondaryContainer, CornerRadii::all(12), this);
        info->setObjectName(QStringLiteral("effectsSheet.enhanceInfo"));
        auto* line = new QHBoxLayout(info);
        line->setContentsMargins(12, 10, 12, 10);
        line->addWidget(new IconLabel(QStringLiteral("auto_awesome"), 18, &ColorScheme::onSecondaryContainer, info), 0, Qt::AlignTop);
        auto* text = new TextLabel(QStringLiteral("Enhance is on — these are its settings for this layer. Tweak anything: your "
                                                  "change takes over and the rest of the chain stays. “Back to auto” returns "
                                                  "to Enhance’s own tuning."),
            &TypeScale::bodySmall, &ColorScheme::onSecondaryContainer, info);
        text->setWordWrap(true);
        line->addWidget(text, 1);
        column->addWidget(info);
    }

    column->addWidget(caption(QStringLiteral("CLEAN UP"), this));
    m_cleanup = new SwitchRow(QStringLiteral("Remove rumble"), QStringLiteral("High-pass filter — cuts low mic noise"), this);
    m_cleanup->setObjectName(QStringLiteral("effectsSheet.cleanup"));
    connect(m_cleanup, &SwitchRow::toggled, this, [this](bool on) { change(m_fx.copyWith({.cleanup = on})); });
    column->addWidget(m_cleanup);
    column->addWidget(amountRow(QStringLiteral("Reverb"), QStringLiteral("reverb"), m_reverb, m_reverbText));
    connect(m_reverb, &Slider::changed, this, [this](double v) { change(m_fx.copyWith({.reverb = v})); });
    m_size = new SegmentedControl(QStringLiteral("effectsSheet.size"),
        {Segment{QStringLiteral("Room"), {}, QStringLiteral("room")}, Segment{QStringLiteral("Hall"), {}, QStringLiteral("hall")}}, 0, this);
    // Room stores 0.3 and Hall 0.6, on either side of the 0.45 threshold by which sync() picks the
    // segment. A new size has to respect that threshold or the wrong segment lights up.
    connect(m_size, &SegmentedControl::picked, this, [this](int i) { change(m_fx.copyWith({.reverbSize = i == 0 ? 0.3 : 0.6})); });
    m_sizeRow = indented(m_size, this);
    column->addWidget(m_sizeRow);

    column->addWidget(caption(QStringLiteral("STUDIO RACK"), this));
    column->addWidget(new TextLabel(QStringLiteral("Tone"), &TypeScale::titleSmall, &ColorScheme::onSurface, this));
    m_tone = new SegmentedControl(QStringLiteral("effectsSheet.tone"),
        {Segment{QStringLiteral("None"), {}, QStringLiteral("none")}, Segment{QStringLiteral("Warm"), {}, QStringLiteral("warm")},
            Segment{QStringLiteral("Bright"), {}, QStringLiteral("bright")}, Segment{QStringLiteral("Radio"), {}, QStringLiteral("radio")}},
        0, this);
    connect(m_tone, &SegmentedControl::picked, this, [this](int i) { change(m_fx.copyWith({.tone = kTones[i]})); });
    column->addWidget(m_tone);
    column->addWidget(amountRow(QStringLiteral("Even out"), QStringLiteral("compress"), m_compress, m_compressText));
    connect(m_compress, &Slider::changed, this, [this](double v) { change(m_fx.copyWith({.compress = v})); });
    column->addWidget(amountRow(QStringLiteral("Delay"), QStringLiteral("delay"), m_delay, m_delayText));
    // Goes through withDelay() instead of setting the mix alone, because raising the slider from
    // zero must also give the delay a time.
    connect(m_delay, &Slider::changed, this, [this](double v) { change(withDelay(m_fx, v)); });
    m_delayTime = new SegmentedControl(QStringLiteral("effectsSheet.delayTime"),
        {Segment{QStringLiteral("Slapback"), {}, QStringLiteral("slapback")}, Segment{QStringLiteral("Echo"), {}, QStringLiteral("echo")}},
        0, this);
    // 120 and 350 ms fall on either side of the 240 ms threshold in sync(). 350 is also the time
    // withDelay() starts with, so a delay switched on by the slider shows as Echo.
    connect(m_delayTime, &SegmentedControl::picked, this, [this](int i) { change(m_fx.copyWith({.delayMs = i == 0 ? 120.0 : 350.0})); });
    m_delayRow = indented(m_delayTime, this);
    column->addWidget(m_delayRow);
    column->addWidget(new TextLabel(QStringLiteral("Modulation"), &TypeScale::titleSmall, &ColorScheme::onSurface, this));
    m_mod = new SegmentedControl(QStringLiteral("effectsSheet.mod"),
        {Segment{QStringLiteral("None"), {}, QStringLiteral("none")}, Segment{QStringLiteral("Chorus"), {}, QStringLiteral("chorus")},
            Segment{QStringLiteral("Flanger"), {}, QStringLiteral("flanger")}},
        0, this);
    connect(m_mod, &SegmentedControl::picked, this, [this](int i) { change(m_fx.copyWith({.modType = kMods[i]})); });
    column->addWidget(m_mod);
    // The row is kept in a member, unlike the other amount rows, because sync() hides it while no
    // modulation is chosen.
    m_amountRow = amountRow(QStringLiteral("Amount"), QStringLiteral("amount"), m_amount, m_amountText);
    connect(m_amount, &Slider::changed, this, [this](double v) { change(m_fx.copyWith({.modAmount = v})); });
    column->addWidget(m_amountRow);
    auto* done = new Button(QStringLiteral("Done"), ButtonKind::filled, this);
    done->setObjectName(QStringLiteral("effectsSheet.done"));
    done->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The explicit this-> is needed: the local button is also called done and would hide the
    // signal. The signal goes out before the route closes, so listeners have the effects while the
    // sheet is still open.
    connect(done, &Button::clicked, this, [this] {
        emit this->done(m_fx);
        closeRouteOf(this, true);
    });
    column->addWidget(done);
    // Must stay last, since sync() uses the controls created above without null checks.
    sync();
}

// The single way into m_fx after construction. Setting the field directly would leave labels,
// hidden rows and the header button out of date.
void EffectsSheet::change(const TrackEffects& next)
{
    m_fx = next;
    sync();
}

// Writes m_fx into the widgets and never changes it, so values that match no control exactly
// survive until the user edits them. A delay of 200 ms, for instance, lights Slapback but stays
// 200.
void EffectsSheet::sync()
{
    if (m_reset)
        m_reset->setVisible(m_fx.isActive());
    // Disabled while the copy equals the preset, so it becomes usable with the first real
    // difference and greys out again if the user returns to the same settings.
    if (m_backToAuto)
        m_backToAuto->setEnabled(m_fx != *m_preset);
    m_cleanup->setChecked(m_fx.cleanup);
    // A slider being dragged is left alone, so that writing the value back does not interfere with
    // the user's movement; its percent label is still updated. The clamp affects only the display,
    // not the stored value.
    auto set = [](Slider* slider, double v) {
        if (!slider->isDragging())
            slider->setValue(std::clamp(v, 0.0, 1.0));
    };
    set(m_reverb, m_fx.reverb);
    m_reverbText->setText(percent(m_fx.reverb));
    // Size means nothing without reverb, so the row goes away at 0; the stored size is not touched
    // by hiding it.
    m_sizeRow->setVisible(m_fx.reverb > 0);
    m_size->setSelectedIndex(m_fx.reverbSize >= 0.45 ? 1 : 0);
    // An unknown tone gives index -1, which becomes 0 and shows None while m_fx keeps the original
    // name.
    m_tone->setSelectedIndex(std::max(0, int(kTones.indexOf(m_fx.tone))));
    set(m_compress, m_fx.compress);
    m_compressText->setText(percent(m_fx.compress));
    // The stored mix can be above zero while the delay is off, so the time decides: 0 ms with a
    // mix of 0.3 shows 0%.
    const double delayShown = m_fx.delayMs > 0 ? m_fx.delayMix : 0.0;
    set(m_delay, delayShown);
    m_delayText->setText(percent(delayShown));
    m_delayRow->setVisible(m_fx.delayMs > 0);
    m_delayTime->setSelectedIndex(m_fx.delayMs >= 240 ? 1 : 0);
    m_mod->setSelectedIndex(std::max(0, int(kMods.indexOf(m_fx.modType))));
    m_amountRow->setVisible(m_fx.modType != QLatin1String("none"));
    set(m_amount, m_fx.modAmount);
    m_amountText->setText(percent(m_fx.modAmount));
}
