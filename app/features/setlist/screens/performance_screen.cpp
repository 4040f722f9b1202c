/*
 * Runs the full-screen view of one song on stage: lyrics that scroll by themselves, a tool bar,
 * and layers for clock, cues, controls and blackout placed by hand over the sheet. The constructor
 * copies the song, builds the widgets and applies the theme; the first show then places the
 * layers, stamps the song as performed and fits the scroll speed to its length. Mouse events on
 * the sheet pass through an event filter that sorts them into taps, drags and swipes for the
 * scroller. Song changes go through saveChange, which applies them to the view's copy and to the
 * stored record. Coroutines that wait for a menu or sheet must check that the screen still exists
 * before they go on.
 */
#include "features/setlist/screens/performance_screen.h"

#include "core/app_lifecycle.h"
#include "core/async.h"
#include "core/preferences.h"
#include "core/screen_wake.h"
#include "features/lyrics/chord_markup.h"
#include "features/lyrics/ui/chord_diagram_card.h"
#include "features/lyrics/ui/sectioned_sheet.h"
#include "features/metronome/metronome_engine.h"
#include "features/practice/projects/metronome/practice_metronome.h"
#include "features/setlist/screens/gig_actions.h"
#include "features/setlist/screens/set_clock.h"
#include "features/setlist/screens/setlist_scope.h"
#include "features/setlist/screens/song_length_sheet.h"
#include "features/setlist/screens/stage_controls.h"
#include "features/setlist/screens/stage_display_sheet.h"
#include "features/setlist/screens/stage_overlays.h"
#include "features/setlist/screens/stage_panes.h"
#include "features/setlist/screens/stage_sheet_area.h"
#include "features/setlist/setlist_controller.h"
#include "features/setlist/song_length.h"
#include "features/setlist/stage/auto_scroller.h"
#include "features/setlist/stage/scroll_speed.h"
#include "features/setlist/stage/show_clock.h"
#include "features/setlist/stage/stage_settings.h"
#include "features/setlist/ui/qt_scroll_position.h"
#include "features/setlist/ui/scroll_progress_bar.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/global_nav_button.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/last_location.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_controller.h"
#include "kit/theme/type_scale.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/list_tile.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/popup_menu.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_label.h"
#include "kit/ui/text_scale.h"
#include "kit/ui/theme_override.h"
#include "kit/ui/ui_theme.h"
#include "kit/ui/undo_snack_bar.h"
#include "platform/haptics.h"
#include "platform/playback/playback_engine.h"
#include "platform/plugin_registry.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kNarrowWidth = 480;
// 25 seconds in microseconds, the unit of the monotonic clock it is compared with.
constexpr qint64 kPerformedMicroseconds = 25'000'000;
constexpr qint64 kSwipeWindowMs = 100;
// Names the screen's wake hold, so the release in the destructor must use the same value as the
// hold in the constructor; it is also stored with the last location.
const QString kStage = QStringLiteral("stage");

// A function-local static, so it is built at first use and does not depend on the order in which
// globals are initialised.
PerformanceScreen::TickerFactory& tickerFactory()
{
    static PerformanceScreen::TickerFactory factory;
    return factory;
}

// The dark stage in the user's colours: the classic pack's dark theme of the accent, a dark pack as
// it is, a light pack's seed made dark.
Theme stageTheme(const ThemeController& themes)
{
    const ThemePack& pack = themes.pack();
    if (pack.isClassic())
        return AppTheme::dark(themes.seed());
    if (pack.brightness == Brightness::dark)
        return AppTheme::fromPack(pack);
    return AppTheme::dark(QColor::fromRgba(pack.seed));
}

// An empty factory is the normal case and gives the Qt ticker; a set one replaces it for screens
// built afterwards.
std::unique_ptr<FrameTicker> makeTicker()
{
    if (tickerFactory())
        return tickerFactory()();
    return std::make_unique<QtFrameTicker>();
}

// The rounded box the side panel's controls stand on.
class PanelBox final : public QWidget
{
public:
    PanelBox() { followTheme(this, [this] { update(); }); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(coloursOf(this).surface, 0.72));
        p.drawRoundedRect(QRectF(rect()), 24, 24);
    }
};

} // namespace

// One press on the sheet becomes a tap, a vertical drag of the sheet or a horizontal swipe,
// decided by its first clear movement.
struct PerformanceScreen::Gesture
{
    // The kind leaves undecided at most once per press, so a drag that later turns sideways stays
    // a drag.
    enum class Kind { undecided, drag, swipe };
    Kind kind = Kind::undecided;
    QPointF start;
    QPointF last;
    // The scroll offset at the press. A drag works from it and the total movement rather than
    // adding up small steps, so no rounding error builds up.
    double startOffset = 0;
    // (timestamp ms, x) of the recent moves, for the release speed.
    QList<std::pair<qint64, double>> samples;
};

// Takes effect for screens made later, because the constructor asks for its ticker once.
void PerformanceScreen::setTickerFactory(TickerFactory factory)
{
    tickerFactory() = std::move(factory);
}

