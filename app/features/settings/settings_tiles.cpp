/*
 * Builds two rows of the settings page, each wrapping one ListTile and starting a coroutine when
 * tapped. The version row asks UpdateService for the newest release and answers with a snack or a
 * dialog; the language row starts the recogniser, lets the user pick a language and stores the
 * choice in Preferences. Each row writes its text in its own refresh(), from the state held at
 * that moment. A row can go away while its coroutine waits, so the coroutines keep the services
 * they still need in locals and check that the row is shown before touching its widgets again.
 */
#include "features/settings/settings_tiles.h"

#include "core/app_info.h"
#include "core/async.h"
#include "kit/ui/button.h"
#include "kit/ui/circular_progress.h"
#include "kit/ui/dialogs.h"
#include "core/preferences.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/list_tile.h"
#include "kit/ui/text_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/route.h"
#include "features/lyrics/ui/editor/dictation_language_sheet.h"
#include "features/settings/settings_card.h"
#include "platform/plugin_registry.h"
#include "platform/speech_to_text.h"
#include "services/update_service.h"
#include "services/update_texts.h"

#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

VersionTile::VersionTile(UpdateService& updates, bool canCheck, QWidget* parent)
    : QWidget(parent), m_updates(updates), m_canCheck(canCheck),
      m_tile(new ListTile(QStringLiteral("info_outline"), QStringLiteral("Melvarra")))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_tile->setObjectName(QStringLiteral("versionTile"));
    m_tile->setClickable(canCheck);
    column->addWidget(m_tile);
    auto* ring = new CircularProgress;
    ring->setDiameter(20);
    ring->setStrokeWidth(2);
    ring->setFixedSize(24, 24);
    // The ring becomes a child of the tile without entering a layout, so refresh() has to place it
    // by hand.
    ring->setParent(m_tile);
    ring->hide();
    m_ring = ring;
    connect(m_tile, &ListTile::clicked, this, [this] { fireAndForget(check()); });
    // Comes last because refresh() reads m_ring as well as m_tile.
    refresh();
}

void VersionTile::refresh()
{
    const QString version = QLatin1String(appinfo::kVersion);
    if (m_checking)
        m_tile->setSubtitle(QStringLiteral("Checking for updates…"));
    else if (m_canCheck)
        m_tile->setSubtitle(QStringLiteral("Version ") + version + QStringLiteral(" · tap to check for updates"));
    else
        m_tile->setSubtitle(QStringLiteral("Version ") + version);
    // The ring covers the info glyph while a check runs.
    m_tile->setIconName(m_checking ? QString() : QStringLiteral("info_outline"));
    m_ring->setVisible(m_checking);
    // Centres the 24 px ring on the tile's present height: a tile 72 px high gives y = (72 - 24) /
    // 2 = 24.
    m_ring->move(16, (m_tile->height() - m_ring->height()) / 2);
}

QCoro::Task<> VersionTile::check()
{
    if (m_checking || !m_canCheck)
        co_return;
    QPointer<VersionTile> self(this);
    UpdateService& updates = m_updates;
    // Set before the first co_await, so a second tap during the request ends at the guard above
    // and starts no other request.
    m_checking = true;
    refresh();
    const std::optional<QString> latest = co_await updates.latestWindowsVersion();
    if (!isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    // Cleared ahead of the three outcomes, so the tile is back to its idle text while a snack or
    // the dialog shows.
    m_checking = false;
    refresh();
    if (!latest) {
        showSettingsSnack(this, QStringLiteral("Couldn't reach the update server — check your connection."));
        co_return;
    }
    if (!UpdateService::isNewer(*latest)) {
        showSettingsSnack(this, QStringLiteral("You're up to date — ") + QLatin1String(appinfo::kVersion)
                + QStringLiteral(" is the latest."));
        co_return;
    }
    auto* dialog = new AlertDialog(QStringLiteral("updateDialog"));
    dialog->setIconName(QStringLiteral("system_update"));
    dialog->setTitle(QStringLiteral("Melvarra ") + *latest + QStringLiteral(" is available"));
    dialog->setMessage(updatetexts::dialogAdvice());
    // "Later" carries an invalid QVariant, which toBool() reads as false; "Download" carries true.
    dialog->addAction(QStringLiteral("Later"), ButtonKind::text, QVariant(), QStringLiteral("updateDialog.later"));
    dialog->addAction(QStringLiteral("Download"), ButtonKind::filled, true, QStringLiteral("updateDialog.download"));
    const QVariant answer = co_await showDialog(this, dialog);
    // The tile may be gone once the dialog closes, so this goes through the local reference and
    // not through m_updates.
    if (answer.toBool())
        updates.openDownloadPage();
}

DictationLanguageTile::DictationLanguageTile(Preferences& preferences, PluginRegistry& registry, QWidget* parent)
    : QWidget(parent), m_preferences(preferences), m_registry(registry),
      m_tile(new ListTile(QStringLiteral("translate"), QStringLiteral("Dictation language"), {},
          ListTileTrailing::chevron))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* card = new SettingsCard;
    m_tile->setObjectName(QStringLiteral("dictationTile"));
    m_tile->setClickable(true);
    card->addRow(m_tile);
    column->addWidget(card);
    connect(m_tile, &ListTile::clicked, this, [this] { fireAndForget(choose()); });
    refresh();
}

