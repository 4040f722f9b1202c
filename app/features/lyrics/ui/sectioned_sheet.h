#pragma once

#include "features/lyrics/chord_markup.h"
#include "features/lyrics/ui/chord_sheet.h"

#include <QWidget>

class QVBoxLayout;

// A list of lyric sections: each label as an upper-case pill, each body as a chord sheet when it
// holds chords, else as plain text. Chord indices start again at 0 in every section.
class SectionedSheet final : public QWidget
{
    Q_OBJECT
public:
    struct Options {
        double fontSize = 18;
        std::optional<double> chordSize;
        Qt::Alignment align = Qt::AlignLeft;
        int transpose = 0;
        std::optional<QString> nashvilleKey;
        ChordSheet::ChordTap onChordTap;
    };

    explicit SectionedSheet(QWidget* parent = nullptr);

    // keys, when given, holds one identity key per section; sectionTop finds a section by it.
    void setSections(const QList<LyricSection>& sections, const Options& options, const QStringList& keys = {});

    // The top of the section with key (its pill, else its body) in this widget; -1 when unknown.
    int sectionTop(const QString& key) const;
    // The chord sheet of section i, or nullptr when that body is plain text or empty.
    ChordSheet* sheetOf(int section) const;
    // The label pill of section i, or nullptr.
    QWidget* pillOf(int section) const;

private:
    QVBoxLayout* m_column;
    QList<QWidget*> m_sectionFirst;
    QList<ChordSheet*> m_sheets;
    QList<QWidget*> m_pills;
    QStringList m_keys;
};
