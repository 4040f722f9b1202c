/*
 * Guides one demo from the studio's layers to a shared file. exportDemo collects the unmuted
 * layers, asks about missing ones, lets pickExportQuality show the sheet, then mixes to a WAV in
 * the temp folder, polishes it in place, encodes it if asked and hands it on. Each step is a
 * coroutine wait during which the studio may close, so a QPointer to the shared DemoStudioState is
 * tested before the state is used for the next dialog or message. The state's m_exporting flag
 * spans the work from the mix to the end and keeps a second export from starting.
 */
#include "features/practice/screens/studio/studio_export.h"

#include "core/app_log.h"
#include "core/async.h"
#include "core/preferences.h"
#include "features/practice/jobs/effect_settings_of.h"
#include "features/practice/jobs/mix_jobs.h"
#include "features/practice/screens/studio/demo_studio_state.h"
#include "features/practice/screens/studio/practice_scope.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/list_tile.h"
#include "kit/ui/navigator.h"
#include "kit/ui/share_actions.h"
#include "kit/ui/switch_row.h"
#include "kit/ui/text_label.h"
#include "services/audio_encoder_client.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QPointer>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QString kQualityKey = QStringLiteral("studio.exportQuality");
const QString kPolishKey = QStringLiteral("studio.exportPolish");

// Reverse of qualityName, done by comparing against its output so that the two cannot drift apart.
// A new quality must join this list too, or its stored name would not be recognised. An unknown or
// unset name gives nullopt, and then no tile is tagged as last used.
std::optional<ExportQuality> qualityNamed(const QString& name)
{
    for (ExportQuality q : {ExportQuality::lossless, ExportQuality::high, ExportQuality::compact})
        if (StudioExport::qualityName(q) == name)
            return q;
    return std::nullopt;
}

} // namespace

// These names are written to the preferences and also end the tiles' object names. Renaming one
// makes a choice saved earlier unreadable for qualityNamed.
QString StudioExport::qualityName(ExportQuality quality)
{
    switch (quality) {
    case ExportQuality::lossless:
        return QStringLiteral("lossless");
    case ExportQuality::high:
        return QStringLiteral("high");
    case ExportQuality::compact:
        return QStringLiteral("compact");
    }
    // Reached only by a value outside the enum, since each enumerator returns above.
    return {};
}

QString StudioExport::sizeText(double bytes)
{
    // The limit is 0.95 of 1048576, so sizes just under a megabyte already read as "~1.0 MB" or
    // "~0.95" rounded up, not as a large KB figure. One minute at 128 kbit/s is 960000 bytes,
    // below the limit: 937.5 rounds to "~938 KB".
    if (bytes < 996147.2)
        return QStringLiteral("~%1 KB").arg(std::llround(bytes / 1024));
    const double mb = bytes / 1048576.0;
    // One decimal up to and including 10 MB, none above. 1440000 bytes give 1.37, shown as "~1.4
    // MB"; 10584000 bytes give 10.09, shown as "~10 MB".
    return QStringLiteral("~%1 MB").arg(mb, 0, 'f', bytes > 10485760.0 ? 0 : 1);
}

QString StudioExport::exportFileName(const QString& title)
{
    QString name = title.trimmed();
    // Tested after trimming, so a title of spaces alone also becomes "demo".
    if (name.isEmpty())
        name = QStringLiteral("demo");
    // Replaces one character by one, so the length stays the same: "Riff: take 2/3" becomes "Riff_
    // take 2_3".
    for (QChar& c : name) {
        // A pasted line break would make the save fail, as the listed characters would.
        if (c.unicode() < 0x20 || QStringLiteral("<>:\"/\\|?*").contains(c))
            c = QLatin1Char('_');
    }
    // exportDemo swaps the last four characters for ".m4a", so the name has to end in a
    // four-character extension.
    return name + QStringLiteral(" (demo).wav");
}

