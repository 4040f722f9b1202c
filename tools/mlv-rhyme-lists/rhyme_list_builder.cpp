/*
 * Turns raw word-list bytes into finished lists in memory. For English, each dictionary line is
 * parsed into syllables, reduced to the sound from its last stressed vowel onward, and grouped
 * with other allowed words of that sound. For other languages, each line is decoded, checked for
 * acceptable letters and kept once. Both paths start from splitLines, whose views point into the
 * caller's byte arrays, so those must stay alive and unchanged until the build returns.
 */
#include "rhyme_list_builder.h"

#include <QChar>
#include <QSet>
#include <QStringDecoder>

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Written in lower case as in the source, so isVowel has to be asked before a phone is converted
// to capitals.
constexpr std::array<std::string_view, 16> kVowels = {"aa", "ae", "ah", "ao", "aw", "ax", "ay", "eh",
                                                      "er", "ey", "ih", "iy", "ow", "oy", "uh", "uw"};

bool isVowel(std::string_view phone) { return std::find(kVowels.begin(), kVowels.end(), phone) != kVowels.end(); }

struct Syllable {
    std::vector<std::string_view> phones;
    char stress = '0';
};

// The word and phones are views into the source line, not copies. After a successful parse there
// is at least one syllable, which soundOf relies on.
struct Pronunciation {
    std::string_view word;
    std::vector<Syllable> syllables;
};

