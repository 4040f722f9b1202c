/*
 * Runs the page on which a demo's lyrics scroll while a take is recorded. The constructor makes
 * the recorder, player, scroller and metronome first, because the app bar, lyrics and dock built
 * after them keep pointers or references to them. A press on the record button goes through
 * toggleRecord() to startRecording() or stopRecording(), and a successful stop leads to the prompt
 * that adds the take to the project or deletes its file. The steps share the flags m_starting,
 * m_recording and m_stopping, and refresh() carries that state to the widgets. Much of this runs
 * in coroutines that can outlive the page, hence the QPointer copies of it.
 */
#include "features/practice/screens/live_practice_screen.h"

#include "core/async.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/global_nav_button.h"
#include "kit/furniture/icon_button.h"
#include "core/screen_wake.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_controller.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/formatting.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/surface.h"
#include "kit/ui/text_label.h"
#include "kit/ui/text_scale.h"
#include "kit/ui/theme_override.h"
#include "kit/ui/ui_theme.h"
#include "data/audio_storage.h"
#include "features/lyrics/chord_markup.h"
#include "features/lyrics/ui/sectioned_sheet.h"
#include "features/practice/projects/metronome/practice_metronome.h"
#include "features/practice/projects/performance_controller.h"
#include "features/practice/projects/practice_stats.h"
#include "features/practice/screens/live_practice_controls.h"
#include "features/practice/screens/raised_dock.h"
#include "features/practice/screens/record_colour.h"
#include "features/practice/screens/studio/practice_scope.h"
#include "features/setlist/stage/auto_scroller.h"
#include "features/setlist/stage/scroll_speed.h"
#include "features/setlist/stage/stage_settings.h"
#include "features/setlist/ui/qt_scroll_position.h"
#include "features/setlist/ui/scroll_progress_bar.h"
#include "features/metronome/metronome_engine.h"
#include "platform/haptics.h"
#include "platform/playback/media_player.h"
#include "platform/plugin_registry.h"
#include "services/audio_recorder_service.h"
#include "services/recorder_exception.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr qint64 kMessageMs = 7000;
// Serves both as the timer period and as the amount each tick adds to the elapsed time, so five
// ticks count as 1000 ms. Changing it changes both together.
constexpr qint64 kTickMs = 200;
// The constructor's hold and the destructor's release must pass the same reason, so both use this
// constant.
const QString kWakeReason = QStringLiteral("live");

