// mlv-rhyme-lists: writes one rhyme list of the app's assets from installed Debian word lists and
// copies the packages' copyright files beside it. Run by the build; see CMakeLists.txt.
//
//   mlv-rhyme-lists en    --out FILE --licences DIR --source PACKAGE=PATH (festival, then words)
//   mlv-rhyme-lists words --out FILE --licences DIR --source PACKAGE=PATH --code CODE
//                         [--hunspell] [--iso-8859-7]
//   common: [--dpkg-status FILE] [--doc-root DIR]
//
// Prints one summary line. Every output is written under a temporary name and renamed, so a failed
// run leaves nothing the build could take as up to date.

#include "package_info.h"
#include "rhyme_list_builder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <stdexcept>

namespace {

// Carries a message meant for the user. main catches it as std::exception, together with the
// errors thrown by the list builder, and turns both into exit code 1.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Source {
    QString package;
    QString path;
};

// The command line after parsing. Fields without a default here start empty, which parseArguments
// uses to detect a required option that was not given.
struct Options {
    QString mode;
    QString out;
    QString licences;
    QString code;
    QList<Source> sources;
    bool hunspell = false;
    bool iso8859_7 = false;
    QString dpkgStatus = QStringLiteral("/var/lib/dpkg/status");
    QString docRoot = QStringLiteral("/usr/share/doc");
};

// args[0] is the program name, so the mode is args[1] and the options start at index 2. Options
// may come in any order, but the order of the --source values is kept and matters in en mode.
Options parseArguments(const QStringList& args)
{
    Options o;
    if (args.size() < 2)
        throw Failure("usage: mlv-rhyme-lists en|words --out FILE --licences DIR --source PACKAGE=PATH ...");
    o.mode = args[1];
    for (qsizetype i = 2; i < args.size(); ++i) {
        const QString& a = args[i];
        // Steps i onto the option's value, so the loop's own ++i then moves past it. Meanwhile a
        // still refers to the option name, which the error message needs.
        auto value = [&]() {
            if (i + 1 >= args.size())
                throw Failure(a.toStdString() + " needs a value");
            return args[++i];
        };
        if (a == u"--out") {
            o.out = value();
        } else if (a == u"--licences") {
            o.licences = value();
        } else if (a == u"--code") {
            o.code = value();
        } else if (a == u"--source") {
            const QString v = value();
            const qsizetype eq = v.indexOf(u'=');
            // Refuses both a missing "=" (index -1) and an empty package name (index 0). Only the
            // first "=" splits, so words=/a=b gives the package words and the path /a=b.
            if (eq <= 0)
                throw Failure("--source needs PACKAGE=PATH");
            o.sources.append({v.left(eq), v.mid(eq + 1)});
        } else if (a == u"--hunspell") {
            o.hunspell = true;
        } else if (a == u"--iso-8859-7") {
            o.iso8859_7 = true;
        } else if (a == u"--dpkg-status") {
            o.dpkgStatus = value();
        } else if (a == u"--doc-root") {
            o.docRoot = value();
        } else {
            throw Failure("unknown argument " + a.toStdString());
        }
    }
    // en needs the pronouncing dictionary and the word list; words reads a single source.
    const qsizetype wanted = o.mode == u"en" ? 2 : 1;
    // An unknown mode is also caught here, since the loop above never looks at it. --code is
    // required only by words.
    if ((o.mode != u"en" && o.mode != u"words") || o.out.isEmpty() || o.licences.isEmpty()
        || o.sources.size() != wanted || (o.mode == u"words" && o.code.isEmpty()))
        throw Failure("incomplete arguments; see the comment at the top of main.cpp");
    return o;
}

// All three strings go into one arg call, so a "%1" inside a path is not mistaken for a place
// marker.
QString missing(const Source& s, const QString& what)
{
    return QStringLiteral("%1 of the package %2 is missing (%3); run tools/setup").arg(what, s.package, s.path);
}

// A missing file is reported apart from an unreadable one, because the first is solved by running
// the setup and the second needs the system's error text.
QByteArray readSource(const Source& s)
{
    QFile f(s.path);
    if (!f.exists())
        throw Failure(missing(s, QStringLiteral("the word list")).toStdString());
    if (!f.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("cannot read %1 of the package %2: %3").arg(s.path, s.package, f.errorString()).toStdString());
    return f.readAll();
}

// QSaveFile writes to a temporary file and replaces the target only in commit. If open or write
// fails, the || chain stops before commit and an existing file at path stays as it was.
void writeAtomically(const QString& path, const QByteArray& bytes)
{
    // QSaveFile does not create folders, so the parent is made first; if that fails, the open
    // below fails and reports it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw Failure(QStringLiteral("cannot write %1: %2").arg(path, f.errorString()).toStdString());
}

// "package version" of every source; copies each copyright file into the licences folder.
QString describeAndLicense(const Options& o)
{
    QStringList names;
    for (const Source& s : o.sources) {
        const QString version = installedVersion(o.dpkgStatus, s.package);
        if (version.isEmpty())
            throw Failure(QStringLiteral("the package %1 is not installed; run tools/setup").arg(s.package).toStdString());
        const Source copyright{s.package, o.docRoot + u'/' + s.package + QStringLiteral("/copyright")};
        writeAtomically(o.licences + u'/' + s.package + QStringLiteral("/copyright"), readSource(copyright));
        names.append(s.package + u' ' + version);
    }
    return names.join(QStringLiteral(", "));
}

// Builds the list in memory, then copies the licences, and writes the list itself last.
int run(const QStringList& args)
{
    const Options o = parseArguments(args);
    // Only the file name goes into the header and the summary, so the list's content does not
    // depend on the build folder.
    const QString list = QFileInfo(o.out).fileName();
    QByteArray body;
    QString summary;
    if (o.mode == u"en") {
        // Sources are told apart by position alone: the first must be the dictionary and the
        // second the word list.
        const QByteArray cmudict = readSource(o.sources[0]);
        const QByteArray words = readSource(o.sources[1]);
        const EnRhymeList en = buildEnRhymes(cmudict, words);
        for (const QByteArray& line : en.lines)
            body += line + '\n';
        summary = QStringLiteral("%1: %2 entries in %3 groups under %4 keys; %5 malformed source lines skipped")
                      .arg(list).arg(en.entries).arg(en.groups).arg(en.keys).arg(en.malformed);
    } else {
        WordListRules rules;
        rules.hunspell = o.hunspell;
        rules.encoding = o.iso8859_7 ? SourceEncoding::iso8859_7 : SourceEncoding::utf8;
        // --code has this one effect on the entries: "de" keeps words with an initial capital, any
        // other code drops them.
        rules.initialCapitalAllowed = o.code == u"de";
        const WordList words = buildWordList(readSource(o.sources[0]), rules);
        for (const QString& e : words.entries)
            body += e.toUtf8() + '\n';
        summary = QStringLiteral("%1: %2 entries (%3 filtered, %4 duplicates); %5 malformed source lines skipped")
                      .arg(list).arg(words.entries.size()).arg(words.filtered).arg(words.duplicates).arg(words.malformed);
    }
    const QString header = QStringLiteral("# %1 from %2\n").arg(list, describeAndLicense(o));
    writeAtomically(o.out, header.toUtf8() + body);
    std::printf("mlv-rhyme-lists: %s\n", qPrintable(summary));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Every failure derived from std::exception ends as one line on stderr and exit code 1, which
    // tells the build that the step failed.
    try {
        return run(app.arguments());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mlv-rhyme-lists: %s\n", e.what());
        return 1;
    }
}
