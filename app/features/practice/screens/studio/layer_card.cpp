/*
 * Builds a layer's card from a shared, read-only track and a set of flags, and hands user input
 * back through the callbacks in Actions. The constructor reads the track and flags once and lays
 * out head, controls and level line; afterwards only the slider texts and the opacity change, so a
 * new track state needs a new card. A card that replaces another can be given a Fade, and then
 * steps its opacity on the supplied clock until it reaches the dimmed or the full value. The
 * options menu runs as a coroutine that may outlive the card, so it holds the card weakly.
 */
#include "features/practice/screens/studio/layer_card.h"

#include "core/async.h"
#include "features/practice/screens/studio/solo_mute_dot.h"
#include "kit/furniture/icon_button.h"
#include "kit/ui/formatting.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/motion.h"
#include "kit/ui/popup_menu.h"
#include "kit/ui/slider.h"
#include "kit/ui/surface.h"
#include "kit/ui/text_label.h"
#include "kit/ui/text_scale.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPointer>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QColor amber()
{
    return uiTheme().brightness == Brightness::dark ? QColor(0xFF, 0xD5, 0x4F) : QColor(0xB2, 0x6A, 0x00);
}

QColor recordRed()
{
    return QColor(0xE5, 0x39, 0x35);
}

} // namespace

QColor LayerCard::layerColour(int index)
{
    static constexpr QRgb palette[] = {0xFF4E50BC, 0xFFBC4E84, 0xFF4EBCB0, 0xFFBC934E, 0xFF6F4EBC, 0xFF4EBC76};
    // The second modulo keeps negative positions inside the table: -1 gives (-1 + 6) % 6 = 5, the
    // last colour, and 7 wraps to 1.
    return QColor::fromRgba(palette[((index % 6) + 6) % 6]);
}

// Matches parts of words, and the first group that hits wins, so the order of the tests matters:
// "Bass drum" gets the drum glyph and "Synth bass" the piano, because the bass test comes last.
QString LayerCard::iconFor(const QString& name)
{
    const QString n = name.toLower();
    // Compares against the lower-cased name, so the words listed below must be lower case as well.
    auto any = [&n](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(), [&n](const char* w) { return n.contains(QLatin1String(w)); });
    };
    if (any({"voc", "voice", "sing", "harmony"}))
        return QStringLiteral("mic");
    if (any({"perc", "drum", "beat"}))
        return QStringLiteral("album");
    if (any({"key", "piano", "synth"}))
        return QStringLiteral("piano");
    if (any({"bass"}))
        return QStringLiteral("equalizer");
    return QStringLiteral("music_note");
}

QString LayerCard::panText(double pan)
{
    // Rounded, not truncated: 0.29 * 100 comes out just below 29 in floating point and would
    // otherwise read 28. The sign is dropped here and returns as the letter, so -0.3 becomes
    // "L30".
    const long magnitude = std::lround(std::abs(pan) * 100);
    if (pan == 0.0)
        return QStringLiteral("C");
    return (pan < 0 ? QStringLiteral("L") : QStringLiteral("R")) + QString::number(magnitude);
}

QString LayerCard::detailLine(const DemoTrack& t, bool soloed)
{
    QStringList parts;
    if (soloed)
        parts << QStringLiteral("SOLO");
    if (t.muted)
        parts << QStringLiteral("Muted");
    parts << formatDuration(std::chrono::milliseconds(t.durationMs));
    // A negative number brings its own minus sign, so only the positive branch adds one: 120 gives
    // "+120 ms", -40 gives "-40 ms". Zero adds nothing.
    if (t.offsetMs > 0)
        parts << QStringLiteral("+%1 ms").arg(t.offsetMs);
    else if (t.offsetMs < 0)
        parts << QStringLiteral("%1 ms").arg(t.offsetMs);
    if (t.trimStartMs > 0 || t.trimEndMs > 0)
        parts << QStringLiteral("trimmed");
    if (t.fadeInMs > 0 || t.fadeOutMs > 0)
        parts << QStringLiteral("faded");
    if (t.pan != 0.0)
        parts << panText(t.pan);
    // Enhance and the layer's own effects share one word: both on reads "tuned", enhance alone
    // "enhanced", effects alone "fx".
    const bool own = t.effects.isActive();
    if (t.enhance)
        parts << (own ? QStringLiteral("tuned") : QStringLiteral("enhanced"));
    else if (own)
        parts << QStringLiteral("fx");
    return parts.join(QStringLiteral(" · "));
}

