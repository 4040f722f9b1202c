/*
 * Turns the user's songs, demos, gigs and tools into the four stat tiles of the Home grid.
 * overviewCounts() gathers plain figures from the controllers, overviewTiles() words and ranks
 * them without touching the scope, and OverviewGrid::refresh() makes widgets of the result.
 * Changes in notes, setlists or performances schedule a rebuild, while a new tools figure rebuilds
 * directly. Resizing only moves the existing tiles through layTiles(), so nothing is counted
 * again.
 */
#include "features/home/overview_grid.h"

#include "core/clock.h"
#include "features/home/home_day.h"
#include "features/home/shell_scope.h"
#include "features/notes/notes_controller.h"
#include "features/practice/projects/performance_controller.h"
#include "features/setlist/setlist_controller.h"
#include "kit/furniture/elided_label.h"
#include "kit/furniture/furniture_text.h"
#include "kit/furniture/section_label.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/theme/theme_controller.h"
#include "kit/ui/formatting.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/ui_theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Counts words as runs of non-space characters by adding one at each step from space to non-space.
// " la  la" gives 2, however wide the gaps are; empty or blank text gives 0.
int countRuns(QStringView text)
{
    int runs = 0;
    bool inRun = false;
    for (const QChar c : text) {
        const bool space = c.isSpace();
        if (!space && !inRun)
            ++runs;
        inRun = !space;
    }
    return runs;
}

// The plain lyrics come from a regular-expression pass, by far the dearest part of Home's figures;
// each lyrics text is counted once per process.
int lyricWords(const Note& note)
{
    // Keyed by the raw lyrics text, so an edited song simply misses and is counted anew, and songs
    // with identical lyrics share an entry. Nothing locks the table, so calls must stay on one
    // thread.
    static QHash<QString, int> counted;
    if (note.lyrics.isEmpty())
        return 0;
    if (const auto it = counted.constFind(note.lyrics); it != counted.constEnd())
        return *it;
    // Texts from earlier edits stay behind as dead entries; emptying the table bounds its memory
    // at the cost of one recount of the current lyrics.
    if (counted.size() > 50000)
        counted.clear();
    const int words = countRuns(note.plainLyrics());
    counted.insert(note.lyrics, words);
    return words;
}

// The lyrics and the body are joined by a space, so their runs never merge.
int wordsIn(const Note& note) { return lyricWords(note) + countRuns(note.body); }

// Only 1 is singular, so 0 gives "songs". The tail follows the ending: with the word "idea" and
// the tail " captured", 3 gives "ideas captured" and 1 gives "idea captured".
QString plural(int n, const QString& word, const QString& tail = {})
{
    return word + (n == 1 ? QString() : QStringLiteral("s")) + tail;
}

bool dark() { return uiTheme().brightness == Brightness::dark; }

// A scheme may leave tertiary unset as an invalid colour, in which case secondary stands in.
QColor tertiaryOrSecondary()
{
    const ColorScheme& c = uiColours();
    return c.tertiary.isValid() ? c.tertiary : c.secondary;
}

} // namespace

OverviewCounts overviewCounts(const ShellScope& scope, int toolsTried, const LocalDateTime& now)
{
    OverviewCounts c;
    const RecordList<Note> notes = scope.notes().notes();
    c.songs = int(notes.size());
    for (const auto& note : notes) {
        if (!note->finished)
            ++c.inProgress;
        c.memos += int(note->audioAttachments().size());
        c.words += wordsIn(*note);
    }
    c.covers = int(scope.setlists().covers().size());
    const auto projects = scope.performances().projects();
    c.demos = int(projects.size());
    for (const auto& project : projects)
        c.layers += int(project->tracks.size());
    c.toolsTried = toolsTried;
    c.toolCount = int(scope.toolLookup().allTools().size());
    // Gigs are compared by local calendar date, so one earlier today still counts as next.
    const QDate today = home_day::localDate(now);
    std::optional<LocalDateTime> next;
    for (const auto& gig : scope.setlists().gigs()) {
        ++c.gigs;
        if (gig->finished)
            ++c.gigsPlayed;
        // The conditional picks which total to add to: a paid fee goes to earned, an unpaid one to
        // owed. A gig without a fee changes neither.
        if (gig->fee)
            (gig->paid ? c.earned : c.owed) += *gig->fee;
        // Keeps the earliest date that qualifies, whatever order the gigs come in. If none does,
        // daysToNextGig stays unset, which overviewTiles() words as "no gig booked yet".
        if (gig->date && home_day::localDate(*gig->date) >= today && (!next || *gig->date < *next))
            next = *gig->date;
    }
    if (next)
        c.daysToNextGig = home_day::calendarDaysBetween(now, *next);
    return c;
}

