#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;
class SongEditorScope;
class SongEditorState;

// The song editor's detail actions: key, capo (from the sheet or worked out by the capo tool),
// time signature, album, tags, look, pin and finished. A change to the song itself is written at
// once when the song is stored; the text fields follow the autosave.
class SongDetailActions final
{
public:
    // What the page shows again after a change.
    struct Views {
        std::function<void()> refreshPills;
        std::function<void()> refreshHeader;
        std::function<void()> refreshAppBar;
    };

    // page: the editor, over which the sheets open and whose life bounds each action.
    SongDetailActions(SongEditorScope& scope, SongEditorState& state, QWidget* page, Views views);

    QCoro::Task<> pickKey();
    QCoro::Task<> pickCapo();
    QCoro::Task<> capoFromTool();
    QCoro::Task<> pickTimeSignature();
    QCoro::Task<> pickFolder();
    QCoro::Task<> setFolder(std::optional<QString> folderId);
    QCoro::Task<> editTags();
    void addTag(const QString& text);
    void removeTag(const QString& tag);
    QCoro::Task<> changeAppearance();
    QCoro::Task<> togglePin();
    QCoro::Task<> toggleFinished();

private:
    SongEditorScope& m_scope;
    SongEditorState& m_state;
    QWidget* m_page;
    Views m_views;
};
