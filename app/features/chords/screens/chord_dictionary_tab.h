#pragma once

#include "features/chords/chord_shape_dataset.h"
#include "features/chords/instruments.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class Button;
class Chip;
class ElidedLabel;
class IconButton;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;
class TextLabel;
class TonePlayer;
struct UserProfile;

// The chord library: instrument, root and type, the chord's name with a play button ("Use …" in
// pick mode) and its diagrams or piano voicing. Roots and types come from the guitar shapes
// whatever the instrument. Parts: "chords.instrument.<name>", "chords.root.<root>",
// "chords.type.<suffix>", "chords.name", "chords.play", "chords.use", "chords.note",
// "chords.noDiagram", "chords.card.<i>", "pianoChord".
class ChordDictionaryTab final : public QWidget
{
    Q_OBJECT
public:
    // player plays the chords (made with the guitar voice); the tab disposes of it.
    ChordDictionaryTab(const UserProfile& profile, std::unique_ptr<TonePlayer> player, bool pick,
        const QString& songKey, const ChordShapeDataset& shapes = builtInChordShapes(), QWidget* parent = nullptr);
    ~ChordDictionaryTab() override;

    QString root() const { return m_root; }
    QString suffix() const { return m_suffix; }
    Instrument instrument() const { return m_instrument; }
    QString chordName() const;
    static QString chordName(const QString& root, const QString& suffix);
    // The chord types of the root, slash chords left out.
    QStringList suffixes() const;

    void selectInstrument(Instrument instrument);
    void selectRoot(const QString& root);
    void selectSuffix(const QString& suffix);
    void playChord();

signals:
    // In pick mode: the user took this chord.
    void picked(const QString& chordName);

private:
    void rebuild();
    QWidget* diagrams();

    const ChordShapeDataset& m_shapes;
    std::unique_ptr<TonePlayer> m_player;
    bool m_pick;
    QStringList m_keys;
    QString m_root = QStringLiteral("C");
    QString m_suffix = QStringLiteral("major");
    Instrument m_instrument = Instrument::guitar;
    QHBoxLayout* m_instrumentRow;
    QHBoxLayout* m_rootRow;
    QHBoxLayout* m_typeRow;
    QList<Chip*> m_instrumentChips;
    ElidedLabel* m_name;
    TextLabel* m_instrumentLabel;
    Button* m_use = nullptr;
    QScrollArea* m_diagramScroll;
};
