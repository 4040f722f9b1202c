/*
 * Drives the sign-in, settings and backup pages through clicks and typed keys, with a real account
 * controller behind them and a fake cloud answering its requests. A test usually signs up through
 * the controller, pushes a page, clicks, and then waits until a message, a status or a widget
 * shows that the answer has arrived. The cloud can be told to delay or refuse a request, and its
 * stored documents and sent mails show what really reached it. Local preferences and files are
 * checked beside it, to show what a success, a refusal or a failure leaves on the device.
 */
#include "settings_fixture.h"

#include "features/auth/sign_in_screen.h"
#include "features/settings/backup_screen.h"
#include "features/settings/settings_screen.h"
#include "kit/ui/list_tile.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "kit/ui/snack_bar_host.h"
#include "kit/ui/switch_row.h"
#include "kit/ui/text_label.h"
#include "models/note.h"
#include "platform/account/cloud_core.h"
#include "platform/account/rest_account_service.h"
#include "platform/account/token_store.h"
#include "support/await.h"
#include "support/fake_cloud_fixture.h"

#include <QLineEdit>
#include <QTest>

namespace {

// Reads a text member of a JSON object; a missing key gives an empty string.
QString text(const Json& j, const char* key) { return QString::fromStdString(j.value(key, std::string())); }

// The settings pages over a real account controller talking to the fake account and database
// services.
class AccountPagesTest : public SettingsTest
{
protected:
    // Replaces the world's account controller with one that talks to the fake cloud. The
    // preferences are pointed at the cloud first, because the controller's options are read from
    // them further down.
    AccountPagesTest()
    {
        cloud.pointAt(world->prefs);
        // Tokens go to a file under the test's own home directory, and the store runs on the same
        // manual clock as the service.
        store = std::make_shared<TokenStore>(nullptr, home.path() + QStringLiteral("/account.json"), &world->manualClock);
        core = std::make_shared<CloudCore>();
        service = std::make_shared<RestAccountService>(core, store, NetworkTimeouts{}, &world->manualClock);
        world->useAuth(std::make_unique<AuthController>(
            AuthController::Backend{core, service, DefaultFirebaseOptions::fromPreferences(world->prefs)}));
        // The controller starts in an initializing state. Waiting here lets a test body sign up or
        // open a page at once.
        settleUntil([this] { return world->auth->status() != AuthStatus::initializing; });
    }

    // Pushes a sign-in page, in account-creating mode if create is true. The page is given to the
    // navigator; a test that pops it has to treat the returned pointer as possibly dangling.
    SignInScreen* openSignIn(bool create = false)
    {
        auto* page = new SignInScreen(*world->auth, world->theme, create);
        push(page, QStringLiteral("signIn"));
        return page;
    }
    // Replaces the field's text by way of key events, so the page sees the input as it would from
    // a user. The line edit is found by the field's name with ".field" added.
    void type(const QString& field, const QString& value)
    {
        QLineEdit* edit = part<QLineEdit>(field + QStringLiteral(".field"));
        edit->clear();
        QTest::keyClicks(edit, value);
    }
    // The error shown to the user: a hidden label counts as no error, whatever text it still
    // holds.
    QString error() const
    {
        auto* label = part<TextLabel>(QStringLiteral("signIn.error"));
        return label->isVisible() ? label->text() : QString();
    }
    // Creates an account straight through the controller and returns once it is signed in; tests
    // of the sign-in page therefore sign out again first. It returns void because ASSERT_EQ needs
    // that, and a failed assertion leaves just this helper, not the calling test.
    void signUp(const QString& email = QStringLiteral("a@b.c"))
    {
        ASSERT_EQ(await(world->auth->createAccount(email, QStringLiteral("secret1"))), std::nullopt);
        settleUntil([this] { return world->auth->status() == AuthStatus::signedIn; });
    }

    FakeCloud cloud;
    std::shared_ptr<TokenStore> store;
    std::shared_ptr<CloudCore> core;
    std::shared_ptr<RestAccountService> service;
};

} // namespace