PerformanceScreen::PerformanceScreen(SetlistScope& scope, std::shared_ptr<Song> song, std::shared_ptr<Setlist> setlist,
    bool rehearsal, QStringList cues, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    // Copies: the view changes its song (speed, transpose, last played) and saves it whole, while
    // the caller's records stay as the store holds them.
    , m_song(std::make_shared<Song>(*song))
    , m_setlist(setlist ? std::make_shared<Setlist>(*setlist) : nullptr)
    , m_rehearsal(rehearsal)
    , m_cues(std::move(cues))
    , m_gesture(std::make_unique<Gesture>())
{
    setObjectName(QStringLiteral("stage"));
    setFocusPolicy(Qt::StrongFocus);
    StageSettings& settings = scope.stageSettings();

    // Visible time is kept in two parts: a bank of finished stretches and the start of the running
    // one. An empty start means that the app is inactive and no time is counted.
    m_watchSince = scope.clock().monotonicMicroseconds();
    connect(&scope.lifecycle(), &AppLifecycle::inactive, this, [this] {
        // The check keeps a second inactive signal in a row from banking the same stretch twice;
        // the one under resumed likewise keeps a running stretch from being restarted and its time
        // lost.
        if (m_watchSince) {
            m_watchBanked += m_scope.clock().monotonicMicroseconds() - *m_watchSince;
            m_watchSince.reset();
        }
    });
    connect(&scope.lifecycle(), &AppLifecycle::resumed, this, [this] {
        if (!m_watchSince)
            m_watchSince = m_scope.clock().monotonicMicroseconds();
    });
    // The bar is rebuilt along with the sheet because the Nashville setting decides whether the
    // transpose control is there. The theme follows the bar so that its new buttons take it on,
    // and the fit comes last because text size changes the scroll extent.
    connect(&settings, &StageSettings::changed, this, [this] {
        rebuildSheet();
        buildBar();
        applyStageTheme();
        scheduleAutoFit();
    });

    // If the stored transpose lies outside the limit, the clamped value differs from it, and
    // persistSong writes the clamped one when the screen closes.
    m_transpose = int(std::clamp<qint64>(m_song->transpose, -kTransposeLimit, kTransposeLimit));
    auto position = std::make_unique<QtScrollPosition>();
    // The scroller takes ownership of the position in the next statement, so this plain pointer is
    // valid only as long as the scroller lives.
    m_position = position.get();
    // The song's own speed wins over the general setting. When the song has none, this is only a
    // start value that applyAutoFit may replace.
    m_scroller = std::make_unique<AutoScroller>(std::move(position), makeTicker(),
        m_song->scrollSpeed.value_or(settings.scrollSpeed()));
    m_metro = new PracticeMetronome(
        std::make_unique<MetronomeEngine>(scope.registry().get<PlaybackEngine>(QStringLiteral("audio playback"))), this);
    fireAndForget(m_metro->init(int(m_song->bpm.value_or(100))));
    m_sections = splitSections(m_song->lyrics);
    // Keys go by position, "section0", "section1" and so on, so two sections with the same label
    // still have different keys.
    for (int i = 0; i < m_sections.size(); ++i)
        m_sectionKeys << QStringLiteral("section%1").arg(i);

    fireAndForget(LastLocation::save(scope.preferences(), m_setlist ? m_setlist->id : QString(), kStage,
        m_song->title, m_song->id));
    GlobalNavButton::hide();
    ScreenWake::hold(kStage);
    // A rehearsal, or a song opened outside a set, leaves the show clock alone.
    if (m_setlist && !m_rehearsal)
        fireAndForget(scope.showClock().attachAndStart(m_setlist->id));

    build();
    // Set once everything exists, so pieces made before they were placed under the page follow it.
    applyStageTheme();
}

// Gives back what the constructor took: the navigation button and the wake hold. The song is saved
// while the scroller still exists, because persistSong reads the pinned state and speed from it.
PerformanceScreen::~PerformanceScreen()
{
    GlobalNavButton::unhide();
    m_controlsTimer.cancel();
    m_countOffTimer.cancel();
    m_blackoutTimer.cancel();
    ScreenWake::release(kStage);
    persistSong();
    m_metro->dispose();
    // The ticker stops before the widgets it moves go.
    m_scroller->pause();
}

// ---- Derived values

bool PerformanceScreen::hasLyrics() const { return !m_song->lyrics.trimmed().isEmpty(); }

bool PerformanceScreen::hasChords() const { return hasChordMarkers(m_song->lyrics); }

// Gives the key that chord numbers are counted from, or nothing when chords are to be shown as
// letters. A key entered for the song beats the one detected from its chords; a key of blanks
// counts as not entered.
std::optional<QString> PerformanceScreen::nashvilleKey() const
{
    if (!m_scope.stageSettings().nashville() || !hasChords())
        return std::nullopt;
    if (m_song->songKey && !m_song->songKey->trimmed().isEmpty())
        return m_song->songKey;
    return detectKeyRoot(m_song->lyrics);
}

bool PerformanceScreen::narrow() const { return width() < kNarrowWidth; }

bool PerformanceScreen::hasSections() const
{
    // Only labelled sections count, and one alone is not enough, as there would be nowhere to jump
    // to.
    return std::count_if(m_sections.begin(), m_sections.end(), [](const LyricSection& s) { return s.label.has_value(); }) > 1;
}

int PerformanceScreen::metronomeBpm() const
{
    return m_metro->bpm();
}

bool PerformanceScreen::wasPerformed() const
{
    // Either sign will do: the player touched the stage controls, or the song stayed up long
    // enough. After 10 s, a pause in the background and 16 s more, the total is 26 s and the song
    // counts as performed.
    return m_engaged || onScreenMicroseconds() >= kPerformedMicroseconds;
}

qint64 PerformanceScreen::onScreenMicroseconds() const
{
    return m_watchBanked + (m_watchSince ? m_scope.clock().monotonicMicroseconds() - *m_watchSince : 0);
}

// ---- Building

void PerformanceScreen::applyStageTheme()
{
    // The override is set on this widget only, so the rest of the app keeps its theme; clearing it
    // lets the screen follow the app again.
    if (m_scope.stageSettings().darkStage())
        ThemeOverride::set(this, stageTheme(m_scope.themeController()));
    else
        ThemeOverride::clear(this);
    update();
}

void PerformanceScreen::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), coloursOf(this).surface);
}

