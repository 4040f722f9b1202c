/*
 * Builds the armed card once, from a snapshot of inputs, and reports each user gesture through the
 * stored callbacks. Nothing here updates the controls' texts or icons afterwards, so a changed
 * state shows only when the owner builds a new bar. While preparing, the controls are disabled and
 * the record button shows a spinner and stays unconnected. The punch-in row, the metronome row and
 * the bleed box exist only when the inputs call for them.
 */
#include "features/practice/screens/studio/armed_bar.h"

#include "kit/furniture/icon_button.h"
#include "kit/ui/button.h"
#include "kit/ui/chip.h"
#include "kit/ui/circular_progress.h"
#include "kit/ui/formatting.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/slider.h"
#include "kit/ui/surface.h"
#include "kit/ui/switch.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The round record button; its spinner replaces the glyph while the backing is prepared.
class RecordButton final : public QAbstractButton
{
public:
    // The preparing flag is fixed for the button's lifetime: it decides here whether a spinner
    // child exists, and in paintEvent whether the white dot is drawn.
    RecordButton(bool preparing, QWidget* parent)
        : QAbstractButton(parent)
        , m_preparing(preparing)
    {
        setFixedSize(72, 72);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Record"));
        if (preparing) {
            auto* spinner = new CircularProgress(this);
            spinner->setObjectName(QStringLiteral("armedBar.record.spinner"));
            spinner->setDiameter(28);
            spinner->setStrokeWidth(3);
            // Centres the spinner in the fixed 72 px button: (72 - 28) / 2 = 22 on each axis. A
            // change to the button size or the diameter needs this offset changed too.
            spinner->setGeometry(22, 22, 28, 28);
            spinner->setStyleSheet(QStringLiteral("color: white"));
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = uiTheme().brightness == Brightness::dark;
        p.setPen(Qt::NoPen);
        p.setBrush(dark ? QColor(0xFF, 0x52, 0x52) : QColor(0xC6, 0x28, 0x28));
        // The 2 px inset on each side leaves a 68 px disc, which keeps its antialiased edge inside
        // the widget.
        p.drawEllipse(rect().adjusted(2, 2, -2, -2));
        if (!m_preparing) {
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(width() / 2.0 - 12, height() / 2.0 - 12, 24, 24));
        }
    }

private:
    bool m_preparing;
};

