/*
 * Builds the sheet of display options and ties its controls to StageSettings in both directions. A
 * control's handler writes a new value to the settings and leaves the controls alone; the
 * settings' changed signal then runs sync(), which sets the controls from what is stored. A change
 * made elsewhere comes in by the same path. showStageDisplaySheet() wraps the widget in a bottom
 * sheet and waits for it to close.
 */
#include "features/setlist/screens/stage_display_sheet.h"

#include "features/setlist/screens/stage_settings_screen.h"
#include "features/setlist/stage/stage_settings.h"
#include "kit/furniture/icon_button.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/segmented_control.h"
#include "kit/ui/switch_row.h"
#include "kit/ui/text_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Added or taken off per press, for text and chords alike: a size of 30 goes to 32 or 28.
constexpr double kStep = 2;

// "Text size  [−] [+]": the steps ask the settings, which clamp.
QWidget* stepRow(const QString& label, const QString& name, IconButton*& down, IconButton*& up)
{
    // The row has no parent until the caller adds it to a layout. The two buttons come back
    // through down and up, so the caller's pointers hold a value only after this call and the
    // signals have to be connected after it.
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addWidget(new TextLabel(label, &TypeScale::bodyLarge), 1);
    // The label goes into both button texts, giving "Text size smaller" beside "Chord size
    // smaller", which tells apart two rows with the same icons.
    down = new IconButton(QStringLiteral("remove"), label + QStringLiteral(" smaller"));
    down->setObjectName(name + QStringLiteral(".down"));
    line->addWidget(down);
    up = new IconButton(QStringLiteral("add"), label + QStringLiteral(" larger"));
    up->setObjectName(name + QStringLiteral(".up"));
    line->addWidget(up);
    return row;
}

} // namespace

StageDisplaySheet::StageDisplaySheet(StageSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("stageDisplay"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(8);
    auto* title = new TextLabel(QStringLiteral("Display"), &TypeScale::titleLarge);
    title->setObjectName(QStringLiteral("stageDisplay.title"));
    column->addWidget(title);

    column->addWidget(stepRow(QStringLiteral("Text size"), QStringLiteral("stageDisplay.fontSize"), m_fontDown,
        m_fontUp));
    // The size is read at the press rather than kept from when the sheet was built, so a step
    // builds on whatever the settings hold by then.
    connect(m_fontDown, &QAbstractButton::clicked, this, [this] { m_settings.setFontSize(m_settings.fontSize() - kStep); });
    connect(m_fontUp, &QAbstractButton::clicked, this, [this] { m_settings.setFontSize(m_settings.fontSize() + kStep); });
    column->addWidget(stepRow(QStringLiteral("Chord size"), QStringLiteral("stageDisplay.chordSize"), m_chordDown,
        m_chordUp));
    connect(m_chordDown, &QAbstractButton::clicked, this,
        [this] { m_settings.setChordSize(m_settings.chordSize() - kStep); });
    connect(m_chordUp, &QAbstractButton::clicked, this,
        [this] { m_settings.setChordSize(m_settings.chordSize() + kStep); });

    column->addSpacing(6);
    column->addWidget(StageSettingsScreen::_label(QStringLiteral("Placement")));
    // The segments' order has to follow the values of LyricPlacement: the picked index is cast to
    // the enum here and the enum back to an index in sync(). Reordering one without the other
    // would store a different side from the one tapped.
    m_placement = new SegmentedControl(QStringLiteral("stageDisplay.placement"),
        {{QString(), QStringLiteral("format_align_left"), QStringLiteral("left")},
            {QString(), QStringLiteral("format_align_center"), QStringLiteral("center")},
            {QString(), QStringLiteral("format_align_right"), QStringLiteral("right")}},
        int(settings.placement()));
    connect(m_placement, &SegmentedControl::picked, this,
        [this](int index) { m_settings.setPlacement(LyricPlacement(index)); });
    column->addWidget(m_placement);

    m_dark = new SwitchRow(QStringLiteral("Dark stage"), QStringLiteral("Keep this screen dark for the venue"));
    m_dark->setObjectName(QStringLiteral("stageDisplay.dark"));
    connect(m_dark, &SwitchRow::toggled, this, [this](bool on) { m_settings.setDarkStage(on); });
    column->addWidget(m_dark);
    m_nashville = new SwitchRow(
        QStringLiteral("Nashville numbers"), QStringLiteral("Show chords as 1–4–5 relative to the song's key"));
    m_nashville->setObjectName(QStringLiteral("stageDisplay.nashville"));
    connect(m_nashville, &SwitchRow::toggled, this, [this](bool on) { m_settings.setNashville(on); });
    column->addWidget(m_nashville);

    // sync() goes through all seven control pointers, which have no value until the lines above
    // have run, so the signal is connected and the first sync made at the end.
    connect(&m_settings, &StageSettings::changed, this, &StageDisplaySheet::sync);
    sync();
}

// Compares with strict bounds, so a button goes dead exactly at its limit. One unit above the
// minimum, "smaller" still works: it asks for a size below the minimum and the settings bring it
// back into range.
void StageDisplaySheet::sync()
{
    const double font = m_settings.fontSize();
    const double chord = m_settings.chordSize();
    m_fontDown->setEnabled(font > StageSettings::kMinFontSize);
    m_fontUp->setEnabled(font < StageSettings::kMaxFontSize);
    m_chordDown->setEnabled(chord > StageSettings::kMinChordSize);
    m_chordUp->setEnabled(chord < StageSettings::kMaxChordSize);
    m_placement->setSelectedIndex(int(m_settings.placement()));
    m_dark->setChecked(m_settings.darkStage());
    m_nashville->setChecked(m_settings.nashville());
}

// The body runs at the call as far as the co_await, so the sheet opens even before the caller
// awaits the task. The content keeps a reference to settings, which therefore has to outlive the
// open sheet. The sheet's QVariant result is dropped, as each option has already been stored when
// it was changed.
QCoro::Task<> showStageDisplaySheet(QWidget* context, StageSettings& settings)
{
    BottomSheetOptions options;
    options.showDragHandle = true;
    // Tall enough for all six rows without scrolling on a short window.
    options.fullHeight = true;
    options.name = QStringLiteral("stageDisplay");
    auto* content = new StageDisplaySheet(settings);
    QCoro::Task<QVariant> shown = showBottomSheet(context, content, options);
    co_await std::move(shown);
}