// The lyrics with the progress bar, the "REC" pill and the hint laid over them.
class LyricsStage final : public QWidget
{
public:
    LyricsStage(QScrollArea* area, QWidget* progress, QWidget* pill, QWidget* hint, QWidget* parent = nullptr)
        : QWidget(parent), m_area(area), m_progress(progress), m_pill(pill), m_hint(hint)
    {
        // Takes the four widgets over as children; no layout manages them, so resizeEvent() places
        // them by hand. The cast gives the braced list a single element type, which the range-for
        // needs.
        for (QWidget* w : {static_cast<QWidget*>(area), progress, pill, hint})
            w->setParent(this);
        // The hint and the pill let taps reach the lyrics.
        pill->setAttribute(Qt::WA_TransparentForMouseEvents);
        hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // The lyrics fill the whole stage and the overlays are raised above them one after the other,
    // so the hint ends on top. Everything is derived from the current size, which leaves no
    // positions to keep in step elsewhere.
    void resizeEvent(QResizeEvent*) override
    {
        m_area->setGeometry(rect());
        m_progress->setGeometry(0, 0, width(), m_progress->sizeHint().height());
        m_progress->raise();
        const QSize pill = m_pill->sizeHint();
        m_pill->setGeometry((width() - pill.width()) / 2, 12, pill.width(), pill.height());
        m_pill->raise();
        const QSize hint = m_hint->sizeHint();
        // Despite its name this is the top edge of the hint, whose centre lands at 85 % of the
        // height. With a height of 800 and a 30 px hint: 400 + 280 - 15 = 665, so the centre is at
        // 680.
        const int centreY = height() / 2 + int(0.7 * (height() / 2.0)) - hint.height() / 2;
        m_hint->setGeometry((width() - hint.width()) / 2, centreY, hint.width(), hint.height());
        m_hint->raise();
        // 30 % of the height above the lyrics and 40 % below, so the first line starts low and
        // the last can scroll up to the reading line.
        if (QWidget* box = m_area->widget())
            box->setContentsMargins(20, int(height() * 0.3), 20, int(height() * 0.4));
    }

private:
    QScrollArea* m_area;
    QWidget* m_progress;
    QWidget* m_pill;
    QWidget* m_hint;
};

// A fully rounded capsule: the red "REC" pill and the translucent hint.
class Capsule final : public QWidget
{
public:
    Capsule(QString glyph, QString text, bool rec, QWidget* parent = nullptr)
        : QWidget(parent), m_glyph(std::move(glyph)), m_text(std::move(text)), m_rec(rec)
    {
    }
    QSize sizeHint() const override
    {
        // The 34 px on the left hold the icon and its gap and match the x at which paintEvent()
        // starts the text; 14 px are left on the right. A 50 px text gives a width of 98.
        return QSize(int(QFontMetricsF(textFont()).horizontalAdvance(m_text)) + 34 + 14, 30);
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Colours are looked up at each paint rather than stored, so a change of theme or the dark
        // stage needs no more than a repaint.
        const ColorScheme& c = coloursOf(this);
        const QColor bg = m_rec ? recordColour(this) : withOpacity(c.inverseSurface, 0.6);
        const QColor fg = m_rec ? QColor(Qt::white) : c.onInverseSurface;
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        paintIcon(p, QRectF(10, 0, 18, height()), m_glyph, 16, fg);
        p.setFont(textFont());
        p.setPen(fg);
        // The text box ends 6 px before the right edge, which makes it 8 px wider than the
        // measured text. That slack keeps the rounding down in sizeHint() from clipping the last
        // letter.
        p.drawText(QRectF(34, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }

private:
    // Shared by sizeHint() and paintEvent() so that the text is measured in the font it is drawn
    // in; the "REC" pill is bold and therefore wider.
    QFont textFont() const
    {
        QFont f = themeOf(this).text.labelLarge.font();
        f.setBold(m_rec);
        return f;
    }

    QString m_glyph, m_text;
    bool m_rec;
};

// Rewraps the page as the QPointer<QWidget> that isStillShown() takes; a page already destroyed is
// passed on as null.
bool stillShown(const QPointer<LivePracticeScreen>& page) { return isStillShown(QPointer<QWidget>(page.data())); }

// Owns the recorder for as long as the shutdown takes, since the page that created it is being
// destroyed and cannot wait. Stopping and disposing have separate try blocks so that a failed stop
// still leads to dispose(). Errors are dropped because no page is left to show them.
QCoro::Task<> retireRecorder(std::unique_ptr<AudioRecorderService> recorder, bool stop)
{
    // The file of an interrupted take stays in the recordings folder; it is not added as a take.
    if (stop) {
        try {
            QCoro::Task<> stopping = recorder->stop();
            co_await std::move(stopping);
        } catch (...) {
        }
    }
    try {
        QCoro::Task<> disposing = recorder->dispose();
        co_await std::move(disposing);
    } catch (...) {
    }
}

} // namespace

// The order matters here: services first, then the widgets that use them, then the connections,
// then the first applyLook() and refresh(). refresh() dereferences the overdub button, the banner
// and the record button without a check, so it must not run before the three build methods have
// finished.
LivePracticeScreen::LivePracticeScreen(PracticeScope& scope, QString projectId, LivePracticeParts parts,
    QWidget* parent)
    : QWidget(parent), m_scope(scope), m_projectId(std::move(projectId))
{
    setObjectName(QStringLiteral("livePractice"));
    PerformanceController& controller = scope.performances();
    m_project = controller.byId(m_projectId);
    if (!m_project) // opened only from the demo's own page; a vanished demo still needs a page to close
        m_project = std::make_shared<PerformanceProject>();

    // A capture passed in through the parts wins; otherwise the platform's own is taken from the
    // registry. The player, ticker and metronome engine below follow the same pattern with their
    // own defaults.
    std::shared_ptr<MicrophoneRecording> capture = parts.capture;
    if (!capture)
        capture = scope.registry().get<MicrophoneRecording>(QStringLiteral("microphone recording"));
    m_recorder = std::make_unique<AudioRecorderService>(std::move(capture), scope.preferences());
    m_player = parts.player ? std::move(parts.player) : std::make_unique<MediaPlayer>();

    StageSettings& stage = scope.stageSettings();
    // The speed is chosen in order of precedence: the one saved with the demo, then one worked out
    // from its tempo, then the general stage setting. A demo with both a saved speed of 42 and a
    // tempo of 120 therefore opens at 42.
    double speed = stage.scrollSpeed();
    if (m_project->scrollSpeed)
        speed = *m_project->scrollSpeed;
    else if (m_project->bpm)
        speed = speedFromBpm(m_project->bpm);
    auto position = std::make_unique<QtScrollPosition>();
    // The scroller takes ownership of the position in the lines below, so this raw pointer is kept
    // for attaching the scroll area later and must not be used once m_scroller is gone.
    m_position = position.get();
    std::unique_ptr<FrameTicker> ticker = parts.ticker ? parts.ticker() : std::make_unique<QtFrameTicker>();
    m_scroller = std::make_unique<AutoScroller>(std::move(position), std::move(ticker), speed);

    // Has to exist before buildDock(), which binds a reference to it in the metronome control. Its
    // tempo comes from the demo, or is 100 if the demo has none.
    m_metronome = new PracticeMetronome(
        parts.metronomeEngine ? std::move(parts.metronomeEngine) : std::make_unique<MetronomeEngine>(), this);
    fireAndForget(m_metronome->init(m_project->bpm ? int(*m_project->bpm) : 100));

    // A monotonic reading, so that changes to the wall clock cannot distort the practice time
    // worked out in the destructor.
    m_watchStartUs = scope.clock().monotonicMicroseconds();
    GlobalNavButton::hide();
    ScreenWake::hold(kWakeReason);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar());
    column->addWidget(buildLyrics(), 1);
    auto* banner = new Surface(&ColorScheme::errorContainer);
    auto* bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(16, 10, 16, 10);
    auto* bannerText = new TextLabel(
        QStringLiteral("Microphone permission is needed to record. Enable it in settings and try again."),
        &TypeScale::bodyMedium, &ColorScheme::onErrorContainer);
    bannerText->setObjectName(QStringLiteral("livePractice.permission"));
    bannerText->setWordWrap(true);
    bannerRow->addWidget(bannerText);
    m_banner = banner;
    column->addWidget(banner);
    column->addWidget(buildDock());

