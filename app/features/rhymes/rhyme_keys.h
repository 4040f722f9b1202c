#pragma once

// Rhyme keys derived from the letters of a word, for Spanish, Italian, Portuguese, German,
// Turkish (per-language rules and normalisers) and Greek. Internal to the rhyme engine; the tests
// and the benchmark include it too. Pure: functions of their inputs and constant tables.

#include <QString>
#include <QStringView>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A word's two keys: perfect names the sound from the stressed vowel to the end; near is the
// number of vowel groups after the stressed one, "|", and the sound of the last vowel group.
struct RhymeKeys {
    QString near;
    QString perfect;

    bool operator==(const RhymeKeys&) const = default;
};

// One replace-all step of a normaliser. A capital letter in `to` is a placeholder that a later
// step turns back (keys are built from lower-case letters, so no capital comes from the word).
struct ReplaceStep {
    std::u16string_view from;
    std::u16string_view to;
};

struct LetterMap {
    char32_t from;
    char32_t to;
};

// The normalisers, each applied step by step to the whole output of the step before.
extern const std::span<const ReplaceStep> kEsNorm;
extern const std::span<const ReplaceStep> kItNorm;
extern const std::span<const ReplaceStep> kPtNorm;
extern const std::span<const ReplaceStep> kDeNorm;
extern const std::span<const ReplaceStep> kTrNorm;
// The Greek tail normaliser (elNormalizeTail).
extern const std::span<const ReplaceStep> kElTailNorm;

QString applySteps(std::span<const ReplaceStep> steps, QStringView text);
QString elNormalizeTail(QStringView tail);

struct LatinSpec {
    std::u32string_view vowels;
    std::span<const LetterMap> accents;
    std::span<const LetterMap> folds;
    // Empty: a vowel group's nucleus is its first letter.
    std::u32string_view strongVowels;
    std::span<const ReplaceStep> normalize;
    // "penultOpen", "penult", "penultM" or "last"; any other text reads as "penult".
    std::string_view stressRule;
    bool nasalFinal = false;
};

struct LatinSpecEntry {
    std::u16string_view code;
    LatinSpec rules;
};

// The rules of the five languages, in table order: es it pt de tr.
std::span<const LatinSpecEntry> latinSpecs();
// The rules of a language code, or nullptr.
const LatinSpec* latinSpecFor(QStringView code);

// A maximal run of vowels in a word's letter list.
struct VowelGroup {
    qsizetype start = 0;
    qsizetype length = 0;
};

// Index of the stressed group of an unmarked word; groups is never empty.
qsizetype defaultLatinStress(std::u32string_view letters, std::span<const VowelGroup> groups, const LatinSpec& rules);

// The word's keys, or nullopt when it has no vowel group (or is blank).
std::optional<RhymeKeys> latinKeys(QStringView word, const LatinSpec& rules);
std::optional<RhymeKeys> elKeys(QStringView word);

// Appends the lower-case form of text exactly as QString::toLower makes it, without allocating
// once out has grown.
void appendLowerCase(QStringView text, std::u16string& out);
// True when entry lower-cased equals lowerWord.
bool lowerCaseEquals(QStringView entry, QStringView lowerWord);

// Scratch space for computing the keys of many entries (a whole word list) without allocating per
// entry. Not shareable between threads.
class KeyWorkspace
{
public:
    // Compute the keys of word into near() and perfect(); false when it has none.
    bool latin(QStringView word, const LatinSpec& rules);
    bool greek(QStringView word);

    std::u16string_view near() const { return m_near; }
    std::u16string_view perfect() const { return m_perfect; }

private:
    void latinKeyFrom(const VowelGroup& group, const LatinSpec& rules, std::u16string& out);
    void greekKeyFrom(const VowelGroup& group, std::u16string& out);
    void normalizeInto(std::span<const ReplaceStep> steps, std::u16string& out);
    void setNear(qsizetype groupsAfter);

    std::u16string m_lower;
    std::u32string m_letters;
    std::vector<bool> m_diaeresis;
    std::vector<VowelGroup> m_groups;
    std::u16string m_bufA;
    std::u16string m_bufB;
    std::u16string m_lastKey;
    std::u16string m_near;
    std::u16string m_perfect;
};
