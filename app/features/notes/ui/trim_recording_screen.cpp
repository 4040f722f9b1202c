/*
 * Builds the trim page and keeps it in step with a TrimRecordingState, which owns the selection
 * and does the loading, previewing and saving. The controls only send requests to that state; its
 * changed() signal leads to rebuild(), which writes the current values back into the widgets. A
 * stack switches between a spinner, a notice for unusable files and the editor. A finished save
 * closes the page's route with the new recording's length and file name, while a failed one shows
 * a snack bar and leaves the page open.
 */
#include "features/notes/ui/trim_recording_screen.h"

#include "features/notes/trim/trim_recording_state.h"
#include "features/notes/ui/recording_names.h"
#include "features/notes/ui/waveform_view.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/page_app_bar.h"
#include "kit/ui/button.h"
#include "kit/ui/circular_progress.h"
#include "kit/ui/formatting.h"
#include "kit/ui/navigator.h"
#include "kit/ui/range_slider.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "platform/playback/media_player.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantMap>

#include <cmath>

namespace {

// Rounds to the nearest millisecond, where a plain cast would cut off: 1.2346 s becomes 1235 ms
// and not 1234.
QString seconds(double s) { return formatDuration(std::chrono::milliseconds(std::llround(s * 1000.0))); }

// Minus and plus for one end of the range.
QWidget* nudgePair(const QString& name, const std::function<void(double)>& nudge, QWidget* parent)
{
    auto* pair = new QWidget(parent);
    auto* row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const auto& [glyph, tip, delta] : {std::tuple{"remove", "Earlier", -0.1}, std::tuple{"add", "Later", 0.1}}) {
        auto* b = new IconButton(QString::fromLatin1(glyph), QString::fromLatin1(tip), pair);
        b->setObjectName(QStringLiteral("trimPage.%1.%2").arg(name, delta < 0 ? u"minus" : u"plus"));
        // The lambda keeps its own copy of the callback, because the argument is a temporary that
        // is gone once the pair has been built. The step is 0.1 s, negative for the minus button.
        QObject::connect(b, &QAbstractButton::clicked, pair, [nudge, d = delta]() { nudge(d); });
        row->addWidget(b);
    }
    return pair;
}

} // namespace

