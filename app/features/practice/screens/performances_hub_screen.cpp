/*
 * Shows the user's demos as a scrolling list of cards with a header, filters and quick play, and
 * runs the actions that create, copy, delete and open them. Change signals and the filter controls
 * queue rebuild(), which throws the old list away and builds a new one from the controller's
 * projects and the filter, playing, preparing and missing-audio members. Work that waits is done
 * in coroutines, which hold a QPointer to the page and test it after a wait before they touch
 * members. After a built list, a check of the audio files runs and rebuilds once more if its marks
 * differ.
 */
#include "features/practice/screens/performances_hub_screen.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "data/audio_storage.h"
#include "features/notes/notes_controller.h"
#include "features/practice/mixer/demo_mixer.h"
#include "features/practice/projects/practice_stats.h"
#include "features/practice/projects/sample_demo.h"
#include "features/practice/projects/send_to_studio.h"
#include "features/practice/screens/demo_cards.h"
#include "features/practice/screens/pick_sheet.h"
#include "features/practice/screens/practice_stats_card.h"
#include "features/practice/screens/studio/practice_scope.h"
#include "features/practice/screens/studio_waves_art.h"
#include "features/setlist/setlist_controller.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/banner_search_pill.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/hub_list.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/shell_metrics.h"
#include "kit/furniture/space_header.h"
#include "kit/furniture/text_controller.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/theme/theme_controller.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/chip.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/extended_fab.h"
#include "kit/ui/list_tile.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/segmented_control.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"
#include "kit/ui/undo_snack_bar.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// About a screenful; more follow as the list scrolls.
constexpr int kBatch = 10;
// How long a failed write stays on screen; the other messages here get 4000 ms.
constexpr int kMessageMs = 7000;

// The seed depends on the number of demos and the sum of their layers, so renaming a demo leaves
// the banner art as it is. Three demos with 2, 1 and 0 layers give 3 + 31 * 3 = 96. The sum is
// unsigned, so a huge count would wrap and still be a valid seed.
std::uint32_t artSeed(const RecordList<PerformanceProject>& projects)
{
    std::uint32_t layers = 0;
    for (const auto& p : projects)
        layers += std::uint32_t(p->tracks.size());
    return std::uint32_t(projects.size()) + 31u * layers;
}

// Waits for the pushed page without touching the hub, so it may finish after the hub is gone. The
// navigator is used at once and must not be null; open() checks that.
QCoro::Task<> pushAndForget(QPointer<Navigator> navigator, QWidget* page)
{
    QCoro::Task<QVariant> pushed = navigator->pushPage(page, QStringLiteral("demoProject"));
    co_await std::move(pushed);
}

} // namespace

// The scope is kept by reference, here and in the default seed step, so it must outlive the page.
// An empty mixer factory means a DemoMixer, and an empty seed step means the sample demo. Nothing
// is seeded here: maybeStartSeeding() decides when.
PerformancesHubScreen::PerformancesHubScreen(PracticeScope& scope, MixerFactory mixer, SeedStep seed, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_seed(std::move(seed))
{
    setObjectName(QStringLiteral("practiceHub"));
    m_mixer = mixer ? mixer() : new DemoMixer;
    if (!m_seed) {
        m_seed = [&scope]() {
            return maybeSeedSampleDemo(scope.performances(), scope.audioStorage(), scope.preferences());
        };
    }
    m_search = new TextController(QString(), this);
    // The controller belongs to the page and not to the search pill, so the typed text outlives a
    // header that is made anew.
    connect(m_search, &TextController::textChanged, this, [this](const QString& text) {
        m_filters.search = text;
        scheduleRebuild();
    });

    m_layout = new QVBoxLayout(this);
    // The list ends above the strip the shell's create button reaches into, so no demo lies under it.
    m_layout->setContentsMargins(0, 0, 0, kCreateButtonRise);
    m_layout->setSpacing(0);
    m_body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_body, 1);

    // Made once and reused: buildList() places it in the list, and rebuild() takes it out again
    // before the old list is deleted.
    m_statsCard = new PracticeStatsCard(m_scope.practiceStats(), m_scope.preferences(), this);
    m_statsCard->hide();

    m_newDemo = new ExtendedFab(QStringLiteral("add"), QStringLiteral("New demo"), this);
    m_newDemo->setObjectName(QStringLiteral("practiceHub.newDemo"));
    connect(m_newDemo, &QAbstractButton::clicked, this, [this]() { fireAndForget(createDemo()); });

    PerformanceController& controller = m_scope.performances();
    connect(&controller, &PerformanceController::changed, this, &PerformancesHubScreen::scheduleRebuild);
    connect(&controller, &PerformanceController::loadFailed, this, &PerformancesHubScreen::scheduleRebuild);
    connect(&m_scope.notes(), &NotesController::changed, this, &PerformancesHubScreen::scheduleRebuild);
    connect(&m_scope.practiceStats(), &PracticeStats::changed, this, &PerformancesHubScreen::scheduleRebuild);
    // This path calls rebuild() directly instead of queueing it. The body, the stats card and the
    // button are made above because rebuild() uses all three without a null check.
    followTheme(this, [this]() { rebuild(); });
}

