#pragma once

#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Chip;
class SegmentedControl;
class TonePlayer;
class Button;

// Makes the tone player a picker hears chords with (a guitar voice on the shared engine unless
// a test gives another).
using TonePlayerMaker = std::function<std::unique_ptr<TonePlayer>()>;

struct ChordPickerOptions {
    // The chord being changed; none when a chord is added.
    std::optional<QString> initial;
    QString songKey;
    TonePlayerMaker makeTones;
};

// Lets the user pick a chord in a bottom sheet: the song's chords, the key's chords or the
// recent ones, and a root-and-type builder with a button to hear it. Answers the chord, or none
// when the sheet was dismissed or context went meanwhile; a pick goes to the recent chords.
QCoro::Task<std::optional<QString>> pickChord(QWidget* context, QStringList songChords,
                                              ChordPickerOptions options = {});

// The frequencies a chord is heard at: the root in the octave from C3, the type's intervals
// above it (0, 4, 7 for a type outside the table); none for a root the key theory cannot read.
std::vector<double> chordListenFrequencies(const QString& root, const QString& suffix);

// The picker's content. Closes its route with the chosen chord (a QString).
class ChordPickerSheet final : public QWidget
{
    Q_OBJECT
public:
    struct ChordType {
        QString label;
        QString suffix;
    };
    static const QList<ChordType>& chordTypes();

    ChordPickerSheet(std::optional<QString> initial, QStringList songChords, QString songKey,
                     TonePlayerMaker makeTones = {}, QWidget* parent = nullptr);
    ~ChordPickerSheet() override;

    const QString& root() const { return m_root; }
    const QString& suffix() const { return m_suffix; }
    QString chord() const { return m_root + m_suffix; }
    // The twelve root names shown now.
    QStringList roots() const;
    void setFlats(bool flats);
    void setRoot(const QString& root);
    void setSuffix(const QString& suffix);
    // Plays the composed chord through the sheet's tone player.
    void listen();

private:
    void build();
    void sync();
    void choose(const QString& chord);
    QWidget* section(const QString& label, QWidget* trailing = nullptr);

    std::optional<QString> m_initial;
    QStringList m_songChords;
    QString m_songKey;
    TonePlayerMaker m_makeTones;
    std::unique_ptr<TonePlayer> m_tones;
    QStringList m_rootGrid;
    std::optional<bool> m_flats;
    QString m_root;
    QString m_suffix;

    Button* m_hear = nullptr;
    Button* m_use = nullptr;
    SegmentedControl* m_accidentals = nullptr;
    QList<Chip*> m_rootChips;
    QList<Chip*> m_typeChips;
    QWidget* m_recentBox = nullptr;
};