// Shows the sheet and waits for a tile to close it with a quality. The polish switch doesn't close
// the sheet; its value is collected on the side and counts only once a tile is picked. Dismissing
// the sheet leaves both preferences as they were.
QCoro::Task<std::optional<std::pair<ExportQuality, bool>>> StudioExport::pickExportQuality()
{
    QPointer<DemoStudioState> state(&m_state);
    Preferences& prefs = m_state.scope().preferences();
    // Polish is on until the user has stored another choice.
    const bool storedPolish = prefs.getBool(kPolishKey).value_or(true);
    const std::optional<ExportQuality> last = qualityNamed(prefs.getString(kQualityKey).value_or(QString()));
    if (!m_state.stillShown())
        co_return std::nullopt;
    const double seconds = double(m_state.songTotal()) / 1000.0;
    const auto& tracks = m_state.project()->tracks;
    // The size guess counts two channels as soon as one layer is panned away from the centre,
    // otherwise one. All the project's tracks are looked at here, muted ones included.
    const bool panned = std::any_of(tracks.begin(), tracks.end(), [](const auto& t) { return t->pan != 0.0; });
    // Samples per second, times seconds, times two bytes, times channels. One minute gives 5292000
    // bytes in mono and 10584000 in stereo.
    const double wavBytes = 44100 * seconds * 2 * (panned ? 2 : 1);
    // Bits per second divided by 8. The two rates match the 128 and 192 that exportDemo passes to
    // the encoder; change them together or the sheet shows wrong sizes.
    const double compactBytes = 128000 * seconds / 8;
    const double highBytes = 192000 * seconds / 8;

    // Shared between the switch's handler and this coroutine, because the value is read after the
    // sheet has closed and must not depend on its widgets still existing.
    auto polish = std::make_shared<bool>(storedPolish);
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("exportSheet"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(16, 4, 16, 20);
    column->setSpacing(6);
    auto* title = new TextLabel(QStringLiteral("Export quality"), &TypeScale::titleLarge, &ColorScheme::onSurface, sheet);
    title->setContentsMargins(8, 0, 8, 0);
    column->addWidget(title);
    auto* note = new TextLabel(QStringLiteral("The studio always works lossless — this only picks the file you share."),
        &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant, sheet);
    note->setContentsMargins(8, 0, 8, 6);
    note->setWordWrap(true);
    column->addWidget(note);
    struct Option {
        ExportQuality quality;
        const char* icon;
        QString title;
        QString subtitle;
    };
    const Option options[] = {
        {ExportQuality::compact, "chat", QStringLiteral("Compact · M4A"),
            QStringLiteral("Small and message-friendly (") + sizeText(compactBytes) + QStringLiteral(") — for WhatsApp & quick shares")},
        {ExportQuality::high, "high_quality", QStringLiteral("High quality · M4A"),
            QStringLiteral("Noticeably cleaner (") + sizeText(highBytes) + QStringLiteral(") — for bandmates & serious listens")},
        {ExportQuality::lossless, "diamond", QStringLiteral("Lossless · WAV"),
            QStringLiteral("The exact studio master (") + sizeText(wavBytes) + QStringLiteral(") — for editing or releasing a GOOD demo")},
    };
    for (const Option& o : options) {
        auto* tile = new ListTile(QString::fromLatin1(o.icon), o.title, o.subtitle, ListTileTrailing::none, sheet);
        tile->setObjectName(QStringLiteral("exportSheet.") + qualityName(o.quality));
        tile->setClickable(true);
        // An empty optional equals no quality, so without a stored choice no tile gets the tag.
        if (last == o.quality) {
            auto* tag = new TextLabel(QStringLiteral("last used"), &TypeScale::labelSmall, &ColorScheme::primary);
            tag->setObjectName(QStringLiteral("exportSheet.lastUsed"));
            tile->setTrailingWidget(tag);
        }
        // The route's result travels as a QVariant, so the enum goes through as an int and is cast
        // back below.
        const int value = int(o.quality);
        QObject::connect(tile, &ListTile::clicked, sheet, [sheet, value] { closeRouteOf(sheet, value); });
        column->addWidget(tile);
    }
    auto* rule = new QFrame(sheet);
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color: %1").arg(uiColours().outlineVariant.name()));
    column->addWidget(rule);
    auto* polishRow = new SwitchRow(QStringLiteral("Polish the master"),
        QStringLiteral("Auto-master: bring the level up to release loudness and catch the peaks"), sheet);
    polishRow->setObjectName(QStringLiteral("exportSheet.polish"));
    polishRow->setIconName(QStringLiteral("auto_fix_high"));
    polishRow->setChecked(storedPolish);
    QObject::connect(polishRow, &SwitchRow::toggled, sheet, [polish](bool on) { *polish = on; });
    column->addWidget(polishRow);

    QCoro::Task<QVariant> shown = showBottomSheet(m_state.view(), sheet, BottomSheetOptions{.showDragHandle = true});
    const QVariant picked = co_await std::move(shown);
    // Validity is tested, not the number: lossless is 0, which is a valid pick, while a dismissed
    // sheet gives an invalid QVariant.
    if (!picked.isValid() || !state)
        co_return std::nullopt;
    const auto quality = ExportQuality(picked.toInt());
    // Both choices are stored without waiting for the writes, so the export can go on at once.
    fireAndForget(prefs.setString(kQualityKey, qualityName(quality)));
    fireAndForget(prefs.setBool(kPolishKey, *polish));
    co_return std::pair<ExportQuality, bool>{quality, *polish};
}

// Nothing is written until all questions are answered; leaving any of them ends the export with
// the state untouched. After that, failures derived from std::exception are shown as a message and
// still reach the reset at the end.
QCoro::Task<> StudioExport::exportDemo()
{
    DemoStudioState& s = m_state;
    // An export is refused while another one, a recording or its preparation is running.
    if (s.m_exporting || s.m_recording || s.m_preparing)
        co_return;
    QPointer<DemoStudioState> state(&s);
    // Solo is left out of the listing, so soloing a layer while listening doesn't narrow the
    // exported demo. Mute does count, and is applied just below.
    QCoro::Task<QList<MixEntry>> listing = s.mixEntries(MixEntryOptions{.applySolo = false});
    QList<MixEntry> entries = co_await std::move(listing);
    entries.removeIf([](const MixEntry& e) { return e.muted; });
    if (!state || !s.stillShown())
        co_return;
    if (entries.isEmpty()) {
        s.showMessage(QStringLiteral("Nothing to export — all layers are muted."));
        co_return;
    }
    QCoro::Task<QSet<QString>> checking = s.missingIds();
    const QSet<QString> missing = co_await std::move(checking);
    if (!state || !s.stillShown())
        co_return;
    // Counts missing layers among the unmuted entries only, so a muted layer that is missing
    // raises no question.
    const int n = int(std::count_if(entries.begin(), entries.end(), [&missing](const MixEntry& e) { return missing.contains(e.id); }));
    if (n >= 1) {
        auto* dialog = new AlertDialog(QStringLiteral("missingDialog"));
        dialog->setTitle(QStringLiteral("Some layers are missing"));
        // The three word choices follow the count: 1 gives "1 layer is … so it … without it", 2
        // gives "2 layers are … so they … without them".
        dialog->setMessage(QStringLiteral("%1 %2 on your other device, so %3 can’t be included. Export without %4?")
                               .arg(n)
                               .arg(n == 1 ? QStringLiteral("layer is") : QStringLiteral("layers are"))
                               .arg(n == 1 ? QStringLiteral("it") : QStringLiteral("they"))
                               .arg(n == 1 ? QStringLiteral("it") : QStringLiteral("them")));
        dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, false, QStringLiteral("missingDialog.cancel"));
        dialog->addAction(QStringLiteral("Export anyway"), ButtonKind::filled, true, QStringLiteral("missingDialog.confirm"));
        QCoro::Task<QVariant> asking = showDialog(s.view(), dialog, true, QStringLiteral("missingDialog"));
        const QVariant answer = co_await std::move(asking);
        // An invalid answer means the dialog was dismissed, which counts as Cancel.
        if (!answer.isValid() || !answer.toBool() || !state)
            co_return;
    }
    QCoro::Task<std::optional<std::pair<ExportQuality, bool>>> picking = pickExportQuality();
    const auto choice = co_await std::move(picking);
    if (!choice || !state || !s.stillShown())
        co_return;
    const auto [quality, polish] = *choice;
    // Set only now, so that cancelling a dialog needs no undoing. The rebuild that follows lets
    // the header show its spinner in place of the export button.
    s.m_exporting = true;
    s.rebuild();
    const PerformanceProject& project = *s.project();
    try {
        QStringList names;
        for (const MixEntry& e : entries)
            names << QFileInfo(e.path).fileName();
        AppLog::log(QStringLiteral("demo"), QStringLiteral("export \"%1\" (%2): %3 layers — %4")
                                                .arg(project.title, project.id)
                                                .arg(entries.size())
                                                .arg(names.join(QStringLiteral(", "))));
        QString fileName = exportFileName(project.title);
        const QString wavPath = QDir(s.platform().tempFolder()).filePath(fileName);
        MixJob job;
        job.outPath = wavPath.toStdString();
        // The job holds parallel lists: index i in each of them belongs to the same layer. Every
        // list must grow by one per entry, or the settings would land on other layers.
        for (const MixEntry& e : entries) {
            job.paths.push_back(e.path.toStdString());
            job.offsets.push_back(e.offsetMs);
            job.volumes.push_back(e.volume);
            job.pans.push_back(e.pan);
            job.effects.push_back(effectSettingsOf(e.effects));
            job.trimStarts.push_back(e.trimStartMs);
            job.trimEnds.push_back(e.trimEndMs);
            job.fadeIns.push_back(e.fadeInMs);
            job.fadeOuts.push_back(e.fadeOutMs);
        }
        // A mixdown supplied by the platform takes precedence over the built-in one. Either way
        // the result is expected at wavPath, which the following steps read.
        QFuture<QString> mixing = s.platform().mixdown ? s.platform().mixdown(std::move(job)) : mixTracksToWavAsync(std::move(job));
        co_await mixing;
        // Mastering comes before encoding, so the M4A is made from the polished WAV.
        if (polish) {
            QFuture<bool> mastering = masterWavInPlaceAsync(wavPath);
            co_await mastering;
        }
        QString file = wavPath;
        // Lossless skips this and shares the mixed WAV itself.
        if (quality != ExportQuality::lossless) {
            QString m4a = wavPath;
            // Only the extension changes: "Riff (demo).wav" becomes "Riff (demo).m4a" in the same
            // folder.
            m4a.replace(m4a.size() - 4, 4, QStringLiteral(".m4a"));
            QCoro::Task<std::optional<QString>> encoding =
                encodeWavToM4a(s.platform().encoder, wavPath, m4a, quality == ExportQuality::high ? 192 : 128);
            const std::optional<QString> encoded = co_await std::move(encoding);
            // Path and offered name change together, and only when encoding gave a file. Otherwise
            // the WAV is shared under its .wav name, so the extension fits the content.
            if (encoded) {
                file = *encoded;
                fileName.replace(fileName.size() - 4, 4, QStringLiteral(".m4a"));
            }
        }
        if (state && s.stillShown()) {
            QCoro::Task<> saving = shareOrSaveFile(s.view(), s.platform().files, file, fileName);
            co_await std::move(saving);
        }
    } catch (const std::exception& error) {
        AppLog::error(QStringLiteral("demo"), QStringLiteral("export failed: ") + QString::fromUtf8(error.what()));
        if (state && s.stillShown())
            s.showMessage(QStringLiteral("Export failed: ") + QString::fromUtf8(error.what()), 7000);
    }
    // Clears the flag after success and failure alike, even if the studio is no longer shown; left
    // set, it would block the next export. Only the rebuild needs a visible studio.
    if (state) {
        s.m_exporting = false;
        if (s.stillShown())
            s.rebuild();
    }
}
