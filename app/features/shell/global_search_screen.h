#pragma once

#include "features/shell/global_search.h"

#include <QWidget>

class QLineEdit;
class QListView;
class QStackedWidget;
class SearchResultsModel;
class ShellScope;
class TextLabel;

// The search-everything page: one field that finds, as the user types, quick actions, tools,
// songs, library songs, setlists and demos, and opens whichever is clicked over itself. Parts:
// "globalSearch", "globalSearch.field", "globalSearch.clear", "globalSearch.results",
// "globalSearch.noMatch", "globalSearch.noMatchText".
class GlobalSearchScreen final : public QWidget
{
    Q_OBJECT
public:
    // What the results list holds in each line (Qt::UserRole).
    enum class Line { section, row, footer, hint };
    static constexpr int kLineRole = Qt::UserRole;
    static constexpr int kSubtitleRole = Qt::UserRole + 1;
    static constexpr int kIconRole = Qt::UserRole + 2;
    static constexpr int kHasSubtitleRole = Qt::UserRole + 3;

    explicit GlobalSearchScreen(ShellScope& scope, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QListView* results() const { return m_results; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void runAction(const QString& id);
    void push(QWidget* page, const QString& name);

    ShellScope& m_scope;
    QLineEdit* m_field;
    QWidget* m_clear;
    QStackedWidget* m_body;
    QListView* m_results;
    SearchResultsModel* m_model;
    QWidget* m_noMatch;
    TextLabel* m_noMatchText;
};