    // Can be wired only after buildDock() has created m_meter. From here the levels go straight
    // from the recorder to the meter without passing through the page.
    connect(m_recorder.get(), &AudioRecorderService::levels, m_meter, &LiveInputMeter::setLevel);
    connect(m_scroller.get(), &AutoScroller::changed, this, &LivePracticeScreen::refresh);
    connect(&controller, &PerformanceController::changed, this, &LivePracticeScreen::onProjectsChanged);
    // Stage settings affect both the lyrics sheet and the theme, so the look is applied first and
    // the state of the widgets is brought up to date after it.
    connect(&stage, &StageSettings::changed, this, [this]() {
        applyLook();
        refresh();
    });
    connect(&scope.themeController(), &ThemeController::changed, this, &LivePracticeScreen::applyLook);
    applyLook();
    refresh();
    // Comes last because a refused permission makes the coroutine call refresh(), which needs all
    // the widgets in place.
    fireAndForget(startMonitor());
}

// Undoes the constructor while the members are still alive. The recorder is moved into a coroutine
// that finishes after the page is gone, and the speed is saved before the scroller that holds it
// is reset. Saving the practice time and the speed is started but not awaited, as a destructor
// cannot wait.
LivePracticeScreen::~LivePracticeScreen()
{
    GlobalNavButton::unhide();
    // Integer division drops the part of a second: 90,500,000 µs count as 90 s.
    fireAndForget(m_scope.practiceStats().add(m_projectId,
        (m_scope.clock().monotonicMicroseconds() - m_watchStartUs) / 1'000'000, m_project->title));
    m_tick.cancel();
    m_player->dispose();
    // The recorder is asked to stop only if a take is running and stopRecording() has not already
    // asked it; in both cases it is disposed.
    fireAndForget(retireRecorder(std::move(m_recorder), m_recording && !m_stopping));
    persistSpeed();
    // The position belongs to the scroller, so it must let go of the scroll area before the next
    // line destroys it.
    m_position->attach(nullptr);
    m_scroller.reset();
    m_metronome->dispose();
    ScreenWake::release(kWakeReason);
}

QWidget* LivePracticeScreen::buildAppBar()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("livePractice.appBar"));
    // Follows the user's text scale within limits: 64 px at a scale of 1.0 or less, 102 px at 1.6
    // or more.
    bar->setFixedHeight(int(64 * std::clamp(textScaleFactor(), 1.0, 1.6)));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 8, 4);
    auto* back = new IconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"));
    back->setObjectName(QStringLiteral("livePractice.back"));
    connect(back, &QAbstractButton::clicked, this, [this]() {
        if (Navigator* navigator = Navigator::of(this))
            navigator->maybePop();
    });
    row->addWidget(back);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_kicker = new TextLabel(QStringLiteral("LIVE TAKE"), &TypeScale::labelSmall, &ColorScheme::primary);
    m_kicker->setObjectName(QStringLiteral("livePractice.kicker"));
    m_kicker->setWeight(700);
    m_kicker->setLetterSpacing(1.2);
    const QString title = m_project->title.trimmed();
    m_title = new ElidedLabel(title.isEmpty() ? QStringLiteral("Practice") : title, themeOf(this).text.titleMedium,
        coloursOf(this).onSurface, 1);
    m_title->setObjectName(QStringLiteral("livePractice.title"));
    texts->addStretch();
    texts->addWidget(m_kicker);
    texts->addWidget(m_title);
    texts->addStretch();
    row->addLayout(texts, 1);
    // The tooltip is left empty because refresh() sets it to suit the chosen take. A click flips
    // the checked state by itself, and the refresh() at the end of pickOverdub() sets it back to
    // whether a take is really chosen.
    m_overdubButton = new IconButton(QStringLiteral("layers"), {});
    m_overdubButton->setObjectName(QStringLiteral("livePractice.overdub"));
    m_overdubButton->setCheckable(true);
    connect(m_overdubButton, &QAbstractButton::clicked, this, [this]() { fireAndForget(pickOverdub()); });
    row->addWidget(m_overdubButton);
    auto* tips = new IconButton(QStringLiteral("headset"), QStringLiteral("Recording tips"));
    tips->setObjectName(QStringLiteral("livePractice.tips"));
    connect(tips, &QAbstractButton::clicked, this, [this]() { fireAndForget(showTips()); });
    row->addWidget(tips);
    return bar;
}

