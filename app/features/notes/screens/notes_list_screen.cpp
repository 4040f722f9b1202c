/*
 * Shows the albums as a bar above a scroller and rebuilds both from the notes controller whenever
 * that signals a change. The constructor builds once directly; later changes go through a zero
 * timer that merges a burst into one rebuild. A rebuild reads the load state first: until the
 * songs are loaded the bar's actions are disabled and the scroller holds a spinner or the load
 * error, afterwards the tags and the grid. Callbacks that start coroutines pass the page along as
 * a QPointer or pointer and leave the controller's next change to refresh the screen.
 */
#include "features/notes/screens/notes_list_screen.h"

#include "core/async.h"
#include "features/notes/notes_controller.h"
#include "features/notes/screens/album_management.h"
#include "features/notes/screens/folder_card.h"
#include "features/notes/screens/mass_import.h"
#include "features/notes/screens/notes_search_screen.h"
#include "features/notes/screens/page_bar.h"
#include "features/notes/screens/photo.h"
#include "features/notes/screens/rebuilt_scroller.h"
#include "features/notes/screens/reorder_folders_screen.h"
#include "features/notes/screens/songs_scope.h"
#include "features/notes/screens/songs_widgets.h"
#include "features/notes/screens/tagged_notes_screen.h"
#include "kit/furniture/icon_button.h"
#include "kit/theme/colour/gradient_ops.h"
#include "kit/theme/qt_colour.h"
#include "kit/ui/chip.h"
#include "kit/ui/circular_progress.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kGap = 12;

// Square cells, as many columns as keep each at most 320 wide.
class SquareGrid final : public QWidget
{
public:
    // Rounding up keeps cells from growing past 320: a width of 640 gives 2 columns, 641 already
    // gives 3, and 1000 gives 4 cells of (1000 - 36) / 4 = 241. The lower bound of 1 keeps a width
    // of zero from causing a division by zero in the callers.
    static int columnsFor(int width) { return std::max(1, int(std::ceil(double(width) / 320))); }
    // Takes the cell as a child but gives it no geometry; that comes with the next resize. Add the
    // cells before the grid is shown, as rebuild() does, since a child added to a visible parent
    // stays hidden until it is shown itself.
    void add(QWidget* cell)
    {
        cell->setParent(this);
        m_cells << cell;
    }
    bool hasHeightForWidth() const override { return true; }
    // The layout asks this for the grid's height, so it must use the same arithmetic as
    // resizeEvent(). Five cells at width 640 make 2 columns and 3 rows of 314 each, which is 3 *
    // 314 + 2 * 12 = 966. An empty grid takes no height.
    int heightForWidth(int width) const override
    {
        const int n = columnsFor(width);
        const int rows = (int(m_cells.size()) + n - 1) / n;
        const double cell = (width - kGap * (n - 1)) / double(n);
        return rows == 0 ? 0 : int(std::ceil(rows * cell + (rows - 1) * kGap));
    }
    QSize sizeHint() const override { return QSize(640, heightForWidth(640)); }

protected:
    // Cells fill row by row: with 2 columns, index 3 lands in column 1, row 1, at (326, 326) for a
    // width of 640. Each position is worked out from the index in doubles and rounded last, so
    // rounding errors don't add up along a row.
    void resizeEvent(QResizeEvent*) override
    {
        const int n = columnsFor(width());
        const double cell = (width() - kGap * (n - 1)) / double(n);
        for (int i = 0; i < m_cells.size(); ++i)
            m_cells[i]->setGeometry(QRectF((i % n) * (cell + kGap), (i / n) * (cell + kGap), cell, cell).toRect());
    }

private:
    QList<QWidget*> m_cells;
};

class AddAlbumCard final : public QWidget
{
public:
    explicit AddAlbumCard(std::function<void()> onTap) : m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("albums.addAlbum"));
        setCursor(Qt::PointingHandCursor);
        followTheme(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ColorScheme& c = uiColours();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside
        // the widget instead of cutting off its outer half.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(c.outlineVariant, 1));
        p.setBrush(withOpacity(c.surfaceContainerHigh, 0.5));
        p.drawRoundedRect(box, 20, 20);
        // The circle reaches from 34 above the middle to 10 below it, and the label starts 8
        // further down, so the two together sit roughly centred in the card.
        const QRectF circle(box.center().x() - 22, box.center().y() - 34, 44, 44);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(c.primary, 0.14));
        p.drawEllipse(circle);
        paintIcon(p, circle, QStringLiteral("add"), 24, c.primary);
        TextStyle style = uiTheme().text.labelLarge;
        style.weight = 800;
        p.setFont(style.font());
        p.setPen(c.primary);
        p.drawText(QRectF(0, circle.bottom() + 8, width(), 24), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Add album"));
    }
    // Qt sends the release to the widget that was pressed even if the pointer has left it, so the
    // rect test lets the user cancel by dragging off the card.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

