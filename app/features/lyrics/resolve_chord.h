#pragma once

#include <QString>
#include <QStringView>


#include <optional>

// A chord symbol of the lyrics in the names the chord-shape dataset uses: the root with flats
// spelled as sharps ("Bb" → "A#") and the suffix by name ("" → "major", "min7" → "m7"). The bass
// of a slash chord is dropped; anything not starting with A–G (a Nashville number) has none.
struct ResolvedChord {
    QString root;
    QString suffix;

    bool operator==(const ResolvedChord&) const = default;
};

std::optional<ResolvedChord> resolveChord(QStringView chord);
