/*
 * Picks the what's-new cards a user has not been offered yet, shows them in a paged dialog and
 * carries out the action of the chosen card. maybeShowWhatsNew reads the stored version, lets
 * cardsSince select from the release table, stores the running version and then opens the dialog.
 * showWhatsNewDialog skips the stored version and takes the running version's cards directly.
 * Inside the dialog the current page number indexes the card list, so the buttons are rebuilt on
 * each page change, and a card's action closes the dialog before runWhatsNewAction navigates.
 */
#include "features/onboarding/whats_new.h"

#include "core/async.h"
#include "core/preferences.h"
#include "kit/furniture/app_routes.h"
#include "kit/furniture/page_scope.h"
#include "kit/furniture/shell_control.h"
#include "kit/furniture/tool_lookup.h"
#include "kit/ui/button.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/text_label.h"

#include <QHBoxLayout>
#include <QStringList>

namespace {

// An absent value means no version was seen, which makes every release a candidate in cardsSince.
const QString kSeenKey = QStringLiteral("whatsnew.seen");
constexpr qsizetype kMaxCards = 6;

int part(const QStringList& parts, int i)
{
    if (i >= parts.size())
        return 0;
    // toInt rejects a part with trailing text as a whole, so "3-beta" counts as 0, not 3.
    bool ok = false;
    const int value = parts[i].toInt(&ok);
    return ok ? value : 0;
}

Button* button(const QString& name, const QString& label, ButtonKind kind)
{
    auto* b = new Button(label, kind);
    b->setObjectName(name);
    return b;
}

// Keeps one page per card in the same order; showButtons and runAction rely on this when they use
// page() as an index into m_cards.
QList<DialogPage> pagesOf(const QList<WhatsNewCard>& cards)
{
    QList<DialogPage> pages;
    for (const WhatsNewCard& card : cards)
        pages.append({card.icon, card.colour, card.title, card.body});
    return pages;
}

QWidget* header()
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("whatsNew.header"));
    // The layout belongs to row, so the widgets added below become children of row and are deleted
    // with it.
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->setSpacing(8);
    layout->addWidget(new IconLabel(QStringLiteral("celebration"), 20, &ColorScheme::primary));
    auto* label = new TextLabel(QStringLiteral("What's new"), &TypeScale::titleMedium, &ColorScheme::onSurface);
    label->setWeight(700);
    layout->addWidget(label, 1);
    return row;
}

void push(Navigator* navigator, const std::function<QWidget*()>& makePage, const QString& name)
{
    if (!navigator || !makePage)
        return;
    // A route left unset or a factory that returns null ends here without any navigation.
    if (QWidget* page = makePage())
        navigator->pushRoute(new Route(RouteKind::page, page, name));
}

void goTool(Navigator* navigator, PageScope& scope, const QString& toolId)
{
    // An id the lookup does not know makes the action do nothing.
    if (!navigator || !scope.toolLookup().toolById(toolId))
        return;
    // runWhatsNewAction is not a coroutine, so the task is detached instead of awaited.
    fireAndForget(scope.toolLookup().openTool(navigator, toolId));
}

} // namespace

