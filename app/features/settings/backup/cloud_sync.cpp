/*
 * Keeps this device's library and the account's cloud snapshot in step. maybeOfferCloudSync
 * fetches the snapshot's description, lets decideCloudSync judge it against stored stamps, and
 * then does nothing, shows one of two banners, or syncs directly. The sync paths meet in
 * runCloudSyncFlow, which admits one run at a time, asks for confirmation where needed, restores
 * the snapshot and reloads the library; keeping this device uploads instead. The page is held
 * weakly, because it can close during any wait.
 */
#include "features/settings/backup/cloud_sync.h"

#include "core/app_log.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/preferences.h"
#include "kit/ui/button.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/text_label.h"
#include "features/notes/notes_controller.h"
#include "features/settings/backup/library_reloader.h"
#include "features/setlist/setlist_controller.h"
#include "services/cloud_backup/cloud_backup_service.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kTag = QStringLiteral("cloud");
const QString kLastUploadAt = QStringLiteral("cloud.lastUploadAt");
const QString kLastLocalChangeAt = QStringLiteral("cloud.lastLocalChangeAt");
// Holds the key of the last snapshot the user has dealt with: written on "Not now", on keeping
// this device and after a finished sync.
const QString kPromptedUploadAt = QStringLiteral("cloud.promptedUploadAt");
const QString kSyncedOnce = QStringLiteral("cloud.syncedOnce");
const QString kAutoSync = QStringLiteral("cloud.autoSync");

// Inclusive limits: 3 songs and 2 setlists still count as empty, while a fourth song or a third
// setlist does not.
constexpr int kMaxSongs = 3;
constexpr int kMaxSetlists = 2;

// Replaces the message on show instead of queueing behind it. A null host is accepted, so callers
// can pass a weak pointer whose window has closed.
void showSnack(SnackBarHost* host, const QString& text)
{
    if (!host)
        return;
    host->hideCurrent();
    host->show(text, std::nullopt, SnackBarHost::defaultDurationMs);
}

struct BannerAction {
    QString label;
    QString objectName;
    ButtonKind kind;
    std::function<void()> onPressed;
};

// Hides the banner before the action does its work.
std::function<void()> hidingBanner(QPointer<SnackBarHost> host, std::function<void()> then)
{
    // The host is captured weakly: if it is gone there is nothing to hide, but the action still
    // runs.
    return [host, then = std::move(then)]() {
        if (host)
            host->hideCurrentBanner();
        then();
    };
}

// Shared by both banners, so declining looks the same and carries the same object name in each.
BannerAction notNowAction(QPointer<SnackBarHost> host, std::function<void()> notNow)
{
    return {QStringLiteral("Not now"), QStringLiteral("cloudBanner.notNow"), ButtonKind::text,
        hidingBanner(std::move(host), std::move(notNow))};
}

// The banner's content: icon, text (plain: device names come from the server), actions on the right.
QWidget* bannerContent(const QString& icon, const QString& text, const QList<BannerAction>& actions)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new IconLabel(icon, 24, &ColorScheme::primary), 0, Qt::AlignTop);
    auto* label = new TextLabel(text, &TypeScale::bodyMedium, &ColorScheme::onSurface);
    label->setObjectName(QStringLiteral("cloudBanner.text"));
    label->setWordWrap(true);
    top->addWidget(label, 1);
    column->addLayout(top);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (const BannerAction& action : actions) {
        auto* button = new Button(action.label, action.kind);
        button->setObjectName(action.objectName);
        // The button is its own connection context, so the stored action goes away together with
        // the button.
        QObject::connect(button, &QAbstractButton::clicked, button, action.onPressed);
        row->addWidget(button);
    }
    column->addLayout(row);
    return content;
}

// The dialog's scrollable text: as tall as its wrapped text, up to a limit, then it scrolls.
class ScrollingBody final : public QScrollArea
{
public:
    static constexpr int kMaxHeight = 360;

