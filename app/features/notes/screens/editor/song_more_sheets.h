#pragma once

#include "core/local_date_time.h"
#include "features/lyrics/chord_markup.h"
#include "models/note.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;
class ReorderableList;
class TextField;
class TextLabel;

// "14/3 · 9:05": a version's save time, local, without leading zeros but for the minutes.
QString versionTimeLabel(const LocalDateTime& at);
// The first non-blank line of a section's body without its bracket tokens, trimmed.
QString sectionSubtitle(const QString& body);
// The lyrics rebuilt from sections in the given order: "[label]\nbody" or the body alone, a
// blank line between sections.
QString arrangedLyrics(const QList<LyricSection>& sections, const QList<int>& order);
// The song as text to share: title, concepts and lyrics, each trimmed, an empty line between.
QString songShareText(const QString& title, const QString& concepts, const QString& lyrics);
// The sum of the percents that are whole numbers once trimmed; the others count 0.
qint64 writersTotal(const QStringList& percents);

// The versions sheet: one row per version with delete and restore. Rebuilds itself from
// versions() after a delete; closes with the restored version's position, or with nothing when
// the last one was deleted.
class VersionsSheet final : public QWidget
{
    Q_OBJECT
public:
    VersionsSheet(std::function<QList<NoteVersion>()> versions, std::function<void(int)> onDelete,
        QWidget* parent = nullptr);
    void rebuild();

private:
    std::function<QList<NoteVersion>()> m_versions;
    std::function<void(int)> m_onDelete;
    QVBoxLayout* m_rows = nullptr;
};

// The arrange sheet: the sections in a list re-ordered by their handles; "Apply new order"
// closes it with true.
class ArrangeSheet final : public QWidget
{
    Q_OBJECT
public:
    explicit ArrangeSheet(QList<LyricSection> sections, QWidget* parent = nullptr);
    const QList<int>& order() const { return m_order; }
    ReorderableList* list() const { return m_list; }

private:
    QList<LyricSection> m_sections;
    QList<int> m_order;
    ReorderableList* m_list = nullptr;
};

// The writers sheet: a name and a percent per row, a total that is green only at 100, "Save"
// closes it with true.
class WritersSheet final : public QWidget
{
    Q_OBJECT
public:
    explicit WritersSheet(const QList<WriterSplit>& writers, QWidget* parent = nullptr);
    // The rows as they stand: named rows only, trimmed, a percent that does not parse counts 0.
    QList<WriterSplit> writers() const;
    void addRow(const QString& name, const QString& percent);
    void removeRow(int index);

private:
    void rebuild();
    void refreshTotal();

    QList<std::pair<QString, QString>> m_rows;
    QVBoxLayout* m_list = nullptr;
    TextLabel* m_total = nullptr;
};