// Pure function of its arguments, so a step can be computed for any moment. From 1.0 to 0.55 at
// 100'000 µs, t is 0.5, the curve gives about 0.68 and the result is about 0.69: more than half
// the way at half the time.
double LayerCard::fadedOpacity(double from, double to, qint64 elapsedUs)
{
    // Easing out as a cubic Bézier through (0.0, 0.0) and (0.58, 1.0).
    static const QEasingCurve easeOut = [] {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
        return curve;
    }();
    // The clamp holds the result at the start value for a time before the fade began, and at the
    // end value for a late step.
    const double t = std::clamp(double(elapsedUs) / double(kFadeUs), 0.0, 1.0);
    // Returns the end value itself once the time is up, so no rounding is left over and
    // showOpacity() sees exactly 1.0 when it decides to drop the effect.
    return t >= 1.0 ? to : from + (to - from) * easeOut.valueForProgress(t);
}

// The layer must not be null, as it is dereferenced straight away. The index picks the colour and
// forms the object names of the parts, which openMenu() relies on to find its button.
LayerCard::LayerCard(std::shared_ptr<const DemoTrack> layer, int index, Flags flags, Actions actions,
    std::optional<Fade> fade, QWidget* parent)
    : QFrame(parent)
    , m_track(std::move(layer))
    , m_index(index)
    , m_flags(flags)
    , m_actions(std::move(actions))
{
    // Read through m_track, because the layer parameter has been moved from by now.
    const DemoTrack& track = *m_track;
    const QString prefix = QStringLiteral("layerCard.%1.").arg(index);
    setObjectName(QStringLiteral("layerCard.%1").arg(index));
    const QColor colour = layerColour(index);
    const ColorScheme& c = uiColours();
    QColor outline = c.outlineVariant;
    int outlineWidth = 1;
    if (flags.reRecorded) {
        outline = recordRed();
        outlineWidth = 2;
    }
    // The LayerCard selector keeps border and background off the child widgets, which a rule
    // without a selector would also style.
    setStyleSheet(QStringLiteral("LayerCard { background: %1; border: %2px solid %3; border-radius: 16px; }")
                      .arg(c.surfaceContainerLow.name(QColor::HexArgb))
                      .arg(outlineWidth)
                      .arg(outline.name(QColor::HexArgb)));
    // Recording locks every control. Missing audio locks only those that need sound to work on, so
    // mute and the menu stay usable, and the menu is where a file can be attached.
    const bool enabled = !flags.recording;
    const bool audible = enabled && !flags.missing;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12 + (flags.inset ? 0 : 0), 10, 8, 8);
    column->setSpacing(4);

    // The head: icon tile and two lines.
    auto* head = new QWidget(this);
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(10);
    QColor tint = colour;
    tint.setAlphaF(0.18);
    auto* tile = new Surface(&ColorScheme::surfaceContainerHigh, CornerRadii::all(10), head);
    tile->setColour(tint);
    tile->setFixedSize(40, 40);
    auto* tileBox = new QHBoxLayout(tile);
    tileBox->setContentsMargins(0, 0, 0, 0);
    tileBox->addWidget(new IconLabel(iconFor(track.name), 22, colour, tile), 0, Qt::AlignCenter);
    headRow->addWidget(tile, 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* name = new TextLabel(track.name, &TypeScale::titleSmall, &ColorScheme::onSurface, head);
    name->setObjectName(prefix + QStringLiteral("name"));
    name->setWeight(700);
    name->setMaximumLines(2);
    name->setWordWrap(true);
    lines->addWidget(name);
    // One state wins the second line: re-recording before missing audio, and the usual details
    // only when neither applies.
    TextLabel* detail = nullptr;
    if (flags.reRecorded) {
        detail = new TextLabel(QStringLiteral("Re-recording…"), &TypeScale::bodySmall, &ColorScheme::error, head);
        detail->setColour(recordRed());
    } else if (flags.missing) {
        detail = new TextLabel(QStringLiteral("Audio on your other device — not synced"), &TypeScale::bodySmall,
            &ColorScheme::onSurfaceVariant, head);
        detail->setColour(amber());
    } else {
        detail = new TextLabel(detailLine(track, flags.soloed), &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant, head);
    }
    detail->setObjectName(prefix + QStringLiteral("detail"));
    lines->addWidget(detail);
    headRow->addLayout(lines, 1);

    // The controls.
    auto* controls = new QWidget(this);
    auto* controlRow = new QHBoxLayout(controls);
    controlRow->setContentsMargins(0, 0, 0, 0);
    controlRow->setSpacing(2);
    auto* solo = new SoloMuteDot(QStringLiteral("S"), flags.soloed ? QStringLiteral("Unsolo") : QStringLiteral("Solo — hear only this layer"),
        flags.soloed, amber(), Qt::black, controls);
    solo->setObjectName(prefix + QStringLiteral("solo"));
    solo->setEnabled(audible);
    // The callback is called without a test, as are those for mute, enhance, effects, volume and
    // pan. Each must be set, since calling an empty std::function throws; only the menu callback
    // may be left empty.
    connect(solo, &QAbstractButton::clicked, this, [this] { m_actions.toggleSolo(); });
    controlRow->addWidget(solo);
    auto* mute = new SoloMuteDot(QStringLiteral("M"), track.muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"),
        track.muted, c.error, c.onError, controls);
    mute->setObjectName(prefix + QStringLiteral("mute"));
    mute->setEnabled(enabled);
    connect(mute, &QAbstractButton::clicked, this, [this] { m_actions.toggleMute(); });
    controlRow->addWidget(mute);
    // Narrow cards leave out both buttons; openMenu() then offers an enhance entry, while its
    // effects entry is there at either width.
    if (flags.wide) {
        auto* enhance = new IconButton(QStringLiteral("auto_awesome"),
            track.enhance ? QStringLiteral("Enhance is ON — auto studio polish for this layer")
                          : QStringLiteral("Enhance — one-tap studio polish: clean-up, EQ, compression & a touch of reverb, matched to the layer"),
            controls);
        enhance->setObjectName(prefix + QStringLiteral("enhance"));
        enhance->setCheckable(true);
        enhance->setChecked(track.enhance);
        if (track.enhance)
            enhance->setColourRole(&ColorScheme::primary);
        enhance->setEnabled(audible);
        connect(enhance, &IconButton::clicked, this, [this] { m_actions.toggleEnhance(); });
        controlRow->addWidget(enhance);
        auto* effects = new IconButton(QStringLiteral("tune"), QStringLiteral("Effects rack"), controls);
        effects->setObjectName(prefix + QStringLiteral("effects"));
        effects->setCheckable(true);
        effects->setChecked(track.effects.isActive());
        if (track.effects.isActive())
            effects->setColourRole(&ColorScheme::primary);
        effects->setEnabled(audible);
        connect(effects, &IconButton::clicked, this, [this] { m_actions.openEffects(); });
        controlRow->addWidget(effects);
    }
    auto* menu = new IconButton(QStringLiteral("more_vert"), QStringLiteral("Layer options"), controls);
    menu->setObjectName(prefix + QStringLiteral("menu"));
    menu->setEnabled(enabled);
    connect(menu, &IconButton::clicked, this, &LayerCard::openMenu);
    controlRow->addWidget(menu);

    // With large text the controls would squeeze the name, so above a factor of 1.3 they move to a
    // row of their own, pushed to the right by the stretch. Otherwise they join the head row, and
    // the layout makes them children of head.
    if (textScaleFactor() > 1.3) {
        column->addWidget(head);
        controlRow->insertStretch(0, 1);
        column->addWidget(controls);
    } else {
        headRow->addWidget(controls, 0, Qt::AlignTop);
        column->addWidget(head);
    }

    // The level line.
    auto* levels = new QWidget(this);
    auto* levelRow = new QHBoxLayout(levels);
    levelRow->setContentsMargins(0, 0, 0, 0);
    levelRow->setSpacing(6);
    levelRow->addWidget(new IconLabel(QStringLiteral("volume_up"), 16, &ColorScheme::onSurfaceVariant, levels));
    auto* volume = new Slider(0.0, 1.0, levels);
    volume->setObjectName(prefix + QStringLiteral("volume"));
    // Set before the signals are connected below, so filling in the stored value can't be reported
    // as a user's change. The slider is clamped but the text is not: a volume of 1.2 shows a full
    // slider and "120%".
    volume->setValue(std::clamp(track.volume, 0.0, 1.0));
    volume->setColour(colour);
    volume->setEnabled(audible);
    levelRow->addWidget(volume, 2);
    auto* volumeText = new TextLabel(QStringLiteral("%1%").arg(std::lround(track.volume * 100)), &TypeScale::labelSmall,
        &ColorScheme::onSurfaceVariant, levels);
    volumeText->setObjectName(prefix + QStringLiteral("volumeText"));
    volumeText->setMinimumWidth(36);
    levelRow->addWidget(volumeText);
    // Each move updates the text and reports the value as not final; the end of the change reports
    // it once more with true, so the receiver can tell a drag in progress from its result. Pan
    // below works the same way.
    connect(volume, &Slider::changed, this, [this, volumeText](double v) {
        volumeText->setText(QStringLiteral("%1%").arg(std::lround(v * 100)));
        m_actions.volume(v, false);
    });
    connect(volume, &Slider::changeEnded, this, [this](double v) { m_actions.volume(v, true); });
    if (flags.roomForPan) {
        levelRow->addWidget(new TextLabel(QStringLiteral("L"), &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant, levels));
        auto* pan = new Slider(-1.0, 1.0, levels);
        pan->setObjectName(prefix + QStringLiteral("pan"));
        pan->setValue(std::clamp(track.pan, -1.0, 1.0));
        pan->setColour(colour);
        pan->setEnabled(audible);
        levelRow->addWidget(pan, 2);
        levelRow->addWidget(new TextLabel(QStringLiteral("R"), &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant, levels));
        auto* panLabel = new TextLabel(panText(track.pan), &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant, levels);
        panLabel->setObjectName(prefix + QStringLiteral("panText"));
        panLabel->setMinimumWidth(36);
        levelRow->addWidget(panLabel);
        connect(pan, &Slider::changed, this, [this, panLabel](double v) {
            panLabel->setText(panText(v));
            m_actions.pan(v, false);
        });
        connect(pan, &Slider::changeEnded, this, [this](double v) { m_actions.pan(v, true); });
    }
    column->addWidget(levels);

    // Has to come before targetOpacity() is used, which reads this member.
    m_dimmed = isDimmed(flags, track);
    // Fades only with a clock, with motion allowed and with a real difference to cover; otherwise
    // the card takes its final opacity at once.
    if (fade && fade->clock && !reducedMotion() && fade->from != targetOpacity()) {
        m_fade = *fade;
        // The first step runs right here, so the card never shows at full opacity before the fade
        // takes hold.
        stepFade();
    } else {
        showOpacity(targetOpacity());
    }
}

