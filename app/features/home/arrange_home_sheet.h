#pragma once

#include "features/home/home_sections.h"

#include <QWidget>

class Preferences;
class ReorderableList;
class SwitchRow;

// The content of the "Arrange Home" sheet: the pinned rows, the reorderable sections and the
// space-card looks. Every move or switch is saved at once; changed() tells whether any was made.
class ArrangeHomeSheet final : public QWidget
{
    Q_OBJECT
public:
    ArrangeHomeSheet(Preferences& preferences, HomeSections sections, QWidget* parent = nullptr);
    bool changed() const { return m_changed; }
    const HomeSections& working() const { return m_working; }
    ReorderableList* list() const { return m_list; }

signals:
    // After each saved move or switch.
    void arrangementChanged();

private:
    void moved(int from, int to);
    void switched(const QString& id, bool on);
    void save();
    QWidget* sectionRow(const HomeSection& section);

    Preferences& m_preferences;
    HomeSections m_working;
    bool m_changed = false;
    ReorderableList* m_list;
};
