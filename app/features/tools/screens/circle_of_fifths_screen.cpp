/*
 * Shows the twelve major keys and their relative minors as a wheel of two rings, with the chosen
 * key's signature and chords on a card below. The wheel holds the selected position, counted
 * clockwise from the top, and the key tables use the same index. A tap makes the wheel emit a
 * signal; the screen then sets the selection, refreshes the card and plays the key's first chord.
 * On the card a click plays a chord and a hold copies it.
 */
#include "features/tools/screens/circle_of_fifths_screen.h"

#include "core/async.h"
#include "kit/furniture/page_body.h"
#include "kit/furniture/section_label.h"
#include "kit/furniture/tool_scaffold.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/theme/theme.h"
#include "services/tone/tone_player.h"
#include "kit/ui/pressable_button.h"
#include "kit/ui/pressable_paint.h"
#include "kit/ui/press_and_hold.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/surface.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "features/lyrics/key_theory.h"
#include "platform/haptics.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace {

// The index is the position on the wheel, each step a fifth up. kMinors has the relative minor at
// the same index, so the two tables must keep the same order.
constexpr std::array<const char*, 12> kKeys{"C", "G", "D", "A", "E", "B", "F#", "Db", "Ab", "Eb", "Bb", "F"};
constexpr std::array<const char*, 12> kMinors{"Am", "Em", "Bm", "F#m", "C#m", "G#m", "D#m", "Bbm", "Fm", "Cm", "Gm", "Dm"};
// Sharps and flats stand in the order in which they join a key signature, so signature() can take
// the first n.
constexpr std::array<const char*, 6> kSharps{"F#", "C#", "G#", "D#", "A#", "E#"};
constexpr std::array<const char*, 6> kFlats{"Bb", "Eb", "Ab", "Db", "Gb", "Cb"};

// A chord of the key: a music-note glyph in primary (major) or tertiary (minor) and its name.
class ChordChip final : public PressableButton
{
public:
    explicit ChordChip(const DiatonicChord& chord)
        : m_minor(chord.minor)
    {
        setObjectName(QStringLiteral("circle.chord.") + chord.name);
        setLabel(chord.name);
        setCursor(Qt::PointingHandCursor);
    }
    bool isMinor() const { return m_minor; }
    QColor glyphColour() const
    {
        const ColorScheme& c = uiColours();
        return m_minor ? (c.tertiary.isValid() ? c.tertiary : c.secondary) : c.primary;
    }
    QSize sizeHint() const override
    {
        // Measured with the same labelFont that paintEvent draws with, or the text wouldn't fit;
        // rounding up keeps a fraction of a pixel from cutting the name.
        return {int(std::ceil(12 + pressable::glyphSize + pressable::glyphGap
                    + QFontMetricsF(labelFont()).horizontalAdvance(text()) + 14)),
            40};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& c = uiColours();
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 14, 14);
        p.fillPath(shape, c.surfaceContainerHighest);
        pressable::paintStateLayer(p, shape, c.onSurface, isEnabled(), isDown(), focusShown(), hovered());
        const double x = pressable::paintLeadingIcon(p, 12, height(), QStringLiteral("music_note"), glyphColour());
        p.setFont(labelFont());
        p.setPen(c.onSurface);
        p.drawText(QRectF(x, 0, width() - x - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    static QFont labelFont()
    {
        QFont font = uiTheme().text.labelLarge.font();
        font.setWeight(QFont::DemiBold);
        return font;
    }
    bool m_minor;
};

} // namespace

CircleWheel::CircleWheel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("circle.wheel"));
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    followTheme(this, [this] { update(); });
}

// Emits nothing, so the screen can call it from its tapped handler without starting a loop.
void CircleWheel::setSelected(int position)
{
    if (position == m_selected)
        return;
    m_selected = position;
    update();
}

// Returns -1 in the middle and outside the wheel: at 300 px wide, a tap counts from 42 to 150 px
// from the centre. The distance plays no further part, so a tap on a minor picks the major key
// outside it.
int CircleWheel::positionAt(const QPointF& point, double width)
{
    const double r = width / 2;
    const double distance = std::hypot(point.x() - r, point.y() - r);
    if (distance < 0.14 * width || distance > r)
        return -1;
    // With y pointing down, atan2 already grows clockwise, but from 3 o'clock; the quarter turn
    // moves zero to 12 o'clock, and the upper left quarter, now negative, is lifted to 270° …
    // 360°. Half a segment is then added before dividing by 30°: 90° gives 105 / 30 = 3.5, so
    // position 3, and 350° gives 12.17, which % 12 brings back to 0.
    double angle = std::atan2(point.y() - r, point.x() - r) + std::numbers::pi / 2;
    if (angle < 0)
        angle += 2 * std::numbers::pi;
    // The small allowance keeps a tap exactly on a border with the later key despite rounding.
    return int(std::floor((angle + std::numbers::pi / 12) / (std::numbers::pi / 6) + 1e-9)) % 12;
}

