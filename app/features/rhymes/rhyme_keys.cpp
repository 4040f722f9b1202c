/*
 * Turns a word into two rhyme keys: words with equal perfect keys rhyme, and words with equal near
 * keys nearly rhyme. Both scripts take the same path: lower the word, strip accents while noting
 * where the stress mark stood, split the vowels into groups, choose the stressed group, and
 * respell everything from there to the end by sound. Ordered replacement tables do the respelling.
 * KeyWorkspace keeps its buffers between words, so each call overwrites the keys of the last one.
 */
#include "features/rhymes/rhyme_keys.h"

#include <QChar>

#include <algorithm>
#include <array>

namespace {

// Steps run in order, each over the whole text. The text is lower case, so a capital can serve as
// a placeholder that later steps leave alone. "sigue" yields "igue", "iGe", "ige", while "dirige"
// yields "ige", "ixe"; without the placeholder both would end as "ixe".
constexpr ReplaceStep kEsSteps[] = {
    {u"qu", u"k"}, {u"gue", u"Ge"}, {u"gui", u"Gi"}, {u"ch", u"C"}, {u"ce", u"se"}, {u"ci", u"si"},
    {u"z", u"s"}, {u"ge", u"xe"}, {u"gi", u"xi"}, {u"j", u"x"}, {u"ll", u"y"}, {u"ñ", u"ny"},
    {u"v", u"b"}, {u"h", u""}, {u"w", u"u"}, {u"c", u"k"}, {u"C", u"ch"}, {u"G", u"g"},
};
// The placeholders are turned back after "h" is dropped, so the "h" they bring in survives:
// "pesce" yields "esce", "eAe", "eshe". Longer patterns such as "ghi" and "chi" must stay ahead of
// "gh" and "ch".
constexpr ReplaceStep kItSteps[] = {
    {u"sci", u"Ai"}, {u"sce", u"Ae"}, {u"sch", u"sk"}, {u"chi", u"ki"}, {u"che", u"ke"}, {u"ch", u"k"},
    {u"ghi", u"Gi"}, {u"ghe", u"Ge"}, {u"gh", u"g"}, {u"gli", u"Li"}, {u"gn", u"ny"}, {u"ci", u"Ci"},
    {u"ce", u"Ce"}, {u"gi", u"Ji"}, {u"ge", u"Je"}, {u"c", u"k"}, {u"h", u""}, {u"A", u"sh"},
    {u"G", u"g"}, {u"L", u"ly"}, {u"C", u"ch"}, {u"J", u"j"},
};
// "lh", "nh" and "ch" must be handled before the step that drops "h": "filho" yields "ilho", then
// "ilyo".
constexpr ReplaceStep kPtSteps[] = {
    {u"lh", u"ly"}, {u"nh", u"ny"}, {u"ch", u"A"}, {u"ç", u"s"}, {u"gue", u"Ge"}, {u"gui", u"Gi"},
    {u"qu", u"k"}, {u"ce", u"se"}, {u"ci", u"si"}, {u"ge", u"je"}, {u"gi", u"ji"}, {u"h", u""},
    {u"c", u"k"}, {u"A", u"sh"}, {u"G", u"g"},
};
// "sch" must precede "ch", and "äu" must precede "ä". "v" becomes "f" before "w" becomes "v", so
// "löwe" ends as "oeve"; in the reverse order its "w" would become "f".
constexpr ReplaceStep kDeSteps[] = {
    {u"sch", u"A"}, {u"ch", u"H"}, {u"ck", u"k"}, {u"ph", u"f"}, {u"ie", u"i"}, {u"ei", u"ai"},
    {u"eu", u"oy"}, {u"äu", u"oy"}, {u"ä", u"e"}, {u"ö", u"oe"}, {u"ü", u"ue"}, {u"ß", u"s"},
    {u"v", u"f"}, {u"w", u"v"}, {u"z", u"ts"}, {u"A", u"sh"}, {u"H", u"kh"},
};
// "c" must be replaced before "ç", or the "c" of the new "ch" would turn into "j".
constexpr ReplaceStep kTrSteps[] = {
    {u"c", u"j"}, {u"ç", u"ch"}, {u"ş", u"sh"}, {u"ğ", u""}, {u"w", u"v"}, {u"x", u"ks"},
};
// Vowel pairs come before single vowels, or "ει" would lose its "ι" to a single-letter step and no
// longer be seen as a pair.
constexpr ReplaceStep kElTailSteps[] = {
    {u"ου", u"u"}, {u"αι", u"e"}, {u"ει", u"i"}, {u"οι", u"i"}, {u"υι", u"i"}, {u"αυ", u"av"},
    {u"ευ", u"ev"}, {u"γγ", u"g"}, {u"γκ", u"g"}, {u"μπ", u"b"}, {u"ντ", u"d"}, {u"η", u"i"},
    {u"υ", u"i"}, {u"ι", u"i"}, {u"ω", u"o"},
};

constexpr LetterMap kEsAccents[] = {{U'á', U'a'}, {U'é', U'e'}, {U'í', U'i'}, {U'ó', U'o'}, {U'ú', U'u'}};
constexpr LetterMap kItAccents[] = {{U'à', U'a'}, {U'è', U'e'}, {U'é', U'e'}, {U'ì', U'i'}, {U'í', U'i'},
                                    {U'î', U'i'}, {U'ò', U'o'}, {U'ó', U'o'}, {U'ù', U'u'}, {U'ú', U'u'}};
constexpr LetterMap kPtAccents[] = {{U'á', U'a'}, {U'â', U'a'}, {U'à', U'a'}, {U'é', U'e'}, {U'ê', U'e'},
                                    {U'í', U'i'}, {U'ó', U'o'}, {U'ô', U'o'}, {U'ú', U'u'}};
// A fold changes the letter without marking stress, unlike the accent tables.
constexpr LetterMap kUmlautFold[] = {{U'ü', U'u'}};

// An empty strongVowels string, as for "de" and "tr", makes the key start at the first letter of
// the vowel group.
constexpr LatinSpecEntry kLatinSpecs[] = {
    {u"es", {U"aeiou", kEsAccents, kUmlautFold, U"aeo", kEsSteps, "penultOpen", false}},
    {u"it", {U"aeiou", kItAccents, {}, U"aeo", kItSteps, "penult", false}},
    {u"pt", {U"aeiouãõ", kPtAccents, kUmlautFold, U"aeoãõ", kPtSteps, "penultM", true}},
    {u"de", {U"aeiouäöü", {}, {}, U"", kDeSteps, "penult", false}},
    {u"tr", {U"aeıioöuü", {}, {}, U"", kTrSteps, "last", false}},
};

// Greek letters.
constexpr char32_t kFinalSigma = U'ς';
constexpr char32_t kSigma = U'σ';
constexpr std::u32string_view kElVowels = U"αεηιουω";
// ΐ and ΰ stand both here and in kElDiaeresis, as they carry both marks.
constexpr std::u32string_view kElStressed = U"άέήίόύώΐΰ";
constexpr std::u32string_view kElDiaeresis = U"ϊϋΐΰ";
constexpr LetterMap kElPlain[] = {{U'ά', U'α'}, {U'έ', U'ε'}, {U'ή', U'η'}, {U'ί', U'ι'}, {U'ό', U'ο'}, {U'ύ', U'υ'},
                                  {U'ώ', U'ω'}, {U'ΐ', U'ι'}, {U'ΰ', U'υ'}, {U'ϊ', U'ι'}, {U'ϋ', U'υ'}};
constexpr std::u32string_view kElDigraphs[] = {U"ου", U"αι", U"ει", U"οι", U"υι", U"αυ", U"ευ"};
struct GroupSound {
    std::u32string_view group;
    std::u16string_view sound;
};
// Covers the seven pairs of kElDigraphs and the seven letters of kElVowels, so each group greek()
// can form has a sound. A new digraph needs an entry in both tables.
constexpr GroupSound kElGroupSounds[] = {
    {U"ου", u"u"}, {U"αι", u"e"}, {U"ει", u"i"}, {U"οι", u"i"}, {U"υι", u"i"}, {U"αυ", u"av"}, {U"ευ", u"ev"},
    {U"α", u"a"}, {U"ε", u"e"}, {U"η", u"i"}, {U"ι", u"i"}, {U"ο", u"o"}, {U"υ", u"i"}, {U"ω", u"o"},
};

bool contains(std::u32string_view set, char32_t c) { return set.find(c) != std::u32string_view::npos; }

const LetterMap* lookup(std::span<const LetterMap> map, char32_t c)
{
    for (const LetterMap& m : map)
        if (m.from == c)
            return &m;
    return nullptr;
}

void appendCodePoint(std::u16string& out, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        out.push_back(QChar::highSurrogate(c));
        out.push_back(QChar::lowSurrogate(c));
    } else {
        out.push_back(char16_t(c));
    }
}

