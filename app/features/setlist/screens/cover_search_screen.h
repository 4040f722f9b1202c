#pragma once

#include "core/clock.h"
#include "models/lyrics_hit.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class IconButton;
class QLineEdit;
class QVBoxLayout;
class SetlistScope;

// Finds a song on the public lyrics service and adds it to Covers in one tap, its lyrics cleaned
// of timing marks. Typing searches 450 ms after the last key; a hit already among the covers shows
// a check and no longer reacts. Parts: coverSearch.{back, field, clear, busy, message, retry,
// list}; rows coverSearch.hit.<index> (with .title, .subtitle, .added).
class CoverSearchScreen final : public QWidget
{
    Q_OBJECT
public:
    explicit CoverSearchScreen(SetlistScope& scope, QWidget* parent = nullptr);
    ~CoverSearchScreen() override;

    static constexpr qint64 kDebounceMs = 450;

    bool alreadyAdded(const LyricsHit& hit) const;
    QCoro::Task<> add(LyricsHit hit);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void search(const QString& text);

    SetlistScope& m_scope;
    QLineEdit* m_field;
    IconButton* m_clear;
    QWidget* m_body;
    QVBoxLayout* m_column;
    OneShotTimer m_debounce;
    bool m_cleared = false;
};

// The sheet that adds a cover: search online, or paste/type it in the library song editor.
// Parts: addCover.{search, paste}.
QCoro::Task<> showAddCoverSheet(QWidget* context, SetlistScope& scope);
