#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The line under the lyrics: "12 syllables on this line · 30 words · ≈15s sung". The syllables
// count the caret's line and come only with a caret (edit mode); empty when there are no words.
QString lyricsStatsLine(QStringView text, std::optional<qsizetype> caret);

// The syllable comparison of the verse at the caret with the first verse of its kind.
struct VerseMeterRow {
    enum class Tone { muted, fits, off };
    QString line;    // "Line 1"
    QString counts;  // "8 → 7", "—" for a missing line
    QString verdict; // "fits", "2 long", "3 short", "missing line", "extra line"
    Tone tone = Tone::muted;

    bool operator==(const VerseMeterRow&) const = default;
};

struct VerseMeterModel {
    QString head; // "SYLLABLES · VERSE 2 VS VERSE 1"
    QList<VerseMeterRow> rows;

    bool operator==(const VerseMeterModel&) const = default;
};

// None when the caret is in no block with lines, or its block has no reference.
std::optional<VerseMeterModel> verseMeterAt(const QString& text, qsizetype offset);