PerformancesHubScreen::~PerformancesHubScreen()
{
    // Timer id 0 means no watch is running, here as in stopQuickPlay().
    if (m_playTimer)
        m_scope.clock().cancelTimer(m_playTimer);
    m_mixer->dispose();
}

void PerformancesHubScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), uiColours().surface);
}

void PerformancesHubScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // m_short holds the answer of the last rebuild, so resizing costs a rebuild only when the
    // height crosses the limit between a short and a full page, not at each step of a drag.
    if (isShortSpacePage(height()) != m_short)
        scheduleRebuild();
    m_newDemo->placeInParent(16);
    m_newDemo->raise();
}

void PerformancesHubScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Covers the case where the demos were loaded before the page was shown; the call in rebuild()
    // covers the opposite order.
    maybeStartSeeding();
}

// Once per hub, after the demos have loaded and the page has shown (the shell makes its spaces at
// start, before anyone looks at the studio), after the frame and not awaited.
void PerformancesHubScreen::maybeStartSeeding()
{
    if (m_seedStarted || !m_scope.performances().loaded() || !isVisible())
        return;
    // Set before the timer is queued, so a second call in the same turn finds it and does not seed
    // twice.
    m_seedStarted = true;
    QPointer<PerformancesHubScreen> self(this);
    QTimer::singleShot(0, this, [self]() {
        if (self)
            fireAndForget(self->m_seed());
    });
}

// Several notifications in one turn (a write notifies more than once) make one rebuild.
void PerformancesHubScreen::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this]() {
        // Cleared before the rebuild, so a change that arrives while rebuild() runs can queue
        // another one instead of being lost.
        m_rebuildQueued = false;
        rebuild();
    });
}

