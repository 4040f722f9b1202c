#pragma once

// The guitar and ukulele chord-shape dataset as the chord tools ask it: read-only, answering
// empty lists for anything it does not know (another instrument, root or suffix). Lookups are
// exact and case-sensitive; the built-in dataset names its roots with sharps only.

#include "features/chords/instruments.h"

#include <string>
#include <string_view>
#include <vector>

// One chord type of a root, with its positions in the dataset's order (possibly none).
struct ChordShapes {
    std::string suffix;
    std::vector<DiagramPosition> positions;

    bool operator==(const ChordShapes&) const = default;
};

class ChordShapeDataset {
public:
    virtual ~ChordShapeDataset() = default;

    // The instrument's root names in order.
    virtual std::vector<std::string> roots(Instrument instrument) const = 0;
    // A root's chords in order: chord types first, then slash chords ("/E", "m/C#").
    virtual std::vector<ChordShapes> chords(Instrument instrument, std::string_view root) const = 0;
    // The positions of one chord.
    virtual std::vector<DiagramPosition> positions(Instrument instrument, std::string_view root,
                                                   std::string_view suffix) const = 0;
};
