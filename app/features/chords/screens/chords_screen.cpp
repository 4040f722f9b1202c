/*
 * Builds the chords page as a tab bar handed to the tool's header and a stacked body whose page
 * numbers equal the tab numbers. The dictionary page exists from the start, while page 1 is an
 * empty widget until tab 1 is first chosen. A chord picked on either page closes this page's route
 * with that chord as the result.
 */
#include "features/chords/screens/chords_screen.h"

#include "features/chords/screens/chord_dictionary_tab.h"
#include "features/chords/screens/chord_identify_tab.h"
#include "kit/furniture/page_scope.h"
#include "kit/furniture/tool_scaffold.h"
#include "kit/ui/icon_font.h"
#include "kit/ui/navigator.h"
#include "services/tone/tone_player.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

ChordsScreen::ChordsScreen(const PageScope& scope, const UserProfile& profile, std::unique_ptr<TonePlayer> player,
    bool pick, const QString& songKey, const ChordShapeDataset& shapes, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chordsScreen"));
    // Copied into the tab handler below, which runs long after this constructor's locals are gone.
    const auto close = [this](const QString& chord) { closeRouteOf(this, chord); };

    m_tabs = new QTabBar;
    m_tabs->setObjectName(QStringLiteral("chords.tabs"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->addTab(makeIcon(QStringLiteral("library_music"), Qt::white, 18), QStringLiteral("Dictionary"));
    m_tabs->addTab(makeIcon(QStringLiteral("search"), Qt::white, 18), QStringLiteral("Identify"));
    m_tabs->setStyleSheet(QStringLiteral(
        "QTabBar::tab { color: white; background: transparent; padding: 8px 16px; border: none;"
        " border-bottom: 3px solid transparent; }"
        "QTabBar::tab:selected { border-bottom: 3px solid white; font-weight: bold; }"));

    ToolHeaderParts parts;
    parts.tabBar = m_tabs;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scaffold = new ToolScaffold(scope.toolLookup(), QStringLiteral("chords"), nullptr, parts, nullptr, this);
    layout->addWidget(scaffold);
    auto* stack = new QStackedWidget(scaffold);
    // The player moves into the dictionary tab, so it can't be used here afterwards.
    m_dictionary = new ChordDictionaryTab(profile, std::move(player), pick, songKey, shapes, stack);
    stack->addWidget(m_dictionary);
    // Identify is built when it is first chosen: it was a third of the time the page took to open,
    // for a tab many visits never show.
    stack->addWidget(new QWidget(stack));
    connect(m_dictionary, &ChordDictionaryTab::picked, this, close);
    connect(m_tabs, &QTabBar::currentChanged, stack, [this, stack, pick, close](int index) {
        if (index == 1 && !m_identify) {
            m_identify = new ChordIdentifyTab(pick, stack);
            connect(m_identify, &ChordIdentifyTab::picked, this, close);
            QWidget* stand = stack->widget(1);
            // Inserting at 1 pushes the empty widget to 2, and removing it leaves the dictionary
            // at 0 and Identify at 1, still in step with the tabs. removeWidget doesn't delete,
            // hence the deleteLater.
            stack->insertWidget(1, m_identify);
            stack->removeWidget(stand);
            stand->deleteLater();
        }
        stack->setCurrentIndex(index);
    });
    scaffold->setBody(stack);
}
