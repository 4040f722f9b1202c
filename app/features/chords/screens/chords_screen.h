#pragma once

#include "features/chords/chord_shape_dataset.h"

#include <QWidget>

#include <memory>

class ChordDictionaryTab;
class ChordIdentifyTab;
class PageScope;
class QStackedWidget;
class QTabBar;
class TonePlayer;
struct UserProfile;

// The chords tool: "Dictionary" and "Identify" tabs under the tool's header; both keep their
// state while the other shows. In pick mode the page closes with the chord the user takes.
// Parts: "chords.tabs", and those of the two tabs.
class ChordsScreen final : public QWidget
{
    Q_OBJECT
public:
    ChordsScreen(const PageScope& scope, const UserProfile& profile, std::unique_ptr<TonePlayer> player, bool pick,
        const QString& songKey, const ChordShapeDataset& shapes = builtInChordShapes(), QWidget* parent = nullptr);

    ChordDictionaryTab* dictionary() const { return m_dictionary; }
    // Built the first time the Identify tab is chosen; nullptr before.
    ChordIdentifyTab* identify() const { return m_identify; }
    QTabBar* tabs() const { return m_tabs; }

private:
    ChordDictionaryTab* m_dictionary;
    ChordIdentifyTab* m_identify = nullptr;
    QTabBar* m_tabs;
};