void PerformanceScreen::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new QWidget;
    m_bar->setObjectName(QStringLiteral("stage.bar"));
    m_bar->setFixedHeight(56);
    // Left empty here; buildBar finds this layout through the bar and fills it, so it has to exist
    // before that call.
    new QHBoxLayout(m_bar);
    column->addWidget(m_bar);
    const QString title = m_song->title.trimmed().isEmpty() ? QStringLiteral("Untitled") : m_song->title.trimmed();
    m_title = new TextLabel(title, &TypeScale::titleLarge);
    m_title->setObjectName(QStringLiteral("stage.title"));
    m_title->setWeight(700);
    m_title->setMaximumLines(3);
    m_title->setContentsMargins(20, 0, 20, 4);
    // The minimum height grows with the text scale but stays between 36 and 72: a scale of 1.5
    // gives 54, a scale of 3 gives 72.
    m_title->setMinimumHeight(int(36 * std::clamp(textScaleFactor(), 1.0, 2.0)));
    column->addWidget(m_title);

    // With neither lyrics nor a set there is no body at all, so the body, the sheet and the layers
    // stay null. That is why placeBody and rebuildSheet begin with a null check.
    if (!hasLyrics() && !m_setlist) {
        column->addWidget(makeNoLyricsStage([this] { fireAndForget(back()); }), 1);
    } else {
        m_body = new QWidget;
        m_body->setObjectName(QStringLiteral("stage.body"));
        // The body has no layout: its layers are placed by hand whenever its size or a layer's
        // wish (the set clock's growing text) changes.
        m_body->installEventFilter(this);
        column->addWidget(m_body, 1);
        buildBody();
    }
    // A child of the screen and not of the body, so that it covers the bar and title too. No
    // layout holds it; resizeEvent gives it its size.
    m_blackoutLayer = new BlackoutLayer([this] { setBlackout(false); }, this);
    m_blackoutLayer->hide();
    buildBar();
}