// Joins surrogate pairs into one code point. An unpaired surrogate is passed on as it is, and
// appendCodePoint() writes it back unchanged.
template<class F>
void forEachCodePoint(std::u16string_view s, F&& f)
{
    for (size_t i = 0; i < s.size();) {
        char32_t c = s[i];
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1])) {
            c = QChar::surrogateToUcs4(s[i], s[i + 1]);
            i += 2;
        } else {
            ++i;
        }
        f(c);
    }
}

// Borrows the characters, so the source text must outlive the result; toQString() makes a copy.
std::u16string_view view(QStringView s) { return {reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size())}; }

QString toQString(std::u16string_view s) { return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size())); }

// Applies steps to buf in place, using spare as the second buffer; a step that does not occur
// costs one search and no copy.
void runSteps(std::span<const ReplaceStep> steps, std::u16string& buf, std::u16string& spare)
{
    for (const ReplaceStep& step : steps) {
        size_t hit = buf.find(step.from);
        if (hit == std::u16string::npos)
            continue;
        spare.clear();
        size_t from = 0;
        while (hit != std::u16string::npos) {
            spare.append(buf, from, hit - from);
            spare.append(step.to);
            // The search goes on in the old text, behind the match, so a step does not see its own
            // output.
            from = hit + step.from.size();
            hit = buf.find(step.from, from);
        }
        spare.append(buf, from, std::u16string::npos);
        // The result becomes the input of the next step, and the old buffer keeps its capacity for
        // reuse.
        buf.swap(spare);
    }
}

} // namespace