QWidget* sectionHead(const QString& glyph, const QString& title, const QString& count, const QString& countName)
{
    auto* head = new QWidget;
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    row->addWidget(new IconLabel(glyph, 18, &ColorScheme::onSurfaceVariant));
    auto* label = new TextLabel(title, &TypeScale::titleSmall, &ColorScheme::onSurfaceVariant);
    label->setWeight(800);
    row->addWidget(label);
    // An empty count leaves the number out altogether, as the Tags heading does, and countName
    // then goes unused.
    if (!count.isEmpty()) {
        auto* number = new TextLabel(count, &TypeScale::titleSmall, &ColorScheme::primary);
        number->setObjectName(countName);
        number->setWeight(800);
        row->addWidget(number);
    }
    row->addStretch(1);
    return head;
}

} // namespace

NotesListScreen::NotesListScreen(SongsScope& scope, QWidget* parent)
    : QWidget(parent), m_scope(scope), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("albums"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The scroller must exist before rebuild() runs, because that fills it and puts the bar above
    // it at index 0.
    m_scroll = rebuiltScroller(Qt::ScrollBarAlwaysOn);
    m_layout->addWidget(m_scroll, 1);
    connect(&scope.notes(), &NotesController::changed, this, &NotesListScreen::scheduleRebuild);
    rebuild();
}