void CircleWheel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The wheel is a square at the top left with the shorter side as its width; mouseReleaseEvent
    // measures with the same value, so taps meet what is drawn.
    const double w = std::min(width(), height());
    const QPointF c(w / 2, w / 2);
    const ColorScheme& colours = uiColours();
    // A segment is an arc along the middle of its ring, drawn with a pen almost as wide as the
    // ring; the 3 px taken off leave a gap between the rings.
    const auto ring = [&](double inner, double outer, int k, const QColor& colour) {
        const double radius = (inner + outer) / 2;
        QPen pen(colour, outer - inner - 3);
        // The default square cap would run past the ends of the arc into the next segment.
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
        // Qt counts degrees anticlockwise from 3 o'clock; the wheel clockwise from 12 o'clock.
        const double start = k * 30.0 - 15.0;
        // 30° less 0.02 radians, about 28.85°, leaves a thin gap between neighbours. drawArc takes
        // sixteenths of a degree and a negative span as clockwise: k = 0 starts at 105°, which is
        // 1680, and spans -462.
        const double sweep = (std::numbers::pi / 6 - 0.02) * 180 / std::numbers::pi;
        p.drawArc(box, int(std::lround((90 - start) * 16)), int(std::lround(-sweep * 16)));
    };
    for (int k = 0; k < 12; ++k) {
        const bool on = k == m_selected;
        ring(0.34 * w, 0.5 * w, k, on ? colours.primary : withOpacity(colours.surfaceContainerHighest, 0.9));
        ring(0.2 * w, 0.34 * w, k, on ? withOpacity(colours.primary, 0.55) : colours.surfaceContainerHigh);
    }
    QFont major = uiTheme().text.titleMedium.font();
    major.setPointSizeF(15);
    major.setWeight(QFont::ExtraBold);
    QFont minor = uiTheme().text.labelMedium.font();
    minor.setPointSizeF(11);
    minor.setWeight(QFont::DemiBold);
    // The names are drawn in a second pass, so no segment is painted over them.
    for (int k = 0; k < 12; ++k) {
        const bool on = k == m_selected;
        const double angle = k * std::numbers::pi / 6;
        // Sine for x and minus cosine for y put k = 0 at the top and k = 3 at the right, as
        // positionAt reads them.
        const auto at = [&](double radius) { return QPointF(c.x() + radius * std::sin(angle), c.y() - radius * std::cos(angle)); };
        const QPointF outer = at((0.34 + 0.5) / 2 * w), inner = at((0.2 + 0.34) / 2 * w);
        p.setFont(major);
        p.setPen(on ? colours.onPrimary : colours.onSurface);
        p.drawText(QRectF(outer.x() - 40, outer.y() - 20, 80, 40), Qt::AlignCenter, QString::fromLatin1(kKeys[k]));
        p.setFont(minor);
        p.setPen(on ? colours.onPrimary : colours.onSurfaceVariant);
        p.drawText(QRectF(inner.x() - 30, inner.y() - 15, 60, 30), Qt::AlignCenter, QString::fromLatin1(kMinors[k]));
    }
}

void CircleWheel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int position = positionAt(event->position(), std::min(width(), height()));
    if (position >= 0)
        emit tapped(position);
}

CircleOfFifthsScreen::CircleOfFifthsScreen(const ToolLookup& tools, std::unique_ptr<TonePlayer> piano, QWidget* parent)
    : QWidget(parent)
    , m_player(std::move(piano))
{
    setObjectName(QStringLiteral("circleScreen"));
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(16, 16, 16, 32);
    column->setSpacing(16);
    m_wheel = new CircleWheel;
    // Tapping the key already selected still plays its chord again.
    connect(m_wheel, &CircleWheel::tapped, this, [this](int position) {
        Haptics::current().selection();
        select(position);
        const QList<DiatonicChord> chords = diatonicChords(keyAt(position));
        if (!chords.isEmpty())
            play(chords.first());
    });
    column->addWidget(m_wheel);
    auto* card = new Surface(&ColorScheme::surfaceContainerHigh, CornerRadii::all(22));
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(18, 16, 18, 16);
    cardColumn->setSpacing(8);
    m_title = new TextLabel(QString(), &TypeScale::titleLarge);
    m_title->setObjectName(QStringLiteral("circle.title"));
    m_title->setWeight(800);
    m_signature = new TextLabel(QString(), &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    m_signature->setObjectName(QStringLiteral("circle.signature"));
    cardColumn->addWidget(m_title);
    cardColumn->addWidget(m_signature);
    cardColumn->addSpacing(4);
    cardColumn->addWidget(new SectionLabel(QStringLiteral("Chords that live in this key")));
    m_chips = new QWidget;
    auto* wrap = new WrapLayout(8, m_chips);
    wrap->setContentsMargins(0, 0, 0, 0);
    cardColumn->addWidget(m_chips);
    cardColumn->addWidget(new TextLabel(QStringLiteral("Tap a chord to hear it · hold to copy it for your lyrics"),
        &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant));
    column->addWidget(card);
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new PageBody(list, 480));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ToolScaffold(tools, QStringLiteral("circleOfFifths"), scroll, {}, nullptr, this));
    // Needs the wheel, the labels and the chips' layout, so it comes last.
    refresh();
}

