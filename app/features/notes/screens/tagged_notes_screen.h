#pragma once

#include <QPointer>
#include <QWidget>

#include "features/notes/screens/masonry_list.h"
class QScrollArea;
class QVBoxLayout;
class SongsScope;

// The songs carrying one tag (any spelling of its case), each with its album or "Singles".
// Parts: "tagNotes.bar", "tagNotes.list", "tagNotes.empty".
class TaggedNotesScreen final : public QWidget
{
    Q_OBJECT
public:
    TaggedNotesScreen(SongsScope& scope, QString tag, QWidget* parent = nullptr);
    MasonryList* list() const { return m_list; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();

    SongsScope& m_scope;
    QString m_tag;
    QScrollArea* m_scroll;
    QPointer<MasonryList> m_list;
    bool m_queued = false;
};
