#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QVBoxLayout;
class ToolLookup;

// One way to play the target key: a capo fret and the open-shape family fingered under it.
struct CapoOption
{
    int fret = 0;
    QString shape;
    bool operator==(const CapoOption&) const = default;
};

// Where to put the capo to play a key with open shapes: the five shape families C G D A E by
// capo fret, with each family's I · IV · V · vi. In pick mode an option closes the page with its
// fret. Parts: "capo.key.<name>", "capo.option.<fret>", "capo.hint", "capo.note".
class CapoCalculatorScreen final : public QWidget
{
    Q_OBJECT
public:
    CapoCalculatorScreen(const ToolLookup& tools, bool pick, const QString& songKey, QWidget* parent = nullptr);

    QString target() const { return m_target; }
    void setTarget(const QString& key);
    static QList<CapoOption> optionsFor(const QString& target);
    // "No capo — play C shapes" / "Capo 3 · A shapes", and the chords line.
    static QString optionTitle(const CapoOption& option);
    static QString optionChords(const CapoOption& option);

private:
    void rebuild();

    bool m_pick;
    QString m_target = QStringLiteral("C");
    QWidget* m_keys;
    QVBoxLayout* m_options;
    QWidget* m_note;
};
