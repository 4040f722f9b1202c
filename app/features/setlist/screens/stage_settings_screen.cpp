/*
 * Lays out the page of stage settings and draws its live sample of lyric and chord. The controls
 * write to StageSettings, whose changed signal runs sync(); that sets the controls, the number
 * labels and the preview from the stored values. The preview keeps its own copy of the sizes and
 * placement, and its measuring and painting both go through layoutLines(), so they agree on where
 * lines break. The key list at the bottom is help text and handles no keys.
 */
#include "features/setlist/screens/stage_settings_screen.h"

#include "features/lyrics/ui/chord_chip.h"
#include "kit/furniture/page_app_bar.h"
#include "kit/furniture/page_body.h"
#include "kit/theme/emoji_font.h"
#include "kit/theme/type_scale.h"
#include "kit/ui/card.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/segmented_control.h"
#include "kit/ui/slider.h"
#include "kit/ui/switch_row.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The preview's measures in pixels: the space around its content and the gap between chip and
// text. The line height is a factor of the text size, so 30 px text takes lines of 42 px. Height
// calculation and painting share them, which keeps the text inside the card.
constexpr double kPadding = 16;
constexpr double kChipGap = 10;
constexpr double kLineHeight = 1.4;
const QString kChord = QStringLiteral("G");

// The bordered box of one key, as printed on a key cap.
class KeyCap final : public QWidget
{
public:
    // The fixed width gives all caps the same column, so the actions beside them start at one left
    // edge.
    explicit KeyCap(const QString& text) : m_text(text) { setFixedSize(128, 30); }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& colours = uiColours();
        p.setPen(QPen(colours.outline, 1));
        p.setBrush(colours.surface);
        // Half a pixel of inset puts the 1-px outline on pixel centres, where it stays sharp and
        // inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        // Works on a copy of the theme's style, so the bolder weight stays with this cap.
        TextStyle style = uiTheme().text.labelMedium;
        style.weight = 700;
        p.setFont(style.font());
        p.setPen(colours.onSurface);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// The slider keeps room for its value bubble above the track; what stands beside it lines up with
// the track (the bottom 32 px) rather than with the whole widget.
constexpr int kTrackBand = 32;

// Centres the widget in a band as high as the track. sliderRow() aligns the band to the bottom,
// where the slider has its track, so both share one middle line.
QWidget* besideTrack(QWidget* widget)
{
    auto* band = new QWidget;
    band->setFixedHeight(kTrackBand);
    auto* layout = new QVBoxLayout(band);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget, 0, Qt::AlignCenter);
    return band;
}

// A slider with the rounded value standing at its right.
QWidget* sliderRow(Slider* slider, TextLabel* value, IconLabel* before = nullptr, IconLabel* after = nullptr)
{
    // From left to right: the optional mark before, the slider with all spare width, the optional
    // mark after, and the value.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    if (before)
        layout->addWidget(besideTrack(before), 0, Qt::AlignBottom);
    layout->addWidget(slider, 1);
    if (after)
        layout->addWidget(besideTrack(after), 0, Qt::AlignBottom);
    // The minimum width and the right alignment keep the slider's length steady when the number
    // goes from one digit to two, as from 9 to 10.
    value->setMinimumWidth(32);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(besideTrack(value), 0, Qt::AlignBottom);
    return row;
}

// Used for the sliders' bubbles and for the labels beside them, so both show the same number.
// Halves go away from zero: 30.5 reads "31".
QString rounded(double value) { return QString::number(std::lround(value)); }

TextLabel* note(const QString& text)
{
    auto* label = new TextLabel(text, &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    label->setWordWrap(true);
    return label;
}

} // namespace