// Order matters here: remember the scroll position and depth, rescue the stats card, delete the
// old widgets, then build and scroll back. The header is handled apart, because it is mostly
// updated in place.
void PerformancesHubScreen::rebuild()
{
    PerformanceController& controller = m_scope.performances();
    const RecordList<PerformanceProject> projects = controller.projects();
    maybeStartSeeding();
    rebuildHeader(projects);

    // Set before buildList(), which reads it to decide on the continue card.
    m_short = isShortSpacePage(height());
    // Both values must be read before the old list goes, since m_scroll dies with it and m_built
    // is reset below.
    const int keepScroll = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    const int keepBuilt = m_built;
    // Deleting the old list would delete its children too, so the shared stats card is moved back
    // under the page first. It stays hidden unless buildList() shows it again.
    m_statsCard->setParent(this);
    m_statsCard->hide();
    QLayout* bodyLayout = m_body->layout();
    // takeAt() hands over the layout item but not its widget, so both are deleted. The member
    // pointers into the old list dangle from here until they are reset just below.
    while (QLayoutItem* old = bodyLayout->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    m_scroll = nullptr;
    m_cardColumn = nullptr;
    m_built = 0;
    m_visible.clear();

    // Covers both a load that is still running and one that failed; only a failure has an error
    // text. m_built stays 0 on this path, so the list after it starts with one batch.
    if (!controller.loaded()) {
        const QString error = controller.loadError();
        bodyLayout->addWidget(hubLoadState(QStringLiteral("practiceHub"),
            error.isEmpty() ? QString() : QStringLiteral("Your demos couldn’t be loaded: ") + error));
        return;
    }

    m_scroll = addHubScroller(bodyLayout, buildList(projects), this, [this]() {
        if (m_built < m_visible.size())
            fillMore();
    });
    // Brings back as many cards as were built before, so the old scroll position exists again.
    // With 20 of 35 built, buildList() makes 10 and one pass here makes 20. If a filter now leaves
    // 5, the loop ends at 5.
    while (m_built < keepBuilt && m_built < m_visible.size())
        fillMore();
    restoreHubScroll(m_scroll, this, keepScroll);
    m_newDemo->raise();

    // The file checks follow every built frame; they stop at once when nothing changed.
    QPointer<PerformancesHubScreen> self(this);
    QTimer::singleShot(0, this, [self, projects]() {
        if (self)
            fireAndForget(self->refreshLocality(projects));
    });
}

// Usually changes only texts and art in the existing header. A new header is built the first time
// and whenever the number of demos crosses the limit for the search pill, in either direction.
void PerformancesHubScreen::rebuildHeader(const RecordList<PerformanceProject>& projects)
{
    const bool wantsSearch = projects.size() >= 4;
    if (m_header && wantsSearch == m_headerHasSearch) {
        m_header->subtitleLabel()->setText(demoHubSubtitle(projects));
        // The line belongs to the header's extra widget and has no member of its own, so it is
        // found by the object name given to it below. Both places must use the same name.
        if (auto* line = m_header->findChild<TextLabel*>(QStringLiteral("practiceHub.lastSession"))) {
            line->setText(demoHubSecondLine(projects));
            line->setVisible(!projects.isEmpty());
        }
        m_art->setSeed(artSeed(projects));
        return;
    }
    // The pill comes and goes with the fourth demo; the header is made anew only then, so typing
    // keeps its focus.
    delete m_header;
    // Without the pill the user could not clear a query, so it is emptied here, and the
    // textChanged handler carries that into the filter.
    if (!wantsSearch)
        m_search->clear();
    m_headerHasSearch = wantsSearch;
    auto* extra = new QWidget;
    auto* extraRow = new QHBoxLayout(extra);
    extraRow->setContentsMargins(0, 0, 0, 0);
    auto* line = new TextLabel(demoHubSecondLine(projects), &TypeScale::labelMedium);
    line->setObjectName(QStringLiteral("practiceHub.lastSession"));
    line->setColour(QColor(255, 255, 255, 217));
    line->setVisible(!projects.isEmpty());
    extraRow->addWidget(line, 1);
    BannerSearchPill* pill = nullptr;
    if (wantsSearch) {
        // onChange does nothing because the pill edits m_search, whose textChanged signal is
        // already connected in the constructor.
        pill = new BannerSearchPill({.hint = QStringLiteral("Search demos…"),
            .onChange = [](const QString&) {},
            .controller = m_search,
            .onClear = [this]() { m_search->clear(); }});
        pill->setObjectName(QStringLiteral("practiceHub.search"));
    }
    m_art = new StudioWavesArt(artSeed(projects));
    m_header = new SpaceHeader(m_scope,
        SpaceHeaderParts{.spaceId = QStringLiteral("studio"),
            .title = QStringLiteral("Studio"),
            .iconName = QStringLiteral("graphic_eq"),
            .subtitle = demoHubSubtitle(projects),
            .actions = {},
            .extra = extra,
            .searchPill = pill,
            .art = m_art});
    m_header->setObjectName(QStringLiteral("practiceHub.header"));
    m_layout->insertWidget(0, m_header);
}

// Returns the list without a parent; rebuild() hands it to the scroller. It also fills m_visible
// and m_cardColumn, which fillMore() needs for later batches, so rebuild() must have cleared the
// old values first.
QWidget* PerformancesHubScreen::buildList(const RecordList<PerformanceProject>& projects)
{
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("practiceHub.list"));
    list->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(16, 16, 16, 96);
    column->setSpacing(12);

    // With no demos at all there are no filters, stats or card column. m_cardColumn stays null,
    // which turns fillMore() into a no-op.
    if (projects.isEmpty()) {
        column->addWidget(new DemoEmptyState([this]() { fireAndForget(createDemo()); }));
        column->addStretch(1);
        return list;
    }

    // A short page leaves the continue card out: that demo is in the list under it, and the first
    // demos show in full.
    for (const auto& p : projects) {
        if (m_short)
            break;
        // The first unfinished demo in the controller's order gets the card. When all demos are
        // finished there is no card.
        if (!p->finished) {
            const QString id = p->id;
            column->addWidget(new ContinueDemoCard(*p, [this, id]() { open(id); }));
            break;
        }
    }

    // Albums of the linked songs; the chips follow the albums' own order.
    QHash<QString, QString> albumOf;
    // Two steps lead from a demo to its album: note to folder, then demo to note. A demo linked to
    // note n1, which lies in folder f1, is entered under f1. Demos without a linked song, or whose
    // song has no folder, get no entry.
    QHash<QString, QString> folderOfNote;
    for (const auto& n : m_scope.notes().notes())
        if (n->folderId)
            folderOfNote.insert(n->id, *n->folderId);
    for (const auto& p : projects)
        if (p->sourceNoteId && folderOfNote.contains(*p->sourceNoteId))
            albumOf.insert(p->id, folderOfNote.value(*p->sourceNoteId));
    QList<std::pair<QString, QString>> albums;
    const QList<QString> used = albumOf.values();
    // Walking the folders rather than the demos keeps the folder order, lists an album once
    // however many demos it has, and drops albums without demos.
    for (const auto& f : m_scope.notes().folders())
        if (used.contains(f->id))
            albums.append({f->id, f->name});
    // The chosen album can lose its last demo. Its chip would then be gone while the filter still
    // hid the other demos, so the choice falls back to all albums.
    if (m_filters.album && !used.contains(*m_filters.album))
        m_filters.album.reset();

    column->addWidget(m_statsCard);
    m_statsCard->setVisible(!m_scope.practiceStats().isEmpty());
    column->addWidget(buildFilterRows(projects, albums));

    // m_missing holds the marks of the last finished file check. This must be set before
    // fillMore(), which reads it to build the cards.
    m_visible = visibleDemos(projects, m_filters, albumOf, m_missing);
    m_cardColumn = new QVBoxLayout;
    m_cardColumn->setSpacing(12);
    column->addLayout(m_cardColumn);
    // A query of blanks alone counts as no query, so the message points to the filters instead of
    // quoting empty space.
    if (m_visible.isEmpty()) {
        const QString typed = m_filters.search;
        m_cardColumn->addWidget(hubNoMatches(QStringLiteral("practiceHub"),
            typed.trimmed().isEmpty() ? QStringLiteral("Nothing here — adjust the filters above.")
                                      : QStringLiteral("No demos match “") + typed + QStringLiteral("”.")));
    }
    fillMore();
    column->addStretch(1);
    return list;
}

