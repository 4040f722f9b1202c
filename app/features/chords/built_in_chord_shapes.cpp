/*
 * Answers chord-shape queries from constant tables for guitar and ukulele. A lookup narrows in
 * steps: the instrument picks a table, the root name picks a run of chord rows, and each chord row
 * picks a run of position rows. An unknown instrument, root or suffix gives an empty result rather
 * than an error. Results are copied into owned strings, so callers hold nothing that points into
 * the tables.
 */
#include "features/chords/chord_shape_dataset.h"
#include "features/chords/chord_shape_tables.h"

#include <algorithm>

namespace {

class BuiltInChordShapes final : public ChordShapeDataset {
public:
    std::vector<std::string> roots(Instrument instrument) const override
    {
        std::vector<std::string> names;
        if (const ChordShapeTable* table = tableOf(instrument)) {
            for (const ChordRootRow& root : table->roots)
                names.emplace_back(root.name);
        }
        return names;
    }

    std::vector<ChordShapes> chords(Instrument instrument, std::string_view root) const override
    {
        std::vector<ChordShapes> result;
        const ChordShapeTable* table = tableOf(instrument);
        // Without a table chordsOf returns an empty span, so the body that dereferences table does
        // not run.
        for (const ChordTypeRow& chord : chordsOf(table, root))
            result.push_back({std::string(chord.suffix), positionsOf(*table, chord)});
        return result;
    }

    std::vector<DiagramPosition> positions(Instrument instrument, std::string_view root,
                                           std::string_view suffix) const override
    {
        const ChordShapeTable* table = tableOf(instrument);
        for (const ChordTypeRow& chord : chordsOf(table, root)) {
            if (chord.suffix == suffix)
                return positionsOf(*table, chord);
        }
        return {};
    }

private:
    static const ChordShapeTable* tableOf(Instrument instrument)
    {
        switch (instrument) {
        case Instrument::guitar:
            return &kGuitarChordShapes;
        case Instrument::ukulele:
            return &kUkuleleChordShapes;
        case Instrument::piano:
        case Instrument::mandolin:
        case Instrument::banjo:
            break;
        }
        return nullptr;
    }

    static std::span<const ChordTypeRow> chordsOf(const ChordShapeTable* table, std::string_view root)
    {
        if (!table)
            return {};
        // The name must match exactly as spelled: asking for "Db" does not find a row named "C#".
        const auto it = std::ranges::find(table->roots, root, &ChordRootRow::name);
        if (it == table->roots.end())
            return {};
        // Roots share one flat chord array: firstChord 10 with chordCount 3 means rows 10 to 12.
        // The run must lie inside the array, as subspan does not check it.
        return table->chords.subspan(it->firstChord, it->chordCount);
    }

    static std::vector<DiagramPosition> positionsOf(const ChordShapeTable& table, const ChordTypeRow& chord)
    {
        std::vector<DiagramPosition> result;
        result.reserve(chord.positionCount);
        for (const ChordShapeRow& row : table.positions.subspan(chord.firstPosition, chord.positionCount))
            result.push_back({std::string(row.frets), std::string(row.fingers), row.baseFret});
        return result;
    }
};

} // namespace

const ChordShapeDataset& builtInChordShapes()
{
    // Built on the first call and shared by later ones; callers get a reference and must not
    // delete it.
    static const BuiltInChordShapes dataset;
    return dataset;
}