    explicit ScrollingBody(QWidget* body)
    {
        setObjectName(QStringLiteral("syncDialog.scroll"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        setWidget(body);
        body->setAutoFillBackground(false); // setWidget turned it on; the dialog's surface shows through
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // A layout consults heightForWidth only for an item that announces it. Otherwise the
        // wrapped text would get the height of its size hint, whatever width the dialog ends up
        // with.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // A body that needs 200 pixels gets 200; one that needs 500 gets 360 and scrolls. A body
    // without wrapped text falls back to its size hint.
    int heightForWidth(int width) const override
    {
        QWidget* body = widget();
        const int h = body->hasHeightForWidth() ? body->heightForWidth(width) : body->sizeHint().height();
        return std::min(h, kMaxHeight);
    }
    QSize sizeHint() const override
    {
        const int width = widget()->sizeHint().width();
        // The height is worked out for at most 480 pixels: a body hinting 900 wide gets the height
        // its text needs when wrapped at 480, not the smaller one for 900.
        return {width, heightForWidth(std::min(width, 480))};
    }
};

} // namespace

// Looks only at what the controllers hold at this moment, whether or not they have finished
// loading.
bool libraryIsEffectivelyEmpty(const NotesController& notes, const SetlistController& setlists)
{
    return notes.heldNotes().size() <= kMaxSongs && setlists.heldSetlists().size() <= kMaxSetlists;
}

// Adds that both controllers have finished loading. A library still being read could look empty
// and be taken for one that may be replaced.
bool libraryProvablyEmpty(const NotesController& notes, const SetlistController& setlists)
{
    return notes.loaded() && setlists.loaded() && libraryIsEffectivelyEmpty(notes, setlists);
}

CloudSync::CloudSync(CloudBackupService& service, Preferences& preferences, NotesController& notes,
    SetlistController& setlists, LibraryReloader& reloader)
    : m_service(service), m_preferences(preferences), m_notes(notes), m_setlists(setlists), m_reloader(reloader)
{
}

// The leading :: is needed because the member of the same name hides the free function.
bool CloudSync::libraryIsEffectivelyEmpty() const { return ::libraryIsEffectivelyEmpty(m_notes, m_setlists); }

bool CloudSync::libraryProvablyEmpty() const { return ::libraryProvablyEmpty(m_notes, m_setlists); }

// Checks once for a snapshot worth offering. Failures end in the log and not on screen, since the
// user did not ask for this check.
QCoro::Task<> CloudSync::maybeOfferCloudSync(
    QPointer<QWidget> context, std::shared_ptr<AccountUser> user, bool allowSilent)
{
    std::optional<CloudBackupInfo> info;
    try {
        QCoro::Task<std::optional<CloudBackupInfo>> fetch = m_service.fetchInfo(user);
        info = co_await std::move(fetch);
    } catch (...) {
        AppLog::log(kTag, QStringLiteral("check skipped: %1").arg(describeException(std::current_exception())));
        co_return;
    }
    if (!info) {
        AppLog::log(kTag, QStringLiteral("check: no cloud backup yet"));
        co_return;
    }
    // The page may have closed during the fetch, and both banners and the confirmation dialog need
    // it.
    if (!isStillShown(context))
        co_return;

    // Stamps that were never written stay absent, so the decision can tell them from real ones.
    // The two flags get defaults instead: not yet synced, and automatic sync on.
    CloudSyncInputs in{.info = *info,
        .ownDeviceId = m_service.deviceId(),
        .lastUploadAt = m_preferences.getString(kLastUploadAt),
        .promptedUploadAt = m_preferences.getString(kPromptedUploadAt),
        .lastLocalChangeAt = m_preferences.getString(kLastLocalChangeAt),
        .syncedOnce = m_preferences.getBool(kSyncedOnce).value_or(false),
        .autoSync = m_preferences.getBool(kAutoSync).value_or(true),
        .allowSilent = allowSilent};
    // Passed as a function, so the controllers are asked when the decision needs the answer and
    // not beforehand.
    const CloudSyncDecision decision = decideCloudSync(in, [this]() { return libraryProvablyEmpty(); });
    for (const QString& line : decision.logLines)
        AppLog::log(kTag, line);

    switch (decision.outcome) {
    case CloudSyncOutcome::ownSnapshot:
    case CloudSyncOutcome::alreadyOffered:
    case CloudSyncOutcome::localWillPush:
        co_return;
    case CloudSyncOutcome::keepWhichBanner:
        showKeepWhichBanner(context, user, *info);
        co_return;
    // decision.safe travels with the Sync button and later becomes skipConfirmWhenSafe.
    case CloudSyncOutcome::syncBanner:
        showSyncBanner(context, user, *info, decision.safe);
        co_return;
    case CloudSyncOutcome::silentSync:
        try {
            // The last argument skips the confirmation, but runFlow compares the stamps once more
            // and still asks if this device has changed since the upload.
            QCoro::Task<bool> sync = runCloudSyncFlow(context, user, info, true);
            co_await std::move(sync);
        } catch (...) {
            AppLog::log(kTag, QStringLiteral("auto-sync failed: %1").arg(describeException(std::current_exception())));
        }
        co_return;
    }
}

// Remembers this one snapshot as answered. A later upload should carry another key and so can be
// offered again.
void CloudSync::notNow(const CloudBackupInfo& info)
{
    fireAndForget(m_preferences.setString(kPromptedUploadAt, info.snapshotKey()));
}

void CloudSync::startSyncFlow(
    QPointer<QWidget> context, std::shared_ptr<AccountUser> user, CloudBackupInfo info, bool skipConfirmWhenSafe)
{
    // The lambda is a coroutine, so it takes what it needs as parameters, which are copied into
    // the coroutine's frame. Captures would live in the lambda object, which is gone at the end of
    // this statement while the sync may still be waiting.
    if (isStillShown(context))
        fireAndForget([](CloudSync* self, QPointer<QWidget> page, std::shared_ptr<AccountUser> who,
                          CloudBackupInfo snapshot, bool skip) -> QCoro::Task<> {
            QCoro::Task<bool> flow = self->runCloudSyncFlow(page, who, snapshot, skip);
            co_await std::move(flow);
        }(this, context, user, info, skipConfirmWhenSafe));
}

void CloudSync::showSyncBanner(
    QPointer<QWidget> context, std::shared_ptr<AccountUser> user, CloudBackupInfo info, bool safe)
{
    // A page that has closed, or one without a host, means no banner; the snapshot is then not
    // marked as offered.
    QPointer<SnackBarHost> host = context ? SnackBarHost::of(context) : nullptr;
    if (!host)
        return;
    // Both values go in with one arg call, so a "%2" inside a device name is not taken for a
    // placeholder.
    const QString text = QStringLiteral("Your library changed on %1 (%2).").arg(info.device, formatShortStamp(info.uploadedAt));
    QList<BannerAction> actions{
        notNowAction(host, [this, info]() { notNow(info); }),
        {QStringLiteral("Sync"), QStringLiteral("cloudBanner.sync"), ButtonKind::filled,
            hidingBanner(host, [this, context, user, info, safe]() { startSyncFlow(context, user, info, safe); })},
    };
    host->showBanner(bannerContent(QStringLiteral("cloud_download"), text, actions));
}

// Asked when both sides may hold songs worth keeping. Neither answer is taken as harmless: the
// cloud copy always goes through the confirmation dialog, and keeping this device overwrites the
// cloud backup.
void CloudSync::showKeepWhichBanner(QPointer<QWidget> context, std::shared_ptr<AccountUser> user, CloudBackupInfo info)
{
    QPointer<SnackBarHost> host = context ? SnackBarHost::of(context) : nullptr;
    if (!host)
        return;
    const QString text = QStringLiteral(
        "Your account has a backup from %1, but this device also has its own songs. Which should Melvarra keep?")
                             .arg(info.device);
    QList<BannerAction> actions{
        notNowAction(host, [this, info]() { notNow(info); }),
        {QStringLiteral("Use cloud copy"), QStringLiteral("cloudBanner.useCloud"), ButtonKind::text,
            hidingBanner(host, [this, context, user, info]() { startSyncFlow(context, user, info, false); })},
        {QStringLiteral("Keep this device"), QStringLiteral("cloudBanner.keepDevice"), ButtonKind::filled,
            hidingBanner(host, [this, context, user, info]() { fireAndForget(keepThisDevice(context, user, info)); })},
    };
    host->showBanner(bannerContent(QStringLiteral("cloud_sync"), text, actions));
}

// Answers the banner by making this device's library the cloud backup. An error is shown to the
// user here, because this upload was asked for.
QCoro::Task<> CloudSync::keepThisDevice(QPointer<QWidget> context, std::shared_ptr<AccountUser> user, CloudBackupInfo info)
{
    // Looked up before the upload, so the result can still be shown when the page has closed but
    // its host remains.
    QPointer<SnackBarHost> host = context ? SnackBarHost::of(context) : nullptr;
    notNow(info);
    try {
        QCoro::Task<> upload = m_service.upload(user);
        co_await std::move(upload);
        // Written only after the upload has succeeded, so a failed one leaves the previous stamp
        // in place.
        QCoro::Task<> stamp = m_preferences.setString(kLastUploadAt, Clock::instance().now().toLocal().toIsoString());
        co_await std::move(stamp);
        showSnack(host, QStringLiteral("This device is now the cloud backup."));
    } catch (...) {
        showSnack(host, QStringLiteral("Backup failed: %1").arg(describeException(std::current_exception())));
    }
}

// The guarded entrance to runFlow. It answers true only when a snapshot was restored; false covers
// a sync already running, a closed page, no backup and a declined confirmation. Errors from
// fetching or restoring reach the caller as exceptions.
QCoro::Task<bool> CloudSync::runCloudSyncFlow(QPointer<QWidget> context, std::shared_ptr<AccountUser> user,
    std::optional<CloudBackupInfo> preFetched, bool skipConfirmWhenSafe)
{
    // One sync at a time: a second would copy the first one's restored files over ".prerestore".
    if (m_syncRunning)
        co_return false;
    m_syncRunning = true;
    // Clears the flag however the coroutine ends, by an answer or by an exception. The flag stays
    // set while the confirmation dialog is open, so a second request made meanwhile is turned
    // away.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{m_syncRunning};
    QCoro::Task<bool> flow = runFlow(std::move(context), std::move(user), std::move(preFetched), skipConfirmWhenSafe);
    co_return co_await std::move(flow);
}

// Does the steps in a fixed order: get the description, confirm, restore, reload, stamp. Until the
// restore begins, a closed page stops the flow; from then on it runs to its end without the page.
QCoro::Task<bool> CloudSync::runFlow(QPointer<QWidget> context, std::shared_ptr<AccountUser> user,
    std::optional<CloudBackupInfo> preFetched, bool skipConfirmWhenSafe)
{
    QPointer<SnackBarHost> messenger = context ? SnackBarHost::of(context) : nullptr;
    std::optional<CloudBackupInfo> info = std::move(preFetched);
    // A caller that already holds the description passes it in, which saves a request and syncs
    // the very snapshot the user was shown.
    if (!info) {
        QCoro::Task<std::optional<CloudBackupInfo>> fetch = m_service.fetchInfo(user);
        info = co_await std::move(fetch);
    }
    if (!isStillShown(context))
        co_return false;
    if (!info) {
        showSnack(messenger, QStringLiteral("No cloud backup yet — make one from your other device first."));
        co_return false;
    }
    // Read afresh, because the user may have edited songs between the banner and the press of its
    // button.
    const bool localNewer = localChangedAfter(m_preferences.getString(kLastLocalChangeAt), info->uploadedAt);
    if (!isStillShown(context))
        co_return false;
    // A newer local change forces the question even when the caller wants to skip it: with
    // skipConfirmWhenSafe true the dialog is left out only if localNewer is false.
    if (!skipConfirmWhenSafe || localNewer) {
        QCoro::Task<bool> ask = confirmCloudSync(context, *info, localNewer);
        const bool confirmed = co_await std::move(ask);
        if (!confirmed || !isStillShown(context))
            co_return false;
    }

    // Has to be switched off again on both ways out, so the handler below does it before
    // rethrowing and the normal path does it after the stamps are written.
    m_service.setRestoring(true);
    try {
        LibraryReloader* reloader = &m_reloader;
        // Handed to the service, which calls it at its own point in the restore. It captures the
        // plain pointer and returns the reloader's task directly, so no coroutine depends on the
        // lambda's lifetime.
        std::function<QCoro::Task<>()> settle = [reloader]() { return reloader->settle(); };
        QCoro::Task<> restore = m_service.restore(user, *info, std::move(settle));
        co_await std::move(restore);
        // The library is reloaded even when the page has closed meanwhile, so that no controller
        // writes its old list over a restored store.
        QCoro::Task<> reload = m_reloader.reload();
        co_await std::move(reload);
        const QString key = info->snapshotKey();
        // The library now equals the snapshot, so its change stamp becomes the snapshot's key. The
        // current time would make the restored library look newer than the backup it came from.
        // The stamps come after restore and reload, so a failure in either leaves them as they
        // were.
        QCoro::Task<> a = m_preferences.setString(kLastLocalChangeAt, key);
        QCoro::Task<> b = m_preferences.setString(kPromptedUploadAt, key);
        QCoro::Task<> c = m_preferences.setBool(kSyncedOnce, true);
        // QCoro tasks start when they are created, so all three writes are already under way and
        // are only waited for here.
        co_await std::move(a);
        co_await std::move(b);
        co_await std::move(c);
    } catch (...) {
        m_service.setRestoring(false);
        throw;
    }
    m_service.setRestoring(false);
    // The sync is complete either way; only the message depends on the page still being there.
    if (isStillShown(context))
        showSnack(messenger,
            QStringLiteral("Library synced from %1 — recordings stay on the device that made them.").arg(info->device));
    co_return true;
}

// Asks before the library is replaced and answers true only for the replace button. The dialog
// names the device and time of the snapshot, and localNewer adds a warning about changes that
// would be lost.
QCoro::Task<bool> confirmCloudSync(QWidget* context, CloudBackupInfo info, bool localNewer)
{
    auto* dialog = new AlertDialog(QStringLiteral("syncDialog"));
    dialog->setTitle(QStringLiteral("Sync from cloud?"));

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // The device name fills both %1 places and the time fills %2, all in one pass, so a percent
    // sign in the name is left alone.
    auto* text = new TextLabel(QStringLiteral("Cloud backup from %1 · %2.\n\nThis replaces the songs, setlists and gigs on "
                                              "THIS device with that snapshot. Recordings never travel: audio made on %1 "
                                              "stays there, and this device’s recordings are kept.")
                                   .arg(info.device, formatShortStamp(info.uploadedAt)),
        &TypeScale::bodyMedium, &ColorScheme::onSurfaceVariant);
    text->setObjectName(QStringLiteral("syncDialog.body"));
    text->setWordWrap(true);
    column->addWidget(text);
    if (localNewer) {
        auto* warning = new TextLabel(QStringLiteral("Careful: this device has changes from AFTER that backup. Syncing "
                                                     "will lose them — back up from here instead if this device is the "
                                                     "up-to-date one."),
            &TypeScale::bodyMedium, &ColorScheme::error);
        warning->setObjectName(QStringLiteral("syncDialog.warning"));
        warning->setWeight(600);
        warning->setWordWrap(true);
        column->addWidget(warning);
    }
    dialog->setContent(new ScrollingBody(body));

    dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, QVariant(false), QStringLiteral("syncDialog.cancel"));
    Button* replace = dialog->addAction(
        QStringLiteral("Replace this device"), ButtonKind::filled, QVariant(true), QStringLiteral("syncDialog.replace"));
    // The button takes the error colours to match the warning above it.
    if (localNewer)
        replace->setColours(uiColours().error, uiColours().onError);

    // The page can be destroyed while the dialog is open, so it is watched from before the wait.
    QPointer<QWidget> page(context);
    QCoro::Task<QVariant> shown = showDialog(context, dialog, true, QStringLiteral("syncDialog"));
    const QVariant result = co_await std::move(shown);
    // An invalid result, meaning the dialog closed without a choice, counts as a refusal, and so
    // does a page that no longer exists.
    co_return page && result.isValid() && result.toBool();
}