// The counts cover all demos, not the filtered ones, so they stay put while the user switches
// filters. Five demos with two finished read All (5), In progress (3) and Finished (2).
QWidget* PerformancesHubScreen::buildFilterRows(
    const RecordList<PerformanceProject>& projects, const QList<std::pair<QString, QString>>& albums)
{
    auto* rows = new QWidget;
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    int finished = 0;
    for (const auto& p : projects)
        finished += p->finished ? 1 : 0;
    const int total = int(projects.size());
    const QList<Segment> segments{{QStringLiteral("All (%1)").arg(total), {}, QStringLiteral("all")},
        {QStringLiteral("In progress (%1)").arg(total - finished), {}, QStringLiteral("working")},
        {QStringLiteral("Finished (%1)").arg(finished), {}, QStringLiteral("finished")}};
    // The segment's position is cast to and from DemoFilter, so the segments must stay in the
    // order of the enum's values.
    auto* choice = new SegmentedControl(QStringLiteral("practiceHub.segment"), segments, int(m_filters.filter));
    choice->setShowsCheck(false);
    connect(choice, &SegmentedControl::picked, this, [this](int index) {
        m_filters.filter = static_cast<DemoFilter>(index);
        // Makes the new choice start with a single batch; otherwise rebuild() would fill the list
        // to the old depth. The other filters leave m_built alone.
        m_built = 0;
        scheduleRebuild();
    });
    column->addWidget(choice);

    int missing = 0;
    // A demo that has not been checked yet has no entry, and value() then gives false, so it is
    // not counted as missing.
    for (const auto& p : projects)
        missing += m_missing.value(p->id) ? 1 : 0;
    if (missing > 0) {
        auto* row = new QHBoxLayout;
        auto* chip = new Chip(QStringLiteral("Audio not here (%1)").arg(missing));
        chip->setObjectName(QStringLiteral("practiceHub.missingChip"));
        chip->setSelected(m_filters.includeMissing);
        chip->setIconName(m_filters.includeMissing ? QStringLiteral("cloud") : QStringLiteral("cloud_off"));
        connect(chip, &QAbstractButton::clicked, this, [this]() {
            m_filters.includeMissing = !m_filters.includeMissing;
            scheduleRebuild();
        });
        row->addWidget(chip);
        auto* help = new IconButton(QStringLiteral("help_outline"), QStringLiteral("How to move recordings between devices"));
        help->setObjectName(QStringLiteral("practiceHub.transferHelp"));
        connect(help, &QAbstractButton::clicked, this, [this]() { fireAndForget(showTransferHelp()); });
        row->addWidget(help);
        row->addStretch(1);
        column->addLayout(row);
    }

    if (!albums.isEmpty()) {
        auto* strip = new QWidget;
        auto* row = new QHBoxLayout(strip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* all = new Chip(QStringLiteral("All albums"));
        all->setObjectName(QStringLiteral("practiceHub.album.all"));
        all->setSelected(!m_filters.album);
        connect(all, &QAbstractButton::clicked, this, [this]() {
            m_filters.album.reset();
            scheduleRebuild();
        });
        row->addWidget(all);
        for (const auto& [id, name] : albums) {
            auto* chip = new Chip(name);
            chip->setObjectName(QStringLiteral("practiceHub.album.") + id);
            chip->setIconName(QStringLiteral("album"));
            chip->setSelected(m_filters.album == id);
            // The handler needs its own copy of the id, because the album list is a local of
            // buildList() and is gone when the chip is clicked.
            const QString albumId = id;
            connect(chip, &QAbstractButton::clicked, this, [this, albumId]() {
                m_filters.album = albumId;
                scheduleRebuild();
            });
            row->addWidget(chip);
        }
        row->addStretch(1);
        auto* scroller = new QScrollArea;
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setWidgetResizable(true);
        scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroller->setWidget(strip);
        scroller->viewport()->setAutoFillBackground(false);
        strip->setAutoFillBackground(false);
        // Measured after the last chip is added, because the size hint comes from the strip's
        // contents.
        scroller->setFixedHeight(strip->sizeHint().height() + 4);
        column->addWidget(scroller);
    }
    return rows;
}

// Adds the next batch of cards. m_built is both the count of cards made and the index of the next
// one, so 35 demos appear in steps to 10, 20, 30 and 35. With nothing left to add the loop does
// not run.
void PerformancesHubScreen::fillMore()
{
    if (!m_cardColumn)
        return;
    const int end = std::min<int>(m_built + kBatch, int(m_visible.size()));
    for (; m_built < end; ++m_built) {
        // The callbacks below hold this shared pointer, so the record stays valid for them even if
        // the controller has replaced it in its list.
        const ProjectPtr project = m_visible[m_built];
        // The state is copied into the card when it is made, so a change to m_playing, m_preparing
        // or m_missing shows only after a rebuild.
        ProjectCard::State state{.playing = m_playing == project->id,
            .preparing = m_preparing == project->id,
            .missingAudio = m_missing.value(project->id)};
        ProjectCard::Actions actions{
            .play = [this, project]() { fireAndForget(togglePlay(project)); },
            .duplicate = [this, project]() { fireAndForget(duplicateDemo(project)); },
            .remove = [this, project]() { fireAndForget(deleteDemo(project)); },
            .toggleFinished =
                [this, project]() {
                    QPointer<PerformancesHubScreen> self(this);
                    // The lambda captures nothing and takes its values as parameters, because
                    // parameters are copied into the coroutine's frame. Captures would live in the
                    // temporary lambda, which is gone once the first wait suspends.
                    fireAndForget([](QPointer<PerformancesHubScreen> self, ProjectPtr project) -> QCoro::Task<> {
                        try {
                            QCoro::Task<> write = self->m_scope.performances().setFinished(project, !project->finished);
                            co_await std::move(write);
                        } catch (...) {
                            if (self)
                                self->writeFailed(std::current_exception());
                        }
                    }(self, project));
                },
            .open = [this, project]() { open(project->id); },
        };
        m_cardColumn->addWidget(new ProjectCard(*project, state, std::move(actions)));
    }
}

// Finds out which demos have no audio on this device, in three steps: resolve the paths, test the
// files on a worker, and rebuild if the marks changed.
QCoro::Task<> PerformancesHubScreen::refreshLocality(RecordList<PerformanceProject> projects)
{
    const QString signature = localitySignature(projects);
    // This also ends the cycle with rebuild(), which starts this check after each built list: the
    // rebuild at the end comes back with the same signature and stops here.
    if (signature == m_signature)
        co_return;
    m_signature = signature;
    QPointer<PerformancesHubScreen> self(this);
    // Paths first (the storage is UI-thread only), then the file checks on a worker.
    QList<std::pair<QString, QStringList>> paths;
    // Taken before the first wait, so the loop below does not go through the page, which may be
    // destroyed meanwhile.
    AudioStorage& storage = m_scope.audioStorage();
    for (const auto& p : projects) {
        QStringList files;
        for (const auto& t : p->tracks) {
            try {
                QCoro::Task<QString> resolved = storage.resolve(t->fileName);
                files << co_await std::move(resolved);
            } catch (const std::exception&) {
                files << QString(); // a refused name is a file that is not here
            }
        }
        paths.append({p->id, files});
    }
    if (!self)
        co_return;
    // Runs on a worker thread, so it works on its own copy of the paths and touches no member or
    // widget.
    auto check = [paths]() {
        QHash<QString, bool> marks;
        for (const auto& [id, files] : paths) {
            // A demo is marked only if it has tracks and none of their files is here. Three tracks
            // with one file present are not marked, and neither is a demo without tracks. An empty
            // path stands for a refused name and counts as absent.
            bool missing = !files.isEmpty();
            for (const QString& f : files) {
                if (!f.isEmpty() && QFileInfo::exists(f)) {
                    missing = false;
                    break;
                }
            }
            marks.insert(id, missing);
        }
        return marks;
    };
    QCoro::Task<QHash<QString, bool>> checked = runOnWorker(check);
    QHash<QString, bool> marks = co_await std::move(checked);
    if (!self || !isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    // Equal marks would give the same cards, so the list is left alone.
    if (marks == m_missing)
        co_return;
    m_missing = std::move(marks);
    rebuild();
}

// Does nothing when the app has no demo route, when there is no navigator, or when the route
// returns no page. The navigator is looked up before the page is made, so no page is created that
// nobody would take.
void PerformancesHubScreen::open(const QString& projectId)
{
    const AppRoutes& routes = m_scope.routes();
    if (!routes.demoProject)
        return;
    QPointer<Navigator> navigator = Navigator::of(this);
    if (!navigator)
        return;
    if (QWidget* page = routes.demoProject(projectId))
        fireAndForget(pushAndForget(navigator, page));
}

void PerformancesHubScreen::showSnack(const QString& text, int ms)
{
    // The message on show is hidden first, so the new one takes its place. Without a host the text
    // is dropped.
    if (SnackBarHost* host = SnackBarHost::of(this)) {
        host->hideCurrent();
        host->show(text, std::nullopt, ms);
    }
}

// DemosNotLoadedError and DemoTrashError carry the message the user reads.
bool PerformancesHubScreen::writeFailed(std::exception_ptr error)
{
    showSnack(describeException(error), kMessageMs);
    return true;
}

// ---- quick play

void PerformancesHubScreen::stopQuickPlay()
{
    // The watch must end with the playback it belongs to. Left running, it would go on beside the
    // one started for the next demo, whose id overwrites it in m_playTimer. m_playing is left to
    // the callers.
    if (m_playTimer) {
        m_scope.clock().cancelTimer(m_playTimer);
        m_playTimer = 0;
    }
    fireAndForget(m_mixer->stop());
}

// Asks the mixer every 500 ms whether it still plays, so a card drops its playing state up to half
// a second after the sound ends. Each timer fires once, and the callback starts the next one.
void PerformancesHubScreen::watchPlayback()
{
    QPointer<PerformancesHubScreen> self(this);
    m_playTimer = m_scope.clock().startTimer(500, [self]() {
        if (!self)
            return;
        // The timer has fired, so its id is forgotten before anything else; stopQuickPlay() would
        // otherwise cancel a spent one.
        self->m_playTimer = 0;
        if (self->m_mixer->playing()) {
            self->watchPlayback();
            return;
        }
        self->m_playing.reset();
        self->rebuild();
    });
}

QCoro::Task<> PerformancesHubScreen::togglePlay(ProjectPtr project)
{
    QPointer<PerformancesHubScreen> self(this);
    // A tap on the playing demo means stop. For another demo the card goes through preparing,
    // while paths are resolved and the mixer loads, to playing, and each step needs a rebuild to
    // show.
    if (m_playing == project->id) {
        stopQuickPlay();
        m_playing.reset();
        rebuild();
        co_return;
    }
    m_preparing = project->id;
    rebuild();
    stopQuickPlay();
    QList<MixEntry> entries;
    AudioStorage& storage = m_scope.audioStorage();
    for (const auto& t : project->tracks) {
        // A layer with no recording yet has nothing to mix.
        if (t->fileName.isEmpty())
            continue;
        QString path;
        try {
            QCoro::Task<QString> resolved = storage.resolve(t->fileName);
            path = co_await std::move(resolved);
        } catch (const std::exception&) {
            // A refused file name costs only its own track; the others still play.
            continue;
        }
        // Centre and no effects: a quick listen, not the studio's mix.
        entries.append(MixEntry{.id = t->id,
            .path = path,
            .muted = t->muted,
            .offsetMs = t->offsetMs,
            .volume = t->volume,
            .pan = 0.0,
            .effects = TrackEffects{},
            .trimStartMs = t->trimStartMs,
            .trimEndMs = t->trimEndMs,
            .fadeInMs = t->fadeInMs,
            .fadeOutMs = t->fadeOutMs});
    }
    if (!self)
        co_return;
    // Muted tracks stay in the mix but cannot be heard, so at least one unmuted track is needed.
    // any_of is false for an empty list, which covers a demo with no usable tracks as well.
    const bool playable = std::any_of(entries.begin(), entries.end(), [](const MixEntry& e) { return !e.muted; });
    if (!playable) {
        m_preparing.reset();
        m_playing.reset();
        rebuild();
        showSnack(QStringLiteral("No tracks to play yet — open the demo and record the first layer."), 4000);
        co_return;
    }
    try {
        QCoro::Task<> playing = m_mixer->play(entries);
        co_await std::move(playing);
    } catch (const std::exception& e) {
        // A card left preparing would never offer play again.
        qWarning("[studio] quick play failed: %s", e.what());
        if (self) {
            m_preparing.reset();
            rebuild();
        }
        co_return;
    }
    if (!self)
        co_return;
    m_preparing.reset();
    // Set only once play() has finished without an error, and before watchPlayback() starts to
    // look for the end.
    m_playing = project->id;
    rebuild();
    watchPlayback();
}

// ---- delete, duplicate, create

QCoro::Task<> PerformancesHubScreen::deleteDemo(ProjectPtr project)
{
    // The dialog and the removal are both waits in which the page may close, hence the checks
    // after each. The project pointer is a parameter and stays valid throughout.
    QPointer<PerformancesHubScreen> self(this);
    const QString title = project->title.trimmed();
    auto* dialog = new AlertDialog(QStringLiteral("deleteDemo"));
    dialog->setTitle(QStringLiteral("Delete demo?"));
    // A title of blanks counts as none: the text then reads Delete this demo?, while a demo titled
    // Rain is named in quotes.
    dialog->setMessage(QStringLiteral("Delete ")
        + (title.isEmpty() ? QStringLiteral("this demo") : QLatin1Char('"') + title + QLatin1Char('"'))
        + QStringLiteral("? Its recorded tracks and takes go with it. It moves to the Trash for 30 days, so you can "
                         "undo right away or bring it back later."));
    dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, false, QStringLiteral("deleteDemo.cancel"));
    Button* confirm = dialog->addAction(QStringLiteral("Delete"), ButtonKind::text, true, QStringLiteral("deleteDemo.confirm"));
    confirm->setColours(Qt::transparent, uiColours().error);
    QCoro::Task<QVariant> shown = showDialog(this, dialog, true, QStringLiteral("deleteDemo"));
    const QVariant answer = co_await std::move(shown);
    // An answer without a value converts to false, so only a true from the Delete button goes on.
    if (!self || !answer.toBool() || !isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    // Playback is stopped before the tracks are taken away.
    if (m_playing == project->id) {
        stopQuickPlay();
        m_playing.reset();
    }
    PerformanceController& controller = m_scope.performances();
    try {
        QCoro::Task<> removing = controller.deleteProject(project);
        co_await std::move(removing);
    } catch (...) {
        if (self)
            writeFailed(std::current_exception());
        co_return;
    }
    if (!self || !isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    // The undo holds the controller itself and does not reach it through the page, so it can still
    // restore the demo after the hub is gone. The page is needed only to show an error. As in
    // fillMore(), the inner lambda takes parameters instead of captures.
    showUndoSnackBar(this, QStringLiteral("Demo deleted"), [self, &controller, project]() {
        fireAndForget([](QPointer<PerformancesHubScreen> self, PerformanceController& controller,
                          ProjectPtr project) -> QCoro::Task<> {
            try {
                QCoro::Task<> restoring = controller.restoreProject(project);
                co_await std::move(restoring);
            } catch (...) {
                if (self)
                    self->writeFailed(std::current_exception());
            }
        }(self, controller, project));
    });
}

// Only reports the result; the new card comes with the rebuild that follows the controller's
// changed signal.
QCoro::Task<> PerformancesHubScreen::duplicateDemo(ProjectPtr project)
{
    QPointer<PerformancesHubScreen> self(this);
    ProjectPtr copy;
    try {
        QCoro::Task<ProjectPtr> made = m_scope.performances().duplicateProject(project);
        copy = co_await std::move(made);
    } catch (...) {
        if (self)
            writeFailed(std::current_exception());
        co_return;
    }
    if (!self || !copy)
        co_return;
    showSnack(QStringLiteral("Duplicated as “") + copy->title + QStringLiteral("”"), 4000);
}

// Gives title, lyrics, artist and the id of the linked song. No value means the user backed out of
// one of the sheets, which differs from a blank demo, where a value is returned with its texts
// empty.
QCoro::Task<std::optional<std::tuple<QString, QString, QString, std::optional<QString>>>>
PerformancesHubScreen::pickStart()
{
    using Start = std::tuple<QString, QString, QString, std::optional<QString>>;
    QPointer<PerformancesHubScreen> self(this);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 0, 8, 16);
    auto* heading = new TextLabel(QStringLiteral("New demo"), &TypeScale::titleLarge, &ColorScheme::onSurface);
    heading->setWeight(800);
    heading->setContentsMargins(16, 0, 16, 8);
    column->addWidget(heading);
    struct Choice {
        const char* value;
        const char* icon;
        const char* title;
        const char* subtitle;
    };
    // The first string of each choice is the sheet's answer and is compared below. "lyrics" has no
    // test of its own: it is what remains after blank and idea, so a fourth choice would need its
    // own branch before the covers.
    for (const Choice& c : {Choice{"idea", "lyrics", "From your songs", "Demo a song you wrote in Songs"},
             Choice{"lyrics", "library_music", "A cover", "Demo a song from your Covers shelf"},
             Choice{"blank", "add", "Blank demo", "Anything you want — add a title and paste lyrics yourself"}}) {
        auto* row = new ListTile(QString::fromLatin1(c.icon), QString::fromUtf8(c.title), QString::fromUtf8(c.subtitle));
        row->setObjectName(QStringLiteral("newDemoSheet.") + QString::fromLatin1(c.value));
        row->setClickable(true);
        const QString value = QString::fromLatin1(c.value);
        // Closes the sheet with this value, which becomes the answer that the wait below receives.
        connect(row, &ListTile::clicked, row, [row, value]() { closeRouteOf(row, value); });
        column->addWidget(row);
    }
    BottomSheetOptions options{.showDragHandle = true, .name = QStringLiteral("newDemoSheet")};
    QCoro::Task<QVariant> shown = showBottomSheet(this, content, options);
    const QVariant answer = co_await std::move(shown);
    if (!self || !answer.isValid())
        co_return std::nullopt;
    const QString choice = answer.toString();
    if (choice == QStringLiteral("blank"))
        co_return Start{QString(), QString(), QString(), std::nullopt};
    if (choice == QStringLiteral("idea")) {
        // Songs and items grow together, so the picked index fits both. With notes A, B and C,
        // where B has no lyrics, index 1 is C here but would be B in the full note list.
        RecordList<Note> songs;
        QList<PickItem> items;
        for (const auto& n : m_scope.notes().notes()) {
            if (n->lyrics.trimmed().isEmpty())
                continue;
            songs.append(n);
            const QString title = n->title.trimmed();
            items.append({title.isEmpty() ? QStringLiteral("Untitled song") : n->title, lyricsWithoutChords(n->lyrics)});
        }
        QCoro::Task<std::optional<int>> picking = showPickSheet(this, QStringLiteral("Choose a song"),
            QStringLiteral("No songs with lyrics yet."), items);
        const std::optional<int> picked = co_await std::move(picking);
        if (!self || !picked)
            co_return std::nullopt;
        const auto& note = songs[*picked];
        co_return Start{note->title, note->lyrics, QString(), note->id};
    }
    // A copy of the shelf is kept across the wait, so the picked index still means the same cover
    // if the shelf changes while the sheet is open.
    const RecordList<Song> covers = m_scope.setlists().covers();
    QList<PickItem> items;
    for (const auto& c : covers)
        items.append({c->title, c->artist});
    QCoro::Task<std::optional<int>> picking = showPickSheet(this, QStringLiteral("Choose a cover"),
        QStringLiteral("No covers yet — add one on the Covers shelf in Songs, or look one up in the Lyrics tool."), items);
    const std::optional<int> picked = co_await std::move(picking);
    if (!self || !picked)
        co_return std::nullopt;
    const auto& cover = covers[*picked];
    // A cover passes no note id, so its demo has no linked song and falls under no album in
    // buildList().
    co_return Start{cover->title, cover->lyrics, cover->artist, std::nullopt};
}

// Serves both the New demo button and the button of the empty list. It asks for the start, makes
// the project, then opens it.
QCoro::Task<> PerformancesHubScreen::createDemo()
{
    QPointer<PerformancesHubScreen> self(this);
    QCoro::Task<std::optional<std::tuple<QString, QString, QString, std::optional<QString>>>> asking = pickStart();
    const auto start = co_await std::move(asking);
    if (!self || !start || !isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    // These names refer into start, which lives in the coroutine's frame and so stays valid across
    // the waits below.
    const auto& [title, lyrics, artist, sourceNoteId] = *start;
    ProjectPtr made;
    try {
        QCoro::Task<ProjectPtr> creating = createDemoProject(m_scope.performances(), title, lyrics, artist, sourceNoteId);
        made = co_await std::move(creating);
    } catch (...) {
        if (self)
            writeFailed(std::current_exception());
        co_return;
    }
    // If the hub is no longer shown, the demo is kept but not opened, so no page appears over
    // whatever the user went to.
    if (self && made && isStillShown(QPointer<QWidget>(self.data())))
        open(made->id);
}

// The text is fixed, and nothing touches the page after the sheet closes, so no QPointer is needed
// here.
QCoro::Task<> PerformancesHubScreen::showTransferHelp()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 0, 24, 24);
    column->setSpacing(12);
    auto* heading = new TextLabel(QStringLiteral("Move a recording between devices"), &TypeScale::titleLarge, &ColorScheme::onSurface);
    heading->setObjectName(QStringLiteral("transferHelp.title"));
    heading->setWeight(800);
    heading->setWordWrap(true);
    column->addWidget(heading);
    auto* text = new TextLabel(QStringLiteral("Your account syncs your songs, demos and setlists as TEXT — so they appear "
                                              "on every device. Audio files are NOT synced (they're large and stay on the "
                                              "device that recorded them). That's why a demo made on your phone shows here "
                                              "but its layers won't play until you bring the audio across."),
        &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    text->setWordWrap(true);
    column->addWidget(text);
    const QStringList steps{
        QStringLiteral("On the device that HAS the recording, open the demo, tap a track's ⋮ menu → \"Share audio\", and "
                       "send the file to this device (AirDrop, email, cloud drive, cable…)."),
        QStringLiteral("On THIS device, open the same demo, tap the track's ⋮ menu → \"Attach audio file\", and pick the "
                       "file you moved."),
        QStringLiteral("Prefer to keep everything on one device? Record demos there. Headphones or a quick export/share is "
                       "the reliable way to carry finished audio around."),
    };
    for (int i = 0; i < steps.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* number = new TextLabel(QString::number(i + 1), &TypeScale::labelLarge, &ColorScheme::onPrimary);
        number->setFixedSize(26, 26);
        number->setAlignment(Qt::AlignCenter);
        number->setWeight(800);
        // The radius is half of the 26 pixel side, which makes the badge a circle. The colour is
        // read once, when the sheet is built.
        number->setStyleSheet(QStringLiteral("background: %1; border-radius: 13px;").arg(uiColours().primary.name()));
        row->addWidget(number, 0, Qt::AlignTop);
        auto* step = new TextLabel(steps[i], &TypeScale::bodyMedium, &ColorScheme::onSurface);
        step->setObjectName(QStringLiteral("transferHelp.step.%1").arg(i + 1));
        step->setWordWrap(true);
        row->addWidget(step, 1);
        column->addLayout(row);
    }
    BottomSheetOptions options{.showDragHandle = true, .fullHeight = true, .name = QStringLiteral("transferHelp")};
    QCoro::Task<QVariant> shown = showBottomSheet(this, content, options);
    // The answer is ignored, as the sheet offers no choice.
    co_await std::move(shown);
}