// Several changes before the event loop comes round again lead to one rebuild. The delay also
// matters because rebuild() deletes the bar: a change raised by one of its buttons must not
// destroy that button while its click is still being handled. With this page as context, the timer
// does nothing once the page is gone.
void NotesListScreen::scheduleRebuild()
{
    if (m_queued)
        return;
    m_queued = true;
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

void NotesListScreen::rebuild()
{
    // Cleared first, so that a change signalled during the rebuild queues another one rather than
    // being lost.
    m_queued = false;
    NotesController& notes = m_scope.notes();
    const bool ready = notes.loaded();
    const RecordList<Folder> folders = ready ? notes.folders() : RecordList<Folder>();
    QPointer<QWidget> page(this);
    // The lambdas below capture this reference by reference, which binds them to the SongsScope
    // object itself and not to the local name, so they still work after rebuild() has returned.
    SongsScope& scope = m_scope;

    auto button = [&](const QString& glyph, const QString& tip, const QString& name, std::function<void()> run) {
        auto* b = new IconButton(glyph, tip);
        b->setObjectName(name);
        b->setEnabled(ready);
        connect(b, &QAbstractButton::clicked, this, run);
        return b;
    };
    QList<QWidget*> actions;
    actions << button(QStringLiteral("search"), QStringLiteral("Search songs"), QStringLiteral("albums.search"), [this] {
        if (auto* navigator = Navigator::of(this))
            navigator->pushRoute(new Route(RouteKind::page, new NotesSearchScreen(m_scope), QStringLiteral("songSearch")));
    });
    actions << button(QStringLiteral("upload_file"), QStringLiteral("Import audio as songs"), QStringLiteral("albums.import"),
        [this] { fireAndForget(massImportAudioIdeas(this, m_scope, QString())); });
    // Ordering needs at least two albums; Singles isn't among the folders and doesn't count here.
    if (folders.size() > 1)
        actions << button(QStringLiteral("swap_vert"), QStringLiteral("Reorder albums"), QStringLiteral("albums.reorder"),
            [this] {
                if (auto* navigator = Navigator::of(this))
                    navigator->pushRoute(new Route(RouteKind::page, new ReorderFoldersScreen(m_scope),
                        QStringLiteral("reorderAlbums")));
            });
    actions << button(QStringLiteral("create_new_folder"), QStringLiteral("New album"), QStringLiteral("albums.newAlbum"),
        [page, &scope] { fireAndForget(createFolder(page, scope)); });
    // The bar is made anew because its buttons depend on the load state and the number of albums.
    // The old one is deleted at once, taking its buttons with it, so the layout never holds two
    // bars.
    if (m_bar)
        delete m_bar;
    m_bar = new PageBar(QStringLiteral("albums.bar"), QStringLiteral("Albums"), actions);
    m_layout->insertWidget(0, m_bar);

    RebuiltContent content(m_scroll, QMargins(16, 8, 16, 96));
    QVBoxLayout* column = content.column();
    column->setSpacing(10);
    if (!ready) {
        // Not loaded means either failed or still reading, and only the error text tells them
        // apart. The error stays at the top, while the spinner gets a stretch on both sides and so
        // sits in the middle.
        if (!notes.loadError().isEmpty()) {
            auto* error = new TextLabel(QStringLiteral("Your songs couldn’t be read: ") + notes.loadError()
                    + QStringLiteral(" Nothing was changed on disk."),
                &TypeScale::bodyLarge, &ColorScheme::error);
            error->setObjectName(QStringLiteral("albums.loadError"));
            error->setWordWrap(true);
            column->addWidget(error);
        } else {
            auto* progress = new CircularProgress;
            progress->setObjectName(QStringLiteral("albums.progress"));
            column->addStretch(1);
            column->addWidget(progress, 0, Qt::AlignHCenter);
        }
        column->addStretch(1);
    } else {
        const QStringList tags = notes.allTags();
        if (!tags.isEmpty()) {
            column->addWidget(sectionHead(QStringLiteral("sell"), QStringLiteral("Tags"), {}, {}));
            auto* strip = new QScrollArea;
            strip->setObjectName(QStringLiteral("albums.tags"));
            strip->setFrameShape(QFrame::NoFrame);
            strip->setWidgetResizable(true);
            strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            fillWithSurface(strip->viewport());
            auto* chips = new QWidget;
            fillWithSurface(chips);
            auto* row = new QHBoxLayout(chips);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            for (const QString& tag : tags) {
                auto* chip = new Chip(tag);
                chip->setObjectName(QStringLiteral("albums.tag.") + tag);
                connect(chip, &QAbstractButton::clicked, this, [this, tag] {
                    if (auto* navigator = Navigator::of(this))
                        navigator->pushRoute(new Route(RouteKind::page, new TaggedNotesScreen(m_scope, tag),
                            QStringLiteral("tag")));
                });
                row->addWidget(chip);
            }
            row->addStretch(1);
            strip->setWidget(chips);
            // Measured after the last chip is in, since the size hint comes from the row's
            // contents. Vertical scrolling is off, so the strip has to be tall enough for a whole
            // chip; the 12 is room beyond the row itself.
            strip->setFixedHeight(chips->sizeHint().height() + 12);
            column->addWidget(strip);
            auto* divider = new QFrame;
            divider->setObjectName(QStringLiteral("albums.divider"));
            divider->setFrameShape(QFrame::HLine);
            column->addWidget(divider);
        }
        // The extra one is Singles, which has a card but no folder record: three albums show as 4.
        // The "Add album" card isn't counted, although it makes a fifth cell in the grid.
        column->addWidget(sectionHead(QStringLiteral("album"), QStringLiteral("Albums"),
            QString::number(folders.size() + 1), QStringLiteral("albums.count")));
        auto* grid = new SquareGrid;
        // Singles stands for the songs without an album, which the controller and openFolder()
        // know as nullopt. It gets no photo and an empty last callback, where the albums pass
        // manageFolder().
        auto* singles = new FolderCard(QStringLiteral("Singles"), notes.noteCountIn(std::nullopt),
            noteColour(std::nullopt, uiColours().secondary, true),
            QStringLiteral("music_note"), {}, [this] { openFolder(this, m_scope, std::nullopt); }, {});
        singles->setObjectName(QStringLiteral("folderCard.singles"));
        grid->add(singles);
        for (const auto& folder : folders) {
            // White text stands on the card, so the theme's colour is deepened like a chosen one.
            const QColor colour = noteColour(folder->appearance.color(), uiColours().primary, true);
            const QString id = folder->id;
            auto* card = new FolderCard(folder->name, notes.noteCountIn(id), colour,
                folder->appearance.icon().value_or(QStringLiteral("album")),
                loadPhoto(m_scope.imageStorage(), folder->appearance, QSize(320, 320)),
                [this, id] { openFolder(this, m_scope, id); },
                [page, &scope, folder] { fireAndForget(manageFolder(page, scope, folder)); });
            card->setObjectName(QStringLiteral("folderCard.") + id);
            // The manage button is looked up by the fixed name the card gives it, then renamed
            // with the album's id so that each album's button can be found on its own.
            if (auto* manage = card->findChild<QWidget*>(QStringLiteral("folderCard.manage")))
                manage->setObjectName(QStringLiteral("folderCard.%1.manage").arg(id));
            grid->add(card);
        }
        grid->add(new AddAlbumCard([page, &scope] { fireAndForget(createFolder(page, scope)); }));
        column->addWidget(grid);
        column->addStretch(1);
    }
    // Comes last, once the column holds everything for whichever state was chosen.
    content.install();
}

void NotesListScreen::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }

void NotesListScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), uiColours().surface);
}
