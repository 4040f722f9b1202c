// fuzz_seeds FOLDER: writes the seed corpora, FOLDER/<target>/<case>: valid WAVs with odd chunks,
// real store files made by the records' own writers (also nested to the depth limit and past it),
// preferences, lyric texts and a valid backup.

#include "core/json_read.h"
#include "core/audio/wav_format.h"
#include "models/favourite_lyrics.h"
#include "models/folder.h"
#include "models/note.h"
#include "models/performance_project.h"
#include "models/setlist.h"
#include "models/song.h"

#include <QDir>
#include <QFile>
#include <QString>

#ifdef FUZZ_BACKUP_ARCHIVE
#include <zip.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Set once in main before the first seed is written; writeSeed and writeZip both build their paths
// from it.
QString g_root;

// Replaces a seed of the same name, so the tool can run again over an existing folder. A failure
// ends the whole process with status 1, so callers have no result to check.
void writeSeed(const QString& target, const QString& name, const QByteArray& bytes)
{
    const QString folder = g_root + QLatin1Char('/') + target;
    QDir().mkpath(folder);
    QFile file(folder + QLatin1Char('/') + name);
    // A short write counts as a failure too, since write returns the number of bytes it accepted.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

QByteArray toBytes(const Bytes& b) { return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())); }

// Stores v least significant byte first, the order RIFF uses for its sizes: 0xAC44 becomes 44 AC
// 00 00. It overwrites in place and checks no bounds, so b must already hold at + 4 bytes.
void put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Builds one RIFF chunk: a four-character id, the body's size, then the body. The size field
// counts neither the header nor the pad byte: a five-byte body is stored with size 5 but takes 8 +
// 5 + 1 = 14 bytes.
Bytes chunk(const char* id, const Bytes& body)
{
    Bytes c(id, id + 4);
    // Makes room for the size field, which put32 can only overwrite.
    c.resize(8);
    put32(c, 4, static_cast<std::uint32_t>(body.size()));
    c.insert(c.end(), body.begin(), body.end());
    if (body.size() % 2)
        c.push_back(0); // the pad byte of an odd chunk
    return c;
}