QString compactCount(qint64 n)
{
    // Rounding differs by range: 12345 becomes "12.3k" with one decimal, while 123500 goes through
    // llround(123.5) and becomes "124k". Testing the large range first leaves the last line only
    // 10000 to 99999.
    if (n > 99999)
        return QString::number(std::llround(double(n) / 1000)) + QLatin1Char('k');
    if (n < 10000)
        return QString::number(n);
    return QString::number(double(n) / 1000, 'f', 1) + QLatin1Char('k');
}

// Works from the counts alone, so the same figures give the same tiles. The accents are functions,
// which read the theme when they are called rather than here.
QList<StatTile> overviewTiles(const OverviewCounts& c)
{
    QString songsDetail;
    if (c.songs == 0) {
        songsDetail = QStringLiteral("write your first one");
    } else {
        songsDetail = c.inProgress > 0 ? QStringLiteral("%1 in progress").arg(c.inProgress) : QStringLiteral("all finished");
        if (c.covers > 0)
            songsDetail += QStringLiteral(" · %1 %2").arg(c.covers).arg(plural(c.covers, QStringLiteral("cover")));
    }
    // The values are matched to the fields by position: id, icon, accent, value, label, detail,
    // spoken, space. A field added or moved in StatTile shifts the meaning of these lists.
    const StatTile songs{QStringLiteral("songs"), QStringLiteral("edit_note"), [] { return uiColours().primary; },
        QString::number(c.songs), plural(c.songs, QStringLiteral("song")), songsDetail,
        QStringLiteral("%1 songs, %2. Opens Songs").arg(c.songs).arg(songsDetail), 0};

    // The weight serves only the ranking and is dropped once the tiles are picked.
    struct Candidate {
        StatTile tile;
        double weight;
    };
    QList<Candidate> candidates;
    const QString studioDetail = c.demos == 0
        ? QStringLiteral("record your first take")
        : QStringLiteral("%1 %2").arg(c.layers).arg(plural(c.layers, QStringLiteral("layer"), QStringLiteral(" recorded")));
    // Weight: no demos give 0.6, 5 give 5 / 5 + 1 = 2.0, and the cap of 4.0 is reached at 15.
    candidates << Candidate{{QStringLiteral("studio"), QStringLiteral("graphic_eq"), [] { return uiColours().secondary; },
                                QString::number(c.demos), plural(c.demos, QStringLiteral("demo")), studioDetail,
                                QStringLiteral("%1 demos, %2. Opens the Studio").arg(c.demos).arg(studioDetail), 1},
        c.demos < 1 ? 0.6 : std::min(c.demos / 5.0 + 1, 4.0)};
    // Weight: no memos give 0.4, 6 give 1.8, and from 17 on the cap of 3.5 holds.
    candidates << Candidate{{QStringLiteral("memos"), QStringLiteral("mic"), tertiaryOrSecondary, QString::number(c.memos),
                                plural(c.memos, QStringLiteral("idea"), QStringLiteral(" captured")),
                                c.memos > 0 ? QStringLiteral("voice memos on your songs") : QStringLiteral("hum one into any song"),
                                QStringLiteral("%1 ideas captured as voice memos. Opens Songs").arg(c.memos), 0},
        c.memos < 1 ? 0.4 : std::min(c.memos / 6.0 + 0.8, 3.5)};
    // Weight: the cap applies before 0.8 is added, so no words give 0.8, 3000 give 1.8, and from
    // 5100 on it stays at 2.5. The spoken text carries the full number where the tile shows the
    // compact one.
    candidates << Candidate{{QStringLiteral("words"), QStringLiteral("history_edu"), [] { return uiColours().primary; },
                                compactCount(c.words), QStringLiteral("words written"),
                                c.words > 0 ? QStringLiteral("across all your songs") : QStringLiteral("the page is waiting"),
                                QStringLiteral("%1 words written. Opens Songs").arg(c.words), 0},
        std::min(c.words / 3000.0, 1.7) + 0.8};
    const QString toolsDetail = c.toolsTried == 0 ? QStringLiteral("a tuner, a metronome, a groove box…")
        : c.toolsTried < c.toolCount              ? QStringLiteral("%1 still to open").arg(c.toolCount - c.toolsTried)
                                                  : QStringLiteral("the whole gig bag, explored");
    // The accent is left empty because the tools colour comes from the theme controller, which
    // this function does not see; OverviewGrid::refresh() fills it in before the tile is built.
    // The fixed weight of 0.7 ranks this tile above untouched demos and memos.
    candidates << Candidate{{QStringLiteral("tools"), QStringLiteral("home_repair_service"), {}, QString::number(c.toolsTried),
                                QStringLiteral("of %1 tools tried").arg(c.toolCount), toolsDetail,
                                QStringLiteral("%1 of %2 tools tried. Opens Tools").arg(c.toolsTried).arg(c.toolCount), 3},
        0.7};
    // Without gigs there is no such tile. With them the weight starts at 2.5 even if none has been
    // played, and 3 played gigs reach the cap of 5.0.
    if (c.gigs > 0) {
        QString gigsDetail;
        if (!c.daysToNextGig)
            gigsDetail = QStringLiteral("no gig booked yet");
        else if (*c.daysToNextGig == 0)
            gigsDetail = QStringLiteral("next gig: tonight!");
        else if (*c.daysToNextGig == 1)
            gigsDetail = QStringLiteral("next gig: tomorrow");
        else
            gigsDetail = QStringLiteral("next gig in %1 days").arg(*c.daysToNextGig);
        candidates << Candidate{{QStringLiteral("gigs"), QStringLiteral("mic_external_on"), tertiaryOrSecondary,
                                    QString::number(c.gigsPlayed), plural(c.gigsPlayed, QStringLiteral("gig"), QStringLiteral(" played")),
                                    gigsDetail, QStringLiteral("%1 gigs played, %2. Opens Gigs").arg(c.gigsPlayed).arg(gigsDetail), 2},
            std::min(c.gigsPlayed + 2.5, 5.0)};
    }
    // Appears only once some fee has been entered. Its weight starts at 2.4 and grows by half a
    // point per played gig up to 4.5, so it stays just behind the gigs tile.
    if (c.earned + c.owed > 0) {
        const QString moneyDetail = c.owed > 0 ? formatMoney(c.owed) + QStringLiteral(" still owed")
            : c.earned > 0                     ? QStringLiteral("all settled up")
                                               : QStringLiteral("log fees on your gigs");
        candidates << Candidate{{QStringLiteral("money"), QStringLiteral("payments"),
                                    [] { return dark() ? QColor(0xFF22C55E) : QColor(0xFF166534); }, formatMoney(c.earned),
                                    QStringLiteral("earned from gigs"), moneyDetail,
                                    formatMoney(c.earned) + QStringLiteral(" earned from gigs, ") + moneyDetail
                                        + QStringLiteral(". Opens Gigs"),
                                    2},
            std::min(c.gigsPlayed * 0.5 + 2.4, 4.5)};
    }
    // With nothing recorded or written the order is words 0.8, tools 0.7, studio 0.6, memos 0.4,
    // so memos is left out. With 10 demos (3.0), 12 memos (2.8), 6000 words (2.5), 2 played gigs
    // (4.5) and fees (3.4), the grid shows gigs, money and studio.
    std::stable_sort(candidates.begin(), candidates.end(),
        [](const Candidate& a, const Candidate& b) { return a.weight > b.weight; });
    QList<StatTile> tiles{songs};
    // Studio, memos, words and tools are added unconditionally, so there are always three to take
    // and the result has four tiles.
    for (int i = 0; i < 3 && i < candidates.size(); ++i)
        tiles << candidates.at(i).tile;
    return tiles;
}

