// The lyric text engine on arbitrary UTF-16 (lone surrogates included): every function is
// documented as pure and never failing, so anything but a result is a finding.
#include "features/lyrics/chord_conversion.h"
#include "features/lyrics/chord_markup.h"
#include "features/lyrics/dictation_text.h"
#include "features/lyrics/verse_meter.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the options, the rest is the text.
    const std::uint8_t options = data[0];
    QString text(static_cast<qsizetype>((size - 1) / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data + 1, static_cast<std::size_t>(text.size()) * 2);

    const int transpose = static_cast<int>(options % 25) - 12;
    static const std::array<std::optional<QString>, 4> keys{std::nullopt, QStringLiteral("C"),
                                                            QStringLiteral("Bb"), QStringLiteral("F#")};
    const QList<QList<ChordToken>> lines = parseChordPro(text, transpose, keys[(options >> 5) & 3]);
    if (lines.isEmpty() && !text.isEmpty())
        std::abort();
    for (const QList<ChordToken>& line : lines)
        for (const ChordToken& token : line)
            if (token.sourceOffset > text.size())
                std::abort();

    (void)splitSections(text);
    const QList<VerseBlock> blocks = verseBlocks(text);
    for (const VerseBlock& block : blocks)
        if (block.startOffset < 0 || block.startOffset > text.size())
            std::abort();
    (void)convertChordsOverLyrics(text);
    (void)lyricsFromSpeech(text, (options & 0x80) != 0);
    return 0;
}