// Reads `("word" pos (((p p) 1) ((p) 0)))`; false for anything else.
bool parsePronunciation(std::string_view line, Pronunciation& out)
{
    // i is the read position shared by both helpers. expect moves it only on a match and token
    // stops at the end of the line, so i never exceeds line.size() and substr(i) cannot throw.
    size_t i = 0;
    auto expect = [&](std::string_view s) {
        if (line.substr(i, s.size()) != s)
            return false;
        i += s.size();
        return true;
    };
    auto token = [&](std::string_view stops) {
        const size_t start = i;
        while (i < line.size() && stops.find(line[i]) == std::string_view::npos)
            ++i;
        return line.substr(start, i - start);
    };
    if (!expect("(\""))
        return false;
    out.word = token("\"");
    if (out.word.empty() || !expect("\" "))
        return false;
    if (token(" ()").empty() || !expect(" ("))
        return false;
    // The caller reuses one Pronunciation for all lines, so syllables of the previous word must
    // go. For ("cat" n (((k ae t) 1))) the loop below stores one syllable with the phones k, ae, t
    // and stress 1.
    out.syllables.clear();
    while (true) {
        if (!expect("(("))
            return false;
        Syllable syl;
        while (true) {
            const std::string_view phone = token(" ()");
            if (phone.empty() || !std::all_of(phone.begin(), phone.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
                return false;
            syl.phones.push_back(phone);
            // After a phone, a space announces another one, while a closing bracket and a space
            // lead to the stress digit.
            if (expect(" "))
                continue;
            if (expect(") "))
                break;
            return false;
        }
        if (i >= line.size() || line[i] < '0' || line[i] > '9')
            return false;
        syl.stress = line[i++];
        if (!expect(")"))
            return false;
        out.syllables.push_back(std::move(syl));
        if (expect(" "))
            continue;
        // The closing brackets must also end the line, so trailing text makes the whole line
        // malformed.
        return expect("))") && i == line.size();
    }
}

// "<vowels joined by ->" + " " + "<phones>" of the part from the first vowel of the last
// stress-1 syllable (the last syllable when none); empty when that part has no vowel.
std::string soundOf(const Pronunciation& p)
{
    // Starts at the last syllable as the fallback. The loop does not stop at the first match, so
    // the last syllable with stress 1 wins.
    size_t from = p.syllables.size() - 1;
    for (size_t s = 0; s < p.syllables.size(); ++s)
        if (p.syllables[s].stress == '1')
            from = s;
    std::vector<std::string> phones;
    // Consonants before the first vowel are skipped, as they do not take part in the rhyme.
    // Syllables (b ax) 0, (n ae) 1, (n ax) 0 leave ae, n, ax, and the result is "AE-AH AE N AH".
    for (size_t s = from; s < p.syllables.size(); ++s)
        for (std::string_view ph : p.syllables[s].phones)
            if (!phones.empty() || isVowel(ph))
                phones.emplace_back(ph);
    std::string vowels;
    std::string all;
    for (std::string& ph : phones) {
        const bool vowel = isVowel(ph);
        // Folding ax into ah lets words that differ only in this vowel share a group.
        if (ph == "ax")
            ph = "ah";
        std::transform(ph.begin(), ph.end(), ph.begin(), [](char c) { return char(c - 'a' + 'A'); });
        if (vowel)
            vowels += (vowels.empty() ? "" : "-") + ph;
        all += (all.empty() ? "" : " ") + ph;
    }
    return vowels.empty() ? std::string() : vowels + " " + all;
}

// Blank lines inside the data are kept as empty views, but a final newline adds none: "a\r\n\nb\n"
// gives "a", "" and "b".
std::vector<std::string_view> splitLines(const QByteArray& bytes)
{
    std::vector<std::string_view> lines;
    const std::string_view all(bytes.constData(), size_t(bytes.size()));
    size_t from = 0;
    while (from < all.size()) {
        size_t end = all.find('\n', from);
        if (end == std::string_view::npos)
            end = all.size();
        std::string_view line = all.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        from = end + 1;
    }
    return lines;
}

// Owns one iconv descriptor and reuses it and the buffer for every line. Copying is disabled
// because two owners would close the same descriptor.
class Iso8859_7Decoder
{
public:
    Iso8859_7Decoder()
        : m_cd(iconv_open("UTF-8", "ISO-8859-7"))
    {
        if (m_cd == iconv_t(-1))
            throw std::runtime_error("iconv cannot convert from ISO-8859-7");
    }
    ~Iso8859_7Decoder() { iconv_close(m_cd); }
    Iso8859_7Decoder(const Iso8859_7Decoder&) = delete;
    Iso8859_7Decoder& operator=(const Iso8859_7Decoder&) = delete;

    // False when the line holds a byte the encoding does not define.
    bool decode(std::string_view line, QString& out)
    {
        // A character of this encoding takes at most three bytes in UTF-8, so the output always
        // fits; the extra four keep the buffer non-empty for an empty line.
        m_buf.resize(line.size() * 3 + 4);
        char* in = const_cast<char*>(line.data());
        size_t inLeft = line.size();
        char* dst = m_buf.data();
        size_t outLeft = m_buf.size();
        // Resets the conversion state, so a line that failed halfway cannot affect the next one.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(m_cd, &in, &inLeft, &dst, &outLeft) == size_t(-1))
            return false;
        out = QString::fromUtf8(m_buf.data(), qsizetype(dst - m_buf.data()));
        return true;
    }

private:
    iconv_t m_cd;
    std::string m_buf;
};

bool decodeUtf8(std::string_view line, QString& out)
{
    // Stateless makes a sequence cut off at the end of the line count as an error instead of being
    // held for more input. The conversion happens on assignment to out, so hasError must be asked
    // afterwards.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    out = decoder.decode(QByteArrayView(line.data(), qsizetype(line.size())));
    return !decoder.hasError();
}

// Letters only, a hyphen allowed between letters; no capital (or only as the first letter).
bool acceptable(const QString& entry, bool initialCapitalAllowed)
{
    if (entry.isEmpty())
        return false;
    // Tracks whether a hyphen may follow and whether the entry may end: "well-known" passes, while
    // "-a", "a--b" and "a-" fail.
    bool previousWasLetter = false;
    bool first = true;
    for (char32_t c : entry.toUcs4()) {
        if (c == U'-') {
            if (!previousWasLetter)
                return false;
            previousWasLetter = false;
        } else {
            if (!QChar::isLetter(c))
                return false;
            // With the initial capital allowed "Haus" passes, but "HAUS" fails at its second
            // letter and "Haus-Tor" at the T.
            if (QChar::isUpper(c) && !(first && initialCapitalAllowed))
                return false;
            previousWasLetter = true;
        }
        first = false;
    }
    return previousWasLetter;
}

} // namespace

EnRhymeList buildEnRhymes(const QByteArray& cmudict, const QByteArray& words)
{
    // Only words of plain a to z enter the set, so "it's" or "Paris" in the word list admits
    // nothing.
    std::set<std::string_view> allowed;
    for (std::string_view w : splitLines(words))
        if (!w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            allowed.insert(w);

    EnRhymeList out;
    // sound → word → syllable count of the word's first pronunciation with that sound.
    std::map<std::string, std::map<std::string_view, size_t>> groups;
    Pronunciation p;
    bool first = true;
    for (std::string_view line : splitLines(cmudict)) {
        // The header is recognised on the first line only; the same text further down is counted
        // as malformed.
        const bool header = first && line == "MNCL";
        first = false;
        if (header || line.empty())
            continue;
        // Parsing comes before the word filter, so malformed lines are counted whatever their
        // word, while well-formed words outside the list are skipped without a count.
        if (!parsePronunciation(line, p)) {
            ++out.malformed;
            continue;
        }
        if (!allowed.contains(p.word))
            continue;
        const std::string sound = soundOf(p);
        if (sound.empty()) {
            ++out.malformed;
            continue;
        }
        // emplace keeps an existing entry, so a repeated word and sound retains its first syllable
        // count. A word with two different sounds joins both groups and counts twice in entries.
        groups[sound].emplace(p.word, p.syllables.size());
    }

    std::set<std::string_view> keys;
    for (const auto& [sound, members] : groups) {
        std::vector<std::pair<size_t, std::string_view>> ordered;
        for (const auto& [word, syllables] : members)
            ordered.emplace_back(syllables, word);
        // Pairs compare by syllable count first and then by word, so "cat" comes before "acrobat"
        // and equal counts are alphabetical.
        std::sort(ordered.begin(), ordered.end());
        QByteArray line = QByteArray::fromStdString(sound) + '|';
        for (size_t i = 0; i < ordered.size(); ++i) {
            if (i)
                line += ' ';
            line.append(ordered[i].second.data(), qsizetype(ordered[i].second.size()));
        }
        out.lines.append(line);
        out.entries += qsizetype(ordered.size());
        // The key is the vowel part before the space, so "AE AE T" and "AE AE K" are two groups
        // under one key. The view points into the map's own string, which outlives keys; substr on
        // the string itself would return a temporary.
        keys.insert(std::string_view(sound).substr(0, sound.find(' ')));
    }
    out.groups = qsizetype(groups.size());
    out.keys = qsizetype(keys.size());
    return out;
}

WordList buildWordList(const QByteArray& source, const WordListRules& rules)
{
    std::vector<std::string_view> lines = splitLines(source);
    // The count line is removed up front, so it does not show up in any of the counters.
    if (rules.hunspell && !lines.empty())
        lines.erase(lines.begin());
    // The decoder is created only when needed, so UTF-8 sources never open iconv. It is built in
    // place because it cannot be copied.
    std::optional<Iso8859_7Decoder> greek;
    if (rules.encoding == SourceEncoding::iso8859_7)
        greek.emplace();

    WordList out;
    QSet<QString> seen;
    QString entry;
    for (std::string_view line : lines) {
        // Affix flags are cut before decoding, so "house/AB" becomes "house"; a line without "/"
        // stays whole because find then returns npos.
        if (rules.hunspell)
            line = line.substr(0, line.find('/'));
        const bool decoded = greek ? greek->decode(line, entry) : decodeUtf8(line, entry);
        if (!decoded) {
            ++out.malformed;
            continue;
        }
        // An empty line decodes without error and is counted as filtered here.
        if (!acceptable(entry, rules.initialCapitalAllowed)) {
            ++out.filtered;
            continue;
        }
        // Duplicates are judged after the flags are gone and only among acceptable entries:
        // "run/A" followed by "run/B" gives one entry and one duplicate.
        if (seen.contains(entry)) {
            ++out.duplicates;
            continue;
        }
        seen.insert(entry);
        out.entries.append(entry);
    }
    return out;
}