// Word wrap is switched on for every text made here, since the hints are full sentences that must
// fit the card's width.
TextLabel* small(const QString& text, QWidget* parent)
{
    auto* label = new TextLabel(text, &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

ArmedBar::ArmedBar(const Inputs& in, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("armedBar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    // False while the backing is being prepared; each control except Record takes it as its
    // enabled state, so the settings cannot change under the preparation.
    const bool live = !in.preparing;

    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(new IconLabel(QStringLiteral("mic"), 26, &ColorScheme::primary, this), 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* title = new TextLabel(in.reRecord ? QStringLiteral("Re-record “") + in.name + QStringLiteral("”")
                                            : QStringLiteral("“") + in.name + QStringLiteral("” ready"),
        &TypeScale::titleMedium, &ColorScheme::onSurface, this);
    title->setObjectName(QStringLiteral("armedBar.title"));
    title->setWeight(700);
    title->setMaximumLines(1);
    lines->addWidget(title);
    auto* subtitle = small(in.hasBacking ? QStringLiteral("The other layers will play along")
                                         : QStringLiteral("First layer — no backing yet"),
        this);
    subtitle->setObjectName(QStringLiteral("armedBar.subtitle"));
    lines->addWidget(subtitle);
    head->addLayout(lines, 1);
    column->addLayout(head);

    // A punch-in needs something to play against and enough length to choose from: 1500 ms exactly
    // still gives no row, 1501 ms does.
    if (in.hasBacking && in.lengthMs > 1500) {
        auto* row = new QHBoxLayout;
        auto* preview = new IconButton(in.previewing ? QStringLiteral("stop_circle") : QStringLiteral("play_circle"),
            in.previewing ? QStringLiteral("Stop") : QStringLiteral("Preview from here"), this);
        preview->setObjectName(QStringLiteral("armedBar.preview"));
        preview->setEnabled(live);
        // Each callback is tested when the signal arrives, because the owner may leave some empty
        // and calling an empty std::function throws.
        connect(preview, &IconButton::clicked, this, [this] { if (m_actions.onTogglePreview) m_actions.onTogglePreview(); });
        row->addWidget(preview);
        auto* slider = new Slider(0, double(in.lengthMs), this);
        slider->setObjectName(QStringLiteral("armedBar.punchIn"));
        // Clamped to the slider's range, so a stored punch-in beyond a demo that has since become
        // shorter sits at the end: 9000 ms with a length of 6000 ms shows at 6000. The value is
        // set before the signal is connected, so it does not come back as a user edit.
        slider->setValue(double(std::clamp<qint64>(in.punchInMs, 0, in.lengthMs)));
        slider->setEnabled(live);
        // The slider works in doubles while the punch-in is whole milliseconds, so the value is
        // rounded, not truncated: 1249.6 is reported as 1250.
        connect(slider, &Slider::changed, this, [this](double v) { if (m_actions.onPunchIn) m_actions.onPunchIn(std::llround(v)); });
        row->addWidget(slider, 1);
        // Made from the inputs and not tied to the slider, so the text and its colour follow a new
        // punch-in only once the owner has built a new bar.
        auto* where = new TextLabel(in.punchInMs == 0 ? QStringLiteral("From start")
                                                      : QStringLiteral("From ") + formatDuration(std::chrono::milliseconds(in.punchInMs)),
            &TypeScale::labelLarge, in.punchInMs == 0 ? &ColorScheme::onSurfaceVariant : &ColorScheme::primary, this);
        where->setObjectName(QStringLiteral("armedBar.punchInText"));
        where->setWeight(700);
        where->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(where);
        column->addLayout(row);
    }

    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    auto* countIn = new Chip(QStringLiteral("Count-in"), this);
    countIn->setObjectName(QStringLiteral("armedBar.countIn"));
    countIn->setIconName(QStringLiteral("hourglass_top"));
    countIn->setSelected(in.countIn);
    countIn->setEnabled(live);
    // The click reports the opposite of the state this bar was built with, not the chip's own
    // state: built with count-in on, it sends false. The click chip below works the same way.
    connect(countIn, &Chip::clicked, this, [this, on = in.countIn] { if (m_actions.onCountIn) m_actions.onCountIn(!on); });
    chips->addWidget(countIn);
    auto* click = new Chip(QStringLiteral("Click · %1 bpm").arg(in.bpm), this);
    click->setObjectName(QStringLiteral("armedBar.click"));
    click->setIconName(QStringLiteral("timer"));
    click->setSelected(in.clickTrack);
    click->setEnabled(live);
    connect(click, &Chip::clicked, this, [this, on = in.clickTrack] { if (m_actions.onClickTrack) m_actions.onClickTrack(!on); });
    chips->addWidget(click);
    chips->addStretch(1);
    column->addLayout(chips);

    // The volume serves the count-in as well as the click track, so either one brings the row.
    if (in.countIn || in.clickTrack) {
        auto* row = new QHBoxLayout;
        // A volume of 0.01 or less counts as silent for the icon, so a slider left a hair above
        // zero still shows the muted symbol.
        auto* icon = new IconLabel(in.clickVolume > 0.01 ? QStringLiteral("volume_up") : QStringLiteral("volume_off"), 18,
            &ColorScheme::onSurfaceVariant, this);
        icon->setObjectName(QStringLiteral("armedBar.clickIcon"));
        row->addWidget(icon);
        auto* volume = new Slider(0, 1, this);
        volume->setObjectName(QStringLiteral("armedBar.clickVolume"));
        volume->setValue(std::clamp(in.clickVolume, 0.0, 1.0));
        volume->setEnabled(live);
        connect(volume, &Slider::changed, this, [this](double v) { if (m_actions.onClickVolume) m_actions.onClickVolume(v); });
        row->addWidget(volume, 1);
        // Rounding hides floating-point noise: 0.29 * 100 can come out just under 29, and
        // truncating would show 28%.
        auto* percent = new TextLabel(QStringLiteral("%1%").arg(std::lround(in.clickVolume * 100)), &TypeScale::labelMedium,
            &ColorScheme::onSurfaceVariant, this);
        percent->setObjectName(QStringLiteral("armedBar.clickVolumeText"));
        row->addWidget(percent);
        column->addLayout(row);
        column->addWidget(small(QStringLiteral("Metronome volume — turn it down to keep it out of a no-headphones take."), this));
    }

    // This tests whether the optional holds a value, not whether cleaning is on. A value of false
    // still shows the box, with its switch off, and an empty optional leaves the box out. The
    // dereferences below rely on this test.
    if (in.cleanBleed && in.hasBacking) {
        auto* box = new Surface(&ColorScheme::surfaceContainerHighest, CornerRadii::all(14), this);
        box->setObjectName(QStringLiteral("armedBar.bleedBox"));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        row->addWidget(new IconLabel(QStringLiteral("headset_off"), 22, &ColorScheme::onSurfaceVariant, box), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        auto* boxTitle = new TextLabel(QStringLiteral("No headphones?"), &TypeScale::titleSmall, &ColorScheme::onSurface, box);
        texts->addWidget(boxTitle);
        auto* text = small(*in.cleanBleed ? QStringLiteral("The backing will be cleaned off your take after you stop — it uses "
                                                           "the exact mix it played, so your part is left untouched.")
                                          : QStringLiteral("On speakers, the other layers bleed into the mic. Turn this on to "
                                                           "subtract them afterwards — headphones stay cleanest."),
            box);
        text->setObjectName(QStringLiteral("armedBar.bleedText"));
        texts->addWidget(text);
        row->addLayout(texts, 1);
        auto* toggle = new Switch(box);
        toggle->setObjectName(QStringLiteral("armedBar.bleed"));
        toggle->setChecked(*in.cleanBleed);
        toggle->setEnabled(live);
        // The clicked signal fires for user clicks and not for setChecked, and it carries the new
        // checked state, so the value is passed on as it is, unlike the chips' negated one.
        connect(toggle, &QAbstractButton::clicked, this, [this](bool on) { if (m_actions.onCleanBleed) m_actions.onCleanBleed(on); });
        row->addWidget(toggle, 0, Qt::AlignVCenter);
        column->addWidget(box);
    }

    auto* bottom = new QHBoxLayout;
    auto* cancel = new Button(QStringLiteral("Cancel"), ButtonKind::text, this);
    cancel->setObjectName(QStringLiteral("armedBar.cancel"));
    cancel->setEnabled(live);
    connect(cancel, &Button::clicked, this, [this] { if (m_actions.onCancel) m_actions.onCancel(); });
    // Cancel's cell and the stretch added at the end of this row share the spare width with equal
    // weight, which keeps the record column near the middle of the card.
    bottom->addWidget(cancel, 1, Qt::AlignLeft);
    auto* recordColumn = new QVBoxLayout;
    recordColumn->setSpacing(4);
    auto* record = new RecordButton(in.preparing, this);
    record->setObjectName(QStringLiteral("armedBar.record"));
    // During preparation the button is left unconnected instead of disabled, so clicks do nothing
    // while it keeps its normal enabled state behind the spinner.
    if (live)
        connect(record, &QAbstractButton::clicked, this, [this] { if (m_actions.onRecord) m_actions.onRecord(); });
    recordColumn->addWidget(record, 0, Qt::AlignHCenter);
    auto* recordLabel = new TextLabel(in.preparing ? QStringLiteral("Preparing…") : QStringLiteral("Record"),
        &TypeScale::labelLarge, &ColorScheme::onSurface, this);
    recordLabel->setObjectName(QStringLiteral("armedBar.recordLabel"));
    recordLabel->setAlignment(Qt::AlignHCenter);
    recordColumn->addWidget(recordLabel);
    bottom->addLayout(recordColumn);
    bottom->addStretch(1);
    column->addLayout(bottom);
}

void ArmedBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& c = uiColours();
    p.setPen(QPen(c.primary, 1.5));
    p.setBrush(c.surfaceContainerLow);
    // Half of the 1.5 px pen falls outside the path, so the rectangle is inset by 0.75 px to keep
    // the whole outline inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 20, 20);
}