const std::span<const ReplaceStep> kEsNorm = kEsSteps;
const std::span<const ReplaceStep> kItNorm = kItSteps;
const std::span<const ReplaceStep> kPtNorm = kPtSteps;
const std::span<const ReplaceStep> kDeNorm = kDeSteps;
const std::span<const ReplaceStep> kTrNorm = kTrSteps;
const std::span<const ReplaceStep> kElTailNorm = kElTailSteps;

QString applySteps(std::span<const ReplaceStep> steps, QStringView text)
{
    std::u16string buf(view(text));
    std::u16string spare;
    runSteps(steps, buf, spare);
    return toQString(buf);
}

QString elNormalizeTail(QStringView tail) { return applySteps(kElTailNorm, tail); }

std::span<const LatinSpecEntry> latinSpecs() { return kLatinSpecs; }

// Exact, case-sensitive match. "en", "el" and unknown codes give null, which the engine uses to
// tell whether a Latin list exists. The pointer refers to a static table and stays valid.
const LatinSpec* latinSpecFor(QStringView code)
{
    for (const LatinSpecEntry& e : kLatinSpecs)
        if (view(code) == e.code)
            return &e.rules;
    return nullptr;
}

// Chooses the group for a word without an accent mark. letters and groups must not be empty:
// letters.back() and the group index rely on it.
qsizetype defaultLatinStress(std::u32string_view letters, std::span<const VowelGroup> groups, const LatinSpec& rules)
{
    const qsizetype last = qsizetype(groups.size()) - 1;
    // With a single group, the penultimate one is that same group.
    const qsizetype penult = last > 0 ? last - 1 : last;
    // Tested before the final letter: "coração" ends in the group "ão", so the stress goes there,
    // although its final vowel would otherwise choose the penult.
    if (rules.nasalFinal) {
        const VowelGroup& g = groups[size_t(last)];
        const std::u32string_view lastGroup = letters.substr(size_t(g.start), size_t(g.length));
        if (contains(lastGroup, U'ã') || contains(lastGroup, U'õ'))
            return last;
    }
    const char32_t final = letters.back();
    if (rules.stressRule == "last")
        return last;
    // Spanish "canta" and "joven" get the penult, "cantar" the last group.
    if (rules.stressRule == "penultOpen")
        return contains(rules.vowels, final) || final == U'n' || final == U's' ? penult : last;
    if (rules.stressRule == "penultM")
        return contains(rules.vowels, final) || final == U'm' || final == U's' ? penult : last;
    // Reached by the "penult" rule and by a rule name not tested above.
    return penult;
}

// Appends without clearing out. The result must equal QString::toLower(), because stored entries
// are compared with queries lowered that way.
void appendLowerCase(QStringView text, std::u16string& out)
{
    forEachCodePoint(view(text), [&](char32_t c) {
        if (c < 0x80) {
            out.push_back(char16_t(c >= U'A' && c <= U'Z' ? c + 32 : c));
        } else if (c == 0x130) {
            // QString::toLower's one unconditional two-letter mapping: İ → i + combining dot above.
            out.push_back(u'i');
            out.push_back(u'\u0307');
        } else {
            appendCodePoint(out, QChar::toLower(c));
        }
    });
}