// Follows one user through the whole path: settings, sign-in page, switch to creating an account,
// back to settings, and the email check. The page is reached by a click here, not through
// openSignIn().
TEST_F(AccountPagesTest, ANewUserCreatesAnAccountFromSettingsAndVerifiesIt)
{
    push(new SettingsScreen(*world), QStringLiteral("settings"));
    click(QStringLiteral("accountSection.signIn"));
    ASSERT_NE(window.findChild<SignInScreen*>(), nullptr);
    EXPECT_TRUE(part(QStringLiteral("signIn.forgot"))->isVisible());
    click(QStringLiteral("signIn.flip"));
    EXPECT_FALSE(part(QStringLiteral("signIn.forgot"))->isVisible());
    // The blanks round the email must be gone by the time the account tile shows it.
    type(QStringLiteral("signIn.email"), QStringLiteral(" a@b.c "));
    type(QStringLiteral("signIn.password"), QStringLiteral("secret1"));
    click(QStringLiteral("signIn.submit"));
    // The page closes by itself once the account exists, which uncovers the settings page it was
    // opened from.
    settleUntil([this] { return window.findChild<SignInScreen*>() == nullptr; });
    EXPECT_EQ(navigator->top()->name(), QStringLiteral("settings"));
    auto* who = part<ListTile>(QStringLiteral("accountSection.name"));
    EXPECT_EQ(who->title(), QStringLiteral("a@b.c"));
    EXPECT_EQ(who->subtitle(), QStringLiteral("Signed in"));
    EXPECT_TRUE(part(QStringLiteral("accountSection.verify"))->isVisible());

    click(QStringLiteral("accountSection.resend"));
    settleUntil([this] { return !snackText().isEmpty(); });
    EXPECT_EQ(snackText(), QStringLiteral("Verification email sent — check your inbox."));
    // Takes the first message away, so that the next text read comes from the next click.
    snackBars->hideCurrent();
    settle();
    click(QStringLiteral("accountSection.clicked"));
    settleUntil([this] { return snackText().startsWith(QStringLiteral("Not verified")); });
    EXPECT_EQ(snackText(), QStringLiteral("Not verified yet — click the link in the email first."));
    // Marks the address as verified in the cloud alone. The app learns of it when the button is
    // clicked again and it asks anew.
    cloud.verifyEmail(QStringLiteral("a@b.c"));
    click(QStringLiteral("accountSection.clicked"));
    settleUntil([this] { return snackText() == QStringLiteral("Email verified — all set!"); });
    // The row must be gone, not merely hidden, so the search has to find nothing.
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("accountSection.verify")), nullptr);
}

TEST_F(AccountPagesTest, SignInShowsTheControllersAnswersAndSendsNothingBlank)
{
    signUp();
    await(world->auth->signOut());
    openSignIn();
    // Forgets the requests made by signing up and out, so that the check below counts just what
    // the form sends.
    cloud.clearRequests();
    type(QStringLiteral("signIn.email"), QStringLiteral("   "));
    type(QStringLiteral("signIn.password"), QStringLiteral("x"));
    click(QStringLiteral("signIn.submit"));
    // Checked without waiting: the page refuses an email of blanks by itself, before a request is
    // made.
    EXPECT_EQ(error(), QStringLiteral("Enter your email and a password."));
    EXPECT_TRUE(cloud.requests().empty());

    type(QStringLiteral("signIn.email"), QStringLiteral("a@b.c"));
    type(QStringLiteral("signIn.password"), QStringLiteral("not-it"));
    click(QStringLiteral("signIn.submit"));
    // The wrong password is refused by the cloud, so this error arrives later and has to be waited
    // for.
    settleUntil([this] { return !error().isEmpty(); });
    EXPECT_EQ(error(), QStringLiteral("Wrong email or password."));
    saveReview(QStringLiteral("settings-signin-error-classic-light"));
    click(QStringLiteral("signIn.flip"));
    // The wait below depends on this too: with the old error still showing, it would end at once
    // on the wrong text.
    EXPECT_EQ(error(), QString()) << "flipping the mode clears the error";
    // Only the password is typed again. The email stays in its field across the flip and belongs
    // to an existing account, so creating it is refused.
    type(QStringLiteral("signIn.password"), QStringLiteral("secret1"));
    click(QStringLiteral("signIn.submit"));
    settleUntil([this] { return !error().isEmpty(); });
    EXPECT_EQ(error(), QStringLiteral("There’s already an account with that email — try signing in."));
}