// Empties the bar and fills it again, so it can run whenever the settings change or the width
// crosses the narrow limit. Below 480 pixels most tools move into the menu of runStageMenu.
void PerformanceScreen::buildBar()
{
    if (!m_bar)
        return;
    // Remembers the form that was built, which lets resizeEvent rebuild only when the limit is
    // crossed and not at each step of a resize.
    m_wasNarrow = narrow();
    auto* row = static_cast<QHBoxLayout*>(m_bar->layout());
    // takeAt hands over the layout item but not its widget, so both need deleting. The widget goes
    // by deleteLater, which keeps a button alive if the rebuild was started from its own signal.
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    row->setContentsMargins(4, 0, 8, 0);
    row->setSpacing(2);
    auto* backButton = new IconButton(QStringLiteral("arrow_back"), QStringLiteral("Back to setlist"));
    backButton->setObjectName(QStringLiteral("stage.back"));
    connect(backButton, &QAbstractButton::clicked, this, [this] { fireAndForget(back()); });
    row->addWidget(backButton);
    if (m_rehearsal) {
        auto* badge = new TextLabel(QStringLiteral("REHEARSAL"), &TypeScale::labelSmall, &ColorScheme::onTertiaryContainer);
        badge->setObjectName(QStringLiteral("stage.rehearsal"));
        badge->setWeight(800);
        badge->setLetterSpacing(0.8);
        badge->setContentsMargins(8, 3, 8, 3);
        badge->setAutoFillBackground(true);
        QPalette palette = badge->palette();
        palette.setColor(QPalette::Window, coloursOf(this).tertiaryContainer);
        badge->setPalette(palette);
        row->addWidget(badge, 0, Qt::AlignVCenter);
    }
    row->addStretch();
    auto action = [this, row](const QString& name, const QString& glyph, const QString& tip, auto fn) {
        auto* button = new IconButton(glyph, tip);
        button->setObjectName(QStringLiteral("stage.") + name);
        connect(button, &QAbstractButton::clicked, this, fn);
        row->addWidget(button);
        return button;
    };
    row->addWidget(new MetronomeButton(*m_metro, [this] { markEngaged(); }));
    // Nashville numbers count from the key and read the same after a transposition, so the control
    // appears only while chords are shown as letters.
    const bool transposable = hasChords() && !nashvilleKey();
    auto addTranspose = [this, row, transposable] {
        // Cleared first because the control it pointed to was just handed to deleteLater with the
        // old bar.
        m_transposeControl = nullptr;
        if (!transposable)
            return;
        m_transposeControl = new TransposeControl(m_transpose, [this](int step) { setTranspose(step); },
            QStringLiteral("stage.transpose"));
        row->addWidget(m_transposeControl);
    };
    if (narrow()) {
        addTranspose();
        // The narrow bar has no such button, and the old pointer would dangle once the old bar is
        // deleted.
        m_countOffButton = nullptr;
        IconButton* more = action(QStringLiteral("more"), QStringLiteral("more_vert"), QStringLiteral("More stage tools"),
            [] {});
        // The menu needs the button itself as its anchor, which exists only after action() has
        // returned. The empty handler passed there is therefore swapped for the real one.
        disconnect(more, &QAbstractButton::clicked, this, nullptr);
        connect(more, &QAbstractButton::clicked, this, [this, more] { runStageMenu(more); });
    } else {
        m_countOffButton = action(QStringLiteral("countOff"), QStringLiteral("timer"),
            QStringLiteral("Silent count-off (4 beats)"), [this] { startCountOff(); });
        // A rebuild may fall into a running count-off, so the new button takes its state from the
        // counter; 0 means none is running.
        m_countOffButton->setEnabled(m_countOff == 0);
        action(QStringLiteral("tuner"), QStringLiteral("tune"), QStringLiteral("Tuner"), [this] { openTuner(); });
        addTranspose();
        if (hasSections())
            action(QStringLiteral("sections"), QStringLiteral("segment"), QStringLiteral("Jump to section"),
                [this] { showSections(); });
        action(QStringLiteral("blackout"), QStringLiteral("dark_mode"), QStringLiteral("Blackout (tap screen to wake)"),
            [this] { setBlackout(true); });
        action(QStringLiteral("display"), QStringLiteral("text_fields"), QStringLiteral("Display options"),
            [this] { openDisplaySheet(); });
        action(QStringLiteral("search"), QStringLiteral("search"), QStringLiteral("Jump to another song"),
            [this] { openSongSearch(); });
    }
    // The view keeps the keyboard: a pedal's Space must never press a button that was clicked.
    for (QAbstractButton* button : m_bar->findChildren<QAbstractButton*>())
        button->setFocusPolicy(Qt::NoFocus);
}

// Offers the tools that the narrow bar leaves out. The texts here are the values that the chain
// below compares, so a new entry needs a branch there as well.
void PerformanceScreen::runStageMenu(QWidget* anchor)
{
    auto item = [](const char* value, const char* label) {
        PopupMenuItem entry;
        entry.value = QString::fromLatin1(value);
        entry.label = QString::fromLatin1(label);
        return entry;
    };
    QList<PopupMenuItem> items{item("count", "Count-off"), item("tuner", "Tuner")};
    if (hasSections())
        items << item("sections", "Jump to section");
    items << item("blackout", "Blackout") << item("display", "Display options") << item("search", "Jump to another song");
    // The lambda captures nothing on purpose to keep: a coroutine copies its parameters into its
    // frame, whereas captures live in the lambda object, which is gone by the time the menu
    // answers.
    auto run = [](QPointer<PerformanceScreen> self, QWidget* anchor, QList<PopupMenuItem> items) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> menu = showPopupMenu(anchor, items);
        const std::optional<QString> chosen = co_await std::move(menu);
        // The screen may have been closed while the menu was open, so the guarded pointer is
        // tested before it is used; no choice ends the coroutine too.
        if (!self || !chosen)
            co_return;
        if (*chosen == QLatin1String("count")) {
            if (self->m_countOff == 0)
                self->startCountOff();
        } else if (*chosen == QLatin1String("tuner")) {
            self->openTuner();
        } else if (*chosen == QLatin1String("sections")) {
            self->showSections();
        } else if (*chosen == QLatin1String("blackout")) {
            self->setBlackout(true);
        } else if (*chosen == QLatin1String("display")) {
            self->openDisplaySheet();
        } else if (*chosen == QLatin1String("search")) {
            self->openSongSearch();
        }
    };
    fireAndForget(run(this, anchor, items));
}