// lowerWord must already be lower case. The scratch buffer keeps its capacity across calls, and
// each thread has its own, so concurrent searches do not interfere.
bool lowerCaseEquals(QStringView entry, QStringView lowerWord)
{
    thread_local std::u16string scratch;
    scratch.clear();
    appendLowerCase(entry, scratch);
    return std::u16string_view(scratch) == view(lowerWord);
}

// Convenience for a single word; a loop over many words should keep one KeyWorkspace and reuse its
// buffers. The result is empty when the word is blank or has no vowel of the language.
std::optional<RhymeKeys> latinKeys(QStringView word, const LatinSpec& rules)
{
    KeyWorkspace ws;
    if (!ws.latin(word, rules))
        return std::nullopt;
    return RhymeKeys{toQString(ws.near()), toQString(ws.perfect())};
}

std::optional<RhymeKeys> elKeys(QStringView word)
{
    KeyWorkspace ws;
    if (!ws.greek(word))
        return std::nullopt;
    return RhymeKeys{toQString(ws.near()), toQString(ws.perfect())};
}

// On false, m_perfect and m_near still hold the previous word's keys, so the result must be
// checked before reading them. Spanish "bueno" has the groups "ue" and "o" with stress on the
// first: perfect "eno", near "1|o".
bool KeyWorkspace::latin(QStringView word, const LatinSpec& rules)
{
    m_lower.clear();
    appendLowerCase(word.trimmed(), m_lower);
    if (m_lower.empty())
        return false;

    m_letters.clear();
    qsizetype mark = -1;
    forEachCodePoint(m_lower, [&](char32_t c) {
        if (const LetterMap* accent = lookup(rules.accents, c)) {
            // An index into m_letters, taken before the push. Each code point adds exactly one
            // letter, so it can be compared with group positions. With several accents, the last
            // one counts.
            mark = qsizetype(m_letters.size());
            m_letters.push_back(accent->to);
        } else if (const LetterMap* fold = lookup(rules.folds, c)) {
            m_letters.push_back(fold->to);
        } else {
            m_letters.push_back(c);
        }
    });

    m_groups.clear();
    for (size_t i = 0; i < m_letters.size();) {
        if (!contains(rules.vowels, m_letters[i])) {
            ++i;
            continue;
        }
        // A group is the longest unbroken run of vowels, so Spanish "ciudad" has two: "iu" and
        // "a".
        size_t end = i + 1;
        while (end < m_letters.size() && contains(rules.vowels, m_letters[end]))
            ++end;
        m_groups.push_back({qsizetype(i), qsizetype(end - i)});
        i = end;
    }
    if (m_groups.empty())
        return false;

    const qsizetype last = qsizetype(m_groups.size()) - 1;
    qsizetype stressed = last;
    if (mark >= 0) {
        for (qsizetype g = 0; g <= last; ++g) {
            const VowelGroup& group = m_groups[size_t(g)];
            if (mark >= group.start && mark < group.start + group.length) {
                stressed = g;
                break;
            }
        }
    } else {
        stressed = defaultLatinStress(m_letters, m_groups, rules);
    }

    latinKeyFrom(m_groups[size_t(stressed)], rules, m_perfect);
    // When the last group is stressed, both keys start at the same place, and the copy saves a
    // second normalization.
    if (stressed == last)
        m_lastKey = m_perfect;
    else
        latinKeyFrom(m_groups[size_t(last)], rules, m_lastKey);
    setNear(last - stressed);
    return true;
}

// Picks the vowel where the key starts and respells from there to the end of the word. It
// overwrites m_bufA and m_bufB, so out must be neither of them.
void KeyWorkspace::latinKeyFrom(const VowelGroup& group, const LatinSpec& rules, std::u16string& out)
{
    qsizetype nucleus = group.start;
    if (!rules.strongVowels.empty()) {
        // Takes the last strong vowel of the group, or its last letter if none is strong. In
        // Spanish, "ue" in "bueno" starts at "e", and "iu" in "viuda" starts at "u", giving "uda".
        nucleus = group.start + group.length - 1;
        for (qsizetype i = group.start + group.length - 1; i >= group.start; --i) {
            if (contains(rules.strongVowels, m_letters[size_t(i)])) {
                nucleus = i;
                break;
            }
        }
    }
    m_bufA.clear();
    for (size_t i = size_t(nucleus); i < m_letters.size(); ++i)
        appendCodePoint(m_bufA, m_letters[i]);
    normalizeInto(rules.normalize, out);
}