// Unlike the email, the password keeps its blanks. It is set through the controller and then typed
// into the page; if the page trimmed it, the sign-in would be refused and the page would stay
// open.
TEST_F(AccountPagesTest, APasswordIsSentWithItsBlanksAndASignInClosesThePage)
{
    ASSERT_EQ(await(world->auth->createAccount(QStringLiteral("p@b.c"), QStringLiteral("  pw12  "))), std::nullopt);
    await(world->auth->signOut());
    openSignIn();
    type(QStringLiteral("signIn.email"), QStringLiteral("p@b.c"));
    type(QStringLiteral("signIn.password"), QStringLiteral("  pw12  "));
    click(QStringLiteral("signIn.submit"));
    settleUntil([this] { return window.findChild<SignInScreen*>() == nullptr; });
    EXPECT_EQ(world->auth->status(), AuthStatus::signedIn);
}

TEST_F(AccountPagesTest, ForgotPasswordNeedsAnEmailThenMailsOnce)
{
    signUp();
    await(world->auth->signOut());
    openSignIn();
    click(QStringLiteral("signIn.forgot"));
    EXPECT_EQ(error(), QStringLiteral("Type your email above first, then tap this."));
    type(QStringLiteral("signIn.email"), QStringLiteral("a@b.c"));
    click(QStringLiteral("signIn.forgot"));
    settleUntil([this] { return !snackText().isEmpty(); });
    EXPECT_EQ(snackText(), QStringLiteral("Password reset email sent to a@b.c."));
    // Counted by type, so that mails of another kind do not matter. One in total also shows that
    // the first tap, made without an email, sent nothing.
    int resets = 0;
    for (const Json& mail : cloud.mails())
        resets += text(mail, "type") == QStringLiteral("PASSWORD_RESET");
    EXPECT_EQ(resets, 1);
}

TEST_F(AccountPagesTest, WhileBusyEveryButtonIsDisabledAndALateAnswerIsDropped)
{
    signUp();
    await(world->auth->signOut());
    // Holds the answer back for 800 ms, which leaves the page busy long enough to look at its
    // buttons and to close it.
    cloud.delay(QStringLiteral("signInWithPassword"), 800);
    openSignIn();
    type(QStringLiteral("signIn.email"), QStringLiteral("a@b.c"));
    type(QStringLiteral("signIn.password"), QStringLiteral("wrong"));
    click(QStringLiteral("signIn.submit"));
    for (const char* name : {"signIn.submit", "signIn.flip", "signIn.forgot", "signIn.notNow"})
        EXPECT_FALSE(part(QLatin1String(name))->isEnabled()) << name;
    saveReview(QStringLiteral("settings-signin-busy-classic-light"));
    // A QPointer turns null when its object is deleted, so it can be asked about the page after
    // the page has gone.
    QPointer<SignInScreen> page = window.findChild<SignInScreen*>();
    navigator->pop();
    settleUntil([&] { return page.isNull(); });
    // The answer arrives for a page that has gone: nothing to show, nothing breaks.
    QTest::qWait(1000);
    // The second spent waiting is longer than the 800 ms delay, so the answer has come in by now,
    // with no page left to take it. The password was wrong, so the status stays signed out.
    settle();
    EXPECT_EQ(world->auth->status(), AuthStatus::signedOut);
}

// Takes pictures in both themes and both modes and expects nothing of them. The theme is set
// before a page is opened, so that the page is built with it.
TEST_F(AccountPagesTest, ReviewPicturesOfTheSignInModes)
{
    for (const bool dark : {false, true}) {
        await(world->theme.setThemeMode(dark ? ThemeMode::dark : ThemeMode::light));
        const QString look = dark ? QStringLiteral("-classic-dark") : QStringLiteral("-classic-light");
        openSignIn(false);
        saveReview(QStringLiteral("settings-signin-signin") + look);
        navigator->pop();
        openSignIn(true);
        saveReview(QStringLiteral("settings-signin-create") + look);
        navigator->pop();
        settle();
    }
}

