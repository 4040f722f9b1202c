/*
 * Turns a word list into an index and answers rhyme searches from it. The WordIndex constructor
 * reads the text line by line, stores each accepted entry as offset and length, and files its
 * number under two keys through a KeyListsBuilder each; finish must run before the lists can be
 * searched. LatinIndex and ElIndex compute the keys of the searched word by the same rules as the
 * entries, then pass them to WordIndex::search.
 */
#include "features/rhymes/word_index.h"

#include <QSet>

#include <limits>
#include <stdexcept>

namespace {
constexpr qsizetype kPerfectCap = 120;
constexpr qsizetype kNearCap = 60;
} // namespace

// Collects keys while a list is parsed, then lays the lists out grouped by key.
class KeyListsBuilder
{
public:
    explicit KeyListsBuilder(KeyLists& target)
        : m_target(target)
    {
    }

    void add(std::u16string_view key)
    {
        // Ids are given out in order of first appearance: the map's size is read before the
        // insertion, so they run 0, 1, 2 without gaps and can index m_start.
        auto it = m_target.m_idOfKey.find(key);
        if (it == m_target.m_idOfKey.end())
            it = m_target.m_idOfKey.emplace(std::u16string(key), std::uint32_t(m_target.m_idOfKey.size())).first;
        m_keyOfEntry.push_back(it->second);
    }

    // Counting sort by key id; entries of one key stay in file order.
    void finish()
    {
        const size_t keys = m_target.m_idOfKey.size();
        std::vector<std::uint32_t>& start = m_target.m_start;
        start.assign(keys + 1, 0);
        // Counts go one slot ahead so that the running sum turns them into start positions.
        // Entries with keys 0, 1, 0 count to [0, 2, 1], sum to [0, 2, 3] and are laid out as [0,
        // 2, 1].
        for (std::uint32_t k : m_keyOfEntry)
            ++start[k + 1];
        for (size_t k = 0; k < keys; ++k)
            start[k + 1] += start[k];
        // The write positions advance while filling, so they are a copy; m_start must keep the
        // range limits for find.
        std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
        m_target.m_entries.resize(m_keyOfEntry.size());
        for (size_t e = 0; e < m_keyOfEntry.size(); ++e)
            m_target.m_entries[next[m_keyOfEntry[e]]++] = std::uint32_t(e);
        m_keyOfEntry.clear();
        m_keyOfEntry.shrink_to_fit();
    }

private:
    KeyLists& m_target;
    std::vector<std::uint32_t> m_keyOfEntry;
};

std::span<const std::uint32_t> KeyLists::find(std::u16string_view key) const
{
    const auto it = m_idOfKey.find(key);
    if (it == m_idOfKey.end())
        return {};
    // The extra last slot of m_start gives even the highest id an end position.
    const std::uint32_t from = m_start[it->second];
    return std::span<const std::uint32_t>(m_entries).subspan(from, m_start[it->second + 1] - from);
}

WordIndex::WordIndex(QString text, const KeyFunction& keys)
    : m_text(std::move(text))
{
    // Offsets, lengths and entry numbers are stored in 32 bits, so a longer text could not be
    // addressed.
    if (m_text.size() > qsizetype(std::numeric_limits<std::uint32_t>::max()))
        throw std::length_error("word list too long");
    KeyListsBuilder perfect(m_perfect);
    KeyListsBuilder near(m_near);
    KeyWorkspace ws;
    const QStringView all(m_text);
    qsizetype from = 0;
    // A last line without a newline ends at the text's size. After a final newline one empty line
    // remains, which is skipped, and from then passes the size and ends the loop.
    while (from <= all.size()) {
        qsizetype end = all.indexOf(u'\n', from);
        if (end < 0)
            end = all.size();
        const QStringView line = all.mid(from, end - from).trimmed();
        from = end + 1;
        // A line is rejected before anything is stored, so one entry number fits both arrays and
        // both key lists.
        if (line.isEmpty() || line.front() == u'#' || !keys(ws, line))
            continue;
        // trimmed returns a view into m_text, so the pointer difference is the offset past any
        // leading blanks.
        m_offset.push_back(std::uint32_t(line.data() - all.data()));
        m_length.push_back(std::uint32_t(line.size()));
        perfect.add(ws.perfect());
        near.add(ws.near());
    }
    perfect.finish();
    near.finish();
    m_offset.shrink_to_fit();
    m_length.shrink_to_fit();
}

RhymeResult WordIndex::search(QStringView word, std::u16string_view perfectKey, std::u16string_view nearKey) const
{
    QStringList perfect;
    QSet<QStringView> used;
    // The set holds views into m_text and the caller's word, both of which outlive this call.
    used.insert(word);
    for (std::uint32_t e : m_perfect.find(perfectKey)) {
        if (perfect.size() == kPerfectCap)
            break;
        const QStringView text = entry(e);
        if (lowerCaseEquals(text, word))
            continue;
        perfect.append(text.toString());
        used.insert(text);
    }
    QStringList near;
    for (std::uint32_t e : m_near.find(nearKey)) {
        if (near.size() == kNearCap)
            break;
        const QStringView text = entry(e);
        // The set compares exact spelling, so the lower-case test is still needed to drop a
        // capitalised form of the searched word.
        if (used.contains(text) || lowerCaseEquals(text, word))
            continue;
        used.insert(text);
        near.append(text.toString());
    }
    return RhymeResult(std::move(perfect), std::move(near));
}

RhymeResult LatinIndex::find(QStringView word) const
{
    KeyWorkspace ws;
    // A default LatinIndex has no rules and finds nothing, as does a word that yields no keys.
    if (!rules || !ws.latin(word, *rules))
        return RhymeResult::empty();
    return words.search(word, ws.perfect(), ws.near());
}

RhymeResult ElIndex::find(QStringView word) const
{
    KeyWorkspace ws;
    if (!ws.greek(word))
        return RhymeResult::empty();
    return words.search(word, ws.perfect(), ws.near());
}

LatinIndex parseLatin(LatinParseJob job)
{
    const LatinSpec* rules = latinSpecFor(job.code);
    if (!rules)
        throw std::invalid_argument("no rhyme keys for the language code " + job.code.toStdString());
    auto keys = [rules](KeyWorkspace& ws, QStringView entry) { return ws.latin(entry, *rules); };
    return LatinIndex{rules, WordIndex(std::move(job.text), keys)};
}

ElIndex parseEl(QString text)
{
    return ElIndex{WordIndex(std::move(text), [](KeyWorkspace& ws, QStringView entry) { return ws.greek(entry); })};
}