int cmpVersion(const QString& a, const QString& b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    for (int i = 0; i < 3; ++i) {
        // Parts compare as numbers: "1.0.9" against "1.0.38" gives 9 < 38 and so -1, where a text
        // comparison would put "1.0.9" last.
        const int l = part(left, i);
        const int r = part(right, i);
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

QList<WhatsNewCard> cardsSince(const std::optional<QString>& seen)
{
    QList<const WhatsNewRelease*> taken;
    for (const WhatsNewRelease& release : whatsNewReleases()) {
        // Stopping at the first release that is not newer is enough because the table runs newest
        // first. With "1.1.2" seen, 1.2.3, 1.2.2 and 1.2.0 are taken and the scan ends at 1.1.2.
        if (seen && cmpVersion(release.version, *seen) <= 0)
            break;
        // The pointers stay valid because the table is a static that is not changed after it is
        // built.
        taken << &release;
    }
    QList<WhatsNewCard> all;
    for (const WhatsNewRelease* release : taken)
        all += release->cards;
    if (all.size() <= kMaxCards)
        return all;
    // Fair across releases: each one's first card, then each one's second, …
    QList<WhatsNewCard> picked;
    // With "1.0.38" seen there are eight candidates: three from 1.2.0, two from 1.1.2 and three
    // from 1.1.0. Two rounds over those releases fill the six places, and the third cards of 1.2.0
    // and 1.1.0 are left out.
    for (qsizetype k = 0;; ++k) {
        bool tookAny = false;
        for (const WhatsNewRelease* release : taken) {
            if (k >= release->cards.size())
                continue;
            picked << release->cards[k];
            tookAny = true;
            if (picked.size() == kMaxCards)
                return picked;
        }
        if (!tookAny)
            return picked;
    }
}

void runWhatsNewAction(WhatsNewAction action, Navigator* navigator, PageScope& scope)
{
    ShellControl* shell = scope.shell();
    const AppRoutes& routes = scope.routes();
    switch (action) {
    case WhatsNewAction::none:
        return;
    case WhatsNewAction::songs:
    case WhatsNewAction::studio:
    case WhatsNewAction::gigs:
    case WhatsNewAction::tools:
        // The tab index is the distance from songs: studio gives 1, gigs 2 and tools 3. These four
        // enumerators must stay adjacent and in the shell's tab order, or cards open the wrong
        // space.
        if (shell)
            shell->switchTo(int(action) - int(WhatsNewAction::songs), navigator);
        return;
    case WhatsNewAction::humCapture:
        goTool(navigator, scope, QStringLiteral("humCapture"));
        return;
    case WhatsNewAction::loopLab:
        goTool(navigator, scope, QStringLiteral("loopLab"));
        return;
    case WhatsNewAction::diagnostics:
        push(navigator, routes.recordingDiagnostics, QStringLiteral("recordingDiagnostics"));
        return;
    case WhatsNewAction::search:
        push(navigator, routes.globalSearch, QStringLiteral("globalSearch"));
        return;
    case WhatsNewAction::settings:
        push(navigator, routes.settings, QStringLiteral("settings"));
        return;
    case WhatsNewAction::backup:
        push(navigator, routes.backup, QStringLiteral("backup"));
        return;
    }
}

// The base class is initialised before the members, so pagesOf reads cards before they are moved
// into m_cards. The scope is kept by reference and must outlive the dialog.
WhatsNewDialog::WhatsNewDialog(QList<WhatsNewCard> cards, PageScope& scope, QWidget* parent)
    : PagedDialog(QStringLiteral("whatsNew"), kCapHeight, pagesOf(cards), header(), parent)
    , m_cards(std::move(cards))
    , m_scope(scope)
{
    connect(this, &PagedDialog::pageChanged, this, &WhatsNewDialog::showButtons);
    // The signal was connected only after the base was built, so the first page's buttons need
    // this direct call.
    showButtons();
}

void WhatsNewDialog::showButtons()
{
    const bool last = !m_cards.isEmpty() && onLastPage();
    QList<QWidget*> left;
    QList<QWidget*> right;
    if (!last) {
        Button* skip = button(QStringLiteral("whatsNew.skip"), QStringLiteral("Skip"), ButtonKind::text);
        connect(skip, &QAbstractButton::clicked, this, &PagedDialog::close);
        left << skip;
    }
    // The bounds check also covers an empty card list. A card without an action gets no button,
    // even though its actionLabel has a default text.
    if (page() < m_cards.size() && m_cards[page()].action != WhatsNewAction::none) {
        Button* action = button(QStringLiteral("whatsNew.action"), m_cards[page()].actionLabel, ButtonKind::text);
        connect(action, &QAbstractButton::clicked, this, &WhatsNewDialog::runAction);
        right << action;
    }
    Button* next = last ? button(QStringLiteral("whatsNew.gotIt"), QStringLiteral("Got it"), ButtonKind::filled)
                        : button(QStringLiteral("whatsNew.next"), QStringLiteral("Next"), ButtonKind::filled);
    // Next and "Got it" share this slot; only their name and label differ.
    connect(next, &QAbstractButton::clicked, this, &PagedDialog::next);
    right << next;
    setButtons(left, right);
}

void WhatsNewDialog::runAction()
{
    // Everything needed later is fetched before close(): the action is copied, and the navigator
    // is looked up while the dialog is still in place. No member is read afterwards, so the action
    // does not depend on the dialog surviving its closing.
    const WhatsNewAction action = m_cards[page()].action;
    Navigator* navigator = Navigator::of(this, true);
    PageScope& scope = m_scope;
    // The dialog goes first, so the target shows with nothing over it.
    close();
    runWhatsNewAction(action, navigator, scope);
}

QCoro::Task<> maybeShowWhatsNew(QWidget* context, PageScope& scope)
{
    // The widget can be destroyed while the coroutine is suspended; the QPointer then turns null
    // instead of dangling.
    QPointer<QWidget> page(context);
    // This reference and scope are used across suspension points, so the PageScope must live until
    // the task ends.
    Preferences& prefs = scope.preferences();
    // Read before the new version is stored, since cardsSince needs the old one. A missing value
    // also differs from the current version, so a first run writes the key too.
    const std::optional<QString> seen = prefs.getString(kSeenKey);
    const QList<WhatsNewCard> cards = cardsSince(seen);
    const QString current = QString::fromLatin1(kWhatsNewVersion);
    // Stored before anything shows, so the cards are offered once even if the app closes meanwhile.
    if (seen != current)
        co_await prefs.setString(kSeenKey, current);
    // Checked after the write because the user may have left the page while it was pending.
    if (cards.isEmpty() || !isStillShown(page))
        co_return;
    co_await showDialog(page, new WhatsNewDialog(cards, scope), true, QStringLiteral("whatsNewDialog"));
}

QCoro::Task<> showWhatsNewDialog(QWidget* context, PageScope& scope)
{
    // The match is on the exact version text, and the stored seen version is neither read nor
    // changed. Without a matching release the list stays empty.
    QList<WhatsNewCard> cards;
    for (const WhatsNewRelease& release : whatsNewReleases())
        if (release.version == QLatin1String(kWhatsNewVersion))
            cards = release.cards;
    co_await showDialog(context, new WhatsNewDialog(cards, scope), true, QStringLiteral("whatsNewDialog"));
}