TEST_F(AccountPagesTest, SignOutAsksFirst)
{
    signUp();
    push(new SettingsScreen(*world), QStringLiteral("settings"));
    saveReview(QStringLiteral("settings-settings-signedin-classic-light"));
    click(QStringLiteral("accountSection.signOut"));
    // Cancelling must leave the session alone; a second click then opens the dialog afresh for the
    // real sign-out.
    click(QStringLiteral("signOutDialog.cancel"));
    EXPECT_EQ(world->auth->status(), AuthStatus::signedIn);
    click(QStringLiteral("accountSection.signOut"));
    click(QStringLiteral("signOutDialog.confirm"));
    settleUntil([this] { return world->auth->status() == AuthStatus::signedOut; });
    // The status changes first and the page follows, so the return of the sign-in tile is awaited
    // separately.
    settleUntil([this] { return window.findChild<QWidget*>(QStringLiteral("accountSection.signIn")) != nullptr; });
}

TEST_F(AccountPagesTest, BackUpNowThenDeleteTheAccountLeavesNothingInTheCloud)
{
    signUp();
    // The id is needed for the cloud paths even after the account is deleted, when the controller
    // has no user to ask.
    const QString uid = world->auth->user()->uid();
    push(new BackupScreen(*world), QStringLiteral("backup"));
    EXPECT_EQ(part<ListTile>(QStringLiteral("cloudTiles.backUpNow"))->subtitle(),
        QStringLiteral("No backup from this device yet"));
    click(QStringLiteral("cloudTiles.backUpNow"));
    // Ends on failure as well as on success, so that a failed backup is reported with its message
    // by the next line instead of as a wait that ran out.
    settleUntil([this] { return snackText() == QStringLiteral("Backed up to your account.") || snackText().startsWith(QStringLiteral("Backup failed")); });
    EXPECT_EQ(snackText(), QStringLiteral("Backed up to your account."));
    EXPECT_EQ(part<ListTile>(QStringLiteral("cloudTiles.backUpNow"))->subtitle(),
        QStringLiteral("Last backup from this device just now"));
    EXPECT_TRUE(world->prefs.getString(QStringLiteral("cloud.lastUploadAt")).has_value());
    EXPECT_FALSE(cloud.listDocuments(QStringLiteral("users/") + uid + QStringLiteral("/backup")).empty());
    saveReview(QStringLiteral("settings-backup-signedin-classic-light"));

    navigator->pop();
    push(new SettingsScreen(*world), QStringLiteral("settings"));
    // Makes the cloud refuse one deletion because the sign-in is too old. The refusal is used up
    // by the first try, so the second goes through.
    cloud.force(QStringLiteral("POST"), QStringLiteral("accounts:delete"), 400, QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"), 1);
    click(QStringLiteral("accountSection.delete"));
    click(QStringLiteral("deleteAccountDialog.confirm"));
    // The message of the backup may still be showing, so the wait passes over it until a different
    // one appears.
    settleUntil([this] { return !snackText().isEmpty() && snackText() != QStringLiteral("Backed up to your account."); });
    EXPECT_EQ(snackText(),
        QStringLiteral("For safety, deleting needs a fresh sign-in. Sign out, sign back in, then try again."));
    // A refused deletion must leave the backup where it is; otherwise the user would keep the
    // account but lose its data.
    EXPECT_FALSE(cloud.listDocuments(QStringLiteral("users/") + uid + QStringLiteral("/backup")).empty());

    click(QStringLiteral("accountSection.delete"));
    click(QStringLiteral("deleteAccountDialog.confirm"));
    settleUntil([this] { return snackText() == QStringLiteral("Account deleted."); });
    // Deleting the account takes its backup documents along, which needs the id saved at the
    // start.
    EXPECT_TRUE(cloud.listDocuments(QStringLiteral("users/") + uid + QStringLiteral("/backup")).empty());
}

TEST_F(AccountPagesTest, WhileAnUploadRunsEveryTileIsDisabled)
{
    signUp();
    // Slows requests for the backup by 600 ms, so that the upload is still running when the tiles
    // are checked.
    cloud.delay(QStringLiteral("backup"), 600);
    push(new BackupScreen(*world), QStringLiteral("backup"));
    click(QStringLiteral("cloudTiles.backUpNow"));
    // Every tile is locked, not just the one clicked, so a sync or a second upload cannot begin in
    // the middle of this one.
    for (const char* name : {"cloudTiles.autoBackup", "cloudTiles.backUpNow", "cloudTiles.autoSync", "cloudTiles.syncNow"})
        EXPECT_FALSE(part(QLatin1String(name))->isEnabled()) << name;
    saveReview(QStringLiteral("settings-backup-busy-classic-light"));
    settleUntil([this] { return !snackText().isEmpty(); });
    EXPECT_TRUE(part(QStringLiteral("cloudTiles.syncNow"))->isEnabled());
}

TEST_F(AccountPagesTest, CloudBackupOffOnlyStoresOnUploadsAtOnce)
{
    signUp();
    push(new BackupScreen(*world), QStringLiteral("backup"));
    const QString uid = world->auth->user()->uid();
    // The setting is on at first, so this click turns it off.
    click(QStringLiteral("cloudTiles.autoBackup"));
    EXPECT_EQ(world->prefs.getBool(QStringLiteral("cloud.autoBackup")), false);
    // Gives an upload started by mistake the chance to happen before the cloud is checked for
    // documents.
    settle();
    EXPECT_TRUE(cloud.listDocuments(QStringLiteral("users/") + uid + QStringLiteral("/backup")).empty());
    click(QStringLiteral("cloudTiles.autoBackup"));
    // Turning the setting on is enough to start an upload; the backup tile itself is not clicked.
    settleUntil([this] { return snackText() == QStringLiteral("Backed up to your account."); });
    EXPECT_EQ(world->prefs.getBool(QStringLiteral("cloud.autoBackup")), true);
    EXPECT_FALSE(cloud.listDocuments(QStringLiteral("users/") + uid + QStringLiteral("/backup")).empty());
}

TEST_F(AccountPagesTest, ASyncFromADamagedSnapshotFailsAndChangesNoStore)
{
    signUp();
    auto note = std::make_shared<Note>();
    note->title = QStringLiteral("Kept");
    await(world->notesController.save(note));
    // The file is read directly below, so pending writes have to be finished first. Otherwise the
    // later comparison could fail because of this note's own save.
    await(world->notesController.settleWrites());
    QFile notes(world->dataDir + QStringLiteral("/notes.json"));
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    const QByteArray before = notes.readAll();
    notes.close();

    const QString base = QStringLiteral("users/") + world->auth->user()->uid() + QStringLiteral("/backup/");
    // The first chunk is cut short: 8 base64 characters decode to 6 bytes, the text [{"id" without
    // its end.
    cloud.putDocument(base + QStringLiteral("notes_0"),
        Json{{"data", {{"stringValue", QByteArray(R"([{"id":"n1"}])").toBase64().left(8).toStdString()}}}});
    // The second chunk exists but has no data field. The index document below announces two chunks
    // for the notes, so the sync has to ask for this one.
    cloud.putDocument(base + QStringLiteral("notes_1"), Json{{"other", {{"stringValue", "x"}}}});
    cloud.putDocument(base + QStringLiteral("meta"),
        Json{{"uploadedAt", {{"timestampValue", "2026-12-19T09:07:00Z"}}}, {"device", {{"stringValue", "Linux (other)"}}},
            {"stores", {{"mapValue", {{"fields", {{"notes", {{"integerValue", "2"}}}}}}}}}});

    push(new BackupScreen(*world), QStringLiteral("backup"));
    click(QStringLiteral("cloudTiles.syncNow"));
    // Syncing replaces what is on the device, so the page asks before it begins.
    settleUntil([this] { return window.findChild<QWidget*>(QStringLiteral("syncDialog.replace")) != nullptr; });
    click(QStringLiteral("syncDialog.replace"));
    // Waits for the prefix alone, so that a different reason shows up as a failed comparison on
    // the next line, with its text.
    settleUntil([this] { return snackText().startsWith(QStringLiteral("Sync failed: ")); });
    EXPECT_EQ(snackText(), QStringLiteral("Sync failed: chunk notes_1 is empty"));
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    // Byte for byte the same file: the failure has to come before the local notes are touched.
    EXPECT_EQ(notes.readAll(), before);
    // A failed sync must also end the busy state, or the user could not try again.
    settleUntil([this] { return part(QStringLiteral("cloudTiles.syncNow"))->isEnabled(); });
}
