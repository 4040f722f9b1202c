#pragma once

#include "models/setlist.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

class Chip;
class NotesController;
class QStackedWidget;
class QVBoxLayout;
class SegmentedControl;
class SetlistController;
class SetlistScope;
struct Note;

// "Add songs": the user's songs (Songs-space songs and unlinked own library songs) and the covers,
// searched, each row adding or removing its song at once. Follows both controllers. Parts
// "addSongs.<part>": title, done, search, tab.mine, tab.covers, onlyCompleted, hint,
// note.<note id>, song.<song id>.
class AddSongsSheet final : public QWidget
{
    Q_OBJECT
public:
    AddSongsSheet(SetlistController& setlists, NotesController& notes, std::shared_ptr<Setlist> setlist,
        QWidget* parent = nullptr);

    QCoro::Task<> toggleNote(Note note, bool inSetlist);

private:
    void refresh();
    void fillMore();
    std::shared_ptr<Setlist> current() const;
    QWidget* buildMine(const QSet<QString>& inSetlist);
    QWidget* buildCovers(const QSet<QString>& inSetlist);

    SetlistController& m_setlists;
    NotesController& m_notes;
    std::shared_ptr<Setlist> m_setlist;
    QString m_query;
    bool m_onlyCompleted = false;
    int m_tab = 0;
    QVBoxLayout* m_listLayout = nullptr;
    class QScrollArea* m_scroll = nullptr;
    // The shown list's rows, made as the list scrolls towards them.
    QVBoxLayout* m_rows = nullptr;
    std::vector<std::function<QWidget*()>> m_pending;
    size_t m_built = 0;
    SegmentedControl* m_tabs = nullptr;
};

// Shows the sheet over context at 80 % of the height and completes when it closes.
QCoro::Task<> showAddSongsSheet(QWidget* context, SetlistScope& scope, std::shared_ptr<Setlist> setlist);
