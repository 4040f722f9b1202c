#include "cloud_fixture.h"

#include "core/app_log.h"
#include "core/clock.h"
#include "kit/ui/button.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_label.h"
#include "data/audio_storage.h"
#include "data/repositories.h"
#include "data/trash_store.h"
#include "features/notes/notes_controller.h"
#include "features/practice/projects/performance_controller.h"
#include "features/settings/backup/cloud_sync.h"
#include "features/settings/backup/library_reloader.h"
#include "features/setlist/setlist_controller.h"
#include "models/note.h"
#include "models/setlist.h"
#include "support/await.h"
#include "support/page_window.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <ctime>
#include <functional>

namespace {

// 2026-03-05T09:07:00Z, the other computer's upload.
const LocalDateTime kSnapshotAt = LocalDateTime::fromMicrosecondsSinceEpoch(1772701620000000);
const QString kOtherDevice = QStringLiteral("Windows (hostB)");

QByteArray notesStore(const QStringList& titles)
{
    Json array = Json::array();
    for (const QString& title : titles) {
        Note note;
        note.title = title;
        array.push_back(note.toJson());
    }
    return QByteArray::fromStdString(array.dump());
}

QByteArray setlistsStore(int count)
{
    Json array = Json::array();
    for (int i = 0; i < count; ++i) {
        Setlist setlist;
        setlist.name = QStringLiteral("Set %1").arg(i + 1);
        array.push_back(setlist.toJson());
    }
    return QByteArray::fromStdString(array.dump());
}

// Runs the event loop until pred holds (network answers and posted events wake it).
void spinUntil(const std::function<bool()>& pred)
{
    while (!pred())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

class CloudSyncFlowTest : public CloudTest
{
protected:
    CloudSyncFlowTest()
        : clock(kSnapshotAt.addSeconds(86400)), notesRepo(dataDir()), folderRepo(dataDir()), songRepo(dataDir()),
          setlistRepo(dataDir()), performanceRepo(dataDir()), audio(dataDir(), clock), trash(dataDir(), clock)
    {
        // Snapshot times show in local time: pin it to UTC.
        m_oldTz = qgetenv("TZ");
        qputenv("TZ", "UTC");
        tzset();
        Clock::setInstance(&clock);
        setReducedMotion(true);
        setUpPageWindow(window, navigator, snackBars);
        page = new QWidget;
        page->setObjectName(QStringLiteral("root"));
        navigator->pushRoute(new Route(RouteKind::page, page, QStringLiteral("root")));
        window.show();
        user = signUp(QStringLiteral("a@b.c"));
    }

    ~CloudSyncFlowTest() override
    {
        Clock::setInstance(nullptr);
        qputenv("TZ", m_oldTz);
        tzset();
    }

    // Controllers over the data folder as it is now, loaded, and the flow over them.
    void startLibrary(const QStringList& songs, int setlists)
    {
        writeStore(QStringLiteral("notes"), notesStore(songs));
        writeStore(QStringLiteral("setlists"), setlistsStore(setlists));
        notes = std::make_unique<NotesController>(notesRepo, audio, folderRepo, preferences, trash, clock);
        setlistController = std::make_unique<SetlistController>(songRepo, setlistRepo, trash, clock);
        performances = std::make_unique<PerformanceController>(performanceRepo, audio, trash, clock);
        await(notes->load());
        await(setlistController->load());
        await(performances->load());
        addLibraryControllers(reloader, notes.get(), setlistController.get(), performances.get());
        reloader.add({QStringLiteral("lyrics history"),
            [this]() -> QCoro::Task<> {
                ++historyReloads;
                co_return;
            },
            [this]() -> QCoro::Task<> {
                notesAtSettle = readFile(storePath(QStringLiteral("notes")));
                co_return;
            }});
        sync = std::make_unique<CloudSync>(*service, preferences, *notes, *setlistController, reloader);
    }

    // The other computer's snapshot: its songs in notes.json and two setlists.
    void putSnapshot(const QStringList& songs, LocalDateTime at = kSnapshotAt, std::optional<QString> deviceId = QStringLiteral("B"))
    {
        const QByteArray notesBytes = notesStore(songs);
        const QByteArray setlistBytes = setlistsStore(2);
        const QString base = QStringLiteral("users/%1/backup/").arg(user->uid());
        fake().putDocument(base + QStringLiteral("notes_0"), Json{{"data", {{"stringValue", notesBytes.toBase64().toStdString()}}}});
        fake().putDocument(base + QStringLiteral("setlists_0"), Json{{"data", {{"stringValue", setlistBytes.toBase64().toStdString()}}}});
        CloudBackupMeta meta{.uploadedAt = at, .device = kOtherDevice, .deviceId = deviceId.value_or(QString()),
            .counts = {1, 0, 0, 1, 0, 0, 0},
            .sha256 = {{QStringLiteral("notes"), cloudstores::sha256Hex(notesBytes)},
                {QStringLiteral("setlists"), cloudstores::sha256Hex(setlistBytes)}}};
        Json fields = meta.toDocumentBody().at("fields");
        if (!deviceId)
            fields.erase("deviceId");
        fake().putDocument(base + QStringLiteral("meta"), fields);
    }

    QStringList heldTitles() const
    {
        QStringList titles;
        for (const auto& note : notes->heldNotes())
            titles << note->title;
        return titles;
    }

    QString snackText() const { return snackBars->current().isClosed() ? QString() : snackBars->current().text(); }
    QString bannerText() const
    {
        QWidget* banner = snackBars->currentBannerWidget();
        auto* label = banner ? banner->findChild<TextLabel*>(QStringLiteral("cloudBanner.text")) : nullptr;
        return label ? label->text() : QString();
    }
    QAbstractButton* button(const QString& name) const { return window.findChild<QAbstractButton*>(name); }
    void click(const QString& name) const
    {
        QAbstractButton* b = button(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void offer(bool allowSilent = true) { await(sync->maybeOfferCloudSync(page, user, allowSilent)); }

    ManualClock clock;
    JsonNoteRepository notesRepo;
    JsonFolderRepository folderRepo;
    JsonSongRepository songRepo;
    JsonSetlistRepository setlistRepo;
    JsonPerformanceRepository performanceRepo;
    AudioStorage audio;
    TrashStore trash;
    std::unique_ptr<NotesController> notes;
    std::unique_ptr<SetlistController> setlistController;
    std::unique_ptr<PerformanceController> performances;
    LibraryReloader reloader;
    int historyReloads = 0;
    QByteArray notesAtSettle;
    std::unique_ptr<CloudSync> sync;

    QWidget window;
    Navigator* navigator = nullptr;
    SnackBarHost* snackBars = nullptr;
    QPointer<QWidget> page;
    std::shared_ptr<TestUser> user;

private:
    QByteArray m_oldTz;
};

TEST_F(CloudSyncFlowTest, AFreshSmallLibraryTakesTheSnapshotSilently)
{
    startLibrary({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 2);
    const QByteArray before = readFile(storePath(QStringLiteral("notes")));
    putSnapshot({QStringLiteral("From B")});
    offer();
    EXPECT_EQ(notesAtSettle, before) << "pending writes are awaited before any store is replaced";

    EXPECT_EQ(snackText(), QStringLiteral("Library synced from Windows (hostB) — recordings stay on the device that made them."));
    EXPECT_EQ(snackBars->currentBannerWidget(), nullptr);
    EXPECT_EQ(heldTitles(), QStringList{QStringLiteral("From B")});
    EXPECT_EQ(setlistController->heldSetlists().size(), 2);
    EXPECT_EQ(historyReloads, 1);
    EXPECT_TRUE(logLines().contains(QStringLiteral("[cloud] auto-syncing: newer snapshot from Windows (hostB)")));
    const QString key = kSnapshotAt.toLocal().toIsoString();
    EXPECT_EQ(preferences.getString(QStringLiteral("cloud.promptedUploadAt")), key);
    EXPECT_EQ(preferences.getString(QStringLiteral("cloud.lastLocalChangeAt")), key);
    EXPECT_EQ(preferences.getBool(QStringLiteral("cloud.syncedOnce")), true);
    EXPECT_FALSE(service->restoring());
    EXPECT_TRUE(QFile::exists(storePath(QStringLiteral("notes")) + QStringLiteral(".prerestore")));
}

TEST_F(CloudSyncFlowTest, ALibraryOfItsOwnGetsTheSyncBannerAndSyncAsksFirst)
{
    startLibrary({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}, 2);
    putSnapshot({QStringLiteral("From B")});
    offer();

    EXPECT_EQ(bannerText(), QStringLiteral("Your library changed on Windows (hostB) (5 Mar, 09:07)."));
    EXPECT_NE(button(QStringLiteral("cloudBanner.notNow")), nullptr);
    EXPECT_EQ(button(QStringLiteral("cloudBanner.sync"))->text(), QStringLiteral("Sync"));
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "[cloud] silent sync held: this install never synced and has a library of its own — asking first")));
    EXPECT_TRUE(lines.contains(QStringLiteral("[cloud] offering sync: newer snapshot from Windows (hostB)")));

    click(QStringLiteral("cloudBanner.sync"));
    EXPECT_EQ(snackBars->currentBannerWidget(), nullptr);
    auto* title = window.findChild<QLabel*>(QStringLiteral("syncDialog.title"));
    ASSERT_NE(title, nullptr) << "Sync asks first";
    EXPECT_EQ(title->text(), QStringLiteral("Sync from cloud?"));
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("syncDialog.warning")), nullptr) << "no newer local changes";
    click(QStringLiteral("syncDialog.cancel"));
    spinUntil([&]() { return !sync->syncRunning(); });
    EXPECT_EQ(heldTitles().size(), 4) << "cancelled: nothing replaced";
    EXPECT_FALSE(preferences.contains(QStringLiteral("cloud.promptedUploadAt"))) << "the banner comes back next time";