// Lyrics made up of blanks count as none. The early return then leaves the scroll area, sheet,
// pill and hint uncreated and the position unattached, which is why applyLook() and refresh() test
// those pointers before using them.
QWidget* LivePracticeScreen::buildLyrics()
{
    if (m_project->lyrics.trimmed().isEmpty()) {
        auto* none = new QWidget;
        none->setObjectName(QStringLiteral("livePractice.noLyrics"));
        auto* column = new QVBoxLayout(none);
        column->addStretch();
        column->addWidget(new IconLabel(QStringLiteral("notes"), 48, &ColorScheme::onSurfaceVariant), 0, Qt::AlignHCenter);
        auto* title = new TextLabel(QStringLiteral("No lyrics yet"), &TypeScale::titleMedium, &ColorScheme::onSurface);
        title->setWeight(700);
        title->setAlignment(Qt::AlignHCenter);
        column->addWidget(title);
        auto* line = new TextLabel(
            QStringLiteral("You can still record, or go back and add lyrics to see them scroll here."),
            &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
        line->setAlignment(Qt::AlignHCenter);
        line->setWordWrap(true);
        column->addWidget(line);
        column->addStretch();
        column->setContentsMargins(32, 0, 32, 0);
        return none;
    }
    m_scrollArea = new QScrollArea;
    m_scrollArea->setObjectName(QStringLiteral("livePractice.lyrics"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    m_sheetBox = new QWidget;
    m_sheetBox->setAutoFillBackground(false);
    auto* boxColumn = new QVBoxLayout(m_sheetBox);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    m_sheet = new SectionedSheet;
    m_sheet->setObjectName(QStringLiteral("livePractice.sheet"));
    boxColumn->addWidget(m_sheet);
    boxColumn->addStretch();
    m_scrollArea->setWidget(m_sheetBox);
    // Must stay after setWidget(), because QScrollArea switches auto-fill on for the widget it is
    // given and so undoes the earlier call.
    m_sheetBox->setAutoFillBackground(false); // the page paints behind the lyrics
    // Catches taps on the empty space around the text; applyLook() installs the same filter on the
    // widgets inside the sheet.
    m_scrollArea->viewport()->installEventFilter(this);
    // The scroller was created before any scroll area existed, so its position is given one here.
    // The progress bar below reads that same position.
    m_position->attach(m_scrollArea);

    auto* progress = new ScrollProgressBar(m_scroller->position());
    progress->setObjectName(QStringLiteral("livePractice.progress"));
    m_recPill = new Capsule(QStringLiteral("fiber_manual_record"), QStringLiteral("REC"), true);
    m_recPill->setObjectName(QStringLiteral("livePractice.rec"));
    m_hint = new Capsule(QStringLiteral("play_arrow"), QStringLiteral("Tap lyrics to scroll"), false);
    m_hint->setObjectName(QStringLiteral("livePractice.hint"));
    return new LyricsStage(m_scrollArea, progress, m_recPill, m_hint);
}

// Needs m_metronome and m_scroller to exist, since the two side controls keep references to them.
// It also sets m_meter and m_recordButton, which the constructor and refresh() rely on.
QWidget* LivePracticeScreen::buildDock()
{
    auto* dock = new RaisedDock;
    dock->setObjectName(QStringLiteral("livePractice.dock"));
    auto* column = new QVBoxLayout(dock);
    column->setContentsMargins(20, 12, 20, 16);
    column->setSpacing(10);
    m_meter = new LiveInputMeter;
    column->addWidget(m_meter);
    auto* row = new QHBoxLayout;
    row->addWidget(new LiveMetronomeControl(*m_metronome), 1);
    m_recordButton = new LiveRecordButton([this]() { fireAndForget(toggleRecord()); });
    row->addWidget(m_recordButton);
    row->addWidget(new LiveSpeedControl(*m_scroller), 1);
    column->addLayout(row);
    return dock;
}

// Runs at construction and again on each change of the stage settings or the app theme. The theme
// override is settled first because the colours and fonts read further down depend on it.
void LivePracticeScreen::applyLook()
{
    // The dark stage: the app's dark theme of the user's accent, on this page alone.
    if (m_scope.stageSettings().darkStage()) {
        ThemeOverride::set(this, AppTheme::dark(m_scope.themeController().seed()));
        m_darkStage = true;
    } else if (std::exchange(m_darkStage, false)) {
        ThemeOverride::clear(this);
    }
    // The title was given a fixed colour and font, unlike the labels that name a role of the
    // scheme, so both have to be handed to it again.
    if (m_title) {
        m_title->setColour(coloursOf(this).onSurface);
        m_title->setFont(themeOf(this).text.titleMedium.font());
    }
    if (m_sheet) {
        const StageSettings& stage = m_scope.stageSettings();
        SectionedSheet::Options options;
        options.fontSize = stage.fontSize();
        options.chordSize = stage.chordSize();
        options.align = lyricAlignment(stage.placement());
        options.transpose = 0;
        m_sheet->setSections(splitSections(m_project->lyrics), options);
        // Setting the sections can replace the widgets in the sheet, so the tap filter is
        // installed after it each time. For a widget that already has it, Qt moves the filter
        // instead of adding a second one.
        for (QWidget* w : m_sheet->findChildren<QWidget*>())
            w->installEventFilter(this);
    }
    update();
}

// Reads the page's state and writes it to the widgets without changing that state, so it can be
// called at any time after construction and as often as needed.
void LivePracticeScreen::refresh()
{
    const bool hasTakes = !m_project->takes.isEmpty();
    m_overdubButton->setVisible(hasTakes);
    if (m_overdub) {
        m_overdubButton->setChecked(true);
        m_overdubButton->setColourRole(&ColorScheme::primary);
        m_overdubButton->setToolTip(QStringLiteral("Overdubbing “") + m_overdub->label + QStringLiteral("”"));
    } else {
        m_overdubButton->setChecked(false);
        m_overdubButton->setColourRole(&ColorScheme::onSurfaceVariant);
        m_overdubButton->setToolTip(QStringLiteral("Overdub: layer over a previous take"));
    }
    if (m_recPill)
        m_recPill->setVisible(m_recording);
    if (m_hint)
        m_hint->setVisible(!m_scroller->isPlaying());
    m_banner->setVisible(!m_micAvailable);
    m_recordButton->setRecording(m_recording, std::chrono::milliseconds(m_elapsedMs));
}

// Looks the demo up again by its id, since the controller may now hold a different object for it.
// Once the demo has been found missing, m_gone makes later signals return at once, so the closing
// is scheduled a single time.
void LivePracticeScreen::onProjectsChanged()
{
    if (m_gone)
        return;
    if (ProjectPtr current = m_scope.performances().byId(m_projectId)) {
        m_project = current;
        refresh();
        return;
    }
    // Deleted elsewhere: close after this frame; a running take is stopped and its file kept.
    m_gone = true;
    QPointer<LivePracticeScreen> self(this);
    QTimer::singleShot(0, this, [self]() {
        if (!self)
            return;
        // The route is looked up when the timer fires, not when it is set, and is closed only if
        // still active, because the user may have left in the meantime.
        if (Route* route = Route::of(self); route && route->isActive())
            route->navigator()->closeRoute(route);
    });
}

// The guard is set on showing because the page may not yet belong to a route in its constructor.
// m_guarded keeps it to one installation; if no route is found, the next show tries again.
void LivePracticeScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_guarded)
        return;
    if (Route* route = Route::of(this)) {
        m_guarded = true;
        QPointer<LivePracticeScreen> self(this);
        // Decides whether the page may be left. A deleted demo may close even during a take; while
        // a stop is under way the answer is no. During a take the request is turned into a stop,
        // so the first press of Back ends the take and brings up the save prompt, and a later one
        // leaves. The guard holds a QPointer because the route may outlive the page.
        route->setPopGuard([self]() {
            if (!self || self->m_gone)
                return true;
            if (self->m_stopping)
                return false;
            if (self->m_recording) {
                fireAndForget(self->stopRecording());
                return false;
            }
            return true;
        });
    }
}

void LivePracticeScreen::paintEvent(QPaintEvent*)
{
    // The scroll area and the sheet do not fill their own background, so this surface is what
    // shows behind the lyrics.
    QPainter(this).fillRect(rect(), coloursOf(this).surface);
}

// Tells a tap from a drag by the distance between press and release: a move of 5 across and 2 down
// adds up to 7 and toggles the scroll, 4 and 4 make 8 and do not. Global coordinates are used
// because the text may move under the pointer in between. Returning false leaves the event to the
// watched widget.
bool LivePracticeScreen::eventFilter(QObject* watched, QEvent* event)
{
    Q_UNUSED(watched);
    if (event->type() == QEvent::MouseButtonPress) {
        m_pressAt = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if ((at - m_pressAt).manhattanLength() < 8) {
            Haptics::current().selection();
            m_scroller->toggle();
        }
    }
    return false;
}

// Feeds the meter before any take is made. A refused permission brings up the banner, whereas a
// monitor that fails to start is ignored: the record button still works and reports its own
// errors.
QCoro::Task<> LivePracticeScreen::startMonitor()
{
    QPointer<LivePracticeScreen> self(this);
    QCoro::Task<bool> asking = m_recorder->hasPermission();
    const bool granted = co_await std::move(asking);
    if (!self)
        co_return;
    if (!granted) {
        m_micAvailable = false;
        refresh();
        co_return;
    }
    try {
        QCoro::Task<> monitoring = m_recorder->startMonitor();
        co_await std::move(monitoring);
    } catch (...) {
    }
}

// Presses during a start or a stop are ignored, so a double press cannot run two of them at once.
QCoro::Task<> LivePracticeScreen::toggleRecord()
{
    if (m_starting || m_stopping)
        co_return;
    if (m_recording) {
        QCoro::Task<> stopping = stopRecording();
        co_await std::move(stopping);
    } else {
        QCoro::Task<> starting = startRecording();
        co_await std::move(starting);
    }
}

void LivePracticeScreen::showMessage(const QString& text, qint64 ms)
{
    if (SnackBarHost* host = SnackBarHost::of(this)) {
        // The current message is removed first, so a new one appears at once instead of waiting
        // its turn. Without a host the text is dropped.
        host->hideCurrent();
        host->show(text, std::nullopt, ms);
    }
}

// Goes through permission, file path, recorder and the optional earlier take in that order, and
// sets m_recording only when all of it is done. An early return therefore leaves the page in its
// idle state.
QCoro::Task<> LivePracticeScreen::startRecording()
{
    if (m_recording || m_starting)
        co_return;
    m_starting = true;
    Haptics::current().medium();
    QPointer<LivePracticeScreen> self(this);
    // Clears the flag on every way out, exceptions included; a flag left set would make the record
    // button dead for good. It goes through a QPointer because the page may be gone by then.
    struct ClearStarting {
        QPointer<LivePracticeScreen> page;
        ~ClearStarting()
        {
            if (page)
                page->m_starting = false;
        }
    } clear{self};

    // Asked again at each take, as the user may have granted the permission since the page opened;
    // a successful start hides the banner.
    QCoro::Task<bool> asking = m_recorder->hasPermission();
    const bool granted = co_await std::move(asking);
    if (!stillShown(self))
        co_return;
    if (!granted) {
        m_micAvailable = false;
        refresh();
        co_return;
    }
    // The time in milliseconds keeps the names of successive takes apart, for example
    // take_1700000000000.wav.
    const QString name = QStringLiteral("take_")
        + QString::number(m_scope.clock().now().millisecondsSinceEpoch()) + QStringLiteral(".wav");
    AudioStorage& storage = m_scope.audioStorage();
    QCoro::Task<QString> resolving = storage.resolve(name);
    const QString path = co_await std::move(resolving);
    if (!stillShown(self))
        co_return;
    m_takePath = path;
    QString failure;
    try {
        QCoro::Task<> starting = m_recorder->start(path);
        co_await std::move(starting);
    } catch (const RecorderException& e) {
        failure = e.message();
    } catch (...) {
        failure = QStringLiteral("The microphone failed to start: ") + describeException(std::current_exception());
    }
    // Both catch blocks only record the text, so the clean-up is written once. m_recording has not
    // been set yet, which leaves just the path to forget.
    if (!failure.isEmpty()) {
        if (stillShown(self)) {
            m_takePath.reset();
            showMessage(failure, kMessageMs);
        }
        co_return;
    }
    bool overdubPlaying = false;
    if (m_overdub) {
        // A copy, because the user may choose another take while the coroutine is suspended.
        const std::optional<AudioAttachment> overdub = m_overdub;
        try {
            QCoro::Task<QString> finding = storage.resolve(overdub->fileName);
            const QString overdubPath = co_await std::move(finding);
            if (!self)
                co_return;
            m_player->stop();
            QCoro::Task<> loading = m_player->setSource(overdubPath);
            co_await std::move(loading);
            if (!self)
                co_return;
            QCoro::Task<> playing = m_player->play(0);
            co_await std::move(playing);
            overdubPlaying = true;
        } catch (...) {
            // Not fatal: the recorder is already running, so the take continues and a message
            // below tells the user.
            overdubPlaying = false;
        }
    }
    if (!stillShown(self))
        co_return;
    m_recording = true;
    m_micAvailable = true;
    m_elapsedMs = 0;
    m_scroller->play();
    // Each timer run is followed by another that tick() starts itself; cancelling m_tick in
    // stopRecording() or the destructor ends the chain.
    m_tick.start(kTickMs, [this]() { tick(); });
    refresh();
    // At most one message is shown, since each would replace the one before. The failed earlier
    // take comes first, then the headphone tip for layering, then the one for the metronome.
    if (m_overdub && !overdubPlaying) {
        // The take goes on without the earlier one rather than leaving the microphone running unseen.
        showMessage(QStringLiteral("Couldn’t play the earlier take — recording without it."), 4000);
    } else if (m_overdub) {
        showMessage(QStringLiteral("Tip: use headphones so the layered take isn’t re-recorded."),
            SnackBarHost::defaultDurationMs);
    } else if (m_metronome->isRunning()) {
        showMessage(QStringLiteral("Tip: use headphones so the metronome isn’t recorded."),
            SnackBarHost::defaultDurationMs);
    }
}

// Counts time by adding the period, so seven ticks show 1400 ms. It updates the record button
// alone, as nothing else on the page depends on the elapsed time, and does not restart the timer
// once the take has ended.
void LivePracticeScreen::tick()
{
    if (!m_recording)
        return;
    m_elapsedMs += kTickMs;
    m_recordButton->setRecording(true, std::chrono::milliseconds(m_elapsedMs));
    m_tick.start(kTickMs, [this]() { tick(); });
}

// m_recording stays true until the recorder has answered, with m_stopping set beside it. The
// destructor reads the two together to avoid asking for a second stop.
QCoro::Task<> LivePracticeScreen::stopRecording()
{
    if (!m_recording || m_stopping)
        co_return;
    m_stopping = true;
    Haptics::current().medium();
    QPointer<LivePracticeScreen> self(this);
    // Runs when the coroutine ends, and the save prompt is awaited inside it. Until the user has
    // answered, m_stopping therefore stays set, the record button does nothing and the pop guard
    // refuses to leave.
    struct ClearStopping {
        QPointer<LivePracticeScreen> page;
        ~ClearStopping()
        {
            if (page) {
                page->m_stopping = false;
                page->refresh();
            }
        }
    } clear{self};

    // The count, the scroll and the earlier take are halted before the wait for the recorder, so
    // m_elapsedMs is final and the page reacts to the press at once.
    m_tick.cancel();
    m_scroller->pause();
    m_player->stop();
    QString failure;
    try {
        QCoro::Task<> stopping = m_recorder->stop();
        co_await std::move(stopping);
    } catch (const RecorderException& e) {
        failure = e.message();
    } catch (...) {
        failure = QStringLiteral("The take couldn’t be saved: ") + describeException(std::current_exception());
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        // No prompt follows a failed stop, so the path is forgotten here; the record button is
        // brought up to date by ClearStopping on return.
        m_recording = false;
        m_takePath.reset();
        if (stillShown(self))
            showMessage(failure, kMessageMs);
        co_return;
    }
    const qint64 duration = m_elapsedMs;
    m_recording = false;
    refresh();
    // If the page is no longer shown there is nowhere to ask, and the recorded file is left as it
    // is without being added to the demo.
    if (stillShown(self)) {
        QCoro::Task<> prompting = promptSaveTake(duration);
        co_await std::move(prompting);
    }
}

QCoro::Task<> LivePracticeScreen::promptSaveTake(qint64 durationMs)
{
    if (!m_takePath)
        co_return;
    QPointer<LivePracticeScreen> self(this);
    const QString path = *m_takePath;
    // Numbered from the count of takes, so a demo with three gets "Take 4". It is fixed before the
    // prompt opens, and the same text is used for the take and the message.
    const QString label = QStringLiteral("Take ") + QString::number(m_project->takes.size() + 1);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("savePrompt"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(8);
    auto* title = new TextLabel(
        QStringLiteral("Take recorded · ") + formatDuration(std::chrono::milliseconds(durationMs)),
        &TypeScale::titleLarge, &ColorScheme::onSurface);
    title->setObjectName(QStringLiteral("savePrompt.title"));
    column->addWidget(title);
    auto* line = new TextLabel(QStringLiteral("Keep this take, or discard it and try again?"), &TypeScale::bodyMedium,
        &ColorScheme::onSurfaceVariant);
    line->setObjectName(QStringLiteral("savePrompt.text"));
    line->setWordWrap(true);
    column->addWidget(line);
    auto* buttons = new QHBoxLayout;
    auto* discard = new Button(QStringLiteral("Discard"), ButtonKind::outlined);
    discard->setObjectName(QStringLiteral("savePrompt.discard"));
    discard->setIconName(QStringLiteral("delete"));
    auto* save = new Button(QStringLiteral("Save take"), ButtonKind::filled);
    save->setObjectName(QStringLiteral("savePrompt.save"));
    save->setIconName(QStringLiteral("check"));
    discard->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    save->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(discard, &QAbstractButton::clicked, content, [content]() { closeRouteOf(content, QStringLiteral("discard")); });
    connect(save, &QAbstractButton::clicked, content, [content]() { closeRouteOf(content, QStringLiteral("save")); });
    buttons->addWidget(discard);
    buttons->addWidget(save);
    column->addSpacing(8);
    column->addLayout(buttons);

    BottomSheetOptions options;
    // Tapping beside the sheet must not count as an answer; the user has to pick one of the
    // buttons.
    options.dismissible = false;
    options.name = QStringLiteral("savePrompt");
    QCoro::Task<QVariant> asking = showBottomSheet(this, content, options);
    const QVariant answer = co_await std::move(asking);
    const QString fileName = QFileInfo(path).fileName();
    // Nothing but an explicit "discard" deletes the file. Any other result, such as an empty one
    // from a sheet closed in another way, keeps the take.
    if (answer.toString() == QStringLiteral("discard")) {
        QCoro::Task<> deleting = m_scope.audioStorage().deleteFile(fileName);
        co_await std::move(deleting);
    } else {
        AudioAttachment take;
        take.fileName = fileName;
        take.durationMs = durationMs;
        take.label = label;
        // This copy of the pointer keeps the project alive during the save, even if
        // onProjectsChanged() replaces m_project meanwhile.
        ProjectPtr project = m_project;
        PerformanceController& controller = m_scope.performances();
        QCoro::Task<> adding = controller.addTake(project, take);
        co_await std::move(adding);
        if (stillShown(self))
            showMessage(QStringLiteral("Saved “") + label + QStringLiteral("”"), SnackBarHost::defaultDurationMs);
    }
    if (self)
        m_takePath.reset();
}

QCoro::Task<> LivePracticeScreen::pickOverdub()
{
    QPointer<LivePracticeScreen> self(this);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("overdub"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(4);
    auto* title = new TextLabel(QStringLiteral("Overdub"), &TypeScale::titleLarge, &ColorScheme::onSurface);
    column->addWidget(title);
    auto* line = new TextLabel(
        QStringLiteral("Play a previous take while you record the next one — wear headphones so it isn’t re-recorded."),
        &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    line->setWordWrap(true);
    column->addWidget(line);
    column->addSpacing(8);
    // Captures by reference because it is called only while the sheet is being built. The click
    // handler inside runs later, so it copies the content pointer and the result.
    const auto addChoice = [&](const QString& name, const QString& label, const QString& sub, bool on,
                               const QString& result) {
        auto* row = new Button(label, ButtonKind::text);
        row->setObjectName(name);
        row->setIconName(on ? QStringLiteral("radio_button_checked") : QStringLiteral("radio_button_unchecked"));
        row->setAccessibleDescription(sub);
        if (!sub.isEmpty())
            row->setLabel(label + QStringLiteral("  ·  ") + sub);
        connect(row, &QAbstractButton::clicked, content, [content, result]() { closeRouteOf(content, result); });
        column->addWidget(row, 0, Qt::AlignLeft);
    };
    addChoice(QStringLiteral("overdub.none"), QStringLiteral("No overdub"), {}, !m_overdub, QStringLiteral("none"));
    for (const AudioAttachment& take : m_project->takes) {
        addChoice(QStringLiteral("overdub.take.") + take.id,
            take.label.isEmpty() ? QStringLiteral("Recording") : take.label, formatDuration(take.duration()),
            m_overdub && m_overdub->id == take.id, take.id);
    }
    BottomSheetOptions options;
    options.showDragHandle = true;
    options.name = QStringLiteral("overdubSheet");
    QCoro::Task<QVariant> asking = showBottomSheet(this, content, options);
    const QVariant answer = co_await std::move(asking);
    if (!stillShown(self))
        co_return;
    m_overdub.reset();
    // The result of the sheet is a take's id or "none", which is meant to match no id and so
    // leaves m_overdub empty. The takes are read afresh after the wait, so one removed while the
    // sheet was open cannot be chosen.
    for (const AudioAttachment& take : m_project->takes) {
        if (take.id == answer.toString())
            m_overdub = take;
    }
    refresh();
}

QCoro::Task<> LivePracticeScreen::showTips()
{
    auto* dialog = new AlertDialog(QStringLiteral("tips"));
    dialog->setIconName(QStringLiteral("headset"));
    dialog->setTitle(QStringLiteral("Recording tips"));
    dialog->setMessage(QStringLiteral(
        "The metronome and any overdubbed take play only in your ears/speakers — they are NOT mixed into the "
        "recording. For a clean take, wear headphones so they aren’t picked up by the microphone.\n\n"
        "The meter above the record button shows your live input level — check it before the first take.\n\n"
        "Tap the lyrics to start/stop the scroll. Use + / – to fine-tune the scroll speed; it’s remembered for "
        "this song."));
    dialog->addAction(QStringLiteral("Got it"), ButtonKind::text, QVariant(true), QStringLiteral("tips.ok"));
    QCoro::Task<QVariant> showing = showDialog(this, dialog);
    co_await std::move(showing);
}

// Called from the destructor, so the stepper can be used freely without a save for each step. An
// unchanged speed is not written; the exact comparison works because a stored value is handed to
// the scroller as it is. If the demo has no speed of its own yet, the current one is stored.
void LivePracticeScreen::persistSpeed()
{
    const double speed = m_scroller->speed();
    if (m_project->scrollSpeed && *m_project->scrollSpeed == speed)
        return;
    // A demo deleted meanwhile is not brought back by saving it.
    if (!m_scope.performances().byId(m_projectId))
        return;
    m_project->scrollSpeed = speed;
    fireAndForget(m_scope.performances().saveProject(m_project));
}