StageSettingsPreview::StageSettingsPreview(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("stageSettings.preview"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    followTheme(this, [this] { update(); });
}

const QString& StageSettingsPreview::sample()
{
    // The line break makes two paragraphs, which layoutLines() wraps separately. The text is built
    // once and returned by reference.
    static const QString text = QStringLiteral("The quick brown fox\njumps over the lazy dog");
    return text;
}

// Unchanged values return early, as sync() calls this for any change of the settings, a switch or
// the scroll speed included. Otherwise the size hints have to be asked for again, because the
// height depends on both sizes; update() covers a change of placement, which may leave the height
// as it was.
void StageSettingsPreview::setValues(double fontSize, double chordSize, LyricPlacement placement)
{
    if (fontSize == m_fontSize && chordSize == m_chordSize && placement == m_placement)
        return;
    m_fontSize = fontSize;
    m_chordSize = chordSize;
    m_placement = placement;
    updateGeometry();
    update();
}

// The size is rounded to whole pixels and kept at 1 or more, since QFont refuses a pixel size of
// 0. The emoji family comes second, so it serves for characters the interface font lacks.
QFont StageSettingsPreview::sampleFont() const
{
    QFont font(uiFontFamily());
    font.setFamilies({uiFontFamily(), emojiFontFamily()});
    font.setPixelSize(std::max(1, int(std::lround(m_fontSize))));
    font.setWeight(QFont::DemiBold);
    return font;
}

// Returns the wrapped lines with their boxes, measured from the top left of the text block.
// lineRects() and paintEvent() move them into the card.
QList<QPair<QString, QRectF>> StageSettingsPreview::layoutLines(double width) const
{
    // Each written line wraps on its own within the card, so a large size never clips.
    const QFont font = sampleFont();
    // Taken from the exact size rather than the rounded font size: at 30 the lines start at 0, 42,
    // 84 and so on.
    const double step = m_fontSize * kLineHeight;
    const QFontMetricsF metrics(font);
    QList<QPair<QString, QRectF>> lines;
    double y = 0;
    for (const QString& paragraph : sample().split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.beginLayout();
        // createLine() gives an invalid line once the paragraph is used up, which ends the loop.
        // The width has to be set before the line's start and length are read, because it decides
        // how many words fit.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A very narrow card can give a negative width; 1 px keeps the layout working.
            line.setLineWidth(std::max(1.0, width));
            // A wrapped line ends in the space it was broken at. Measured along with the text,
            // that space would shift centred and right-placed lines to the left.
            const QString text = paragraph.mid(line.textStart(), line.textLength()).trimmed();
            const double textWidth = metrics.horizontalAdvance(text);
            // For a text of 200 in a width of 300, x is 0 at the left, 50 in the centre and 100 at
            // the right.
            double x = 0;
            if (m_placement == LyricPlacement::center)
                x = (width - textWidth) / 2;
            else if (m_placement == LyricPlacement::right)
                x = width - textWidth;
            // A text wider than the card would give a negative x when centred or placed right; it
            // starts at 0 instead, and its box is cut to the width.
            lines.append({text, QRectF(std::max(0.0, x), y, std::min(textWidth, width), step)});
            y += step;
        }
        layout.endLayout();
    }
    return lines;
}

// The card less its padding: a card 480 wide has content from 16 to 464, which is 448.
QRectF StageSettingsPreview::contentRect() const
{
    return QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
}

// The chip stands on a row of its own at the top and follows the same placement as the text. With
// a chip 40 wide in that content, x is 16, 220 or 424.
QRectF StageSettingsPreview::chipRect() const
{
    const QRectF area = contentRect();
    const QSizeF size = chord_chip::size(kChord, m_chordSize);
    double x = area.left();
    if (m_placement == LyricPlacement::center)
        x = area.center().x() - size.width() / 2;
    else if (m_placement == LyricPlacement::right)
        x = area.right() - size.width();
    return QRectF(QPointF(x, area.top()), size);
}

// The text block starts below the chip. paintEvent() works out the same offset for itself, so a
// change to one has to be made in the other for these boxes to match what is drawn.
QList<QRectF> StageSettingsPreview::lineRects() const
{
    const QRectF area = contentRect();
    const double top = chipRect().bottom() + kChipGap;
    QList<QRectF> rects;
    for (const auto& [text, box] : layoutLines(area.width()))
        rects.append(box.translated(area.left(), top));
    return rects;
}