// Creates the layers as children of the body, where a later sibling lies above an earlier one, so
// the order of creation is also the stacking order. Their geometry is left to placeBody.
void PerformanceScreen::buildBody()
{
    const bool inSet = m_setlist != nullptr;
    if (hasLyrics()) {
        m_area = new StageSheetArea(m_body);
        m_area->setObjectName(QStringLiteral("stage.sheetArea"));
        m_area->setFrameShape(QFrame::NoFrame);
        m_area->setWidgetResizable(true);
        m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_area->setFocusPolicy(Qt::NoFocus);
        m_area->viewport()->setAutoFillBackground(false);
        m_sheetHolder = new QWidget;
        auto* holder = new QVBoxLayout(m_sheetHolder);
        holder->setSpacing(0);
        m_sheet = new SectionedSheet;
        m_sheet->setObjectName(QStringLiteral("stage.sheet"));
        holder->addWidget(m_sheet);
        m_area->setWidget(m_sheetHolder);
        // The area fills its content with the process palette; the stage paints its own ground.
        m_sheetHolder->setAutoFillBackground(false);
        // Both widgets are watched because the mouse events of a scroll area arrive at its
        // viewport; eventFilter treats the two alike.
        m_area->viewport()->installEventFilter(this);
        m_area->installEventFilter(this);
        m_position->attach(m_area);
        // Moving the scroll bar by hand is reported like a drag on the sheet, so the scroller
        // learns when the user takes over and when they let go.
        connect(m_area->verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] {
            markEngaged();
            m_scroller->userDragStarted();
        });
        connect(m_area->verticalScrollBar(), &QScrollBar::sliderReleased, this, [this] { m_scroller->userDragEnded(); });
        // A new extent (text size, placement, window size) is known only once the sheet is laid
        // out again: fit to it then.
        connect(m_area->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
            if (m_firstFrameDone)
                applyAutoFit();
        });
        rebuildSheet();
        m_progress = new ScrollProgressBar(*m_position, m_body);
        m_progress->setObjectName(QStringLiteral("stage.progress"));
    } else {
        m_instrumental = makeInstrumentalStage();
        m_instrumental->setParent(m_body);
        m_instrumental->installEventFilter(this);
    }
    if (inSet) {
        m_setClock = new SetClock(m_scope.showClock(), m_setlist->targetMinutes, m_body);
        m_setClock->setObjectName(QStringLiteral("stage.setClock"));
        // Lets presses pass through the clock to the sheet beneath, so a tap there still starts or
        // stops the scrolling.
        m_setClock->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (!m_cues.isEmpty())
            m_leadCue = new StageCue(QStringLiteral("campaign"), m_cues.join(QStringLiteral("  ·  ")), {}, m_body);
        if (m_leadCue)
            m_leadCue->setObjectName(QStringLiteral("stage.cues"));
        // The row is negative when the song is not in the current set, and then there is no cue to
        // look up.
        const int row = setPositionOf(*currentSet(), m_song->id);
        const QString cue = row >= 0 ? currentSet()->items.at(row).cue.trimmed() : QString();
        if (!cue.isEmpty()) {
            m_rowCue = new StageCue(QStringLiteral("push_pin"), cue, [this, cue] { showFullCue(cue); }, m_body);
            m_rowCue->setObjectName(QStringLiteral("stage.rowCue"));
        }
    }
    m_countOffScrim = new CountOffScrim(m_body);
    m_countOffScrim->hide();
    m_tapHint = makeTapToScrollHint();
    m_tapHint->setParent(m_body);
    // The hint is the context object, so the connection ends with it and the handler cannot touch
    // a deleted hint.
    connect(m_scroller.get(), &AutoScroller::changed, m_tapHint, [this] {
        m_tapHint->setVisible(!m_scroller->isPlaying());
    });

    // The side panel: text size, chord size with chords, speed; it scrolls from its bottom when short.
    m_panel = new QScrollArea(m_body);
    auto* panelArea = static_cast<QScrollArea*>(m_panel);
    m_panel->setObjectName(QStringLiteral("stage.panel"));
    panelArea->setFrameShape(QFrame::NoFrame);
    panelArea->setWidgetResizable(true);
    panelArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panelArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    panelArea->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    panelArea->viewport()->setAutoFillBackground(false);
    auto* box = new PanelBox;
    auto* panelColumn = new QVBoxLayout(box);
    panelColumn->setContentsMargins(10, 14, 10, 14);
    panelColumn->setSpacing(0);
    StageSettings& settings = m_scope.stageSettings();
    panelColumn->addWidget(new SizeStepControls(settings, SizeStepControls::Kind::text, QStringLiteral("stage.font")));
    if (hasChords()) {
        panelColumn->addSpacing(16);
        panelColumn->addWidget(new SizeStepControls(settings, SizeStepControls::Kind::chords, QStringLiteral("stage.chord")));
    }
    panelColumn->addSpacing(16);
    m_speedControls = new SpeedControls(*m_scroller, m_song, [this] { fireAndForget(openLengthSheet()); },
        [this] { markEngaged(); });
    panelColumn->addWidget(m_speedControls);
    panelArea->setWidget(box);
    box->setAutoFillBackground(false);
    m_panel->setGraphicsEffect(new QGraphicsOpacityEffect(m_panel));
    m_panel->hide();
    m_panel->installEventFilter(this);
    // A press on a button inside the panel goes to that button, not to the panel, so the children
    // are watched as well. This has to come after the controls are added, since later children
    // would be missed.
    for (QWidget* child : m_panel->findChildren<QWidget*>())
        child->installEventFilter(this);

    m_blackoutButton = new RoundStageButton(QStringLiteral("bedtime"), QStringLiteral("Blackout (tap screen to wake)"),
        [this] { setBlackout(true); }, m_body);
    m_blackoutButton->setObjectName(QStringLiteral("stage.blackoutButton"));
    m_panelButton = new RoundStageButton(QStringLiteral("tune"), QStringLiteral("Stage controls — size & speed"),
        [this] { toggleControls(); }, m_body);
    m_panelButton->setObjectName(QStringLiteral("stage.panelButton"));

    if (inSet) {
        // The title and the step are fixed when the body is built. The handler keeps its own copy
        // of the step because the local optional ends with this block.
        if (std::optional<SetStep> next = upNext()) {
            QString title = next->song->title.trimmed();
            if (title.isEmpty())
                title = QStringLiteral("Next song");
            if (next->song->songKey && !next->song->songKey->trimmed().isEmpty())
                title += QStringLiteral(" (") + next->song->songKey->trimmed() + QLatin1Char(')');
            m_next = new NextSongButton(title, m_body);
            const SetStep step = *next;
            connect(m_next, &QAbstractButton::clicked, this, [this, step] { nextSong(step, true); });
        }
    }
    for (QAbstractButton* button : m_body->findChildren<QAbstractButton*>())
        button->setFocusPolicy(Qt::NoFocus);
}