    offer();
    click(QStringLiteral("cloudBanner.sync"));
    click(QStringLiteral("syncDialog.replace"));
    spinUntil([&]() { return !sync->syncRunning(); });
    EXPECT_EQ(heldTitles(), QStringList{QStringLiteral("From B")});
}

TEST_F(CloudSyncFlowTest, NotNowHidesASnapshotUntilANewerOneArrives)
{
    startLibrary({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}, 2);
    putSnapshot({QStringLiteral("From B")});
    offer();
    click(QStringLiteral("cloudBanner.notNow"));
    EXPECT_EQ(snackBars->currentBannerWidget(), nullptr);
    spinUntil([&]() { return preferences.contains(QStringLiteral("cloud.promptedUploadAt")); });

    offer();
    EXPECT_EQ(snackBars->currentBannerWidget(), nullptr);
    EXPECT_TRUE(logLines().contains(QStringLiteral("[cloud] check: already offered this snapshot")));

    putSnapshot({QStringLiteral("Newer")}, kSnapshotAt.addSeconds(3600));
    offer();
    EXPECT_EQ(bannerText(), QStringLiteral("Your library changed on Windows (hostB) (5 Mar, 10:07)."));
}

TEST_F(CloudSyncFlowTest, WithAPageOpenTheSnapshotIsOfferedNotTaken)
{
    startLibrary({QStringLiteral("a")}, 0);
    putSnapshot({QStringLiteral("From B")});
    offer(false);
    EXPECT_EQ(bannerText(), QStringLiteral("Your library changed on Windows (hostB) (5 Mar, 09:07)."));
    EXPECT_EQ(heldTitles(), QStringList{QStringLiteral("a")});

    click(QStringLiteral("cloudBanner.sync"));
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("syncDialog.title")), nullptr) << "safe: no question";
    spinUntil([&]() { return !sync->syncRunning(); });
    EXPECT_EQ(heldTitles(), QStringList{QStringLiteral("From B")});
}

