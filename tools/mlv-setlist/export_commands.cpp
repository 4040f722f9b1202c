// The export commands: running-order text, PDF, QR code, ChordPro, chord sheet, set flow,
// song lengths and export file names.

#include "tool_frame.h"

#include "core/clock.h"
#include "features/setlist/export_file.h"
#include "features/setlist/qr_code.h"
#include "features/setlist/running_order_text.h"
#include "features/setlist/set_flow.h"
#include "features/setlist/setlist_pdf.h"
#include "features/setlist/song_length.h"
#include "features/setlist/song_text_export.h"

#include <QFile>

using namespace tool;

namespace {

// The lookup holds a reference to the stores, not a copy, so the Stores object must outlive it. It
// answers null for an unknown id.
SongLookup lookupIn(const Stores& stores)
{
    return [&stores](const QString& id) -> std::shared_ptr<const Song> { return stores.song(id); };
}

// Turns the null of Stores::setlist() into a Failure, which lets callers dereference the result at
// once.
std::shared_ptr<Setlist> requireSetlist(const Stores& stores, const QString& id)
{
    std::shared_ptr<Setlist> setlist = stores.setlist(id);
    if (!setlist)
        throw Failure(QStringLiteral("no setlist with id %1").arg(id));
    return setlist;
}

std::shared_ptr<Song> requireSong(const Stores& stores, const QString& id)
{
    std::shared_ptr<Song> song = stores.song(id);
    if (!song)
        throw Failure(QStringLiteral("no song with id %1").arg(id));
    return song;
}

// Opening for writing empties an existing file. A write that takes fewer bytes than given counts
// as a failure too.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw Failure(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

// Reads raw bytes without text mode, so line endings and binary content arrive unchanged.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

int text(Args& args, const QString& dataDir)
{
    const QString id = args.take("ID");
    args.expectEnd();
    const Stores stores = readStores(dataDir);
    printRaw(setlistToText(*requireSetlist(stores, id), lookupIn(stores)));
    return 0;
}

int pdf(Args& args, const QString& dataDir)
{
    // Options are read before the positional arguments because option() cuts its two entries out
    // wherever they stand. From "ID --mode songbook OUT" it leaves "ID OUT" for the two take()
    // calls.
    const QString modeName = args.option(QStringLiteral("mode")).value_or(QStringLiteral("runningOrder"));
    const QString id = args.take("ID");
    const QString out = args.take("OUT");
    args.expectEnd();
    // The mode name is checked before the stores are read, so a wrong one is reported as a usage
    // error whatever state the folder is in.
    SetlistPdfMode mode = SetlistPdfMode::runningOrder;
    if (modeName == u"songbook")
        mode = SetlistPdfMode::songbook;
    else if (modeName != u"runningOrder")
        throw UsageError("--mode is runningOrder or songbook");
    const Stores stores = readStores(dataDir);
    const QByteArray bytes = await(buildSetlistPdf(*requireSetlist(stores, id), lookupIn(stores), mode));
    // The PDF is complete in memory before the file is opened, so a failing build leaves an
    // earlier file at that path as it was.
    writeFile(out, bytes);
    return 0;
}

// Two forms share this command: with --file the text comes from a file and the only positional
// argument is the image path; without it, a setlist id comes first and its running-order text is
// encoded. Only the second form needs a data folder, so the check is made here and not by main().
int qr(Args& args, const QString& dataDir)
{
    const std::optional<QString> textFile = args.option(QStringLiteral("file"));
    QString content;
    if (textFile) {
        content = QString::fromUtf8(readFile(*textFile));
    } else {
        if (dataDir.isEmpty())
            throw UsageError("--data DIR is required without --file");
        const Stores stores = readStores(dataDir);
        content = setlistToText(*requireSetlist(stores, args.take("ID")), lookupIn(stores));
    }
    const QString out = args.take("OUT.png");
    args.expectEnd();
    // The payload may be a shortened form of the content. The bytes encoded, and the count printed
    // below, are those of the payload in UTF-8, where "é" counts as two.
    const QrPayload payload = qrPayload(content);
    const QByteArray bytes = payload.text.toUtf8();
    const std::optional<QrMatrix> matrix = encodeQr(bytes);
    // Text that does not fit is an answer, not an exception: it goes to stdout with exit code 1,
    // and no image is written.
    if (!matrix) {
        printLine(QStringLiteral("too-long"));
        return 1;
    }
    if (!qrImage(*matrix).save(out, "PNG"))
        throw Failure(QStringLiteral("cannot write %1").arg(out));
    printLine(QStringLiteral("bytes=%1 shortened=%2 version=%3")
                  .arg(bytes.size())
                  .arg(payload.shortened ? QStringLiteral("yes") : QStringLiteral("no"))
                  .arg(matrix->version));
    return 0;
}

int chordpro(Args& args, const QString& dataDir)
{
    const QString id = args.take("SONG");
    args.expectEnd();
    // The temporary Stores lives until the end of this whole statement, so the song stays valid
    // while it is converted. Text goes out raw, with no line break added.
    printRaw(songToChordPro(*requireSong(readStores(dataDir), id)));
    return 0;
}

int chordsheet(Args& args, const QString& dataDir)
{
    const QString id = args.take("SONG");
    args.expectEnd();
    printRaw(songToChordSheetText(*requireSong(readStores(dataDir), id)));
    return 0;
}

// Feeds the setlist's songs, in running order, to analyzeSetFlow() and prints one hint per line.
// The clock gives the time unless --now sets it, which makes the output repeatable.
int flow(Args& args, const QString& dataDir)
{
    const std::optional<QString> nowText = args.option(QStringLiteral("now"));
    const QString id = args.take("ID");
    args.expectEnd();
    LocalDateTime now = Clock::instance().now();
    if (nowText) {
        const std::optional<LocalDateTime> parsed = LocalDateTime::parse(*nowText);
        if (!parsed)
            throw UsageError("--now must be an ISO date and time");
        now = *parsed;
    }
    const Stores stores = readStores(dataDir);
    QList<Song> songs;
    // The pointer from requireSetlist() is only a temporary, but stores holds the same setlist,
    // which keeps its items alive for the loop.
    for (const SetlistItem& row : requireSetlist(stores, id)->items) {
        if (row.note)
            continue;
        // A row whose song is not in the store is skipped, so the analysis treats its neighbours
        // as adjacent.
        if (const std::shared_ptr<Song> song = stores.song(row.songId.value_or(QString())))
            songs.append(*song);
    }
    const QStringList hints = analyzeSetFlow(songs, now);
    if (hints.isEmpty())
        printLine(QStringLiteral("-"));
    for (const QString& hint : hints)
        printLine(hint);
    return 0;
}

// Gives one result per value, in the order given, joined on a single line.
int length(Args& args, const QString&)
{
    const QString what = args.take("parse|format");
    const QStringList values = args.rest();
    QStringList out;
    if (what == u"parse") {
        for (const QString& value : values) {
            const std::optional<qint64> seconds = parseSongLength(value);
            // A text that cannot be parsed prints "-" in its place, so the results still line up
            // with the inputs.
            out << (seconds ? QString::number(*seconds) : QStringLiteral("-"));
        }
    } else if (what == u"format") {
        for (const QString& value : values) {
            bool ok = false;
            const qint64 seconds = value.toLongLong(&ok);
            // One bad number ends the whole command with nothing on stdout, because results are
            // gathered and printed only at the end.
            if (!ok)
                throw UsageError("format takes whole numbers of seconds");
            out << textOrEmpty(formatSongLength(seconds));
        }
    } else {
        throw UsageError("length parse TEXT… or length format N…");
    }
    printLine(listOrNone(out));
    return 0;
}

int exportName(Args& args, const QString&)
{
    // The option names a file to read, not one to write: its bytes are passed to writeExportFile()
    // under the generated name.
    const std::optional<QString> write = args.option(QStringLiteral("write"));
    const QString base = args.take("BASE");
    const QString fallback = args.take("FALLBACK");
    const QString suffix = args.take("SUFFIX");
    const QString ext = args.take("EXT");
    args.expectEnd();
    const QString name = exportFileName(base, fallback, suffix, ext);
    // Printed before the file is handled, so the name is shown even when reading or writing then
    // fails.
    printLine(name);
    if (write)
        printLine(writeExportFile(name, readFile(*write)));
    return 0;
}

// The commands marked false also run without --data and then receive an empty folder path; length
// and export-name ignore it, while qr checks it itself.
const bool registered = addCommands({
    {QStringLiteral("text"), QStringLiteral("ID"), true, text},
    {QStringLiteral("pdf"), QStringLiteral("ID --mode runningOrder|songbook OUT"), true, pdf},
    {QStringLiteral("qr"), QStringLiteral("ID OUT.png | qr --file TEXT OUT.png"), false, qr},
    {QStringLiteral("chordpro"), QStringLiteral("SONG"), true, chordpro},
    {QStringLiteral("chordsheet"), QStringLiteral("SONG"), true, chordsheet},
    {QStringLiteral("flow"), QStringLiteral("ID [--now ISO]"), true, flow},
    {QStringLiteral("length"), QStringLiteral("parse TEXT… | format N…"), false, length},
    {QStringLiteral("export-name"), QStringLiteral("BASE FALLBACK SUFFIX EXT [--write FILE]"), false, exportName},
});

} // namespace
