/*
 * Lays out one demo as a page: its studio, lyrics, a card that opens live practice, the list of
 * recorded takes, and a dock under the scroll area. Changes in the demo or song data run
 * rebuild(), which looks the demo up again by id and closes the page if it has gone. Recording
 * state comes in from the studio through the transport and decides whether the dock shows the
 * rolling recording or the tool strip. Menu and take actions are coroutines that run detached, so
 * each holds guarded pointers or its own copies for what it uses after an await. One closing flag
 * stops rebuilds and lets the page past its own pop guard.
 */
#include "features/practice/screens/performance_project_screen.h"

#include "core/async.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/global_nav_button.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/page_app_bar.h"
#include "kit/furniture/record_visit.h"
#include "kit/ui/button.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/popup_menu.h"
#include "kit/ui/pressable_button.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/surface.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "kit/ui/undo_snack_bar.h"
#include "data/audio_storage.h"
#include "features/notes/notes_controller.h"
#include "features/notes/ui/audio_player_tile.h"
#include "features/notes/ui/trim_recording_screen.h"
#include "features/practice/projects/performance_controller.h"
#include "features/practice/screens/demo_edit_screen.h"
#include "features/practice/screens/inline_lyrics_editor.h"
#include "features/practice/screens/live_practice_screen.h"
#include "features/practice/screens/raised_dock.h"
#include "features/practice/screens/record_colour.h"
#include "features/practice/engine/native_take_engine.h"
#include "features/practice/screens/studio/demo_studio.h"
#include "features/practice/screens/studio/practice_scope.h"
#include "features/practice/screens/studio/studio_transport.h"
#include "services/audio_recorder_service.h"
#include "platform/playback/media_player.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// How long the message about a refused delete stays up, 7 seconds; the other messages here pass no
// duration.
constexpr qint64 kMessageMs = 7000;

// Asked after an await, when the page may have been closed or destroyed in the meantime.
bool shown(const QPointer<PerformanceProjectScreen>& page) { return isStillShown(QPointer<QWidget>(page.data())); }