TEST_F(CloudSyncFlowTest, BothChangedOnAFreshInstallOffersTheChoice)
{
    startLibrary({QStringLiteral("mine")}, 0);
    putSnapshot({QStringLiteral("From B")});
    await(preferences.setString(QStringLiteral("cloud.lastLocalChangeAt"), kSnapshotAt.addSeconds(60).toLocal().toIsoString()));
    offer();
    EXPECT_EQ(bannerText(), QStringLiteral("Your account has a backup from Windows (hostB), but this device also has its own "
                                           "songs. Which should Melvarra keep?"));
    EXPECT_TRUE(logLines().contains(QStringLiteral("[cloud] offering standoff choice (cloud: Windows (hostB))")));

    click(QStringLiteral("cloudBanner.useCloud"));
    ASSERT_NE(window.findChild<QWidget*>(QStringLiteral("syncDialog.warning")), nullptr) << "the dialog warns";
    auto* replace = qobject_cast<Button*>(button(QStringLiteral("syncDialog.replace")));
    ASSERT_NE(replace, nullptr);
    EXPECT_EQ(replace->backgroundColour(), uiColours().error);
    click(QStringLiteral("syncDialog.cancel"));
    spinUntil([&]() { return !sync->syncRunning(); });

    offer();
    click(QStringLiteral("cloudBanner.keepDevice"));
    spinUntil([&]() { return !snackText().isEmpty(); });
    EXPECT_EQ(snackText(), QStringLiteral("This device is now the cloud backup."));
    EXPECT_EQ(preferences.getString(QStringLiteral("cloud.promptedUploadAt")), kSnapshotAt.toLocal().toIsoString());
    EXPECT_EQ(preferences.getString(QStringLiteral("cloud.lastUploadAt")), clock.now().toLocal().toIsoString());
    const std::optional<CloudBackupInfo> info = await(service->fetchInfo(user));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->deviceId, service->deviceId()) << "this device's library is the snapshot now";
    EXPECT_EQ(heldTitles(), QStringList{QStringLiteral("mine")});
}