namespace {

QWidget* tileWidget(const StatTile& tile, std::function<void()> onTap)
{
    auto* panel = new HomePanel(20, [] { return uiColours().surfaceContainerHigh; },
        [] { return withOpacity(uiColours().outlineVariant, 0.4); });
    panel->setObjectName(QStringLiteral("overview.tile.") + tile.id);
    panel->setAccessibleName(tile.spoken);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 12, 12, 12);
    column->setSpacing(0);
    // Calling an empty function would throw, so the accent must be set by now. The colour is read
    // once and copied into the square, which therefore keeps it until the next rebuild.
    const QColor accent = tile.accent();
    auto* square = new HomePanel(12, [accent] { return withOpacity(accent, 0.16); });
    square->setFixedSize(30, 30);
    auto* squareLayout = new QHBoxLayout(square);
    squareLayout->setContentsMargins(0, 0, 0, 0);
    squareLayout->addWidget(new IconLabel(tile.icon, 17, accent), 0, Qt::AlignCenter);
    column->addWidget(square);
    column->addSpacing(8);
    column->addWidget(homeText(QStringLiteral("overview.value"), tile.value, textStyle(22, 800, -0.5), uiColours().onSurface));
    TextStyle label = uiTheme().text.labelSmall;
    label.weight = 800;
    label.letterSpacing = 0.8;
    column->addWidget(homeText(QStringLiteral("overview.label"), tile.label.toUpper(), label, uiColours().onSurfaceVariant, 2));
    column->addSpacing(4);
    column->addWidget(homeText(QStringLiteral("overview.detail"), tile.detail, textStyle(11.5, 400),
        uiColours().onSurfaceVariant, 2));
    // Tiles in one grid row share a height; the stretch takes the surplus, so shorter texts stay
    // at the top.
    column->addStretch(1);
    panel->setOnClick(std::move(onTap));
    return panel;
}

} // namespace