// Uses the stored name and not the locale id, so the subtitle can be written without starting the
// recogniser. A missing name and an empty one read the same.
void DictationLanguageTile::refresh()
{
    const QString name = m_preferences.getString(QLatin1String(kNameKey)).value_or(QString());
    m_tile->setSubtitle((name.isEmpty() ? QStringLiteral("Device default") : name)
        + QStringLiteral(" — for the Dictate button in the lyrics editor"));
}

QCoro::Task<> DictationLanguageTile::choose()
{
    QPointer<DictationLanguageTile> self(this);
    Preferences& preferences = m_preferences;
    const QString facility = QStringLiteral("speech to text");
    // The shared pointer lives in the coroutine's frame and keeps the recogniser alive across the
    // waits below. It stays null when the facility isn't registered, which leaves available false.
    std::shared_ptr<SpeechToText> speech =
        m_registry.contains(facility) ? m_registry.get<SpeechToText>(facility) : nullptr;
    bool available = false;
    if (speech) {
        try {
            if (speech->isInitialized()) {
                available = true;
            } else {
                QCoro::Task<bool> starting = speech->initialize({}, {});
                available = co_await std::move(starting);
            }
        } catch (const std::exception&) {
            // A recogniser that throws while starting counts as not available, so the user gets
            // the snack below.
            available = false;
        }
    }
    if (!isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    if (!available) {
        showSettingsSnack(self, QStringLiteral("Speech recognition isn't available on this device."));
        co_return;
    }
    QList<SpeechLanguage> languages;
    try {
        languages = co_await speech->locales();
    } catch (const std::exception&) {
        // A failed listing isn't fatal: the sheet still opens, with no languages to list.
        languages.clear();
    }
    std::sort(languages.begin(), languages.end(),
        [](const SpeechLanguage& a, const SpeechLanguage& b) { return a.name < b.name; });
    if (!isStillShown(QPointer<QWidget>(self.data())))
        co_return;
    const QString current = preferences.getString(QLatin1String(kLocaleKey)).value_or(QString());
    QCoro::Task<std::optional<QString>> choosing = chooseDictationLanguage(self, languages, current);
    const std::optional<QString> answer = co_await std::move(choosing);
    // No value means nothing was chosen, and the stored language stays. An empty id is a choice of
    // its own: the device default.
    if (!answer)
        co_return;
    const QString id = *answer;
    if (id.isEmpty()) {
        // The two keys are removed together, so the id and the name shown for it don't drift
        // apart.
        co_await preferences.remove(QLatin1String(kLocaleKey));
        co_await preferences.remove(QLatin1String(kNameKey));
    } else {
        // The sheet returns just the id, so the name is looked up in the list it was given.
        // Choosing an entry with id "de-DE" and name "German" stores both, and the subtitle then
        // starts with "German".
        QString name;
        for (const SpeechLanguage& language : languages)
            if (language.id == id)
                name = language.name;
        co_await preferences.setString(QLatin1String(kLocaleKey), id);
        co_await preferences.setString(QLatin1String(kNameKey), name);
    }
    // The choice is saved even if the row went away meanwhile; only the redraw depends on it.
    if (isStillShown(QPointer<QWidget>(self.data())))
        self->refresh();
}
