#pragma once

#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

// Words of one syllable count, in the result's order.
struct SyllableGroup
{
    int syllables = 1;
    QStringList words;
    bool operator==(const SyllableGroup&) const = default;
};

// The rhyme sections ("Rhymes", "Near rhymes"), each group under its syllable label, the words as
// pills that wrap 8 px apart. One painted area with hit testing: a result of thousands of words
// costs one layout pass and no widgets, so the results keep up with typing.
// Part: "rhymes.results".
class RhymeResultsView final : public QWidget
{
    Q_OBJECT
public:
    explicit RhymeResultsView(QWidget* parent = nullptr);

    void setResult(const QList<SyllableGroup>& perfect, const QList<SyllableGroup>& near);
    // Where the first chip showing word lies at the current width; none when no chip shows it.
    std::optional<QRect> chipRect(const QString& word) const;
    // Whether the first chip of word is a perfect rhyme (accent colour) rather than a near one.
    bool isPerfect(const QString& word) const;
    // The headings and group labels as shown, top to bottom.
    QStringList labels() const;
    // The word under a point, or an empty text.
    QString wordAt(const QPoint& point) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void wordTapped(const QString& word);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Item {
        enum Kind { heading, group, word } kind;
        QString text;
        bool perfect = true;
        QRectF rect;
    };
    // Places every item for width (into m_items when apply) and answers the height used.
    int arrange(int width, bool apply) const;
    double wordWidth(const QString& word) const;
    int indexOfWord(const QString& word) const;

    mutable QList<Item> m_items;
    mutable QHash<QString, double> m_widths; // chip widths, per word, for the current font
    mutable int m_laidOutWidth = -1;
    mutable int m_height = 0;
    int m_hovered = -1;
};
