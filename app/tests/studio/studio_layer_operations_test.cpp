/*
 * Exercises what can be done to a studio layer: import, rename, delete with undo, attach, restore,
 * re-record and duplicate, along with the length probe and the share name. wavBytes turns a Header
 * into file bytes, outside() stores them away from the recordings folder, and queueOpen hands that
 * path to the next file pick. The menu tests go through menu(), then check the model, the snack
 * bar and, where it matters, the files on disk. Demos are prepared before openStudio.
 */
#include "studio_host.h"

#include "features/practice/screens/studio/studio_layer_operations.h"
#include "kit/ui/snack_bar_host.h"
#include "support/await.h"

#include <QLineEdit>
#include <QTest>

namespace {

// The defaults describe one valid second: 44,100 frames * 2 channels * 2 bytes = 176,400 bytes. A
// test case changes only the fields it wants to bend, and nothing is recomputed to match, so a
// changed bits needs its own byteRate.
struct Header {
    quint16 tag = 1;
    quint16 channels = 2;
    quint32 rate = 44100;
    quint16 bits = 16;
    quint32 byteRate = 176400;
    // The size written in the data chunk's header, kept apart from actual, the bytes really there,
    // so that a file can claim more or less than it holds.
    quint32 declared = 176400;
    qint64 actual = 176400;
    int oddChunk = 0; // a LIST chunk of this many bytes between fmt and data
    bool dataFirst = false;
};

// Writes the lowest bytes first, as RIFF numbers are stored, and drops those above the given
// count: 0xFFFE in 2 bytes becomes FE FF.
QByteArray le(quint32 v, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
    return out;
}

QByteArray wavBytes(const Header& h)
{
    // The 16 is the size of the fields after it: 2 + 2 + 4 + 4 + 2 + 2. The fifth is the frame
    // size, channels * bits / 8, which is 4 by default.
    QByteArray fmt = "fmt " + le(16, 4) + le(h.tag, 2) + le(h.channels, 2) + le(h.rate, 4) + le(h.byteRate, 4)
        + le(quint32(h.channels * h.bits / 8), 2) + le(h.bits, 2);
    QByteArray data = "data" + le(h.declared, 4) + QByteArray(int(h.actual), '\0');
    QByteArray list;
    // RIFF pads a chunk of odd size to an even length without counting the pad. With 27, the
    // header says 27 but 28 bytes follow, so a reader that skips only 27 misses the data chunk.
    if (h.oddChunk > 0)
        list = "LIST" + le(quint32(h.oddChunk), 4) + QByteArray(h.oddChunk + 1, 'x');
    const QByteArray body = h.dataFirst ? data + fmt : fmt + list + data;
    // The outer size counts the four letters of WAVE plus the body as really built, even where the
    // data chunk declares something else.
    return "RIFF" + le(quint32(body.size() + 4), 4) + "WAVE" + body;
}

class LayerOperationsTest : public StudioHostTest
{
protected:
    // Writes into home itself, so an import has to copy the file. An existing file of that name is
    // replaced, and f is flushed and closed when it goes out of scope, before the caller uses the
    // path.
    QString outside(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(home.path()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Lists the copies that imports made, so one left behind by a refused file would show up.
    QStringList imported() const { return QDir(recordingsDir()).entryList({QStringLiteral("imp_*")}, QDir::Files); }
    // card is the layer's position in the list, counted from 0.
    void menu(int card, const QString& value)
    {
        click(QStringLiteral("layerCard.%1.menu").arg(card));
        choose(value);
        runUntil([] { return true; });
    }
};

TEST_F(LayerOperationsTest, TheLengthProbeReadsHeadersAndBelievesOnlyTheBytesThere)
{
    struct Case {
        const char* what;
        Header header;
        std::optional<qint64> ms;
    };
    // Length is usable bytes over byte rate: 88,200 declared bytes at 176,400 per second give 500
    // ms. A declared size beyond the end, or of 0, gives way to the bytes present. The 24-bit case
    // has a matching byte rate (44,100 * 2 * 3 = 264,600), so the sample size alone sets it apart.
    // nullopt means the header was refused, whereas 0 is a real, very short length.
    const Case cases[] = {
        {"one second", {}, 1000},
        {"half away from zero", {.declared = 88201, .actual = 88201}, 500},
        {"odd chunk before the data", {.oddChunk = 27}, 1000},
        {"data before fmt", {.dataFirst = true}, std::nullopt},
        {"extensible", {.tag = 0xFFFE}, std::nullopt},
        {"24-bit", {.bits = 24, .byteRate = 264600}, std::nullopt},
        {"no byte rate", {.byteRate = 0}, std::nullopt},
        {"declares far more than it holds", {.declared = 0xFFFFFFFF}, 1000},
        {"cut off with its size still 0", {.declared = 0}, 1000},
        // 91 bytes would round to 1 ms; the 88 of its whole frames give 0.499 ms.
        {"cut off mid-frame", {.declared = 0, .actual = 91}, 0},
        {"declares less than it holds", {.declared = 88200}, 500},
        {"no channels", {.channels = 0}, std::nullopt},
        {"rate out of range", {.rate = 4000}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = outside(QStringLiteral("probe.wav"), wavBytes(c.header));
        EXPECT_EQ(StudioLayerOperations::wavDurationMs(path), c.ms);
    }
    // A file that ends after its first four bytes and a path that does not exist both give
    // nullopt.
    EXPECT_EQ(StudioLayerOperations::wavDurationMs(outside(QStringLiteral("short.wav"), "RIFF")), std::nullopt);
    EXPECT_EQ(StudioLayerOperations::wavDurationMs(QDir(home.path()).filePath(QStringLiteral("none.wav"))), std::nullopt);
}

TEST(LayerShareName, UnsafeCharactersBecomeUnderscores)
{
    // Each unsafe character gets its own underscore, with no merging: the colon and quote after a
    // give two. Outer spaces are trimmed first, and a name with nothing left falls back to layer.
    EXPECT_EQ(StudioLayerOperations::shareName(QStringLiteral("a:\"b\"?")), QStringLiteral("a__b__.wav"));
    EXPECT_EQ(StudioLayerOperations::shareName(QStringLiteral(" x<y>|*\\/ ")), QStringLiteral("x_y_____.wav"));
    EXPECT_EQ(StudioLayerOperations::shareName(QStringLiteral("   ")), QStringLiteral("layer.wav"));
}

TEST_F(LayerOperationsTest, ImportAddsAStandardWavAndRefusesTheRestWithoutLeavingACopy)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Import"), {1000});
    openStudio(demo);
    scope.files->queueOpen({outside(QStringLiteral("Bass idea.wav"), wavBytes({}))});
    click(QStringLiteral("studio.import"));
    runUntil([] { return true; });
    ASSERT_EQ(demo->tracks.size(), 2);
    const TrackPtr added = demo->tracks.last();
    EXPECT_EQ(added->name, QStringLiteral("Bass idea"));
    EXPECT_EQ(added->durationMs, 1000);
    EXPECT_DOUBLE_EQ(added->volume, 1.0);
    EXPECT_TRUE(added->fileName.startsWith(QStringLiteral("imp_")));
    EXPECT_EQ(snackText(), QStringLiteral("Imported “Bass idea” as a layer."));
    // The store is written asynchronously; reading the file before the writes settle could miss
    // the new layer.
    await(scope.performanceController->settleWrites());
    EXPECT_TRUE(readStore(QStringLiteral("performances.json")).contains("Bass idea"));

    scope.files->queueOpen({outside(QStringLiteral("deep.wav"), wavBytes({.bits = 24, .byteRate = 264600}))});
    click(QStringLiteral("studio.import"));
    runUntil([] { return true; });
    EXPECT_EQ(snackText(), QStringLiteral("Only standard 16-bit WAV files can join the mix — convert the file to WAV first."));
    EXPECT_EQ(demo->tracks.size(), 2);
    // Only the first import's copy is in the folder, so the refused file left nothing behind.
    EXPECT_EQ(imported(), QStringList{added->fileName});

    // This path was never created, so the import fails while copying and reports that instead of
    // the format.
    scope.files->queueOpen({QDir(home.path()).filePath(QStringLiteral("vanished.wav"))});
    click(QStringLiteral("studio.import"));
    runUntil([] { return true; });
    EXPECT_TRUE(snackText().startsWith(QStringLiteral("Could not copy the file: "))) << snackText().toStdString();
    EXPECT_EQ(demo->tracks.size(), 2);

    click(QStringLiteral("studio.import")); // cancelled
    runUntil([] { return true; });
    EXPECT_EQ(demo->tracks.size(), 2);
}

TEST_F(LayerOperationsTest, RenameTrimsIgnoresBlanksAndCapitalisesTypedWords)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Rename"), {1000});
    demo->tracks[0]->name = QStringLiteral("take a");
    openStudio(demo);
    // Both rounds expect the field to open with take a: in the second round this also proves that
    // the blank entry changed nothing.
    for (const char* typed : {"   ", "  lead vox  "}) {
        menu(0, QStringLiteral("rename"));
        auto* field = find<QLineEdit>(QStringLiteral("promptDialog.field"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), QStringLiteral("take a")) << "the current name as it is";
        // The typed text must replace the current name, not be added to it.
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(typed));
        QTest::keyClick(field, Qt::Key_Return);
        runUntil([] { return true; });
    }
    EXPECT_EQ(demo->tracks[0]->name, QStringLiteral("Lead Vox"));
    EXPECT_EQ(text(QStringLiteral("layerCard.0.name")), QStringLiteral("Lead Vox"));
}

TEST_F(LayerOperationsTest, DeleteComesBackWithUndoAtItsPlaceAndSoloed)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Delete"), {1000, 1000, 1000});
    // Held here so that the undo can be checked to bring back the same object, not an equal copy.
    const TrackPtr middle = demo->tracks[1];
    openStudio(demo);
    state().m_solo.insert(middle->id);
    menu(1, QStringLiteral("delete"));
    EXPECT_EQ(demo->tracks.size(), 2);
    EXPECT_EQ(snackText(), QStringLiteral("“Layer 2” deleted"));
    pressSnackAction();
    runUntil([] { return true; });
    ASSERT_EQ(demo->tracks.size(), 3);
    EXPECT_EQ(demo->tracks[1], middle);
    EXPECT_TRUE(studio()->layerList().soloActive());
    // Moves the clock on after the undo, so that a file deletion still pending would have happened
    // by now.
    advance(13'000);
    EXPECT_TRUE(QFile::exists(recordingsDir() + QLatin1Char('/') + middle->fileName)) << "the undo cancelled the deletion";
}

TEST_F(LayerOperationsTest, AttachThenRestoringTheMissingTakeMakesItMissingAgain)
{
    loadAll();
    ProjectPtr demo = addDemo(QStringLiteral("Attach"), {7000}, false);
    // Copied now, because attaching replaces the layer's fileName and moves the old one to
    // previousTakes.
    const QString missingFile = demo->tracks[0]->fileName;
    openStudio(demo);
    // The studio finds missing audio some time after opening, and the attach step needs that state
    // to be in place.
    ASSERT_TRUE(runUntil([this] { return !state().m_missingAudio.isEmpty(); }));
    scope.files->queueOpen({outside(QStringLiteral("found.wav"), wavBytes({}))});
    menu(0, QStringLiteral("attach"));
    EXPECT_EQ(snackText(), QStringLiteral("“Layer 1” plays on this device now."));
    EXPECT_EQ(demo->tracks[0]->durationMs, 1000);
    EXPECT_EQ(demo->tracks[0]->previousTakes, QStringList{missingFile});
    ASSERT_TRUE(runUntil([this] { return state().m_missingAudio.isEmpty(); }));

    menu(0, QStringLiteral("takes"));
    EXPECT_EQ(text(QStringLiteral("takesSheet.title")), QStringLiteral("Previous takes · Layer 1"));
    EXPECT_EQ(text(QStringLiteral("takesSheet.0.label")), QStringLiteral("Previous take"));
    click(QStringLiteral("takesSheet.0.restore"));
    runUntil([] { return true; });
    EXPECT_EQ(snackText(), QStringLiteral("Take restored — swap back anytime from ⋮."));
    EXPECT_EQ(demo->tracks[0]->fileName, missingFile);
    // The file is absent, so its length cannot be read: the layer stays at the attached file's
    // 1000 ms and does not return to 7000.
    EXPECT_EQ(demo->tracks[0]->durationMs, 1000) << "the missing take keeps the current length";
    ASSERT_TRUE(runUntil([this] { return !state().m_missingAudio.isEmpty(); }));
}

TEST_F(LayerOperationsTest, ReRecordArmsTheLayerOnlyWhenConfirmed)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Again"), {1000});
    openStudio(demo);
    menu(0, QStringLiteral("rerecord"));
    EXPECT_EQ(text(QStringLiteral("reRecordDialog.title")), QStringLiteral("Re-record “Layer 1”?"));
    click(QStringLiteral("reRecordDialog.cancel"));
    runUntil([] { return true; });
    EXPECT_FALSE(state().armed());
    // A different name is armed first, so the check below shows that confirming replaces it.
    state().m_armedName = QStringLiteral("Guitar");
    menu(0, QStringLiteral("rerecord"));
    click(QStringLiteral("reRecordDialog.confirm"));
    runUntil([] { return true; });
    EXPECT_EQ(state().m_armedName, QStringLiteral("Layer 1"));
    EXPECT_EQ(state().m_armedTarget, demo->tracks[0]);
}

TEST_F(LayerOperationsTest, DuplicateAddsACopyAfterTheLayer)
{
    loadAll();
    ProjectPtr demo = addWavDemo(QStringLiteral("Twice"), {1000, 1000});
    openStudio(demo);
    menu(0, QStringLiteral("duplicate"));
    ASSERT_EQ(demo->tracks.size(), 3);
    // The copy goes directly after its source, at index 1, which pushes the old second layer to
    // index 2.
    EXPECT_EQ(demo->tracks[1]->name, QStringLiteral("Layer 1 copy"));
    EXPECT_EQ(snackText(), QStringLiteral("“Layer 1 copy” added."));
}

} // namespace
