#pragma once

#include "features/onboarding/paged_dialog.h"

#include <QColor>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class Navigator;
class PageScope;

// The version whose cards the app offers; the running version.
inline constexpr char kWhatsNewVersion[] = "1.2.3";

// Where a card's action goes.
enum class WhatsNewAction { none, songs, studio, gigs, tools, humCapture, loopLab, diagnostics, search, settings, backup };

struct WhatsNewCard {
    QString icon;
    QColor colour;
    QString title;
    QString body;
    WhatsNewAction action = WhatsNewAction::none;
    QString actionLabel = QStringLiteral("Show me");
};

struct WhatsNewRelease {
    QString version;
    QList<WhatsNewCard> cards;
};

// The release table, newest first.
const QList<WhatsNewRelease>& whatsNewReleases();

// Numeric order of the first three dot-separated parts (missing or unreadable parts count as 0):
// −1, 0 or 1. Not the update check's rule: "1.2" equals "1.2.0" here.
int cmpVersion(const QString& a, const QString& b);

// The cards of every release newer than seen (all releases when none was seen), at most six,
// taken in turns across the releases when there are more.
QList<WhatsNewCard> cardsSince(const std::optional<QString>& seen);

// Runs a card's action with the navigator that held the dialog.
void runWhatsNewAction(WhatsNewAction action, Navigator* navigator, PageScope& scope);

// The cards as a paged dialog under a "What's new" header. Parts: "whatsNew", "whatsNew.header",
// "whatsNew.skip", "whatsNew.action", "whatsNew.next", "whatsNew.gotIt".
class WhatsNewDialog final : public PagedDialog
{
    Q_OBJECT
public:
    static constexpr int kCapHeight = 470;

    WhatsNewDialog(QList<WhatsNewCard> cards, PageScope& scope, QWidget* parent = nullptr);

private:
    void showButtons();
    void runAction();

    QList<WhatsNewCard> m_cards;
    PageScope& m_scope;
};

// The first Home visit after an update: stores kWhatsNewVersion as seen (before showing
// anything), then shows the cards since the version seen before, if any and context still shows.
QCoro::Task<> maybeShowWhatsNew(QWidget* context, PageScope& scope);
// The cards of the running version, from Settings.
QCoro::Task<> showWhatsNewDialog(QWidget* context, PageScope& scope);