// A canonical file with `extra` chunks put between the format and the data chunk.
Bytes wavWithChunks(int rate, int channels, const std::vector<Bytes>& extra, bool fmtExtension = false)
{
    // Eight samples, with both 16-bit extremes among them; they make eight mono frames or four
    // stereo ones.
    const std::vector<std::int16_t> samples{0, 1000, -1000, 32767, -32768, 12, -12, 5};
    const Bytes canonical = buildWav(rate, channels, std::span<const std::int16_t>(samples));
    // In the 44-byte header of a canonical file the 16-byte format body follows the 12-byte RIFF
    // header and the chunk's own 8-byte header, so it spans offsets 20 to 36.
    Bytes fmt(canonical.begin() + 20, canonical.begin() + 36);
    // An extension size of zero, which makes the format body 18 bytes instead of 16.
    if (fmtExtension)
        fmt.insert(fmt.end(), {0, 0});
    // The form type opens the body because the RIFF size counts it along with the chunks.
    Bytes body{'W', 'A', 'V', 'E'};
    const Bytes f = chunk("fmt ", fmt);
    body.insert(body.end(), f.begin(), f.end());
    for (const Bytes& e : extra)
        body.insert(body.end(), e.begin(), e.end());
    const Bytes d = chunk("data", Bytes(canonical.begin() + 44, canonical.end()));
    body.insert(body.end(), d.begin(), d.end());
    Bytes file{'R', 'I', 'F', 'F', 0, 0, 0, 0};
    // The size of everything after the first eight bytes. With no extra chunks and no extension
    // that is 4 + 24 + 24 = 52, in a file of 60 bytes.
    put32(file, 4, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// The WAV cases by file name, shared by the wav and take_wav corpora. The order matters to
// backupSeeds, which takes the first entry as its recording.
std::vector<std::pair<QString, Bytes>> wavs()
{
    const std::vector<std::int16_t> samples{0, 100, -100, 20000, -20000, 7};
    Bytes streaming = buildWav(44'100, 1, std::span<const std::int16_t>(samples));
    // Offset 4 holds the RIFF size and offset 40 the data size; both now claim far more than the
    // file has.
    put32(streaming, 4, 0xFFFFFFFF);
    put32(streaming, 40, 0xFFFFFFFF); // a recorder that never finished its header
    Bytes cutOff = buildWav(44'100, 2, std::span<const std::int16_t>(samples));
    // 36 is what a 44-byte header with no samples would state: 44 less the first eight bytes.
    put32(cutOff, 4, 36);
    put32(cutOff, 40, 0); // killed before its first size update, a half frame at the end
    // The six samples are three stereo frames of four bytes; two more bytes leave 14, or three and
    // a half frames, behind a header that states none.
    cutOff.push_back(0x55);
    cutOff.push_back(0x55);
    // The extra chunks cover odd bodies of five and three bytes, which need padding, and one empty
    // body.
    return {
        {QStringLiteral("mono.wav"), buildWav(44'100, 1, std::span<const std::int16_t>(samples))},
        {QStringLiteral("stereo.wav"), buildWav(48'000, 2, std::span<const std::int16_t>(samples))},
        {QStringLiteral("list_chunk.wav"), wavWithChunks(22'050, 1, {chunk("LIST", Bytes{'I', 'N', 'F', 'O', 'x'})})},
        {QStringLiteral("odd_chunks.wav"), wavWithChunks(8'000, 2, {chunk("junk", Bytes(3, 7)), chunk("bext", {})})},
        {QStringLiteral("fmt_extension.wav"), wavWithChunks(96'000, 1, {}, true)},
        {QStringLiteral("streaming_header.wav"), streaming},
        {QStringLiteral("cut_off_take.wav"), cutOff},
    };
}

// Goes through each record's own toJson, so the seeds follow the models when their fields change.
// withExtraField depends on the dump of a non-empty list ending in exactly "}]".
template<class T>
QByteArray storeFile(const std::vector<T>& records)
{
    Json array = Json::array();
    for (const T& r : records)
        array.push_back(r.toJson());
    return QByteArray::fromStdString(jsonwrite::dump(array));
}

// A fixed instant rather than the current time, in microseconds: 1,700,000,000 seconds after the
// epoch.
const LocalDateTime kWhen = LocalDateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000);

// A note with its lists filled and with text that tests the writer: quotes to escape, characters
// outside ASCII, line breaks and chord marks. The designated initialisers must keep the order in
// which Note declares its members, or this does not compile.
Note fullNote()
{
    return Note{
        .title = QStringLiteral("Night \"Drive\""),
        .body = QStringLiteral("idea ✓"),
        .lyrics = QStringLiteral("[Verse 1]\n[Am]Lights on the [F]road\n\n[Chorus]\n[C]Home [G/B]again"),
        .attachments = {AudioAttachment{.createdAt = kWhen, .fileName = QStringLiteral("take_1.m4a"),
                                        .durationMs = 61'000, .label = QStringLiteral("Demo")}},
        .folderId = QStringLiteral("album-1"),
        .key = QStringLiteral("Am"),
        .capo = 2,
        .timeSignature = QStringLiteral("6/8"),
        .tags = {QStringLiteral("ballad"), QStringLiteral("ΝΕΟ")},
        .pinned = true,
        .versions = {NoteVersion{.label = QStringLiteral("First"), .lyrics = QStringLiteral("old"), .savedAt = kWhen}},
        .writers = {WriterSplit{.name = QStringLiteral("Ana"), .percent = 60}},
        .createdAt = kWhen,
        .updatedAt = kWhen,
    };
}

// A setlist with both kinds of item used here, one pointing to a song by id and one carrying only
// a note. It goes into the setlists seed and the backup.
Setlist fullSetlist()
{
    return Setlist{
        .name = QStringLiteral("Friday"),
        .date = kWhen,
        .venue = QStringLiteral("The Hall"),
        .fee = 150.5,
        .rating = 4,
        .targetMinutes = 45,
        .items = {SetlistItem{.songId = QStringLiteral("song-1"), .cue = QStringLiteral("count in")},
                  SetlistItem{.note = QStringLiteral("talk"), .played = true}},
        .checklist = {ChecklistTask{.label = QStringLiteral("strings"), .done = true}},
        .createdAt = kWhen,
    };
}

// Balanced brackets around nothing: nested(2) is "[[]]".
QByteArray nested(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

// store, a file of one record, with that record carrying one more field: value.
QByteArray withExtraField(QByteArray store, const QByteArray& value)
{
    // Reopens the last record to append the field: [{"a":1}] with the value [] becomes
    // [{"a":1,"x":[]}]. The store must hold a record with at least one field, or the added comma
    // would have nothing before it. The chop works on the parameter's own copy, so one store can
    // serve several seeds.
    store.chop(2); // "}]"
    return store + QByteArray(",\"x\":") + value + QByteArray("}]");
}

// Records nested to the depth limit and one past it (the array and the record take two levels),
// brackets in a string, and a songs.json 60,000 deep (about 121 KB) that once overflowed the stack.
void deepStoreSeeds()
{
    const std::pair<const char*, QByteArray> stores[] = {
        {"store_notes", storeFile<Note>({Note{}})},
        {"store_folders", storeFile<Folder>({Folder{}})},
        {"store_songs", storeFile<Song>({Song{}})},
        {"store_setlists", storeFile<Setlist>({Setlist{}})},
        {"store_performances", storeFile<PerformanceProject>({PerformanceProject{}})},
        {"store_favourite_lyrics", storeFile<FavouriteLyrics>({FavouriteLyrics{}})},
    };
    // The first member of each pair is the corpus folder name, and every store gets the same three
    // cases.
    for (const auto& [target, store] : stores) {
        const QString name = QString::fromLatin1(target);
        // If the limit were 10, the value would be 8 deep and the whole file exactly 10; the next
        // seed would reach 11.
        writeSeed(name, QStringLiteral("deep_at_limit.json"), withExtraField(store, nested(jsonread::kMaxDepth - 2)));
        writeSeed(name, QStringLiteral("deep_past_limit.json"), withExtraField(store, nested(jsonread::kMaxDepth - 1)));
        // The string holds 1000 opening brackets, an escaped quote and one closing bracket. A
        // depth count that looks inside strings, or takes the escaped quote for the end of one,
        // gets this file wrong.
        writeSeed(name, QStringLiteral("deep_in_string.json"),
                  withExtraField(store, QByteArray("\"") + QByteArray(1000, '[') + QByteArray("\\\"]\"")));
    }
    writeSeed(QStringLiteral("store_songs"), QStringLiteral("deep_60000.json"),
              withExtraField(storeFile<Song>({Song{}}), nested(60'000)));
}

void storeSeeds()
{
    // A filled record beside a default one, so the seed shows the fields both with values and at
    // their defaults.
    const QByteArray notes = storeFile<Note>({fullNote(), Note{}});
    writeSeed(QStringLiteral("store_notes"), QStringLiteral("notes.json"), notes);
    writeSeed(QStringLiteral("store_folders"), QStringLiteral("folders.json"), storeFile<Folder>({Folder{}, Folder{}}));
    writeSeed(QStringLiteral("store_songs"), QStringLiteral("songs.json"), storeFile<Song>({Song{}}));
    writeSeed(QStringLiteral("store_setlists"), QStringLiteral("setlists.json"),
              storeFile<Setlist>({fullSetlist(), Setlist{}}));
    writeSeed(QStringLiteral("store_performances"), QStringLiteral("performances.json"),
              storeFile<PerformanceProject>({PerformanceProject{}}));
    writeSeed(QStringLiteral("store_favourite_lyrics"), QStringLiteral("favourite_lyrics.json"),
              storeFile<FavouriteLyrics>({FavouriteLyrics{}}));
    // Two record-free files for every store: a bare empty array, and one behind a UTF-8 byte order
    // mark with spaces and a final line break.
    for (const char* target : {"store_notes", "store_folders", "store_songs", "store_setlists", "store_performances",
                               "store_favourite_lyrics"}) {
        writeSeed(QString::fromLatin1(target), QStringLiteral("empty.json"), "[]");
        writeSeed(QString::fromLatin1(target), QStringLiteral("bom_and_space.json"), "\xEF\xBB\xBF [ ]\n");
    }
}

// Lays the input out as the lyrics target reads it: one options byte, then the raw UTF-16 units in
// the machine's byte order. No conversion takes place, so lone surrogates reach the target
// unchanged.
QByteArray utf16(std::uint8_t options, const QString& text)
{
    QByteArray bytes(1, static_cast<char>(options));
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
}

void lyricSeeds()
{
    // The texts mix CRLF and LF line ends, inline chords and chords on their own lines, Latin and
    // Greek. In the last one a high and a low surrogate stand apart, so neither forms a pair.
    const std::vector<std::pair<const char*, QString>> texts{
        {"inline_chords", QStringLiteral("[Verse 1]\r\n[Am]Lights on the [F]road and the [C]rain\r\n\r\nChorus:\n"
                                         "[C]Home a[G/B]gain, [Fmaj7]home [Bb]again\n[Bridge]\n[Dsus4]oh[D]")},
        {"chords_over_lyrics", QStringLiteral("Key: Am\nThe Band - Night Drive\n\nAm      F        C\n"
                                              "Lights on the road and the rain\nG/B   Em7\nHome again\n\n"
                                              "[Chorus]\nC  G  Am  F\nC  G  F\n")},
        {"dictation", QStringLiteral("hello world new line how are you new chorus la la new verse")},
        {"dictation_greek", QStringLiteral("νέα στροφή καλημέρα νέα γραμμή")},
        {"stanzas", QStringLiteral("one line here\nanother line there\n\n\nsecond stanza\n[Pre-Chorus]\nup")},
        {"lone_surrogate", QStringLiteral("[C]a") + QChar(0xD800) + QStringLiteral("b[") + QChar(0xDC00) + u']'},
    };
    // 0x21 is 33: the target gets a transpose of 33 % 25 - 12 = -4, key index 1 ("C") and a clear
    // top bit.
    std::uint8_t options = 0x21;
    for (const auto& [name, text] : texts) {
        writeSeed(QStringLiteral("lyrics"), QString::fromLatin1(name), utf16(options, text));
        // The cast wraps at 256, giving 33, 168, 75, 122, 101, 252. Each text's options therefore
        // depend on its place in the list.
        options = static_cast<std::uint8_t>(options * 5 + 3);
    }
}

void preferenceSeeds()
{
    // Holds an integer, a text, a fraction, a boolean and a list of texts, one for each typed
    // getter the target calls, plus a null and an object.
    writeSeed(QStringLiteral("preferences"), QStringLiteral("typed.json"),
              R"({"notes.sort": 2, "theme": "dark", "volume": 0.75, "autosave": true,
                  "recent": ["a", "b"], "nothing": null, "nested": {"x": [1, 2]}})");
    writeSeed(QStringLiteral("preferences"), QStringLiteral("empty.json"), "{}");
    // Only the outer object adds a level here, so the value may be one deeper than in a store
    // file.
    writeSeed(QStringLiteral("preferences"), QStringLiteral("deep_at_limit.json"),
              QByteArray("{\"nested\":") + nested(jsonread::kMaxDepth - 1) + QByteArray("}"));
    writeSeed(QStringLiteral("preferences"), QStringLiteral("deep_60000.json"),
              QByteArray("{\"nested\":") + nested(60'000) + QByteArray("}"));
}

#ifdef FUZZ_BACKUP_ARCHIVE
// One archive member; for a symbolic link, content is the path it points to.
struct ZipEntry {
    std::string name;
    std::string content;
    bool symlink = false;
};

// Adds the entries in order and writes the archive at the close. As in writeSeed, a failure ends
// the process.
void writeZip(const QString& name, const std::vector<ZipEntry>& entries)
{
    const QString folder = g_root + QStringLiteral("/backup_archive");
    QDir().mkpath(folder);
    // libzip takes a C path, so the name is converted to the file system's encoding first.
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
    QFile::remove(QString::fromLocal8Bit(path));
    int error = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        std::fprintf(stderr, "fuzz_seeds: cannot create %s\n", path.constData());
        std::exit(1);
    }
    for (const ZipEntry& entry : entries) {
        // Copied: libzip reads the buffer when the archive is closed, and frees it then.
        void* buffer = std::malloc(entry.content.size() + 1);
        // The allocation's extra byte keeps its size above zero for an empty entry; it is not
        // passed on to the archive.
        std::memcpy(buffer, entry.content.data(), entry.content.size());
        zip_source_t* source = zip_source_buffer(archive, buffer, entry.content.size(), 1);
        const zip_int64_t index = source ? zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        // A negative index stands for both failures, a source that could not be made and an entry
        // that could not be added.
        if (index < 0) {
            std::fprintf(stderr, "fuzz_seeds: cannot add %s\n", entry.name.c_str());
            std::exit(1);
        }
        // Unix keeps the file mode in the upper 16 bits of the external attributes. Octal 0120777
        // is a symbolic link with all permissions, so the value is 0xA1FF0000; without it the
        // entry would be a plain file containing the path.
        if (entry.symlink)
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(0120777) << 16);
    }
    // The entries' data is written only here, so a full disk can show up at this point although
    // every add succeeded.
    if (zip_close(archive) != 0) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.constData());
        std::exit(1);
    }
}

// A valid library backup (the store files at the top level and one recording), and one whose
// entries the restore must pass over.
void backupSeeds(const std::string& notes)
{
    // Entry 0 is mono.wav, an ordinary file with a correct header.
    const Bytes wav = wavs()[0].second;
    writeZip(QStringLiteral("library.zip"),
             {{"notes.json", notes},
              {"folders.json", "[]"},
              {"setlists.json", storeFile<Setlist>({fullSetlist()}).toStdString()},
              {"recordings/take_1.wav", std::string(wav.begin(), wav.end())}});
    // Beside a plain notes.json, the entries have a name that climbs out of the folder, an
    // absolute one, one with a backslash as separator, and a symbolic link.
    writeZip(QStringLiteral("passed_over.zip"),
             {{"notes.json", "[]"},
              {"../outside.json", "[]"},
              {"/absolute.json", "[]"},
              {"recordings\\back_slash.wav", "x"},
              {"recordings/link.wav", "/etc/passwd", true}});
}
#endif

} // namespace

int main(int argc, char** argv)
{
    // Wrong usage returns 2, apart from the 1 of a failed write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    // Must come before any seed function, since they all write below this folder.
    g_root = QString::fromLocal8Bit(argv[1]);
    for (const auto& [name, bytes] : wavs()) {
        writeSeed(QStringLiteral("wav"), name, toBytes(bytes));
        // The take_wav target reads the first byte as the number of leading frames to skip. Three
        // frames is the whole of stereo.wav but only half of mono.wav.
        for (std::uint8_t skip : {0, 3})
            writeSeed(QStringLiteral("take_wav"), QStringLiteral("skip%1_").arg(skip) + name,
                      QByteArray(1, static_cast<char>(skip)) + toBytes(bytes));
    }
    storeSeeds();
    deepStoreSeeds();
    lyricSeeds();
    preferenceSeeds();
#ifdef FUZZ_BACKUP_ARCHIVE
    // The archive carries the filled note alone, in the same form as a notes store file.
    backupSeeds(storeFile<Note>({fullNote()}).toStdString());
#endif
    return 0;
}