// Adds up padding, chip, gap and lines. With text at 30, two lines and a chip 24 high, that is 32
// + 24 + 10 + 84 = 150. Rounding up keeps the last line from losing a fraction of a pixel.
int StageSettingsPreview::heightForWidth(int width) const
{
    const double inner = width - 2 * kPadding;
    const double text = layoutLines(inner).size() * m_fontSize * kLineHeight;
    return int(std::ceil(2 * kPadding + chord_chip::size(kChord, m_chordSize).height() + kChipGap + text));
}

// Both hints get their height from heightForWidth(), so they move with the sizes; this is why
// setValues() calls updateGeometry().
QSize StageSettingsPreview::sizeHint() const { return QSize(480, heightForWidth(480)); }

QSize StageSettingsPreview::minimumSizeHint() const { return QSize(160, heightForWidth(160)); }

void StageSettingsPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& colours = uiColours();
    p.setPen(Qt::NoPen);
    p.setBrush(colours.surfaceContainerHigh);
    p.drawRoundedRect(QRectF(rect()), 20, 20);
    chord_chip::paint(p, chipRect(), kChord, m_chordSize);

    const QRectF area = contentRect();
    const double top = chipRect().bottom() + kChipGap;
    p.setFont(sampleFont());
    p.setPen(colours.onSurface);
    for (const auto& [text, box] : layoutLines(area.width())) {
        const QRectF placed = box.translated(area.left(), top);
        // The box already carries the placement, so the text is drawn from its left edge. The
        // drawing area runs on to the edge of the content rather than stopping at the measured
        // width, so a small difference between measured and drawn width cuts nothing off.
        p.drawText(QRectF(placed.left(), placed.top(), area.right() - placed.left(), placed.height()),
            Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

// The small capital heading of this page, also used by StageDisplaySheet for its "Placement" line
// so that the two look alike. The upper case is applied to the text itself.
TextLabel* StageSettingsScreen::_label(const QString& text)
{
    auto* label = new TextLabel(text.toUpper(), &TypeScale::labelSmall, &ColorScheme::onSurfaceVariant);
    label->setWeight(700);
    label->setLetterSpacing(0.6);
    return label;
}

// The order here is the order on the page, and a row's index goes into its part names: "Space" is
// stageSettings.key.0. Moving a row renames the parts after it.
const QList<StageSettingsScreen::KeyHelp>& StageSettingsScreen::keyRows()
{
    static const QList<KeyHelp> rows = {
        {QStringLiteral("Space"), QStringLiteral("Start / pause the scroll")},
        {QStringLiteral("↓ / Page Down"), QStringLiteral("Nudge the sheet down")},
        {QStringLiteral("↑ / Page Up"), QStringLiteral("Nudge the sheet up")},
        {QStringLiteral("→ / N"), QStringLiteral("Next song in the setlist")},
        {QStringLiteral("←"), QStringLiteral("Previous song (first song: back to the top)")},
        {QStringLiteral("Home"), QStringLiteral("Back to the top of the song")},
        {QStringLiteral("B"), QStringLiteral("Blackout (any key wakes)")},
    };
    return rows;
}

StageSettingsScreen::StageSettingsScreen(StageSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("stageSettings"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(new PageAppBar(QStringLiteral("Stage settings")));

    auto* column = new QWidget;
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(16, 8, 16, 40);
    col->setSpacing(10);
    int headings = 0;
    // Numbers the headings in the order they are added, from stageSettings.heading.0 for the
    // placement to 4 for the pedal. A section put in between shifts the numbers after it. The
    // counter is a local captured by reference, so the lambda must not be kept beyond this
    // constructor.
    const auto section = [col, &headings](const QString& title) {
        col->addSpacing(10);
        TextLabel* heading = _label(title);
        heading->setObjectName(QStringLiteral("stageSettings.heading.%1").arg(headings++));
        col->addWidget(heading);
    };

    section(QStringLiteral("Lyric placement"));
    // The order of the segments has to follow the values of LyricPlacement, because index and enum
    // are cast into each other here and in sync().
    m_placement = new SegmentedControl(QStringLiteral("stageSettings.placement"),
        {{QStringLiteral("Left"), QStringLiteral("format_align_left"), QStringLiteral("left")},
            {QStringLiteral("Centre"), QStringLiteral("format_align_center"), QStringLiteral("center")},
            {QStringLiteral("Right"), QStringLiteral("format_align_right"), QStringLiteral("right")}},
        int(settings.placement()));
    connect(m_placement, &SegmentedControl::picked, this,
        [this](int index) { m_settings.setPlacement(LyricPlacement(index)); });
    col->addWidget(m_placement);

    col->addSpacing(6);
    m_dark = new SwitchRow(QStringLiteral("Dark stage"),
        QStringLiteral("Keep the stage & practice screens dark — easier on the eyes in a dark venue"));
    m_dark->setObjectName(QStringLiteral("stageSettings.dark"));
    connect(m_dark, &SwitchRow::toggled, this, [this](bool on) { m_settings.setDarkStage(on); });
    col->addWidget(m_dark);
    m_nashville = new SwitchRow(QStringLiteral("Nashville numbers"),
        QStringLiteral("Show chords as 1–4–5 relative to each song's key (set the key on the song, or the first chord "
                       "is used)"));
    m_nashville->setObjectName(QStringLiteral("stageSettings.nashville"));
    connect(m_nashville, &SwitchRow::toggled, this, [this](bool on) { m_settings.setNashville(on); });
    col->addWidget(m_nashville);

    section(QStringLiteral("Text size"));
    m_fontSize = new Slider(StageSettings::kMinFontSize, StageSettings::kMaxFontSize);
    m_fontSize->setObjectName(QStringLiteral("stageSettings.fontSize"));
    // The count goes with the limits from StageSettings: if those move, the same number of
    // divisions gives steps of another size. The chord slider's 50 below depends on its limits in
    // the same way.
    m_fontSize->setDivisions(21);
    m_fontSize->setValueLabel(rounded);
    m_fontSizeValue = new TextLabel({}, &TypeScale::labelLarge);
    m_fontSizeValue->setObjectName(QStringLiteral("stageSettings.fontSizeValue"));
    connect(m_fontSize, &Slider::changed, this, [this](double value) { m_settings.setFontSize(value); });
    col->addWidget(sliderRow(m_fontSize, m_fontSizeValue));

    // Stays at its default values until sync() hands it the settings. It shows the chord size as
    // well, though it stands above that slider.
    m_preview = new StageSettingsPreview;
    col->addWidget(m_preview);

    section(QStringLiteral("Chord size"));
    col->addWidget(note(QStringLiteral("How big the chord pills render above the lyrics — fully independent of the "
                                       "text size, because eyesight and taste vary.")));
    m_chordSize = new Slider(StageSettings::kMinChordSize, StageSettings::kMaxChordSize);
    m_chordSize->setObjectName(QStringLiteral("stageSettings.chordSize"));
    m_chordSize->setDivisions(50);
    m_chordSize->setValueLabel(rounded);
    m_chordSizeValue = new TextLabel({}, &TypeScale::labelLarge);
    m_chordSizeValue->setObjectName(QStringLiteral("stageSettings.chordSizeValue"));
    connect(m_chordSize, &Slider::changed, this, [this](double value) { m_settings.setChordSize(value); });
    col->addWidget(sliderRow(m_chordSize, m_chordSizeValue));

    section(QStringLiteral("Default scroll speed"));
    col->addWidget(note(QStringLiteral("Starting pace for a song you haven’t tuned yet. On stage, the + / – buttons "
                                       "adjust it and remember your choice per song.")));
    // The range is written out here, unlike the two size sliders, which take theirs from
    // StageSettings. No divisions are set, so fractions go to the settings as they come and just
    // the shown number is rounded.
    m_scrollSpeed = new Slider(8, 140);
    m_scrollSpeed->setObjectName(QStringLiteral("stageSettings.scrollSpeed"));
    m_scrollSpeed->setValueLabel(rounded);
    m_scrollSpeedValue = new TextLabel({}, &TypeScale::labelLarge);
    m_scrollSpeedValue->setObjectName(QStringLiteral("stageSettings.scrollSpeedValue"));
    connect(m_scrollSpeed, &Slider::changed, this, [this](double value) { m_settings.setScrollSpeed(value); });
    col->addWidget(sliderRow(m_scrollSpeed, m_scrollSpeedValue,
        new IconLabel(QStringLiteral("directions_walk"), 20, &ColorScheme::onSurfaceVariant),
        new IconLabel(QStringLiteral("directions_run"), 20, &ColorScheme::onSurfaceVariant)));

    section(QStringLiteral("Foot pedal / keyboard"));
    auto* pedal = new Card;
    auto* keys = new QVBoxLayout(pedal);
    keys->setContentsMargins(16, 14, 16, 14);
    keys->setSpacing(8);
    auto* intro = new TextLabel(QStringLiteral("Bluetooth page-turner pedals (AirTurn, PageFlip…) work as keyboards — "
                                               "pair one and the stage view is hands-free:"),
        &TypeScale::bodyMedium);
    intro->setWordWrap(true);
    intro->setObjectName(QStringLiteral("stageSettings.pedalIntro"));
    keys->addWidget(intro);
    for (int i = 0; i < keyRows().size(); ++i) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        auto* cap = new KeyCap(keyRows()[i].key);
        cap->setObjectName(QStringLiteral("stageSettings.key.%1").arg(i));
        // The cap paints its text itself, so without this name a screen reader would have nothing
        // to read.
        cap->setAccessibleName(keyRows()[i].key);
        line->addWidget(cap);
        auto* action = new TextLabel(keyRows()[i].action, &TypeScale::bodyMedium);
        action->setObjectName(QStringLiteral("stageSettings.key.%1.action").arg(i));
        action->setWordWrap(true);
        line->addWidget(action, 1);
        keys->addWidget(row);
    }
    col->addWidget(pedal);
    col->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("stageSettings.scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, and the horizontal bar is off, so long notes
    // wrap to the window instead of running out to the side.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new PageBody(column, 780));
    // Leaves the viewport unfilled, so that the page's own background shows through.
    scroll->viewport()->setAutoFillBackground(false);
    page->addWidget(scroll, 1);

    // sync() uses the controls made above, so the connection and the first call come last. That
    // call also fills the number labels, which were created empty.
    connect(&m_settings, &StageSettings::changed, this, &StageSettingsScreen::sync);
    sync();
}

void StageSettingsScreen::sync()
{
    // Silent setters: the page shows the settings without acting on them again.
    m_placement->setSelectedIndex(int(m_settings.placement()));
    m_dark->setChecked(m_settings.darkStage());
    m_nashville->setChecked(m_settings.nashville());
    // Each move of a slider comes straight back here through the changed signal. Setting the value
    // on a slider still being dragged would pull the handle about under the finger, so it is left
    // alone until a sync after the drag.
    if (!m_fontSize->isDragging())
        m_fontSize->setValue(m_settings.fontSize());
    if (!m_chordSize->isDragging())
        m_chordSize->setValue(m_settings.chordSize());
    if (!m_scrollSpeed->isDragging())
        m_scrollSpeed->setValue(m_settings.scrollSpeed());
    // The numbers come from the settings and not from the sliders, so they show what was stored,
    // and they keep up during a drag as well.
    m_fontSizeValue->setText(rounded(m_settings.fontSize()));
    m_chordSizeValue->setText(rounded(m_settings.chordSize()));
    m_scrollSpeedValue->setText(rounded(m_settings.scrollSpeed()));
    m_preview->setValues(m_settings.fontSize(), m_settings.chordSize(), m_settings.placement());
}
