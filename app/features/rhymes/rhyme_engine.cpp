/*
 * Answers rhyme queries by choosing a language's word list, loading it on a worker thread once,
 * and searching the finished index. find() picks the language, one of the three index getters
 * starts or reuses the load, and the coroutine resumes with a shared, read-only index. Loads check
 * the bytes for valid UTF-8 before parsing and turn a failure into a RhymeListException. The
 * stored futures have no lock, so find() must be called from a single thread.
 */
#include "features/rhymes/rhyme_engine.h"

#include "core/assets.h"
#include "features/rhymes/en_index.h"
#include "features/rhymes/word_index.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cstdint>
#include <cstring>
#include <exception>

namespace {

const QString kEnglish = QStringLiteral("en");
const QString kGreek = QStringLiteral("el");

// "es" gives "rhymes/es_words.txt". The code becomes part of a file name, so find() passes just
// codes that latinSpecFor() knows, besides the two constants.
QString listAsset(const QString& code)
{
    if (code == kEnglish)
        return QStringLiteral("rhymes/en_rhymes.txt");
    return QStringLiteral("rhymes/") + code + QStringLiteral("_words.txt");
}

// Byte offset of the first byte that is not part of well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF), or -1.
qsizetype firstInvalidUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const size_t n = size_t(bytes.size());
    size_t i = 0;
    while (i < n) {
        // Skips eight ASCII bytes at a time: a block in which no byte has its top bit set needs no
        // further check. memcpy reads it without requiring alignment. Otherwise the code below
        // handles one character and the block test is tried again after it.
        if (i + 8 <= n) {
            std::uint64_t block;
            std::memcpy(&block, p + i, 8);
            if ((block & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        // The allowed range of the second byte, narrowed below for four lead bytes. Later bytes
        // always use the full 80 to BF.
        unsigned low = 0x80, high = 0xBF;
        // C0 and C1 could only start overlong forms, so they fall through to the error, as do
        // stray continuation bytes.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // E0 followed by less than A0 would be overlong; ED followed by A0 or more would
            // encode a surrogate, starting at U+D800.
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            // F0 followed by less than 90 would be overlong; F4 followed by 90 or more would lie
            // above U+10FFFF.
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return qsizetype(i);
        }
        // The length test must come first, since it keeps p[i + 1] inside the buffer. A sequence
        // cut off by the end is reported at its lead byte: 61 C3 gives 1.
        if (i + length > n || p[i + 1] < low || p[i + 1] > high)
            return qsizetype(i);
        for (size_t k = 2; k < length; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return qsizetype(i);
        i += length;
    }
    return -1;
}

// The reading and decoding half of every load job.
struct ListSource {
    RhymeEngine::AssetReader read;
    QString asset;

    QString text() const
    {
        const QByteArray bytes = read(asset);
        // QString::fromUtf8 replaces bad bytes silently, so the check has to come before decoding.
        const qsizetype bad = firstInvalidUtf8(bytes);
        if (bad >= 0)
            throw RhymeListException(asset, QStringLiteral("not valid UTF-8 (byte %1)").arg(bad));
        return QString::fromUtf8(bytes);
    }
};

// Runs a load on the worker; every failure leaves as a RhymeListException naming the asset, which
// the future keeps.
template<class Index, class Parse>
std::shared_ptr<const Index> loadOnWorker(const ListSource& source, Parse parse)
{
    try {
        return std::make_shared<const Index>(parse(source.text()));
    } catch (const RhymeListException&) {
        // Must precede the std::exception handler, which would also catch this type and wrap its
        // message a second time.
        throw;
    } catch (const std::exception& e) {
        throw RhymeListException(source.asset, QString::fromUtf8(e.what()));
    } catch (...) {
        throw RhymeListException(source.asset, QStringLiteral("unknown error"));
    }
}

// Holds copies of the reader and the asset name, so the worker does not touch the engine's
// members.
struct EnLoadJob {
    ListSource source;
    std::shared_ptr<const EnIndex> operator()() const
    {
        return loadOnWorker<EnIndex>(source, [](QString text) { return parseEn(text); });
    }
};

struct ElLoadJob {
    ListSource source;
    std::shared_ptr<const ElIndex> operator()() const
    {
        return loadOnWorker<ElIndex>(source, [](QString text) { return parseEl(std::move(text)); });
    }
};

struct LatinLoadJob {
    ListSource source;
    QString code;
    std::shared_ptr<const LatinIndex> operator()() const
    {
        const QString language = code;
        // Capturing by reference works because the parse runs to its end inside this call.
        return loadOnWorker<LatinIndex>(source, [&language](QString text) {
            return parseLatin(LatinParseJob{language, std::move(text)});
        });
    }
};

// The pattern of letters that route a word to Greek: Α-Ω α-ω Ά Έ Ή Ί Ό Ύ Ώ ά-ώ ϊ ϋ ΐ ΰ ς.
bool hasGreekLetter(QStringView word)
{
    for (QChar ch : word) {
        const char16_t c = ch.unicode();
        if ((c >= u'Α' && c <= u'Ω') || (c >= u'α' && c <= u'ω') || (c >= u'ά' && c <= u'ώ') || c == u'Ά'
            || c == u'Έ' || c == u'Ή' || c == u'Ί' || c == u'Ό' || c == u'Ύ' || c == u'Ώ' || c == u'ϊ' || c == u'ϋ'
            || c == u'ΐ' || c == u'ΰ' || c == u'ς')
            return true;
    }
    return false;
}

} // namespace

// m_what reads the members, not the moved-from parameters, and so depends on m_asset and m_reason
// being declared before it.
RhymeListException::RhymeListException(QString asset, QString reason)
    : m_asset(std::move(asset)), m_reason(std::move(reason)),
      m_what(QStringLiteral("Cannot load the rhyme list %1: %2").arg(m_asset, m_reason).toStdString())
{
}

const QList<RhymeLang>& rhymeLangs()
{
    static const QList<RhymeLang> langs = {
        {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("English")},
        {QStringLiteral("es"), QStringLiteral("Spanish"), QStringLiteral("Español")},
        {QStringLiteral("it"), QStringLiteral("Italian"), QStringLiteral("Italiano")},
        {QStringLiteral("pt"), QStringLiteral("Portuguese"), QStringLiteral("Português")},
        {QStringLiteral("de"), QStringLiteral("German"), QStringLiteral("Deutsch")},
        {QStringLiteral("tr"), QStringLiteral("Turkish"), QStringLiteral("Türkçe")},
        {QStringLiteral("el"), QStringLiteral("Greek"), QStringLiteral("Ελληνικά")},
    };
    return langs;
}

RhymeEngine::RhymeEngine(AssetReader read)
    : m_read(std::move(read))
{
    // A language chosen while another still loads starts at once.
    m_workers.setMaxThreadCount(2);
}

RhymeEngine& RhymeEngine::instance()
{
    static RhymeEngine engine(readAsset);
    return engine;
}

// Starts the load on the first call; later calls get a copy of the same future, whether it is
// running, finished or failed. A failed load is not tried again.
QFuture<std::shared_ptr<const EnIndex>> RhymeEngine::enIndex()
{
    if (!m_en)
        m_en = QtConcurrent::run(&m_workers, EnLoadJob{{m_read, listAsset(kEnglish)}});
    return *m_en;
}

QFuture<std::shared_ptr<const ElIndex>> RhymeEngine::elIndex()
{
    if (!m_el)
        m_el = QtConcurrent::run(&m_workers, ElLoadJob{{m_read, listAsset(kGreek)}});
    return *m_el;
}

QFuture<std::shared_ptr<const LatinIndex>> RhymeEngine::latinIndex(const QString& code)
{
    // Looked up before emplace, because building emplace's arguments already starts a load.
    auto it = m_latin.find(code);
    if (it == m_latin.end())
        it = m_latin.emplace(code, QtConcurrent::run(&m_workers, LatinLoadJob{{m_read, listAsset(code)}, code})).first;
    return it->second;
}

// The parameters are taken by value, since references could dangle while the coroutine is
// suspended. After each co_await it uses just its own locals.
QCoro::Task<RhymeResult> RhymeEngine::find(QString rawWord, QString lang)
{
    const QString word = rawWord.trimmed().toLower();
    if (word.isEmpty())
        co_return RhymeResult::empty();
    // Comes before any look at lang, so Greek text is searched in Greek even when lang is "es".
    if (hasGreekLetter(word)) {
        QFuture<std::shared_ptr<const ElIndex>> loading = elIndex();
        const std::shared_ptr<const ElIndex> index = co_await loading;
        co_return index->find(word);
    }
    if (lang == kGreek)
        co_return RhymeResult::empty();
    // Only the fixed codes name a list; anything else searches English.
    if (lang != kEnglish && latinSpecFor(lang)) {
        QFuture<std::shared_ptr<const LatinIndex>> loading = latinIndex(lang);
        const std::shared_ptr<const LatinIndex> index = co_await loading;
        co_return index->find(word);
    }
    QFuture<std::shared_ptr<const EnIndex>> loading = enIndex();
    const std::shared_ptr<const EnIndex> index = co_await loading;
    RhymeResult result = index->find(word);
    // The built-in dictionary also matches by ending, so it can answer for words the list does not
    // hold.
    if (result.isEmpty())
        co_return findRhymes(word);
    co_return result;
}
