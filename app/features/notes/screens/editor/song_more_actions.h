#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;
class SongEditorScope;
class SongEditorState;

// The song editor's further actions, from its More menu and the Take it further card: saving and
// restoring versions of the lyrics, arranging their sections, the writers and their splits,
// sharing the song and sending it to the Studio. Each writes the song it has changed.
class SongMoreActions final
{
public:
    // page: the editor, over which the sheets open and whose life bounds each action;
    // refreshAppBar: the page shows the song as stored after the Studio's write.
    SongMoreActions(SongEditorScope& scope, SongEditorState& state, QWidget* page, std::function<void()> refreshAppBar);

    QCoro::Task<> snapshotVersion();
    QCoro::Task<> showVersions();
    QCoro::Task<> arrangeSections();
    QCoro::Task<> editWriters();
    QCoro::Task<> shareIdea();
    QCoro::Task<> sendToStudio();

private:
    void showMessage(const QString& text, int ms);

    SongEditorScope& m_scope;
    SongEditorState& m_state;
    QWidget* m_page;
    std::function<void()> m_refreshAppBar;
};
