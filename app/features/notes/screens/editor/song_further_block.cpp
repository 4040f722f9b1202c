/*
 * Builds the card that leads from a song to its demo and its live version. build makes the fixed
 * part and an empty row for links; refreshLinks then fills that row from the library and can be
 * called again whenever the song or the library has changed. The links are looked up anew each
 * time, while opening a page is left to the application's routes and to the navigator around the
 * editor page.
 */
#include "features/notes/screens/editor/song_further_block.h"

#include "features/notes/screens/editor/section_card.h"
#include "features/notes/screens/editor/song_editor_scope.h"
#include "features/notes/screens/editor/song_links.h"
#include "features/practice/projects/performance_controller.h"
#include "features/setlist/setlist_controller.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/wrap_layout.h"
#include "kit/ui/chip.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_label.h"
#include "kit/ui/ui_theme.h"

#include <QVBoxLayout>

SongFurtherBlock::SongFurtherBlock(SongEditorScope& scope, QWidget* page, std::function<void()> recordDemo)
    : m_scope(scope), m_page(page), m_recordDemo(std::move(recordDemo))
{
}

SectionCard* SongFurtherBlock::build()
{
    auto* card = new SectionCard(QStringLiteral("rocket_launch"), QStringLiteral("Take it further"),
        QStringLiteral("songEditor.further"));
    auto* text = new TextLabel(QStringLiteral(
        "Happy with the song? Record a layered demo in the Studio. For the stage, just add it to a setlist in Live "
        "\u2014 every song here is ready to pick."),
        &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    text->setWordWrap(true);
    card->content()->addWidget(text);
    auto* demo = compactButton(QStringLiteral("Record a demo"), QStringLiteral("graphic_eq"), ButtonKind::tonal,
        QStringLiteral("songEditor.recordDemo"));
    // The page is the connection's context, so the connection ends with it; the lambda also uses
    // this block, which must therefore live as long as the button can be clicked.
    QObject::connect(demo, &QAbstractButton::clicked, m_page, [this]() { m_recordDemo(); });
    card->content()->addWidget(demo, 0, Qt::AlignLeft);
    m_links = new QWidget;
    m_links->setObjectName(QStringLiteral("songEditor.links"));
    new WrapLayout(8, m_links);
    card->content()->addWidget(m_links);
    return card;
}

// Rebuilds the row from nothing. Before build has run there is no row, and the answer is that
// neither link exists.
SongFurtherBlock::Links SongFurtherBlock::refreshLinks(const Note& note)
{
    if (!m_links)
        return {};
    auto* layout = m_links->layout();
    // takeAt hands the item over to the caller and does not touch its widget, so both are deleted
    // here.
    while (auto* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto demo = linkedDemo(note, m_scope.performances());
    const auto live = linkedLiveSong(note, m_scope.setlists());
    if (demo) {
        auto* chip = new Chip(QStringLiteral("Open demo in Studio"), m_links);
        chip->setObjectName(QStringLiteral("songEditor.openDemo"));
        chip->setIconName(QStringLiteral("graphic_eq"));
        // The id is copied, so the chip does not depend on the project found now. A route that is
        // not set, or that answers no page, makes the click do nothing.
        QObject::connect(chip, &QAbstractButton::clicked, m_page, [this, id = demo->id]() {
            if (const auto& open = m_scope.routes().demoProject; open)
                if (QWidget* page = open(id); page && Navigator::of(m_page))
                    Navigator::of(m_page)->pushPage(page, QStringLiteral("demoProject"));
        });
        layout->addWidget(chip);
    }
    if (live) {
        auto* chip = new Chip(QStringLiteral("Open in Live"), m_links);
        chip->setObjectName(QStringLiteral("songEditor.openLive"));
        chip->setIconName(QStringLiteral("mic_external_on"));
        // The shared pointer is captured, which keeps the song alive for as long as the chip's
        // connection exists.
        QObject::connect(chip, &QAbstractButton::clicked, m_page, [this, live]() {
            if (const auto& open = m_scope.routes().librarySongEditor; open)
                if (QWidget* page = open(live, live->category); page && Navigator::of(m_page))
                    Navigator::of(m_page)->pushPage(page, QStringLiteral("librarySongEditor"));
        });
        layout->addWidget(chip);
    }
    // With no chip the row is hidden, so that it takes no space in the card.
    m_links->setVisible(demo || live);
    return {.demo = demo != nullptr, .gig = live != nullptr};
}
