/*
 * Runs the song editor in a test window over a data folder in a temporary home, with a clock that
 * moves only when told to. Songs are written to notes.json and read into the stores once, after
 * which the editor opens as a page on the navigator. Background work and writes are waited for by
 * draining, so a test drains before it reads the files back. Free helpers at the end write files
 * and synthesise WAV recordings.
 */
#include "song_editor_fixture.h"

#include "kit/ui/navigator.h"
#include "kit/ui/snack_bar_host.h"
#include "support/await.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QThreadPool>
#include <QtEndian>

#include <cmath>

SongEditorTest::SongEditorTest()
{
    window.resize(1000, 800);
    QDir().mkpath(home.dataDir());
    scope = std::make_unique<EditorScope>(home.dataDir(), clock);
}

SongEditorTest::~SongEditorTest()
{
    // The pages go before the scope they read, and every write lands before the folder goes.
    navigator->popUntilFirst();
    drain();
    editor.clear();
}

// Finished background work can start a write, and a settled write can start more work, so one pass
// is not enough and the cycle runs four times. Each round waits at most 5000 ms for the thread
// pool.
void SongEditorTest::drain()
{
    for (int round = 0; round < 4; ++round) {
        QThreadPool::globalInstance()->waitForDone(5000);
        settle();
        await(scope->notes().settleWrites());
        settle();
    }
}

// Replaces the whole notes.json and then loads it. It has to come before the first load or open,
// because load() reads the files once and a later call changes only the file.
void SongEditorTest::store(QList<Note> songs)
{
    QJsonArray array;
    for (const Note& n : songs)
        array.append(QJsonDocument::fromJson(QByteArray::fromStdString(n.toJson().dump())).object());
    writeBytes(home.dataDir() + QStringLiteral("/notes.json"), QJsonDocument(array).toJson());
    load();
}

void SongEditorTest::load()
{
    if (loaded)
        return;
    // Set before the awaits, so a call arriving while they are pending returns at once and does
    // not load twice.
    loaded = true;
    await(scope->notes().load());
    await(scope->setlists().load());
    await(scope->performances().load());
}

// Installs the editor factory in the routes and builds this page through it too. An empty folder
// id becomes no folder at all. It only settles, so slower work may still be running on return.
NoteEditorScreen* SongEditorTest::open(std::shared_ptr<Note> note, bool record)
{
    load();
    scope->appRoutes.songEditor = [this](std::shared_ptr<Note> n, const QString& folderId, bool r) {
        return new NoteEditorScreen(*scope, std::move(n), folderId.isEmpty() ? std::nullopt : std::optional(folderId), r);
    };
    QWidget* page = scope->appRoutes.songEditor(std::move(note), QString(), record);
    editor = qobject_cast<NoteEditorScreen*>(page);
    navigator->pushRoute(new Route(RouteKind::page, page, QStringLiteral("songEditor")));
    settle();
    return editor;
}

void SongEditorTest::leave()
{
    navigator->maybePop();
    drain();
}

void SongEditorTest::advance(qint64 ms)
{
    clock.advance(ms);
    drain();
}

// A file that is absent or holds no JSON array gives an empty array, so "nothing stored" needs no
// special case.
QJsonArray SongEditorTest::storedSongs() const
{
    QFile f(home.dataDir() + QStringLiteral("/notes.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).array();
}

QJsonObject SongEditorTest::storedSong(const QString& id) const
{
    for (const auto& v : storedSongs()) {
        if (v.toObject().value(QStringLiteral("id")).toString() == id)
            return v.toObject();
    }
    return {};
}

QJsonObject SongEditorTest::lyricsHistoryFile() const
{
    QFile f(home.dataDir() + QStringLiteral("/lyrics_history.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

QStringList SongEditorTest::trashFiles() const
{
    return QDir(home.dataDir() + QStringLiteral("/trash")).entryList(QDir::Files);
}

void SongEditorTest::typeInto(QWidget* widget, const QString& text)
{
    widget->setFocus();
    QTest::keyClicks(widget, text);
    settle();
}

QString SongEditorTest::snackText() const
{
    const SnackBarHandle current = snackBars->current();
    return current.isClosed() ? QString() : current.text();
}

// A failed ASSERT leaves only this function: the calling test is marked failed but carries on with
// its next line.
void SongEditorTest::click(const QString& name)
{
    auto* button = window.findChild<QAbstractButton*>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    button->click();
    settle();
}

// Builds a PCM WAV of a sine tone in memory, little-endian throughout. One second at 44100 Hz,
// mono, 24 bits is 44100 frames of 3 bytes: 132300 data bytes after a 44-byte header. Pass 16 or
// 24 bits only, as any other depth is written as three-byte samples.
QByteArray makeWav(double seconds, int rate, int channels, int bits, double hz)
{
    const int frames = int(std::lround(seconds * rate));
    const int bytesPerSample = bits / 8;
    const quint32 dataSize = quint32(frames * channels * bytesPerSample);
    QByteArray out;
    auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    out.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes, so it is the remaining 36 header bytes plus
    // the data.
    u32(36 + dataSize);
    out.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(quint16(channels));
    u32(quint32(rate));
    u32(quint32(rate * channels * bytesPerSample));
    u16(quint16(channels * bytesPerSample));
    u16(quint16(bits));
    out.append("data");
    u32(dataSize);
    for (int i = 0; i < frames; ++i) {
        const double v = 0.5 * std::sin(2 * M_PI * hz * i / rate);
        for (int c = 0; c < channels; ++c) {
            if (bits == 16) {
                u16(quint16(qint16(v * 32767)));
            } else {
                // The tone peaks at half of full scale, 4194303 or 0x3FFFFF, stored low byte first
                // as FF FF 3F.
                const qint32 s = qint32(v * 8388607);
                out.append(char(s & 0xFF));
                out.append(char((s >> 8) & 0xFF));
                out.append(char((s >> 16) & 0xFF));
            }
        }
    }
    return out;
}

// Creates the parent folders and overwrites an existing file.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}