// Lays out the sections again with the current settings and transpose. It does nothing without
// lyrics, so callers need not check.
void PerformanceScreen::rebuildSheet()
{
    if (!m_sheet)
        return;
    const StageSettings& settings = m_scope.stageSettings();
    SectionedSheet::Options options;
    options.fontSize = settings.fontSize();
    options.chordSize = settings.chordSize();
    options.align = lyricAlignment(settings.placement());
    options.transpose = m_transpose;
    options.nashvilleKey = nashvilleKey();
    // A diagram is looked up by chord name, so tapping is offered only while names and not numbers
    // are shown.
    if (!options.nashvilleKey)
        options.onChordTap = [this](int, const QString& chord) { showChordDiagram(chord); };
    m_sheet->setSections(m_sections, options, m_sectionKeys);
}

// Places the layers from two sides: clock and cues downwards from the top, buttons and panel
// upwards from the bottom. The clock and cues go first, because the space they use limits the
// panel and the clear area of the sheet.
void PerformanceScreen::placeBody()
{
    if (!m_body)
        return;
    const QRect r = m_body->rect();
    if (m_instrumental)
        m_instrumental->setGeometry(r);
    // The next free line from the top. With a clock 40 high, the first cue starts at 8 + 40 + 8 =
    // 56.
    int top = 8;
    const int cueWidth = int(r.width() * 0.82);
    if (m_setClock) {
        const QSize size = m_setClock->sizeHint();
        m_setClock->setGeometry((r.width() - size.width()) / 2, top, size.width(), size.height());
        top += size.height() + 8;
    }
    auto placeCue = [&](StageCue* cue) {
        if (!cue)
            return;
        cue->setMaxWidth(cueWidth);
        const int w = std::min(cueWidth, cue->sizeHint().width());
        // heightForWidth gives the wrapped height for the chosen width; where it has no positive
        // answer, the size hint stands in.
        const int h = cue->heightForWidth(w) > 0 ? cue->heightForWidth(w) : cue->sizeHint().height();
        cue->setGeometry((r.width() - w) / 2, top, w, h);
        top += h + 8;
    };
    placeCue(m_leadCue);
    placeCue(m_rowCue);
    m_countOffScrim->setGeometry(r);
    const QSize hint = m_tapHint->sizeHint();
    m_tapHint->setGeometry((r.width() - hint.width()) / 2, r.height() - hint.height() - 28, hint.width(), hint.height());
    m_tapHint->setVisible(!m_scroller->isPlaying());
    if (m_area) {
        m_area->setGeometry(r);
        // Cues are made only together with the clock, so without a clock nothing covers the top
        // and 0 is passed.
        static_cast<StageSheetArea*>(m_area)->keepClear(height(), m_setClock ? top : 0, m_tapHint->y() - 8);
        m_progress->setGeometry(0, 0, r.width(), 5);
    }

    // Right edge: panel over the two round buttons, 16 in, ending 20 above the bottom.
    const int right = r.width() - 16;
    // In a body 600 high the panel button sits at 536, the blackout button at 482, and the panel
    // ends at 472.
    int bottom = r.height() - 20;
    m_panelButton->move(right - 44, bottom - 44);
    bottom -= 44 + 10;
    m_blackoutButton->move(right - 44, bottom - 44);
    bottom -= 44 + 10;
    auto* panelArea = static_cast<QScrollArea*>(m_panel);
    const QSize want = panelArea->widget()->sizeHint();
    // The panel gets its full height if there is room, else it is cut off below the cues. Ending
    // at 472 and wanting 300, it starts at 172; ending at 272 with a top of 56, it starts at 56
    // and is 216 high.
    const int panelTop = std::max(top, bottom - want.height());
    m_panel->setGeometry(right - want.width(), panelTop, want.width(), bottom - panelTop);
    panelArea->verticalScrollBar()->setValue(panelArea->verticalScrollBar()->maximum());

    if (m_next) {
        const int maxWidth = int(r.width() * 0.62);
        m_next->setMaxWidth(maxWidth);
        const int w = std::min(maxWidth, m_next->sizeHint().width());
        const int h = std::max(64, m_next->sizeHint().height());
        m_next->setGeometry(16, r.height() - 20 - h, w, h);
    }
    // The scrim must cover the other layers during a count-off, including the buttons created
    // after it.
    m_countOffScrim->raise();
    if (m_blackoutLayer)
        m_blackoutLayer->raise();
}

void PerformanceScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_blackoutLayer)
        m_blackoutLayer->setGeometry(rect());
    // Empty until buildBar has run once, so a resize before that does not build the bar early.
    if (m_wasNarrow && *m_wasNarrow != narrow()) {
        buildBar();
        applyStageTheme();
    }
    scheduleAutoFit();
}

void PerformanceScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    // The focus is taken at each show, but the guards and the first-frame work are set up once.
    if (m_firstFrameDone)
        return;
    m_firstFrameDone = true;
    if (Route* route = Route::of(this)) {
        // Escape, Alt+Left and the mouse's back button go through the played mark, as the back
        // button does.
        route->setPopGuard([self = QPointer<PerformanceScreen>(this)] {
            // The answer is false even when the screen is gone: the guard does not let the request
            // close the route itself but leaves that to back().
            if (self)
                fireAndForget(self->back());
            return false;
        });
        // A jump to a space closes the stage as it is (what it holds is given back as it goes);
        // only a back request marks the song as played.
        route->setLeaveGuard([] { return true; });
    }
    // A zero timer runs after control returns to the event loop; with this as its context it is
    // dropped if the screen is deleted first.
    QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
}

void PerformanceScreen::afterFirstFrame()
{
    placeBody();
    const LocalDateTime now = m_scope.setlists().now();
    // The stamp is set at opening, whatever wasPerformed says later. The time is read once outside
    // the lambda, because saveChange runs it twice and both records must get the same value.
    saveChange([now](Song& song) { song.lastPerformedAt = now; }, true);
    applyAutoFit();
}

// ---- Speed

void PerformanceScreen::scheduleAutoFit()
{
    // Several causes in a row, such as the steps of a resize, lead to one fit; the flag is lowered
    // just before it runs, so a later cause can queue the next one.
    if (!m_firstFrameDone || m_autoFitQueued)
        return;
    m_autoFitQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_autoFitQueued = false;
        applyAutoFit();
    });
}

// Derives a speed from the song's length and the scroll extent. A speed saved with the song or
// pinned by the user is left alone, and before layout there is no extent to work with. If no speed
// can be derived, the current one stays.
void PerformanceScreen::applyAutoFit()
{
    if (m_song->scrollSpeed || m_scroller->pinned() || !m_position->isLaidOut())
        return;
    if (const std::optional<double> speed = autoFitSpeed(m_song->durationSec, m_position->maxExtent()))
        m_scroller->setDerivedSpeed(*speed);
}

// Runs the change twice, on the view's copy and on a fresh copy of the stored song, so it must set
// values and not add to them. With shown false the write is not tied to this widget, which the
// destructor needs.
void PerformanceScreen::saveChange(const std::function<void(Song&)>& change, bool shown)
{
    change(*m_song);
    // The copy taken at opening may be stale: the same song may have been edited meanwhile (in the
    // editor, or in a stage view reached from this one), so only this change goes onto the record
    // as it is held now. A song deleted meanwhile stays deleted.
    const std::shared_ptr<Song> held = m_scope.setlists().songById(m_song->id);
    if (!held)
        return;
    // Changes a copy, so the object held by the store is not altered behind its back.
    auto record = std::make_shared<Song>(*held);
    change(*record);
    QCoro::Task<> writing = m_scope.setlists().saveSong(std::move(record));
    if (shown)
        runWrite(this, std::move(writing));
    else
        fireAndForget(std::move(writing));
}

// Saves speed and transpose if they differ from the song. A speed that was merely derived is not
// pinned and so is not saved, which lets the next opening fit it anew.
void PerformanceScreen::persistSong()
{
    // An empty saved speed compares unequal to any number, so the first pinned speed counts as a
    // change.
    const bool pinnedChanged = m_scroller->pinned() && m_song->scrollSpeed != m_scroller->speed();
    const bool transposeChanged = m_song->transpose != m_transpose;
    if (!pinnedChanged && !transposeChanged)
        return;
    // An empty optional tells the lambda to leave that field alone, so an edit made to it
    // elsewhere in the meantime survives.
    const std::optional<double> speed = pinnedChanged ? std::optional<double>(m_scroller->speed()) : std::nullopt;
    const std::optional<qint64> transpose = transposeChanged ? std::optional<qint64>(m_transpose) : std::nullopt;
    saveChange(
        [speed, transpose](Song& song) {
            if (speed)
                song.scrollSpeed = *speed;
            if (transpose)
                song.transpose = *transpose;
        },
        false);
}