OverviewGrid::OverviewGrid(ShellScope& scope, QWidget* parent) : HomeCard(scope, parent)
{
    setObjectName(QStringLiteral("home.overview"));
    connect(&scope.notes(), &NotesController::changed, this, &OverviewGrid::refreshSoon);
    connect(&scope.setlists(), &SetlistController::changed, this, &OverviewGrid::refreshSoon);
    connect(&scope.performances(), &PerformanceController::changed, this, &OverviewGrid::refreshSoon);
    refresh();
}

void OverviewGrid::setToolsTried(int toolsTried)
{
    // An unchanged figure would only rebuild the same tiles.
    if (toolsTried == m_toolsTried)
        return;
    m_toolsTried = toolsTried;
    refresh();
}

void OverviewGrid::refresh()
{
    QVBoxLayout* column = clearContent();
    // These pointers refer to the content just cleared and must not reach layTiles() again.
    m_tiles.clear();
    column->addWidget(new SectionLabel(QStringLiteral("At a glance")));
    column->addSpacing(6);
    m_grid = new QWidget;
    column->addWidget(m_grid);
    const QColor toolsAccent = scope().themeController().spaceSeed(QStringLiteral("tools"));
    // Each tile is taken by value so that a missing accent can be filled in.
    for (StatTile tile : overviewTiles(overviewCounts(scope(), m_toolsTried, scope().clock().now()))) {
        if (!tile.accent)
            tile.accent = [toolsAccent] { return toolsAccent; };
        const int space = tile.space;
        m_tiles << tileWidget(tile, [this, space]() { home_nav::switchSpace(scope(), space); });
    }
    // Must be settled before layTiles(), which reads it. A width that changes later is handled by
    // resizeEvent().
    m_oneRow = width() >= 560;
    layTiles();
    setEmpty(false);
}

void OverviewGrid::layTiles()
{
    // A widget holds one layout at a time, so the old one has to go before a new one is set.
    // Deleting a layout leaves the tiles themselves alive as children of m_grid.
    delete m_grid->layout();
    auto* grid = new QGridLayout(m_grid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    // In two columns, tiles 0 to 3 land at row and column (0,0), (0,1), (1,0) and (1,1).
    for (int i = 0; i < m_tiles.size(); ++i) {
        if (m_oneRow)
            grid->addWidget(m_tiles.at(i), 0, i);
        else
            grid->addWidget(m_tiles.at(i), i / 2, i % 2);
    }
    // Equal stretch makes the used columns equally wide; in the two-column form columns 2 and 3
    // get none.
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, c < (m_oneRow ? 4 : 2) ? 1 : 0);
}

void OverviewGrid::resizeEvent(QResizeEvent* event)
{
    HomeCard::resizeEvent(event);
    const bool oneRow = width() >= 560;
    // Tiles move only when the width crosses the limit, say from 559 to 560 px; other resizes
    // leave the layout as it is.
    if (oneRow != m_oneRow) {
        m_oneRow = oneRow;
        layTiles();
    }
}
