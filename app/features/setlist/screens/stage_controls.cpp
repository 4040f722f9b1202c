/*
 * Provides the round buttons and small stepping controls used on stage. Both button classes share
 * one painting function and read their colours while painting, so a theme change needs just a
 * repaint. The size control keeps no size of its own: a click writes to the stage settings, and
 * their change signal brings its buttons up to date. The transpose control reports steps to a
 * callback and shows whatever value it is given, so its owner must pass the new value back.
 */
#include "features/setlist/screens/stage_controls.h"

#include "features/setlist/stage/stage_settings.h"
#include "kit/furniture/icon_button.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/plain_text.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "platform/haptics.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr double kSizeStep = 2;
constexpr double kIconSize = 22;

// Paints in layers: the disc, a tint of the ink colour while pressed, then the icon, which
// therefore keeps its full colour. A disabled button gets fainter ink and fill. The ink is taken
// by value because it is changed here.
void paintRound(QAbstractButton& button, const QString& icon, const QColor& fill, QColor ink)
{
    QPainter p(&button);
    p.setRenderHint(QPainter::Antialiasing);
    if (!button.isEnabled())
        ink = withOpacity(ink, 0.38);
    p.setPen(Qt::NoPen);
    p.setBrush(button.isEnabled() ? fill : withOpacity(fill, 0.5));
    // The inset of 1 px on each side keeps the smoothed edge inside the widget, so a 46 px button
    // shows a 44 px disc.
    p.drawEllipse(QRectF(button.rect()).adjusted(1, 1, -1, -1));
    if (button.isDown()) {
        p.setBrush(withOpacity(ink, 0.12));
        p.drawEllipse(QRectF(button.rect()).adjusted(1, 1, -1, -1));
    }
    paintIcon(p, QRectF(button.rect()), icon, kIconSize, ink);
}

} // namespace

FontButton::FontButton(const QString& icon, const QString& toolTip, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
{
    setFixedSize(46, 46);
    setCursor(Qt::PointingHandCursor);
    setToolTip(plainToolTip(toolTip));
    followTheme(this, [this] { update(); });
}

void FontButton::paintEvent(QPaintEvent*)
{
    const ColorScheme& colours = coloursOf(this);
    paintRound(*this, m_icon, colours.surfaceContainerHighest, colours.onSurface);
}

RoundStageButton::RoundStageButton(const QString& icon, const QString& toolTip, std::function<void()> onPress,
    QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
{
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    setToolTip(plainToolTip(toolTip));
    // The haptic tick comes before the callback and is given even when onPress is empty.
    connect(this, &QAbstractButton::clicked, this, [onPress = std::move(onPress)] {
        Haptics::current().selection();
        if (onPress)
            onPress();
    });
    followTheme(this, [this] { update(); });
}

// A click does not change the selected state; the owner sets it here. Setting the same state again
// causes no repaint.
void RoundStageButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void RoundStageButton::paintEvent(QPaintEvent*)
{
    const ColorScheme& colours = coloursOf(this);
    if (m_selected)
        paintRound(*this, m_icon, colours.primary, colours.onPrimary);
    else
        paintRound(*this, m_icon, colours.surfaceContainerHighest, colours.onSurface);
}

SizeStepControls::SizeStepControls(StageSettings& settings, Kind kind, const QString& name, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_kind(kind)
{
    // The name is also the prefix of the two buttons' object names, name.up and name.down.
    setObjectName(name);
    const bool text = kind == Kind::text;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_up = new FontButton(QStringLiteral("add"), text ? QStringLiteral("Larger text") : QStringLiteral("Larger chords"));
    m_up->setObjectName(name + QStringLiteral(".up"));
    column->addWidget(m_up, 0, Qt::AlignHCenter);
    if (text) {
        auto* label = new TextLabel(QStringLiteral("Aa"), &TypeScale::titleMedium);
        label->setWeight(700);
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label, 0, Qt::AlignHCenter);
    } else {
        column->addWidget(new IconLabel(QStringLiteral("music_note"), 20, &ColorScheme::primary), 0, Qt::AlignHCenter);
    }
    m_down = new FontButton(QStringLiteral("remove"), text ? QStringLiteral("Smaller text") : QStringLiteral("Smaller chords"));
    m_down->setObjectName(name + QStringLiteral(".down"));
    column->addWidget(m_down, 0, Qt::AlignHCenter);
    connect(m_up, &QAbstractButton::clicked, this, [this] { step(kSizeStep); });
    connect(m_down, &QAbstractButton::clicked, this, [this] { step(-kSizeStep); });
    // Follows changes made elsewhere too, such as by another control on the same settings. The
    // settings are held by reference and must outlive this widget.
    connect(&m_settings, &StageSettings::changed, this, &SizeStepControls::sync);
    // Sets the first enabled state, so both buttons must have been made by now.
    sync();
}

double SizeStepControls::size() const
{
    return m_kind == Kind::text ? m_settings.fontSize() : m_settings.chordSize();
}

// Passes the current size plus or minus 2 to the setting, so 18 asks for 20 or 16. The buttons are
// not touched here; they follow when the settings report the change.
void SizeStepControls::step(double delta)
{
    Haptics::current().selection();
    if (m_kind == Kind::text)
        m_settings.setFontSize(size() + delta);
    else
        m_settings.setChordSize(size() + delta);
}

// The comparisons are strict, so a button goes off exactly when its limit is reached and comes
// back on once the size moves away from it.
void SizeStepControls::sync()
{
    const bool text = m_kind == Kind::text;
    m_up->setEnabled(size() < (text ? StageSettings::kMaxFontSize : StageSettings::kMaxChordSize));
    m_down->setEnabled(size() > (text ? StageSettings::kMinFontSize : StageSettings::kMinChordSize));
}

TransposeControl::TransposeControl(int value, std::function<void(int)> onStep, const QString& name, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* down = new IconButton(QStringLiteral("remove"), QStringLiteral("Transpose down"));
    down->setObjectName(name + QStringLiteral(".down"));
    row->addWidget(down);
    m_value = new TextLabel({}, &TypeScale::titleMedium);
    m_value->setObjectName(name + QStringLiteral(".value"));
    m_value->setAlignment(Qt::AlignCenter);
    // A minimum width keeps the buttons from moving as the label goes between short values such as
    // +1 and -2.
    m_value->setMinimumWidth(34);
    row->addWidget(m_value);
    auto* up = new IconButton(QStringLiteral("add"), QStringLiteral("Transpose up"));
    up->setObjectName(name + QStringLiteral(".up"));
    row->addWidget(up);
    // The callback gets the step, -1 or +1, not the resulting value. It is called without a check,
    // so it must not be empty.
    connect(down, &QAbstractButton::clicked, this, [onStep] { onStep(-1); });
    connect(up, &QAbstractButton::clicked, this, [onStep] { onStep(1); });
    setValue(value);
}

// Positive values get an explicit plus sign, while negative ones already carry their minus: 3
// gives "+3" and -2 gives "-2". Zero shows the flat and sharp signs instead of a number.
QString TransposeControl::label(int value)
{
    if (value == 0)
        return QStringLiteral("♭♯");
    return value > 0 ? QStringLiteral("+%1").arg(value) : QString::number(value);
}

// Changes the display alone and does not call onStep, so the owner can call it from inside that
// callback without starting a loop. A value other than zero is also picked out in the primary
// colour.
void TransposeControl::setValue(int value)
{
    m_value->setText(label(value));
    m_value->setColourRole(value == 0 ? &ColorScheme::onSurface : &ColorScheme::primary);
}