TEST_F(CloudSyncFlowTest, KeepThisDeviceShowsWhyTheUploadFailed)
{
    startLibrary({QStringLiteral("mine")}, 0);
    putSnapshot({QStringLiteral("From B")});
    await(preferences.setString(QStringLiteral("cloud.lastLocalChangeAt"), kSnapshotAt.addSeconds(60).toLocal().toIsoString()));
    fake().force(QStringLiteral("PATCH"), QStringLiteral("/backup/"), 503, QStringLiteral("UNAVAILABLE"));
    offer();
    click(QStringLiteral("cloudBanner.keepDevice"));
    spinUntil([&]() { return !snackText().isEmpty(); });
    EXPECT_EQ(snackText(), QStringLiteral("Backup failed: upload failed (HTTP 503)"));
    EXPECT_FALSE(preferences.contains(QStringLiteral("cloud.lastUploadAt")));
    EXPECT_EQ(preferences.getString(QStringLiteral("cloud.promptedUploadAt")), kSnapshotAt.toLocal().toIsoString())
        << "dismissed first, like Not now";
}

TEST_F(CloudSyncFlowTest, TheBannerSlotKeepsOneBannerAtTheTopUntilItIsHidden)
{
    auto* first = new QLabel(QStringLiteral("one"));
    const SnackBarHandle one = snackBars->showBanner(first);
    snackBars->show(QStringLiteral("a snack"));
    EXPECT_EQ(snackBars->currentBannerWidget()->parentWidget(), snackBars->currentBar()->parentWidget());
    EXPECT_LT(snackBars->currentBannerWidget()->geometry().top(), snackBars->currentBar()->geometry().top())
        << "banners sit at the top, snack bars at the bottom";
    clock.advance(60000);
    EXPECT_FALSE(one.isClosed()) << "kept until an action hides it";
    EXPECT_TRUE(snackBars->current().isClosed()) << "the snack bar timed out on its own";

    const SnackBarHandle two = snackBars->showBanner(new QLabel(QStringLiteral("two")));
    EXPECT_EQ(one.closedReason(), SnackBarClosedReason::replaced);
    EXPECT_FALSE(two.isClosed());
    snackBars->hideCurrentBanner();
    EXPECT_EQ(two.closedReason(), SnackBarClosedReason::dismissed);
    EXPECT_EQ(snackBars->currentBannerWidget(), nullptr);
    EXPECT_TRUE(snackBars->currentBanner().isClosed());
}