// The state is created before any widget, since the editor's label already reads the attachment
// from it.
TrimRecordingScreen::TrimRecordingScreen(AudioAttachment attachment, AudioStorage& storage,
    std::unique_ptr<MediaPlayer> player, QWidget* parent)
    : QWidget(parent)
    , m_state(std::make_unique<TrimRecordingState>(std::move(attachment), storage, std::move(player)))
{
    setObjectName(QStringLiteral("trimPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new PageAppBar(QStringLiteral("Trim recording"), {}, {}, this);
    bar->setObjectName(QStringLiteral("trimPage.appBar"));
    // The button and the small spinner stand side by side in the bar; rebuild() shows one of them
    // while editing and neither while loading or after a failure.
    m_save = new Button(QStringLiteral("Save copy"), ButtonKind::text);
    m_save->setObjectName(QStringLiteral("trimPage.save"));
    m_saving = new CircularProgress;
    m_saving->setObjectName(QStringLiteral("trimPage.saving"));
    m_saving->setDiameter(18);
    m_saving->setStrokeWidth(2);
    bar->addAction(m_save);
    bar->addAction(m_saving);
    column->addWidget(bar);

    auto* body = new QWidget(this);
    m_stack = new QStackedLayout(body);
    column->addWidget(body, 1);

    auto* loading = new QWidget;
    auto* loadingColumn = new QVBoxLayout(loading);
    auto* spinner = new CircularProgress;
    spinner->setObjectName(QStringLiteral("trimPage.loading"));
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    // The order in which pages join the stack matters: rebuild() picks them by index, 0 for
    // loading, 1 for the notice and 2 for the editor.
    m_stack->addWidget(loading);

    auto* unsupported = new TextLabel(QStringLiteral(
        "Trimming works on recordings made in the app (WAV). Imported files can\u2019t be trimmed here."),
        &TypeScale::bodyLarge, &ColorScheme::onSurfaceVariant);
    unsupported->setObjectName(QStringLiteral("trimPage.unsupported"));
    unsupported->setWordWrap(true);
    unsupported->setAlignment(Qt::AlignCenter);
    unsupported->setContentsMargins(32, 0, 32, 0);
    m_stack->addWidget(unsupported);

    auto* editor = new QWidget;
    auto* ec = new QVBoxLayout(editor);
    ec->setContentsMargins(20, 16, 20, 24);
    ec->setSpacing(12);
    m_label = new TextLabel(recordingTitle(m_state->attachment().label), &TypeScale::titleMedium, &ColorScheme::onSurface);
    m_label->setObjectName(QStringLiteral("trimPage.label"));
    ec->addWidget(m_label);
    m_waveform = new WaveformView;
    ec->addWidget(m_waveform);
    m_slider = new RangeSlider;
    m_slider->setObjectName(QStringLiteral("trimPage.range"));
    ec->addWidget(m_slider);
    auto* times = new QHBoxLayout;
    m_startText = new TextLabel({}, &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    m_startText->setObjectName(QStringLiteral("trimPage.start"));
    m_lengthText = new TextLabel({}, &TypeScale::bodyMedium, &ColorScheme::onSurface);
    m_lengthText->setObjectName(QStringLiteral("trimPage.length"));
    m_endText = new TextLabel({}, &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    m_endText->setObjectName(QStringLiteral("trimPage.end"));
    times->addWidget(m_startText);
    times->addStretch(1);
    times->addWidget(m_lengthText);
    times->addStretch(1);
    times->addWidget(m_endText);
    ec->addLayout(times);
    auto* nudges = new QHBoxLayout;
    nudges->addWidget(nudgePair(QStringLiteral("start"), [this](double d) { m_state->nudge(true, d); }, editor));
    nudges->addStretch(1);
    nudges->addWidget(new TextLabel(QStringLiteral("\u00B10.1s"), &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant));
    nudges->addStretch(1);
    nudges->addWidget(nudgePair(QStringLiteral("end"), [this](double d) { m_state->nudge(false, d); }, editor));
    ec->addLayout(nudges);
    m_preview = new Button(QStringLiteral("Preview selection"), ButtonKind::tonal);
    m_preview->setObjectName(QStringLiteral("trimPage.preview"));
    ec->addWidget(m_preview, 0, Qt::AlignHCenter);
    ec->addStretch(1);
    auto* note = new TextLabel(QStringLiteral("Saving keeps the original and adds a trimmed copy."),
        &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    ec->addWidget(note, 0, Qt::AlignHCenter);
    m_stack->addWidget(editor);

    // The slider only asks for a range. The state may refuse a pair shorter than the minimum
    // length, and the accepted values come back through rebuild().
    connect(m_slider, &RangeSlider::rangeRequested, this, [this](double s, double e) { m_state->setRange(s, e); });
    connect(m_preview, &QAbstractButton::clicked, this, [this]() { m_state->preview(); });
    connect(m_save, &QAbstractButton::clicked, this, [this]() {
        // Turns away a click that arrives while a save is running, in addition to the button being
        // hidden then.
        if (!m_state->isSaving())
            m_state->save();
    });
    connect(m_state.get(), &TrimRecordingState::changed, this, &TrimRecordingScreen::rebuild);
    connect(m_state.get(), &TrimRecordingState::saveFailed, this, &TrimRecordingScreen::onSaveFailed);
    connect(m_state.get(), &TrimRecordingState::finished, this, [this](qint64 durationMs, const QString& fileName) {
        closeRouteOf(this, QVariantMap{{QStringLiteral("durationMs"), durationMs}, {QStringLiteral("fileName"), fileName}});
    });
    followTheme(this, [this]() { rebuild(); });
    // The state starts out as loading, so this first call shows the spinner. load() follows once
    // the signals are connected, so no change it reports is missed.
    rebuild();
    m_state->load();
}

// Disconnects before disposing, so that nothing the state sends meanwhile can call rebuild() on a
// page that is being destroyed. The state object itself goes afterwards, with the other members.
TrimRecordingScreen::~TrimRecordingScreen()
{
    disconnect(m_state.get(), nullptr, this, nullptr);
    m_state->dispose();
}

// The page stays open for another try; the Save button returns through rebuild() once the state is
// no longer saving.
void TrimRecordingScreen::onSaveFailed(const QString& message)
{
    if (auto* host = SnackBarHost::of(this)) {
        host->hideCurrent();
        host->show(message, std::nullopt, 4000);
    }
}

// Draws the page from the state alone and is called for state changes and theme changes alike.
// Outside editing it stops after choosing the stack page and hiding the save controls, as there is
// no selection to draw.
void TrimRecordingScreen::rebuild()
{
    const auto& s = *m_state;
    const bool editing = !s.isLoading() && !s.isFailed();
    m_stack->setCurrentIndex(s.isLoading() ? 0 : s.isFailed() ? 1 : 2);
    m_save->setVisible(editing && !s.isSaving());
    m_saving->setVisible(editing && s.isSaving());
    if (!editing)
        return;
    // Compares the contents and copies them only when they differ, so moving the range hands the
    // waveform the same shared vector again.
    if (!m_peaks || *m_peaks != s.peaks())
        m_peaks = std::make_shared<const std::vector<double>>(s.peaks());
    const double duration = s.duration();
    m_waveform->setPeaks(m_peaks);
    // The waveform takes fractions of the whole: 2 s to 5 s of a 10 s recording gives 0.2 and 0.5.
    // A zero duration would divide by zero, so it selects everything instead.
    m_waveform->setFractions(duration > 0 ? s.rangeStart() / duration : 0.0, duration > 0 ? s.rangeEnd() / duration : 1.0);
    const QColor primary = uiColours().primary;
    m_waveform->setColours(primary, withOpacity(primary, 0.35));
    // The bounds go first, so that the values are set against the duration they belong to.
    m_slider->setBounds(0.0, duration);
    m_slider->setValues(s.rangeStart(), s.rangeEnd());
    m_startText->setText(QStringLiteral("Start ") + seconds(s.rangeStart()));
    m_lengthText->setText(QStringLiteral("Length ") + seconds(s.rangeEnd() - s.rangeStart()));
    m_endText->setText(QStringLiteral("End ") + seconds(s.rangeEnd()));
    m_preview->setLabel(s.isPreviewing() ? QStringLiteral("Stop") : QStringLiteral("Preview selection"));
    m_preview->setIconName(s.isPreviewing() ? QStringLiteral("stop") : QStringLiteral("play_arrow"));
}