QCoro::Task<> PerformanceScreen::openLengthSheet()
{
    QPointer<PerformanceScreen> self(this);
    // Returning to automatic speed is offered only when there is something to undo, either a saved
    // speed or a pinned one.
    const bool offerAuto = m_song->scrollSpeed.has_value() || m_scroller->pinned();
    QCoro::Task<std::optional<SongLengthAnswer>> asked = askSongLength(this, m_song->durationSec, offerAuto);
    const std::optional<SongLengthAnswer> answer = co_await std::move(asked);
    if (!self || !isStillShown(QPointer<QWidget>(this)) || !answer)
        co_return;
    if (answer->kind == SongLengthAnswer::Kind::save) {
        // An empty text leaves this unset and so clears the stored length, whereas a text that
        // cannot be parsed ends the coroutine without a change.
        std::optional<qint64> length;
        if (!answer->text.trimmed().isEmpty()) {
            length = parseSongLength(answer->text);
            if (!length)
                co_return;
        }
        if (length == m_song->durationSec)
            co_return;
        saveChange([length](Song& song) { song.durationSec = length; }, true);
    } else {
        // The saved speed and the pin must both go before the applyAutoFit below, which returns
        // early on either. The general speed is set in between as a fallback, for a song whose
        // length gives no fit.
        saveChange([](Song& song) { song.scrollSpeed.reset(); }, true);
        m_scroller->unpin();
        m_scroller->setDerivedSpeed(m_scope.stageSettings().scrollSpeed());
    }
    m_speedControls->sync();
    applyAutoFit();
}

bool PerformanceScreen::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // LayoutRequest arrives when a layer's size hint changes, for example when the clock's text
    // grows; a resize alone would miss that.
    if (watched == m_body && (type == QEvent::Resize || type == QEvent::LayoutRequest)) {
        placeBody();
        return false;
    }
    if (watched->objectName() == QLatin1String("stage.chordDiagram") && type == QEvent::MouseButtonRelease) {
        closeRouteOf(static_cast<QWidget*>(watched));
        return true;
    }
    if (m_panel && type == QEvent::MouseButtonPress
        && (watched == m_panel || m_panel->isAncestorOf(qobject_cast<QWidget*>(watched)))) {
        // A press in the panel restarts its timer, and the event goes on, so the button beneath
        // still works.
        armControlsTimer();
        return false;
    }
    const bool onSheet = (m_area && (watched == m_area->viewport() || watched == m_area))
        || (m_instrumental && watched == m_instrumental);
    if (!onSheet)
        return QWidget::eventFilter(watched, event);
    Gesture& g = *m_gesture;
    switch (type) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        g = Gesture{};
        // Global positions are used because they do not depend on the widget, whose content moves
        // while it is dragged.
        g.start = g.last = mouse->globalPosition();
        g.startOffset = m_position->offset();
        g.samples << std::make_pair(qint64(mouse->timestamp()), g.start.x());
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(mouse->buttons() & Qt::LeftButton))
            return false;
        const QPointF at = mouse->globalPosition();
        const QPointF moved = at - g.start;
        // The distance is the sum of both axes: with a limit of 10, a move of 7 across and 4 down
        // is 11 and becomes a swipe. Equal parts count as vertical. Without a sheet to drag, a
        // vertical move stays undecided.
        if (g.kind == Gesture::Kind::undecided && moved.manhattanLength() >= QApplication::startDragDistance()) {
            if (std::abs(moved.x()) > std::abs(moved.y())) {
                g.kind = Gesture::Kind::swipe;
            } else if (m_area) {
                g.kind = Gesture::Kind::drag;
                markEngaged();
                m_scroller->userDragStarted();
            }
        }
        g.samples << std::make_pair(qint64(mouse->timestamp()), at.x());
        // The content follows the pointer: from offset 200, moving up by 50 gives 200 - (-50) =
        // 250, kept within 0 and the end of the sheet.
        if (g.kind == Gesture::Kind::drag)
            m_position->jumpTo(std::clamp(g.startOffset - moved.y(), 0.0, m_position->maxExtent()));
        g.last = at;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // The gesture is copied and reset first, so the handlers below run with the state already
        // clean for the next press.
        const Gesture done = g;
        g = Gesture{};
        switch (done.kind) {
        case Gesture::Kind::undecided:
            // A press that never became a drag or swipe is a tap, which starts or stops the
            // scrolling. The instrumental stage has nothing to scroll, so a tap does nothing
            // there.
            if (m_area) {
                Haptics::current().selection();
                markEngaged();
                m_scroller->toggle();
            }
            break;
        case Gesture::Kind::drag:
            m_scroller->userDragEnded();
            break;
        case Gesture::Kind::swipe: {
            // The speed over the last 100 ms of the drag, from the events' own times.
            const qint64 end = qint64(mouse->timestamp());
            double velocity = 0;
            // Samples run from old to new, so the first one inside the window is the oldest that
            // counts. From x 300 at 920 ms to a release at x 140 at 1000 ms the speed is -160 *
            // 1000 / 80 = -2000 pixels per second. A pointer that rested longer than the window
            // before release gives 0.
            for (const auto& [at, x] : done.samples) {
                if (end - at <= kSwipeWindowMs) {
                    const qint64 span = end - at;
                    // Guards the division when the sample and the release carry the same time; the
                    // speed then stays 0.
                    if (span > 0)
                        velocity = (mouse->globalPosition().x() - x) * 1000.0 / double(span);
                    break;
                }
            }
            handleSwipe(velocity, mouse->globalPosition().x() - done.start.x());
            break;
        }
        }
        return true;
    }
    default:
        return false;
    }
}
