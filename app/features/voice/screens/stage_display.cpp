/*
 * Draws a rounded panel that tells the singer what to do on the current beat. The owner pushes
 * state in through show, which works out the flags first, then the texts, and ends in applyColours
 * so that colours follow the new state. The row of dots keeps no state of its own: it reads the
 * dot count, the active dot and the accent back from the display each time it paints.
 */
#include "features/voice/screens/stage_display.h"

#include "kit/ui/icon_label.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr double kDot = 10;
constexpr double kDotGap = 8;

// The length is passed on because a string_view need not end in a null character.
QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The dots of the phrase; painted by the display's colours.
class DotRow final : public QWidget
{
public:
    explicit DotRow(const StageDisplay* display) : m_display(display) { setFixedHeight(int(kDot) + 4); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const int count = m_display->dotCount();
        if (count == 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Gaps lie only between dots: five dots take 5 * 10 + 4 * 8 = 82 pixels, so in a row 300
        // wide the first starts at x = 109.
        const double total = count * kDot + (count - 1) * kDotGap;
        double x = (width() - total) / 2;
        const QColor accent = m_display->accent();
        for (int i = 0; i < count; ++i) {
            // An empty activeDot equals no index, so while resting or idle the whole row is faint.
            const bool on = m_display->activeDot() == i;
            p.setBrush(on ? accent : withOpacity(accent, 0.22));
            p.drawEllipse(QRectF(x, (height() - kDot) / 2, kDot, kDot));
            x += kDot + kDotGap;
        }
    }

private:
    // Not owned; the display owns this row through its layout.
    const StageDisplay* m_display;
};

} // namespace

StageDisplay::StageDisplay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("warmup.stage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 14, 20, 14);
    column->setSpacing(2);
    m_title = new TextLabel({}, &TypeScale::titleMedium, &ColorScheme::onSurfaceVariant);
    m_title->setObjectName(QStringLiteral("warmup.stage.title"));
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setWeight(700);
    column->addWidget(m_title);
    m_big = new QLabel;
    m_big->setObjectName(QStringLiteral("warmup.stage.big"));
    m_big->setTextFormat(Qt::PlainText);
    m_big->setAlignment(Qt::AlignCenter);
    column->addWidget(m_big);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    line->addStretch(1);
    m_mic = new IconLabel(QStringLiteral("mic"), 20, &ColorScheme::primary);
    m_mic->setObjectName(QStringLiteral("warmup.stage.mic"));
    line->addWidget(m_mic);
    m_line = new TextLabel({}, &TypeScale::titleSmall, &ColorScheme::onSurface);
    m_line->setObjectName(QStringLiteral("warmup.stage.line"));
    line->addWidget(m_line);
    line->addStretch(1);
    column->addLayout(line);
    m_dotRow = new DotRow(this);
    column->addSpacing(6);
    column->addWidget(m_dotRow);
    // Registered after the child widgets are made, because applyColours uses the big label, the
    // microphone icon and the dot row.
    followTheme(this, [this] { applyColours(); });
    show(false, std::nullopt, WarmupExercise::of(WarmupExercise::fiveTone));
}

QColor StageDisplay::accent() const
{
    const ColorScheme& c = coloursOf(this);
    // Singing and idle use the primary colour, a rest the tertiary one, or the secondary where the
    // scheme sets no valid tertiary.
    if (!m_rest)
        return c.primary;
    return c.tertiary.isValid() ? c.tertiary : c.secondary;
}

// A step counts only while playing, so a leftover step passed with playing false still gives the
// idle prompt. The dot count comes from the exercise and is shown even when idle; a sing step with
// index 2 lights the third dot. Like any member named show, this hides QWidget::show() for callers
// that hold a StageDisplay.
void StageDisplay::show(bool playing, const std::optional<WarmupStep>& step, const WarmupExercise& exercise)
{
    const bool current = playing && step;
    m_playing = playing;
    m_rest = current && step->kind() == StepKind::rest;
    m_dots = int(exercise.intervals.size());
    m_activeDot = current && step->kind() == StepKind::sing ? step->index() : std::nullopt;

    QString title = fromUtf8(exercise.label);
    if (current)
        title += QStringLiteral(" · key of ") + QString::fromStdString(step->rootName());
    m_title->setText(title);
    if (!current) {
        m_big->setText(QStringLiteral("🎤"));
        m_line->setText(QStringLiteral("Press start, then sing with the piano"));
    } else if (m_rest) {
        m_big->setText(QString::number(step->countdown().value_or(0)));
        m_line->setText(step->nextKey() ? QStringLiteral("Breathe — next key ") + QString::fromStdString(*step->nextKey())
                                        : QStringLiteral("Breathe — almost done"));
    } else {
        m_big->setText(QString::fromStdString(step->noteName().value_or(std::string())));
        m_line->setText(QStringLiteral("Sing with the chord"));
    }
    m_mic->setVisible(current && !m_rest);
    // Comes last, since accent depends on the m_rest set above.
    applyColours();
}

void StageDisplay::applyColours()
{
    QFont font = themeOf(this).text.displayLarge.font();
    font.setPixelSize(80);
    font.setWeight(QFont::Black);
    m_big->setFont(font);
    QPalette palette = m_big->palette();
    palette.setColor(QPalette::WindowText, m_playing ? accent() : coloursOf(this).onSurface);
    m_big->setPalette(palette);
    m_mic->setColour(accent());
    // The row paints itself, so it needs its own update beside the one for the panel.
    m_dotRow->update();
    update();
}

void StageDisplay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const ColorScheme& c = coloursOf(this);
    p.setBrush(c.surfaceContainer.isValid() ? c.surfaceContainer : c.surface);
    // Insets by half a pixel on each side, so a 300 by 200 panel draws a 299 by 199 box and its
    // rounded edge stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(box, 24, 24);
    // A second coat over the opaque base: a tenth of the accent, so the panel's tint changes
    // between singing and resting.
    p.setBrush(withOpacity(accent(), 0.10));
    p.drawRoundedRect(box, 24, 24);
}