void KeyWorkspace::normalizeInto(std::span<const ReplaceStep> steps, std::u16string& out)
{
    runSteps(steps, m_bufA, m_bufB);
    out.assign(m_bufA);
}

// Joins the number of vowel groups after the stress with the key of the last group, so m_lastKey
// must be set first. "canción" gives "0|on"; the count keeps it apart from words that end alike
// but are stressed earlier.
void KeyWorkspace::setNear(qsizetype groupsAfter)
{
    m_near.clear();
    const std::string count = std::to_string(groupsAfter);
    m_near.append(count.begin(), count.end());
    m_near.push_back(u'|');
    m_near.append(m_lastKey);
}

// Follows latin(), including the stale keys on false, but splits vowels into known digraphs and
// single letters. "παίζει" has the groups "αι" and "ει" with stress on the first: perfect "eζi",
// near "1|i".
bool KeyWorkspace::greek(QStringView word)
{
    m_lower.clear();
    appendLowerCase(word.trimmed(), m_lower);
    if (m_lower.empty())
        return false;

    m_letters.clear();
    m_diaeresis.clear();
    qsizetype mark = -1;
    forEachCodePoint(m_lower, [&](char32_t c) {
        // Gives both forms of sigma the same letter in the keys.
        if (c == kFinalSigma)
            c = kSigma;
        // The mark and the diaeresis must be read before kElPlain strips them. m_diaeresis gets
        // one entry per letter, so the two lists share indexes.
        if (contains(kElStressed, c))
            mark = qsizetype(m_letters.size());
        m_diaeresis.push_back(contains(kElDiaeresis, c));
        if (const LetterMap* plain = lookup(kElPlain, c))
            c = plain->to;
        m_letters.push_back(c);
    });

    m_groups.clear();
    const size_t n = m_letters.size();
    for (size_t i = 0; i < n;) {
        if (!contains(kElVowels, m_letters[i])) {
            ++i;
            continue;
        }
        size_t length = 1;
        // Two vowels stay apart if the second has a diaeresis or the first carries the accent:
        // "τσάι" has the groups "α" and "ι", while "αί" in "παίζει" is one group.
        if (i + 1 < n && contains(kElVowels, m_letters[i + 1]) && !m_diaeresis[i + 1] && mark != qsizetype(i)) {
            const std::u32string_view pair(m_letters.data() + i, 2);
            if (std::find(std::begin(kElDigraphs), std::end(kElDigraphs), pair) != std::end(kElDigraphs))
                length = 2;
        }
        m_groups.push_back({qsizetype(i), qsizetype(length)});
        i += length;
    }
    if (m_groups.empty())
        return false;

    const qsizetype last = qsizetype(m_groups.size()) - 1;
    qsizetype stressed = last;
    if (mark >= 0) {
        // Going backwards, the first group that starts at or before the mark is the one holding
        // it, since each stressed letter becomes a vowel. A word without a mark keeps its last
        // group.
        for (qsizetype g = last; g >= 0; --g) {
            if (m_groups[size_t(g)].start <= mark) {
                stressed = g;
                break;
            }
        }
    }
    greekKeyFrom(m_groups[size_t(stressed)], m_perfect);
    if (stressed == last)
        m_lastKey = m_perfect;
    else
        greekKeyFrom(m_groups[size_t(last)], m_lastKey);
    setNear(last - stressed);
    return true;
}

// The stressed group is turned into its sound on its own and the rest is normalized apart from it.
// Joined, the "α" and "ι" of "τσάι" would be read as the pair "αι" and give "e" instead of "ai".
void KeyWorkspace::greekKeyFrom(const VowelGroup& group, std::u16string& out)
{
    const std::u32string_view letters(m_letters.data() + group.start, size_t(group.length));
    out.clear();
    for (const GroupSound& s : kElGroupSounds) {
        if (s.group == letters) {
            out.append(s.sound);
            break;
        }
    }
    m_bufA.clear();
    for (size_t i = size_t(group.start + group.length); i < m_letters.size(); ++i)
        appendCodePoint(m_bufA, m_letters[i]);
    runSteps(kElTailNorm, m_bufA, m_bufB);
    out.append(m_bufA);
}