TEST_F(CloudSyncFlowTest, WithoutASnapshotTheTileSaysSo)
{
    startLibrary({}, 0);
    EXPECT_FALSE(await(sync->runCloudSyncFlow(page, user)));
    EXPECT_EQ(snackText(), QStringLiteral("No cloud backup yet — make one from your other device first."));
    offer();
    EXPECT_TRUE(logLines().contains(QStringLiteral("[cloud] check: no cloud backup yet")));
}

TEST_F(CloudSyncFlowTest, AClosedPageStillGetsItsLibraryReloadedAndASecondSyncIsRefused)
{
    startLibrary({QStringLiteral("a"), QStringLiteral("b")}, 1);
    putSnapshot({QStringLiteral("From B")});
    auto* other = new QWidget;
    navigator->pushRoute(new Route(RouteKind::page, other, QStringLiteral("backup")));
    QPointer<QWidget> context(other);
    const std::optional<CloudBackupInfo> info = await(service->fetchInfo(user));
    fake().delay(QStringLiteral("notes_0"), 300);

    QCoro::Task<bool> first = sync->runCloudSyncFlow(context, user, info, true);
    EXPECT_TRUE(service->restoring());
    navigator->pop();
    EXPECT_FALSE(await(sync->runCloudSyncFlow(page, user, info, true))) << "one sync at a time";
    EXPECT_TRUE(await(std::move(first)));

    EXPECT_EQ(heldTitles(), QStringList{QStringLiteral("From B")});
    EXPECT_EQ(setlistController->heldSetlists().size(), 2);
    EXPECT_EQ(historyReloads, 1);
    EXPECT_EQ(preferences.getBool(QStringLiteral("cloud.syncedOnce")), true);
    EXPECT_FALSE(service->restoring());
    EXPECT_TRUE(snackText().isEmpty()) << "no snack bar for a page that is gone";
}

TEST_F(CloudSyncFlowTest, AFailingSilentSyncIsLoggedAndChangesNothing)
{
    startLibrary({QStringLiteral("a")}, 0);
    putSnapshot({QStringLiteral("From B")});
    fake().force(QStringLiteral("GET"), QStringLiteral("setlists_0"), 404, QStringLiteral("NOT_FOUND"));
    offer();
    EXPECT_TRUE(logLines().contains(
        QStringLiteral("[cloud] auto-sync failed: download failed for setlists (HTTP 404)")));
    EXPECT_EQ(heldTitles(), QStringList{QStringLiteral("a")});
    EXPECT_FALSE(service->restoring());
    EXPECT_FALSE(preferences.contains(QStringLiteral("cloud.syncedOnce")));
    EXPECT_TRUE(snackText().isEmpty());
}

TEST_F(CloudSyncFlowTest, LibraryEmptinessNeedsBothControllersLoaded)
{
    startLibrary({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 2);
    EXPECT_TRUE(sync->libraryProvablyEmpty());
    NotesController unloaded(notesRepo, audio, folderRepo, preferences, trash, clock);
    EXPECT_TRUE(libraryIsEffectivelyEmpty(unloaded, *setlistController));
    EXPECT_FALSE(libraryProvablyEmpty(unloaded, *setlistController)) << "still loading is never empty";
    writeStore(QStringLiteral("setlists"), setlistsStore(3));
    await(setlistController->load());
    EXPECT_FALSE(sync->libraryIsEffectivelyEmpty());
}

} // namespace