// The pending timer calls back into this card, so it must be cancelled. An id is set only while a
// fade runs, which means the clock pointer is valid here, provided the clock outlives the card.
LayerCard::~LayerCard()
{
    if (m_fadeTimer)
        m_fade.clock->cancelTimer(m_fadeTimer);
}

// Takes the opacity from the time passed and not from a count of steps, so a late timer skips
// ahead and the fade still ends on time. The wait is rounded up to whole milliseconds and kept
// within 1 to 16: with 10'400 µs left it is 11 ms, which lands just past the end and makes that
// step the last.
void LayerCard::stepFade()
{
    // The timer that led here has fired, so its id is forgotten; the destructor would otherwise
    // cancel a spent one after the last step.
    m_fadeTimer = 0;
    const qint64 elapsed = m_fade.clock->monotonicMicroseconds() - m_fade.startUs;
    showOpacity(fadedOpacity(m_fade.from, targetOpacity(), elapsed));
    // About a frame per step, the last one at the fade's end.
    if (elapsed < kFadeUs)
        m_fadeTimer = m_fade.clock->startTimer(std::clamp<qint64>((kFadeUs - elapsed + 999) / 1000, 1, 16), [this] { stepFade(); });
}

// Creates the effect on first need and reuses it for later steps. The widget owns it, and setting
// a null effect deletes it.
void LayerCard::showOpacity(double opacity)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (opacity >= 1.0) {
        // No effect at full opacity: the card paints directly.
        if (effect)
            setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

// Without an effect the card is fully opaque, matching showOpacity(). During a fade this is the
// value of the latest step, not the target.
double LayerCard::opacity() const
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// Collects the entries that fit the layer's state, then shows them without blocking; the choice
// arrives later as the entry's value string through m_actions.menu.
void LayerCard::openMenu()
{
    const DemoTrack& t = *m_track;
    const bool present = !m_flags.missing;
    QList<PopupMenuItem> items;
    auto add = [&items](const char* value, const QString& label, const char* icon) {
        items << PopupMenuItem{.value = QString::fromLatin1(value), .label = label, .iconName = QString::fromLatin1(icon)};
    };
    if (!present)
        add("attach", QStringLiteral("Attach audio file"), "upload_file");
    add("rename", QStringLiteral("Rename"), "edit");
    if (present) {
        add("timing", QStringLiteral("Adjust timing"), "timer");
        add("pan", QStringLiteral("Pan (left / right)"), "swap_horiz");
        if (!m_flags.wide)
            add("enhance", t.enhance ? QStringLiteral("Enhance is on — turn off") : QStringLiteral("Enhance this layer"),
                "auto_awesome");
        add("effects", QStringLiteral("Effects & Enhance"), "tune");
        add("trimfade", QStringLiteral("Trim & fade"), "content_cut");
        add("share", QStringLiteral("Share audio"), "ios_share");
    }
    if (t.loopSpec) {
        add("editloop", QStringLiteral("Edit in Loop Lab"), "grid_view");
        // Refers to the entry added just above, so nothing may be added in between.
        items.last().detail = QStringLiteral("Re-renders this loop’s layers");
    }
    add("rerecord", QStringLiteral("Re-record"), "fiber_manual_record");
    if (!t.previousTakes.isEmpty())
        add("takes", QStringLiteral("Previous takes (%1)").arg(t.previousTakes.size()), "history");
    add("duplicate", QStringLiteral("Duplicate layer"), "content_copy");
    add("delete", QStringLiteral("Delete"), "delete");
    // Captures nothing on purpose: the lambda object is gone once the coroutine suspends, while
    // parameters taken by value live on in its frame.
    auto run = [](QPointer<LayerCard> self, QList<PopupMenuItem> entries) -> QCoro::Task<> {
        // Safe to use without a test, as the task starts running at once while the card still
        // exists. If the button isn't found, the menu opens at the card itself.
        QWidget* anchor = self->findChild<QWidget*>(self->objectName() + QStringLiteral(".menu"));
        QCoro::Task<std::optional<QString>> shown = showPopupMenu(anchor ? anchor : self.data(), entries);
        // The card may have been destroyed while the menu was open, which turns the QPointer null;
        // hence the test before its members are touched. No choice leaves this empty and nothing
        // is called.
        const std::optional<QString> picked = co_await std::move(shown);
        if (self && picked && self->m_actions.menu)
            self->m_actions.menu(*picked);
    };
    fireAndForget(run(this, items));
}