// Exactly 1 takes the singular, so 0 gives "0 tracks", 1 gives "1 track" and 2 gives "2 tracks".
QString counted(qsizetype n, const QString& one, const QString& many)
{
    return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

// The card that opens live practice.
class LiveTakeCard final : public PressableButton
{
public:
    explicit LiveTakeCard(QWidget* parent = nullptr) : PressableButton(parent)
    {
        setObjectName(QStringLiteral("projectPage.liveTake"));
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(72);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 12, 12);
        row->setSpacing(14);
        m_icon = new IconLabel(QStringLiteral("fiber_manual_record"), 26, recordColour(this));
        row->addWidget(m_icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new TextLabel(QStringLiteral("Record a live take"), &TypeScale::titleMedium, &ColorScheme::onSurface);
        title->setWeight(700);
        texts->addWidget(title);
        auto* sub = new TextLabel(QStringLiteral("Voice & instrument in one pass, over scrolling lyrics"),
            &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
        sub->setWordWrap(true);
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        row->addWidget(new IconLabel(QStringLiteral("chevron_right"), 24, &ColorScheme::onSurfaceVariant));
        // Lets clicks and hover fall through the labels to the card itself. This has to follow
        // addLayout: the two texts become children of the card only once their layout is attached
        // to the row, and findChildren would miss them before that.
        for (QWidget* w : findChildren<QWidget*>())
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The icon holds a colour worked out at construction, while the labels name a scheme
        // member, so the icon's colour is worked out again when the theme changes.
        followTheme(this, [this]() { m_icon->setColour(recordColour(this)); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ColorScheme& c = coloursOf(this);
        p.setPen(QPen(c.outlineVariant, 1));
        p.setBrush(hovered() || isDown() ? c.surfaceContainerHigh : c.surfaceContainerLow);
        // The half-pixel inset keeps the 1-pixel outline inside the widget: on a card 100 wide the
        // line runs from 0.5 to 99.5, so its stroke covers 0 to 1 and 99 to 100 without being
        // clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }

private:
    IconLabel* m_icon;
};

} // namespace

// Builds the widgets once; later changes only refill them through rebuild() and rebuildDock(). The
// scope is kept by reference and has to outlive the page.
PerformanceProjectScreen::PerformanceProjectScreen(PracticeScope& scope, QString projectId, ProjectPageParts parts,
    QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_projectId(std::move(projectId))
    , m_players(std::move(parts.players))
    , m_transport(new StudioTransport(this))
{
    setObjectName(QStringLiteral("projectPage"));
    m_project = scope.performances().byId(m_projectId);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Returning here leaves the studio, lyrics and dock unbuilt and the signals unconnected, so
    // nothing tries to refill widgets that do not exist.
    if (!m_project) {
        // Gone before the page showed: an empty page that closes itself.
        closeAfterFrame();
        return;
    }

    auto* menu = new IconButton(QStringLiteral("more_vert"), QStringLiteral("More"));
    menu->setObjectName(QStringLiteral("projectPage.menu"));
    connect(menu, &QAbstractButton::clicked, this, [this, menu]() {
        // The page and the anchor are passed as parameters, not captured: parameters are copied
        // into the coroutine's frame, while captures would die with this temporary lambda at the
        // first suspension.
        fireAndForget([](QPointer<PerformanceProjectScreen> self, QPointer<QWidget> anchor) -> QCoro::Task<> {
            if (!self)
                co_return;
            QList<PopupMenuItem> items;
            // The values are asked for at each click, so the song entry follows whether the song
            // exists at that moment.
            for (const QString& value : self->menuValues()) {
                // Whatever is neither "song" nor "edit" gets the delete label, so a new value in
                // menuValues() needs a branch here as well as in runMenuValue().
                const QString label = value == QStringLiteral("song") ? QStringLiteral("Edit song in Songs")
                    : value == QStringLiteral("edit")                 ? QStringLiteral("Edit title, artist & BPM")
                                                                      : QStringLiteral("Delete demo");
                PopupMenuItem item;
                item.value = value;
                item.label = label;
                items.append(item);
            }
            QCoro::Task<std::optional<QString>> choosing = showPopupMenu(anchor, items);
            const std::optional<QString> chosen = co_await std::move(choosing);
            // Nothing is chosen when the menu is dismissed, and the page may have closed while the
            // menu was open.
            if (chosen && shown(self)) {
                QCoro::Task<> running = self->runMenuValue(*chosen);
                co_await std::move(running);
            }
        }(this, menu));
    });
    m_appBar = new PageAppBar({}, {}, {menu});

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("projectPage.scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(20, 8, 20, 24);
    list->setSpacing(14);

    m_artistRow = new QWidget;
    auto* artistRow = new QHBoxLayout(m_artistRow);
    artistRow->setContentsMargins(0, 0, 0, 0);
    artistRow->setSpacing(6);
    artistRow->addWidget(new IconLabel(QStringLiteral("person"), 18, &ColorScheme::onSurfaceVariant));
    m_artist = new ElidedLabel({}, themeOf(this).text.bodyMedium, coloursOf(this).onSurfaceVariant, 1);
    m_artist->setObjectName(QStringLiteral("projectPage.artist"));
    artistRow->addWidget(m_artist, 1);
    list->addWidget(m_artistRow);

    // A supplied platform is moved out of the parts; without one the studio works on the
    // process-wide platform. The transport passed here is the one this page listens to for the
    // dock.
    m_studio = new DemoStudio(scope, m_project, *m_transport,
        parts.studio ? std::move(*parts.studio) : StudioPlatform::processWide());
    m_studio->setObjectName(QStringLiteral("studio-") + m_projectId);
    list->addWidget(m_studio);

    m_lyrics = new InlineLyricsEditor(scope, m_project);
    list->addWidget(m_lyrics);

    auto* card = new LiveTakeCard;
    connect(card, &QAbstractButton::clicked, this, [this]() {
        // The practice page is created only when there is a navigator to push it on, so it is not
        // left without an owner.
        if (Navigator* navigator = Navigator::of(this))
            fireAndForget([](QPointer<Navigator> nav, QWidget* page) -> QCoro::Task<> {
                QCoro::Task<QVariant> pushed = nav->pushPage(page, QStringLiteral("livePractice"));
                co_await std::move(pushed);
            }(navigator, new LivePracticeScreen(m_scope, m_projectId)));
    });
    list->addWidget(card);

    auto* heading = new TextLabel(QStringLiteral("Live takes"), &TypeScale::titleMedium, &ColorScheme::onSurface);
    heading->setWeight(700);
    list->addSpacing(6);
    list->addWidget(heading);
    auto* explain = new TextLabel(QStringLiteral("Full passes of the song — test playing and singing together, and "
                                                 "turn the keeper into a layer (⋮ → Use as layer)."),
        &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant);
    explain->setWordWrap(true);
    list->addWidget(explain);
    // The takes have a layout of their own so that rebuildTakes() can empty it without touching
    // the heading and explanation above.
    m_takesColumn = new QVBoxLayout;
    m_takesColumn->setSpacing(8);
    list->addLayout(m_takesColumn);
    list->addStretch();
    scroll->setWidget(body);

    auto* page = new QWidget;
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(0);
    pageColumn->addWidget(m_appBar);
    pageColumn->addWidget(scroll, 1);
    // The holder sits outside the scroll area, so the dock stays in place while the list scrolls,
    // and rebuildDock() can swap its content without disturbing the page.
    m_dockHolder = new QWidget;
    auto* dockColumn = new QVBoxLayout(m_dockHolder);
    dockColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->addWidget(m_dockHolder);
    const QString title = m_project->title.trimmed();
    // The visit is given the title as it stands on opening; rebuild() changes the app bar's title
    // but not this one.
    column->addWidget(new RecordVisit(scope.preferences(), QStringLiteral("demo"), m_projectId,
        title.isEmpty() ? QStringLiteral("Untitled demo") : title, page));

    connect(m_transport, &StudioTransport::changed, this, &PerformanceProjectScreen::onTransportChanged);
    connect(&scope.performances(), &PerformanceController::changed, this, &PerformanceProjectScreen::rebuild);
    connect(&scope.notes(), &NotesController::changed, this, &PerformanceProjectScreen::rebuild);
    // The signals report only later changes, so the first fill is made by hand. The dock needs its
    // own call because rebuild() leaves it alone.
    rebuild();
    rebuildDock();
}

PerformanceProjectScreen::~PerformanceProjectScreen()
{
    // If the page goes while a recording state is shown, the hide made in setRolling() is still
    // open and has to be paired here, as the button is shared beyond this page.
    if (m_navHidden)
        GlobalNavButton::unhide();
}

// Gives each take tile and trim screen a player of its own, from the supplied factory if there is
// one. The caller owns the result.
std::unique_ptr<MediaPlayer> PerformanceProjectScreen::makePlayer() const
{
    return m_players ? m_players() : std::make_unique<MediaPlayer>();
}

// Puts the close off to the next turn of the event loop, since it is called from the constructor,
// before the page need be in a route, and from within change signals. The flag is set at once, so
// repeated calls schedule one close and rebuild() does nothing in between.
void PerformanceProjectScreen::closeAfterFrame()
{
    if (m_closing)
        return;
    m_closing = true;
    QPointer<PerformanceProjectScreen> self(this);
    QTimer::singleShot(0, this, [self]() {
        if (!self)
            return;
        // By now the route may already be closing or gone, so only an active one is closed.
        if (Route* route = Route::of(self); route && route->isActive())
            route->navigator()->closeRoute(route);
    });
}

// Runs on any change among the demos or the notes, not just this demo's, so it must be cheap and
// harmless to repeat. The lookup goes by id because the controller may hand out a different object
// for the same demo.
void PerformanceProjectScreen::rebuild()
{
    if (m_closing)
        return;
    ProjectPtr current = m_scope.performances().byId(m_projectId);
    if (!current) {
        closeAfterFrame();
        return;
    }
    // Compared before m_project is overwritten below; afterwards the two would always be equal and
    // the studio would keep the old object.
    if (current != m_project && m_studio)
        m_studio->setProject(current);
    m_project = current;
    const QString title = m_project->title.trimmed();
    m_appBar->setTitle(title.isEmpty() ? QStringLiteral("Untitled demo") : title);
    const QString artist = m_project->artist.trimmed();
    m_artist->setText(artist);
    m_artistRow->setVisible(!artist.isEmpty());
    rebuildTakes();
}

// Remakes the tiles only when the list of takes looks different, so that an unrelated change does
// not destroy a tile and the player inside it.
void PerformanceProjectScreen::rebuildTakes()
{
    QStringList ids;
    // The key holds what makes a tile out of date here: a take "t1" named "Verse" in a.wav gives
    // "t1|Verse|a.wav", and renaming it changes the key. Order counts too, but a change of
    // duration alone is not noticed.
    for (const AudioAttachment& take : m_project->takes)
        ids << take.id + QLatin1Char('|') + take.label + QLatin1Char('|') + take.fileName;
    // The count matters on the first run of a demo without takes: both lists are empty and equal,
    // yet the placeholder text has still to be added.
    if (ids == m_shownTakes && m_takesColumn->count() > 0)
        return;
    m_shownTakes = ids;
    // takeAt() only detaches the item, so the widget and its layout item are deleted separately.
    while (QLayoutItem* item = m_takesColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_project->takes.isEmpty()) {
        auto* none = new TextLabel(QStringLiteral("Tap “Record a live take” above — every take lands here."),
            &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
        none->setObjectName(QStringLiteral("projectPage.noTakes"));
        none->setWordWrap(true);
        m_takesColumn->addWidget(none);
        return;
    }
    for (const AudioAttachment& take : m_project->takes)
        m_takesColumn->addWidget(takeTile(take));
}

// The callbacks hold a copy of the take, since the list it came from can be replaced while the
// tile lives, and a guarded pointer to the page. The project is read at the moment of the action,
// not when the tile is built.
QWidget* PerformanceProjectScreen::takeTile(const AudioAttachment& take)
{
    QPointer<PerformanceProjectScreen> self(this);
    AudioPlayerTile::Actions actions;
    actions.onRename = [self, take](QString label) {
        if (self)
            fireAndForget(self->m_scope.performances().renameTake(self->m_project, take, std::move(label)));
    };
    actions.onDelete = [self, take]() {
        if (self)
            fireAndForget(self->deleteTake(take));
    };
    // Trimming and layering are offered for WAV files only, whatever the case of the extension:
    // "Take.WAV" qualifies, "take.m4a" leaves both actions unset.
    if (take.fileName.toLower().endsWith(QStringLiteral(".wav"))) {
        actions.onTrim = [self, take]() {
            if (self)
                fireAndForget(self->trimTake(take));
        };
        actions.onUseAsLayer = [self, take]() {
            if (self)
                fireAndForget(self->useTakeAsLayer(take));
        };
    }
    auto* tile = new AudioPlayerTile(take, m_scope.audioStorage(), m_scope.fileSelection(), makePlayer(), actions);
    tile->setObjectName(QStringLiteral("projectPage.take.") + take.id);
    return tile;
}

void PerformanceProjectScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget can be shown many times, but the guard is installed once. The flag is set only when
    // a route is found, so a show without one is tried again next time.
    if (m_guarded)
        return;
    if (Route* route = Route::of(this)) {
        m_guarded = true;
        QPointer<PerformanceProjectScreen> self(this);
        // Back while the studio records stops and saves the take instead of leaving.
        route->setPopGuard([self]() { return !self || !self->m_studio || self->m_closing || self->m_studio->allowLeave(); });
    }
}

void PerformanceProjectScreen::onTransportChanged()
{
    // Dropped first on every change, so a recorder that has finished stops feeding the meter and
    // repeated changes during one recording do not pile up connections.
    disconnect(m_levels);
    const std::optional<StudioRolling>& value = m_transport->value();
    if (!value) {
        setRolling(std::nullopt);
        return;
    }
    setRolling(RollingDockState{value->name, qint64(value->elapsed.count()), value->reRecording, value->saving,
        value->onStop});
    // Connected after setRolling(), which has by then made the dock that the levels are sent to.
    if (value->levels)
        m_levels = connect(value->levels.data(), &AudioRecorderService::levels, this,
            &PerformanceProjectScreen::setRollingLevel);
}

// Starting a recording hides the navigation button and swaps the dock, each update during it only
// passes the new state to the existing dock, and the end brings the button and the tools back.
// Going from none to none does nothing.
void PerformanceProjectScreen::setRolling(std::optional<RollingDockState> rolling)
{
    // Read before the new state is moved in; it tells a start or an end from a mere update.
    const bool was = m_rolling.has_value();
    m_rolling = std::move(rolling);
    // Hide and unhide always pair: the flag follows whether a recording state is shown.
    if (m_rolling.has_value() != m_navHidden) {
        m_navHidden = m_rolling.has_value();
        if (m_navHidden)
            GlobalNavButton::hide();
        else
            GlobalNavButton::unhide();
    }
    if (was != m_rolling.has_value())
        rebuildDock();
    else if (m_rolling && m_rollingDock)
        m_rollingDock->setState(*m_rolling);
}

void PerformanceProjectScreen::setRollingLevel(double level)
{
    // Levels arriving while no recording dock is up are dropped.
    if (m_rollingDock)
        m_rollingDock->setLevel(level);
}

// Shows one of two docks: the recording one while a state is set, otherwise the tools. Either way
// the previous dock is removed first.
void PerformanceProjectScreen::rebuildDock()
{
    if (!m_dockHolder)
        return;
    // The dock may go from inside its own "Stop" click: taken out now, deleted after the event.
    for (QWidget* old : {m_toolsDock, static_cast<QWidget*>(m_rollingDock)}) {
        if (!old)
            continue;
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    // Cleared at once although the old docks are deleted later, so that setRolling() and
    // setRollingLevel() cannot reach a dock on its way out.
    m_toolsDock = nullptr;
    m_rollingDock = nullptr;
    if (m_rolling) {
        m_rollingDock = new RollingDock;
        m_rollingDock->setState(*m_rolling);
        m_dockHolder->layout()->addWidget(m_rollingDock);
        return;
    }
    // The strip comes from an optional route; if that is unset or returns no widget, the holder
    // stays empty.
    const auto& strip = m_scope.routes().toolsForThis;
    if (!strip)
        return;
    QWidget* tools = strip({QStringLiteral("tuner"), QStringLiteral("metronome"), QStringLiteral("loopLab")},
        QStringLiteral("Tools for this"));
    if (!tools)
        return;
    m_toolsDock = new RaisedDock;
    m_toolsDock->setObjectName(QStringLiteral("projectPage.tools"));
    auto* column = new QVBoxLayout(m_toolsDock);
    column->setContentsMargins(12, 8, 12, 8);
    column->addWidget(tools);
    m_dockHolder->layout()->addWidget(m_toolsDock);
}

// The song entry needs both a source note id and a note still found under it; a demo whose song
// has been deleted offers only edit and delete.
QStringList PerformanceProjectScreen::menuValues() const
{
    QStringList values;
    if (m_project && m_project->sourceNoteId && m_scope.notes().byId(*m_project->sourceNoteId))
        values << QStringLiteral("song");
    values << QStringLiteral("edit") << QStringLiteral("delete");
    return values;
}

QCoro::Task<> PerformanceProjectScreen::runMenuValue(QString value)
{
    Navigator* navigator = Navigator::of(this);
    if (!navigator || !m_project)
        co_return;
    if (value == QStringLiteral("song")) {
        // Looked up again because the song may have gone between opening the menu and choosing
        // from it.
        std::shared_ptr<Note> note =
            m_project->sourceNoteId ? m_scope.notes().byId(*m_project->sourceNoteId) : nullptr;
        if (!note || !m_scope.routes().songEditor)
            co_return;
        QCoro::Task<QVariant> pushed =
            navigator->pushPage(m_scope.routes().songEditor(note, QString(), false), QStringLiteral("songEditor"));
        co_await std::move(pushed);
    } else if (value == QStringLiteral("edit")) {
        QCoro::Task<QVariant> pushed =
            navigator->pushPage(new DemoEditScreen(m_scope, m_project), QStringLiteral("editDemo"));
        co_await std::move(pushed);
    } else if (value == QStringLiteral("delete")) {
        QCoro::Task<> deleting = confirmDelete();
        co_await std::move(deleting);
    }
}

// The page is closed before the delete is carried out, so everything used after that point is
// copied into locals here: the members may no longer exist. The shared project pointer also keeps
// the demo alive for the undo.
QCoro::Task<> PerformanceProjectScreen::confirmDelete()
{
    QPointer<PerformanceProjectScreen> self(this);
    PerformanceController& controller = m_scope.performances();
    QPointer<Navigator> navigator = Navigator::of(this);
    QPointer<SnackBarHost> messenger = SnackBarHost::of(this);
    ProjectPtr project = m_project;
    const QString title = project->title.trimmed();
    auto* dialog = new AlertDialog(QStringLiteral("deleteDemo"));
    dialog->setTitle(QStringLiteral("Delete demo?"));
    // For a demo called Blue with 1 track and 3 takes this reads: Delete "Blue" with its 1 track
    // and 3 takes? A blank title becomes "this demo" without quotes.
    dialog->setMessage(QStringLiteral("Delete ")
        + (title.isEmpty() ? QStringLiteral("this demo") : QLatin1Char('"') + title + QLatin1Char('"'))
        + QStringLiteral(" with its ") + counted(project->tracks.size(), QStringLiteral("track"), QStringLiteral("tracks"))
        + QStringLiteral(" and ") + counted(project->takes.size(), QStringLiteral("take"), QStringLiteral("takes"))
        + QStringLiteral("? It moves to the Trash for 30 days, so you can undo right away or bring it back later."));
    dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, false, QStringLiteral("deleteDemo.cancel"));
    Button* confirm =
        dialog->addAction(QStringLiteral("Delete"), ButtonKind::filled, true, QStringLiteral("deleteDemo.confirm"));
    confirm->setColours(coloursOf(this).error, coloursOf(this).onError);
    QCoro::Task<QVariant> asking = showDialog(this, dialog, true, QStringLiteral("deleteDemo"));
    const QVariant answer = co_await std::move(asking);
    // An answer without a value reads as false, so only an explicit yes goes on.
    if (!answer.toBool() || !shown(self))
        co_return;
    // Set before the pop and the delete: the pop guard then lets the page go without asking the
    // studio, and rebuild() ignores the change signal instead of closing a second time.
    m_closing = true;
    if (navigator)
        navigator->maybePop();
    try {
        QCoro::Task<> removing = controller.deleteProject(project);
        co_await std::move(removing);
    } catch (...) {
        // Refused (the trash or the store could not be written): the demo stays, and says why.
        if (messenger) {
            messenger->hideCurrent();
            messenger->show(describeException(std::current_exception()), std::nullopt, kMessageMs);
        }
        co_return;
    }
    if (!messenger)
        co_return;
    messenger->hideCurrent();
    // The page is passed as null because it may be gone by now; the messenger caught at the start
    // carries the message instead. The undo uses only the controller and the project.
    showUndoSnackBar(nullptr, QStringLiteral("Demo deleted"), [&controller, project]() {
        fireAndForget(controller.restoreProject(project));
    }, messenger);
}

// The take comes by value, so it survives the tile that started this, which is removed when the
// list is rebuilt. The index returned by the delete is handed back on undo, and the undo does not
// need the page.
QCoro::Task<> PerformanceProjectScreen::deleteTake(AudioAttachment take)
{
    QPointer<PerformanceProjectScreen> self(this);
    PerformanceController& controller = m_scope.performances();
    ProjectPtr project = m_project;
    QCoro::Task<int> deleting = controller.deleteTake(project, take);
    const int index = co_await std::move(deleting);
    if (!shown(self))
        co_return;
    showUndoSnackBar(this, QStringLiteral("Take deleted"), [&controller, project, take, index]() {
        fireAndForget(controller.restoreTake(project, take, index));
    });
}

// Adds the trimmed copy as a further take and leaves the original in the list. "Verse" yields
// "Verse (trim)".
QCoro::Task<> PerformanceProjectScreen::trimTake(AudioAttachment take)
{
    QPointer<PerformanceProjectScreen> self(this);
    QPointer<Navigator> navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    ProjectPtr project = m_project;
    auto* trim = new TrimRecordingScreen(take, m_scope.audioStorage(), makePlayer());
    QCoro::Task<QVariant> pushed = navigator->pushPage(trim, QStringLiteral("trimRecording"));
    const QVariant result = co_await std::move(pushed);
    const QVariantMap copy = result.toMap();
    // An empty map means the trim screen closed without a copy. The page has to be checked too, as
    // its scope is used below.
    if (copy.isEmpty() || !shown(self))
        co_return;
    AudioAttachment trimmed;
    trimmed.fileName = copy.value(QStringLiteral("fileName")).toString();
    trimmed.durationMs = copy.value(QStringLiteral("durationMs")).toLongLong();
    trimmed.label = take.label + QStringLiteral(" (trim)");
    QCoro::Task<> adding = m_scope.performances().addTake(project, trimmed);
    co_await std::move(adding);
}

// After the await only locals are used, so the result can still be reported through the messenger
// if the page has closed meanwhile.
QCoro::Task<> PerformanceProjectScreen::useTakeAsLayer(AudioAttachment take)
{
    QPointer<SnackBarHost> messenger = SnackBarHost::of(this);
    ProjectPtr project = m_project;
    QString message;
    // This runs detached with nobody awaiting it, so a failure is turned into the message here
    // instead of being passed on.
    try {
        QCoro::Task<QString> adding = m_scope.performances().addTrackFromTake(project, take);
        const QString name = co_await std::move(adding);
        message = QStringLiteral("“") + name + QStringLiteral("” is now a layer — record on top of it.");
    } catch (...) {
        message = QStringLiteral("Could not add the take as a layer: ") + describeException(std::current_exception());
    }
    if (messenger) {
        messenger->hideCurrent();
        messenger->show(message);
    }
}
