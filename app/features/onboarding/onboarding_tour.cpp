/*
 * Builds a paged dialog of three fixed pages and an optional account page, and swaps its buttons
 * as the pages turn. The base class emits pageChanged, and showButtons then picks one of three
 * button sets from the current page and m_offerAccount. showOnboardingTour decides on the account
 * page from the sign-in status and waits until the dialog has closed. createAccount closes the
 * tour first, then opens sign-in on the navigator it looked up beforehand.
 */
#include "features/onboarding/onboarding_tour.h"

#include "kit/furniture/app_routes.h"
#include "kit/furniture/page_scope.h"
#include "kit/ui/button.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "services/auth/auth_controller.h"

namespace {

Button* button(const QString& name, const QString& label, ButtonKind kind)
{
    auto* b = new Button(label, kind);
    b->setObjectName(name);
    return b;
}

} // namespace

// Static, because the constructor needs the list for its base class before this object's own
// members exist.
QList<DialogPage> OnboardingTour::pages(bool offerAccount)
{
    QList<DialogPage> list{
        {QStringLiteral("lyrics"), QColor::fromRgba(0xFF2563EB), QStringLiteral("Songs — write it"),
            QStringLiteral("Your pocket studio starts here. Capture an idea in seconds: a lyric, a hum into the mic, "
                           "a chord. Paste a whole chord sheet from Ultimate Guitar and it converts itself. Key, capo "
                           "and album live right on the song’s banner.")},
        {QStringLiteral("equalizer"), QColor::fromRgba(0xFF9D174D), QStringLiteral("Studio — record it"),
            QStringLiteral("Lay down a guitar, then sing over it, then stack more layers — each track named, mixable "
                           "and re-recordable, with a timeline showing the whole stack. It lines your takes up for "
                           "you, even recorded on the speaker.")},
        {QStringLiteral("queue_music"), QColor::fromRgba(0xFF7C3AED), QStringLiteral("Gigs — perform it"),
            QStringLiteral("Every gig is an event: date, venue, running order. Perform hands-free from the stage view "
                           "— big scrolling lyrics & chords, transpose, foot-pedal keys — and print the whole set as "
                           "a songbook for the band.")},
    };
    // The account page must stay last: showButtons recognises it by being on the last page with
    // m_offerAccount set.
    if (offerAccount)
        list.append({QStringLiteral("cloud_done"), QColor::fromRgba(0xFF0EA5E9), QStringLiteral("Never lose a song"),
            QStringLiteral("Create a free account and your writing backs itself up to it: songs, lyrics, chords, "
                           "setlists and gigs, waiting for you on a new phone. Recordings never upload — they stay on "
                           "the device, in the full local backups.")});
    return list;
}

// The scope is held by reference and must outlive the tour.
OnboardingTour::OnboardingTour(PageScope& scope, bool offerAccount, QWidget* parent)
    : PagedDialog(QStringLiteral("tour"), kCapHeight, pages(offerAccount), nullptr, parent)
    , m_scope(scope)
    , m_offerAccount(offerAccount)
{
    connect(this, &PagedDialog::pageChanged, this, &OnboardingTour::showButtons);
    // Opening on page 0 emits no pageChanged, so the first set of buttons is made here.
    showButtons();
}

void OnboardingTour::showButtons()
{
    // With the account page there are four pages: 0 to 2 get Skip and Next, and page 3 gets the
    // account pair. The buttons are made anew on each change, since setButtons discards the
    // previous ones.
    if (!onLastPage()) {
        Button* skip = button(QStringLiteral("tour.skip"), QStringLiteral("Skip"), ButtonKind::text);
        Button* next = button(QStringLiteral("tour.next"), QStringLiteral("Next"), ButtonKind::filled);
        connect(skip, &QAbstractButton::clicked, this, &PagedDialog::close);
        connect(next, &QAbstractButton::clicked, this, &PagedDialog::next);
        setButtons({skip}, {next});
    } else if (m_offerAccount) {
        Button* later = button(QStringLiteral("tour.maybeLater"), QStringLiteral("Maybe later"), ButtonKind::text);
        Button* create = button(QStringLiteral("tour.createAccount"), QStringLiteral("Create account"), ButtonKind::filled);
        create->setIconName(QStringLiteral("cloud_done"));
        connect(later, &QAbstractButton::clicked, this, &PagedDialog::close);
        connect(create, &QAbstractButton::clicked, this, &OnboardingTour::createAccount);
        setButtons({later}, {create});
    } else {
        Button* start = button(QStringLiteral("tour.getStarted"), QStringLiteral("Get started"), ButtonKind::filled);
        // On the last page next() closes the dialog, so this button ends the tour.
        connect(start, &QAbstractButton::clicked, this, &PagedDialog::next);
        setButtons({}, {start});
    }
}

void OnboardingTour::createAccount()
{
    // The navigator and a copy of the sign-in factory are taken before close(), so nothing after
    // it depends on the tour still being in the widget tree.
    Navigator* navigator = Navigator::of(this, true);
    const std::function<QWidget*(bool, bool)> signIn = m_scope.routes().signIn;
    close();
    // An ordinary page with a back button, not the start-up gate.
    if (navigator && signIn)
        if (QWidget* page = signIn(false, true))
            navigator->pushRoute(new Route(RouteKind::page, page, QStringLiteral("signIn")));
}

QCoro::Task<> showOnboardingTour(QWidget* context, PageScope& scope, const AuthController& auth)
{
    // Any status other than signedOut leaves the tour at three pages. It is read once, so a later
    // change of status does not alter an open tour.
    const bool offerAccount = auth.status() == AuthStatus::signedOut;
    co_await showDialog(context, new OnboardingTour(scope, offerAccount), false, QStringLiteral("onboardingTour"));
}
