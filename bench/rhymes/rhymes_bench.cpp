// bench/rhymes program: one language's rhyme list from the build's assets, measured in this
// process: a fresh engine's first find (read, decode, index, answer; median of 5), the parse alone
// (median of 5), the resident memory the first index added, and 1,000 queries at even steps
// through the list on the loaded index (median and p95). Writes 50 of the query words for the grep
// reference of bench/rhymes/run and prints one line of key=value pairs.
//
//   rhymes ASSET_DIR LANG WORK_DIR

#include "features/rhymes/en_index.h"
#include "features/rhymes/rhyme_engine.h"
#include "features/rhymes/word_index.h"

#include "support/await.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return f.readAll();
}

// The words a user could ask for: the first word of every English group, every entry otherwise.
QStringList listedWords(const QString& text, bool english)
{
    QStringList out;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.front() == u'#')
            continue;
        out.append(english ? line.mid(line.indexOf(u'|') + 1).split(u' ').front().toString() : line.toString());
    }
    return out;
}

int run(const QString& assets, const QString& lang, const QString& work)
{
    const bool english = lang == u"en";
    const QString asset = english ? QStringLiteral("rhymes/en_rhymes.txt") : QStringLiteral("rhymes/%1_words.txt").arg(lang);
    auto reader = [assets](const QString& rel) { return readFile(assets + u'/' + rel); };
    const QString text = QString::fromUtf8(readFile(assets + u'/' + asset));
    const QStringList words = listedWords(text, english);
    if (words.size() < 1000)
        throw std::runtime_error("the list is too short");
    const QString firstWord = words[words.size() / 2];

    std::vector<double> first;
    long rssGrowth = 0;
    for (int i = 0; i < 5; ++i) {
        const long before = residentKb();
        RhymeEngine engine(reader);
        const Clock::time_point start = Clock::now();
        const RhymeResult r = await(engine.find(firstWord, lang));
        first.push_back(msSince(start));
        if (i == 0)
            rssGrowth = residentKb() - before;
        if (r.isEmpty())
            throw std::runtime_error("no rhymes for " + firstWord.toStdString());
    }

    std::vector<double> parse;
    for (int i = 0; i < 5; ++i) {
        const Clock::time_point start = Clock::now();
        if (english)
            parseEn(text);
        else if (lang == u"el")
            parseEl(text);
        else
            parseLatin({lang, text});
        parse.push_back(msSince(start));
    }

    RhymeEngine engine(reader);
    await(engine.find(firstWord, lang));
    std::vector<double> queries;
    QFile grepWords(work + QStringLiteral("/%1.grep-words").arg(lang));
    if (!grepWords.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the grep words");
    qsizetype answered = 0;
    for (qsizetype i = 0; i < 1000; ++i) {
        const QString& word = words[i * words.size() / 1000];
        const Clock::time_point start = Clock::now();
        const RhymeResult r = await(engine.find(word, lang));
        queries.push_back(msSince(start));
        answered += r.isEmpty() ? 0 : 1;
        if (i % 20 == 0)
            grepWords.write(word.toUtf8() + '\n');
    }

    std::printf("first_ms=%.2f parse_ms=%.2f rss_mb=%.1f query_median_ms=%.4f query_p95_ms=%.4f answered=%lld\n",
                median(first), median(parse), double(rssGrowth) / 1024.0, median(queries), percentile(queries, 0.95),
                static_cast<long long>(answered));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: rhymes ASSET_DIR LANG WORK_DIR\n");
        return 2;
    }
    try {
        return run(args[1], args[2], args[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench/rhymes: %s\n", e.what());
        return 1;
    }
}
