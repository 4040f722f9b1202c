#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class TextLabel;
class WordChip;

// Words of one syllable count, in the result's order.
struct SyllableGroup
{
    int syllables = 1;
    QStringList words;
    bool operator==(const SyllableGroup&) const = default;
};

// The rhyme sections ("Rhymes", "Near rhymes"), each group under its syllable label, the words as
// pills that wrap 8 px apart. Headings, labels and chips are kept and reused from one result to
// the next, so a new result costs no widget creation once the pools have grown.
// Parts: "rhymes.section.perfect", "rhymes.section.near", "rhymes.chip.<word>".
class RhymeResultsView final : public QWidget
{
    Q_OBJECT
public:
    explicit RhymeResultsView(QWidget* parent = nullptr);

    void setResult(const QList<SyllableGroup>& perfect, const QList<SyllableGroup>& near);
    // The chip showing word (the first one), or nullptr.
    WordChip* chip(const QString& word) const;
    // Texts of the visible headings and group labels, top to bottom.
    QStringList labels() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void wordTapped(const QString& word);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Item {
        enum Kind { heading, group, word } kind;
        QString text;
        bool perfect = true;
    };
    int arrange(int width, bool apply) const;
    TextLabel* label(int index, bool heading);
    WordChip* wordChip(int index);

    QList<Item> m_items;
    QList<TextLabel*> m_headings;
    QList<TextLabel*> m_groupLabels;
    QList<WordChip*> m_chips;
};

// One rhyme as a rounded pill in the accent container colour (perfect) or a neutral surface.
class WordChip final : public QWidget
{
    Q_OBJECT
public:
    explicit WordChip(QWidget* parent = nullptr);
    void setWord(const QString& word, bool perfect);
    QString word() const { return m_word; }
    bool isPerfect() const { return m_perfect; }
    QSize sizeHint() const override { return m_size; }

signals:
    void tapped(const QString& word);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_word;
    bool m_perfect = true;
    bool m_hovered = false;
    QSize m_size;
};