// The player is handed to releaseTonePlayer instead of being left to the member's own destruction.
CircleOfFifthsScreen::~CircleOfFifthsScreen() { releaseTonePlayer(std::move(m_player)); }

int CircleOfFifthsScreen::selected() const { return m_wheel->selected(); }

// Positions from 12 on wrap, so 13 gives G; the position must not be negative.
QString CircleOfFifthsScreen::keyAt(int position) { return QString::fromLatin1(kKeys[std::size_t(position % 12)]); }

QString CircleOfFifthsScreen::minorAt(int position) { return QString::fromLatin1(kMinors[std::size_t(position % 12)]); }

// Expects 0 … 11. Up to 6 the position is itself the number of sharps; past that the flats are
// what is left to 12. Position 2 gives "2 sharps: F# C#", and 8 gives 12 - 8 = 4, so "4 flats: Bb
// Eb Ab Db". The count never passes 6, the length of both tables.
QString CircleOfFifthsScreen::signature(int i)
{
    if (i == 0)
        return QStringLiteral("No sharps or flats");
    const bool sharps = i <= 6;
    const int n = sharps ? i : 12 - i;
    QStringList names;
    for (int k = 0; k < n; ++k)
        names << QString::fromLatin1(sharps ? kSharps[std::size_t(k)] : kFlats[std::size_t(k)]);
    return QStringLiteral("%1 %2%3: %4")
        .arg(n)
        .arg(sharps ? QStringLiteral("sharp") : QStringLiteral("flat"))
        .arg(n == 1 ? QString() : QStringLiteral("s"))
        .arg(names.join(QLatin1Char(' ')));
}

void CircleOfFifthsScreen::select(int position)
{
    m_wheel->setSelected(position);
    refresh();
}

void CircleOfFifthsScreen::refresh()
{
    const int i = m_wheel->selected();
    m_title->setText(keyAt(i) + QStringLiteral(" major · relative minor ") + minorAt(i));
    m_signature->setText(signature(i));
    QLayout* wrap = m_chips->layout();
    // Old chips are hidden and detached at once so that they don't show beside the new ones;
    // deleteLater then destroys them from the event loop, not while a handler of theirs may still
    // be running.
    while (QLayoutItem* item = wrap->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    for (const DiatonicChord& chord : diatonicChords(keyAt(i))) {
        auto* chip = new ChordChip(chord);
        // The chord is captured by value, since the list it comes from is gone after the loop.
        connect(chip, &QAbstractButton::clicked, this, [this, chord] { play(chord); });
        const QString name = chord.name;
        new PressAndHold(chip, [this, name] { copy(name); });
        wrap->addWidget(chip);
    }
}

// Turns note numbers into equal-tempered pitches, with 69 as the A at 440 Hz: 12 notes up doubles
// the frequency, and 60 gives about 261.6 Hz. Without a player nothing sounds.
void CircleOfFifthsScreen::play(const DiatonicChord& chord)
{
    if (!m_player)
        return;
    std::vector<double> frequencies;
    for (int note : chord.triad())
        frequencies.push_back(440.0 * std::pow(2.0, (note - 69) / 12.0));
    fireAndForget(m_player->playChord(std::move(frequencies)));
}

void CircleOfFifthsScreen::copy(const QString& name)
{
    // The clipboard is filled before the check, so the chord is copied even when the page is no
    // longer shown and the message is left out.
    QGuiApplication::clipboard()->setText(QStringLiteral("[") + name + QStringLiteral("]"));
    if (!isStillShown(QPointer<QWidget>(this)))
        return;
    if (SnackBarHost* bars = SnackBarHost::of(this)) {
        bars->hideCurrent();
        bars->show(QStringLiteral("Copied [") + name + QStringLiteral("] — paste it into your lyrics"), std::nullopt, 2000);
    }
}
