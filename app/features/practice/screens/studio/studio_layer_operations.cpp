/*
 * Carries out what the user asks of a layer, from bringing in a WAV file to arming a re-recording.
 * The operations are coroutines that suspend at dialogs, file work and saving, and check that the
 * studio still exists and is shown before they put up a message. Incoming files take one path:
 * picked, copied into storage, then probed for their length, so a caller gets a usable copy or
 * nothing. Deleting, restoring a take and duplicating stop the mixer before they touch the layer.
 */
#include "features/practice/screens/studio/studio_layer_operations.h"

#include "core/async.h"
#include "kit/ui/bottom_sheet.h"
#include "kit/ui/button.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/navigator.h"
#include "kit/ui/share_actions.h"
#include "kit/ui/text_label.h"
#include "kit/ui/text_prompt.h"
#include "kit/ui/undo_snack_bar.h"
#include "core/audio/wav_format.h"
#include "data/audio_storage.h"
#include "features/practice/mixer/demo_mixer.h"
#include "features/practice/screens/studio/demo_studio_state.h"
#include "platform/file_selection.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdint>
#include <span>

namespace {

// Each byte passes through quint8 first, because a signed char of 0x80 or more would spread its
// sign into the higher bits. The lowest byte comes first: 44 AC 00 00 gives 172 * 256 + 68 =
// 44100.
quint32 le32(const char* p)
{
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 | quint32(quint8(p[3])) << 24;
}

quint16 le16(const char* p)
{
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}

} // namespace

// Walks the RIFF chunks until the data chunk and divides its bytes by the byte rate, so the format
// chunk has to come first. With 176400 bytes per second, 441000 data bytes give 2500 ms.
std::optional<qint64> StudioLayerOperations::wavDurationMs(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 fileSize = file.size();
    char riff[12];
    if (file.read(riff, 12) != 12 || QByteArray(riff, 4) != "RIFF" || QByteArray(riff + 8, 4) != "WAVE")
        return std::nullopt;
    bool usable = false;
    quint32 byteRate = 0;
    std::uint64_t frameBytes = 0;
    // Every way out is a return: a file that ends before a data chunk fails the 8-byte header read
    // and gives none.
    for (;;) {
        char header[8];
        if (file.read(header, 8) != 8)
            return std::nullopt;
        const QByteArray id(header, 4);
        const quint32 size = le32(header + 4);
        // Chunks are padded to an even length, so a size of 5 takes up 6 bytes. Widening before
        // the addition keeps the largest odd size from wrapping to 0.
        const qint64 padded = qint64(size) + (size & 1);
        if (id == "fmt ") {
            const QByteArray fmt = file.read(padded);
            // The sample width is the last field read, two bytes at offset 14, so 16 bytes are the
            // least that will do; longer format chunks are accepted. Reading the padded length
            // also leaves the file at the next header.
            if (fmt.size() < 16)
                return std::nullopt;
            const quint16 tag = le16(fmt.constData());
            const quint16 channels = le16(fmt.constData() + 2);
            const quint32 rate = le32(fmt.constData() + 4);
            const quint16 bits = le16(fmt.constData() + 14);
            // The shared reader refuses these; such a file could never play.
            usable = tag == 1 && bits == 16 && channels > 0 && rate >= quint32(kWavMinSampleRate)
                && rate <= quint32(kWavMaxSampleRate);
            byteRate = le32(fmt.constData() + 8);
            // Two bytes per sample is enough here, since only 16-bit audio passes the test above;
            // a stereo frame is 4 bytes.
            frameBytes = std::uint64_t(channels) * 2;
        } else if (id == "data") {
            // Also catches a data chunk that comes before any format chunk, and keeps the division
            // below from having a zero divisor.
            if (!usable || byteRate == 0)
                return std::nullopt;
            // A take cut off mid-recording is sized by the shared reader's rule.
            const qint64 held = std::max<qint64>(0, fileSize - file.pos());
            // Peeking does not move the position and may give fewer than 8 bytes, so the span
            // takes the length actually returned.
            const QByteArray head = file.peek(8);
            const std::uint64_t bytes = wavDataBytes(size, std::uint64_t(held),
                std::span(reinterpret_cast<const std::uint8_t*>(head.constData()), std::size_t(head.size())), frameBytes);
            return std::llround(double(bytes) * 1000.0 / double(byteRate));
        } else if (!file.seek(file.pos() + padded)) {
            return std::nullopt;
        }
    }
}

// Replaces the characters that Windows refuses in file names, then trims, so "Gtr: take/2" becomes
// "Gtr_ take_2.wav". A name of only "?" gives "_.wav"; the fallback is for names that are empty or
// all spaces.
QString StudioLayerOperations::shareName(const QString& layerName)
{
    QString name = layerName;
    for (QChar c : {u'<', u'>', u':', u'"', u'/', u'\\', u'|', u'?', u'*'})
        name.replace(c, QLatin1Char('_'));
    name = name.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("layer");
    return name + QStringLiteral(".wav");
}

// Reads m_state at once, so callers inside a coroutine must first check that the studio still
// exists.
void StudioLayerOperations::showFailure(std::exception_ptr error) const
{
    if (m_state.stillShown())
        m_state.showMessage(describeException(error), 7000);
}

// Does nothing without a mixer. It suspends while the mixer stops, so callers have to check the
// studio again afterwards.
QCoro::Task<> StudioLayerOperations::stopMixer()
{
    if (DemoMixer* mixer = m_state.m_mixer) {
        QCoro::Task<> stopping = mixer->stop(DemoMixerStopOptions{.keepLoop = true});
        co_await std::move(stopping);
    }
}

// Takes the file from picker to probed copy. chosenPath points into the caller's coroutine, which
// must stay suspended on this task; it is filled before the copy starts, so it means something
// only together with a result.
QCoro::Task<std::optional<std::pair<QString, qint64>>> StudioLayerOperations::pickAndCopy(bool forImport, QString refusal,
    QString* chosenPath)
{
    QPointer<DemoStudioState> state(&m_state);
    FileTypeGroup group{QStringLiteral("WAV audio"), {QStringLiteral("wav")}};
    Q_UNUSED(forImport); // the desktop dialog filters by extension alone; MIME and uniform types are not offered here
    // Holding a shared pointer of its own keeps the file picker alive while the dialog is open,
    // even if the studio goes away.
    std::shared_ptr<FileSelection> files = m_state.platform().files;
    QStringList chosen;
    try {
        QCoro::Task<QStringList> opening = files->openFiles(group, false);
        chosen = co_await std::move(opening);
    } catch (const std::exception&) {
        if (state)
            showFailure(std::current_exception());
        co_return std::nullopt;
    }
    if (!state || chosen.isEmpty() || !m_state.stillShown())
        co_return std::nullopt;
    *chosenPath = chosen.first();
    AudioStorage& storage = m_state.storage();
    QString copy;
    try {
        QCoro::Task<QString> importing = storage.importFile(chosen.first());
        copy = co_await std::move(importing);
    } catch (const std::exception& error) {
        if (state && m_state.stillShown())
            m_state.showMessage(QStringLiteral("Could not copy the file: ") + QString::fromUtf8(error.what()));
        co_return std::nullopt;
    }
    // Storage hands back a bare name, which is what the track will keep; the probe has to open the
    // file and needs the full path.
    QCoro::Task<QString> resolving = storage.resolve(copy);
    const QString full = co_await std::move(resolving);
    const std::optional<qint64> length = wavDurationMs(full);
    // The copy is deleted before the refusal is shown, so a file that cannot join the mix does not
    // stay in storage, even when the studio has closed meanwhile.
    if (!length) {
        QCoro::Task<> deleting = storage.deleteFile(copy);
        co_await std::move(deleting);
        if (state && m_state.stillShown())
            m_state.showMessage(refusal);
        co_return std::nullopt;
    }
    if (!state || !m_state.stillShown())
        co_return std::nullopt;
    co_return std::pair<QString, qint64>{copy, *length};
}

QCoro::Task<> StudioLayerOperations::importTrack()
{
    if (m_state.busy())
        co_return;
    QPointer<DemoStudioState> state(&m_state);
    QString chosen;
    QCoro::Task<std::optional<std::pair<QString, qint64>>> picking = pickAndCopy(true,
        QStringLiteral("Only standard 16-bit WAV files can join the mix — convert the file to WAV first."), &chosen);
    const auto copied = co_await std::move(picking);
    if (!copied || !state)
        co_return;
    auto track = std::make_shared<DemoTrack>();
    // Only the last suffix is dropped: "my.song.wav" names the layer "my.song".
    track->name = QFileInfo(chosen).completeBaseName();
    track->fileName = copied->first;
    track->durationMs = copied->second;
    const ProjectPtr project = m_state.project();
    project->tracks.append(track);
    // The layer appears before the save has finished; a failed save is reported in a message of
    // its own.
    m_state.rebuild();
    try {
        QCoro::Task<> saving = m_state.performances().saveProject(project);
        co_await std::move(saving);
    } catch (const std::exception&) {
        if (state)
            showFailure(std::current_exception());
        co_return;
    }
    if (state && m_state.stillShown())
        m_state.showMessage(QStringLiteral("Imported “") + track->name + QStringLiteral("” as a layer."));
}

// Gives an existing layer new audio, where importTrack makes a new layer. The file name and the
// length go over in one call, so that the two stay matched.
QCoro::Task<> StudioLayerOperations::attachAudioToTrack(TrackPtr track)
{
    if (m_state.busy())
        co_return;
    QPointer<DemoStudioState> state(&m_state);
    QString chosen;
    QCoro::Task<std::optional<std::pair<QString, qint64>>> picking = pickAndCopy(false,
        QStringLiteral("Only standard 16-bit WAV files can join the mix — share the layer’s audio from your other device "
                       "(⋮ → Share audio)."),
        &chosen);
    const auto copied = co_await std::move(picking);
    if (!copied || !state)
        co_return;
    try {
        QCoro::Task<> replacing =
            m_state.performances().replaceTrackAudio(m_state.project(), track, copied->first, copied->second);
        co_await std::move(replacing);
    } catch (const std::exception&) {
        if (state)
            showFailure(std::current_exception());
        co_return;
    }
    if (!state || !m_state.stillShown())
        co_return;
    m_state.rebuild();
    m_state.showMessage(QStringLiteral("“") + track->name + QStringLiteral("” plays on this device now."));
}

QCoro::Task<> StudioLayerOperations::shareTrackAudio(TrackPtr track)
{
    QPointer<DemoStudioState> state(&m_state);
    QString path;
    try {
        QCoro::Task<QString> resolving = m_state.storage().resolve(track->fileName);
        path = co_await std::move(resolving);
    } catch (const std::exception&) {
        if (state)
            showFailure(std::current_exception());
        co_return;
    }
    // The share step needs the studio's view, so the screen has to be still there after the path
    // was resolved.
    if (!state || !m_state.stillShown())
        co_return;
    try {
        QCoro::Task<> sharing = shareOrSaveFile(m_state.view(), m_state.platform().files, path, shareName(track->name));
        co_await std::move(sharing);
    } catch (const std::exception&) {
        if (state)
            showFailure(std::current_exception());
    }
}

QCoro::Task<> StudioLayerOperations::rename(TrackPtr track)
{
    QPointer<DemoStudioState> state(&m_state);
    TextPromptOptions options{.title = QStringLiteral("Rename layer"), .initial = track->name,
        .confirmLabel = QStringLiteral("Save"), .capitaliseWords = true};
    QCoro::Task<std::optional<QString>> asking = promptForText(m_state.view(), options);
    const std::optional<QString> answer = co_await std::move(asking);
    // A cancelled prompt and a blank name both leave the layer as it is.
    if (!answer || answer->trimmed().isEmpty() || !state || !m_state.stillShown())
        co_return;
    try {
        QCoro::Task<> renaming = m_state.performances().renameTrack(track, *answer);
        co_await std::move(renaming);
    } catch (const std::exception&) {
        if (state)
            showFailure(std::current_exception());
    }
}

// The position that deleteTrack returns is kept for the undo, which passes it back so that the
// layer can return to its old place.
QCoro::Task<> StudioLayerOperations::deleteLayer(TrackPtr track)
{
    QPointer<DemoStudioState> state(&m_state);
    QCoro::Task<> stopping = stopMixer();
    co_await std::move(stopping);
    if (!state || !m_state.stillShown())
        co_return;
    const ProjectPtr project = m_state.project();
    int index = 0;
    try {
        QCoro::Task<int> deleting = m_state.performances().deleteTrack(project, track);
        index = co_await std::move(deleting);
    } catch (const std::exception&) {
        if (state)
            showFailure(std::current_exception());
        co_return;
    }
    if (!state || !m_state.stillShown())
        co_return;
    // Undo may be pressed after the studio has closed, so its closure holds the controller,
    // project and track and not m_state. The controller is a raw pointer and has to outlive the
    // snack bar.
    PerformanceController* controller = &m_state.performances();
    showUndoSnackBar(m_state.view(), QStringLiteral("“") + track->name + QStringLiteral("” deleted"),
        [controller, project, track, index] { fireAndForget(controller->restoreTrack(project, track, index)); });
}

// Shows the old takes in a bottom sheet and swaps the picked one with the current take. The
// sheet's result is the take's index in previousTakes, where 0 is the latest.
QCoro::Task<> StudioLayerOperations::showTakes(TrackPtr track)
{
    QPointer<DemoStudioState> state(&m_state);
    QCoro::Task<> stopping = stopMixer();
    co_await std::move(stopping);
    if (!state || !m_state.stillShown())
        co_return;
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("takesSheet"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(10);
    auto* title = new TextLabel(QStringLiteral("Previous takes · ") + track->name, &TypeScale::titleLarge,
        &ColorScheme::onSurface, sheet);
    title->setObjectName(QStringLiteral("takesSheet.title"));
    column->addWidget(title);
    auto* note = new TextLabel(QStringLiteral("Re-recording keeps the old take. Restoring swaps it with the current one — "
                                              "nothing is lost either way."),
        &TypeScale::bodySmall, &ColorScheme::onSurfaceVariant, sheet);
    note->setWordWrap(true);
    column->addWidget(note);
    for (int i = 0; i < track->previousTakes.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(new IconLabel(QStringLiteral("history"), 22, &ColorScheme::onSurfaceVariant, sheet));
        auto* label = new TextLabel(i == 0 ? QStringLiteral("Previous take") : QStringLiteral("Take before that"),
            &TypeScale::bodyLarge, &ColorScheme::onSurface, sheet);
        label->setObjectName(QStringLiteral("takesSheet.%1.label").arg(i));
        row->addWidget(label, 1);
        auto* restore = new Button(QStringLiteral("Restore"), ButtonKind::tonal, sheet);
        restore->setObjectName(QStringLiteral("takesSheet.%1.restore").arg(i));
        // Closes the sheet with this row's index as its result, which is what the wait below
        // receives.
        QObject::connect(restore, &Button::clicked, sheet, [sheet, i] { closeRouteOf(sheet, i); });
        row->addWidget(restore);
        column->addLayout(row);
    }
    QCoro::Task<QVariant> shown = showBottomSheet(m_state.view(), sheet, BottomSheetOptions{.showDragHandle = true});
    const QVariant picked = co_await std::move(shown);
    // Validity has to be tested before the conversion: a dismissed sheet gives an invalid value,
    // which toInt would turn into 0, the index of the latest old take.
    if (!picked.isValid() || !state || !m_state.stillShown())
        co_return;
    const int index = picked.toInt();
    // The current length is the fallback: if the old take cannot be resolved or probed, the swap
    // still goes ahead with it, which is why the catch below is empty.
    qint64 length = track->durationMs;
    // The list is read again after the sheet was open, so the index is checked against its present
    // size.
    if (index >= 0 && index < track->previousTakes.size()) {
        try {
            QCoro::Task<QString> resolving = m_state.storage().resolve(track->previousTakes[index]);
            const QString path = co_await std::move(resolving);
            length = wavDurationMs(path).value_or(track->durationMs);
        } catch (const std::exception&) {
        }
    }
    // Resolving the path suspended once more, so the earlier check no longer holds.
    if (!state || !m_state.stillShown())
        co_return;
    try {
        QCoro::Task<> swapping = m_state.performances().swapTrackTake(m_state.project(), track, index, length);
        co_await std::move(swapping);
    } catch (const std::exception&) {
        if (state)
            showFailure(std::current_exception());
        co_return;
    }
    if (state && m_state.stillShown())
        m_state.showMessage(QStringLiteral("Take restored — swap back anytime from ⋮."));
}

QCoro::Task<> StudioLayerOperations::duplicateLayer(TrackPtr track)
{
    QPointer<DemoStudioState> state(&m_state);
    QCoro::Task<> stopping = stopMixer();
    co_await std::move(stopping);
    if (!state || !m_state.stillShown())
        co_return;
    TrackPtr copy;
    try {
        QCoro::Task<TrackPtr> duplicating = m_state.performances().duplicateTrack(m_state.project(), track);
        copy = co_await std::move(duplicating);
    } catch (const std::exception& error) {
        if (state && m_state.stillShown())
            m_state.showMessage(QStringLiteral("Could not copy the file: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    // The new layer's name is read from the returned track, so an empty pointer must be ruled out
    // first.
    if (state && copy && m_state.stillShown())
        m_state.showMessage(QStringLiteral("“") + copy->name + QStringLiteral("” added."));
}

// Only arms the studio: nothing is recorded and the layer's audio is untouched until recording
// starts elsewhere.
QCoro::Task<> StudioLayerOperations::confirmReRecord(TrackPtr track)
{
    QPointer<DemoStudioState> state(&m_state);
    auto* dialog = new AlertDialog(QStringLiteral("reRecordDialog"));
    dialog->setTitle(QStringLiteral("Re-record “") + track->name + QStringLiteral("”?"));
    dialog->setMessage(QStringLiteral("The other layers will play while you record, and the new take replaces this one. "
                                      "Nothing records until you hit Record."));
    dialog->addAction(QStringLiteral("Cancel"), ButtonKind::text, false, QStringLiteral("reRecordDialog.cancel"));
    dialog->addAction(QStringLiteral("Get ready"), ButtonKind::filled, true, QStringLiteral("reRecordDialog.confirm"));
    QCoro::Task<QVariant> shown = showDialog(m_state.view(), dialog, true, QStringLiteral("reRecordDialog"));
    const QVariant answer = co_await std::move(shown);
    // Cancel answers false and Get ready true, while a dismissed dialog gives an invalid value;
    // only true goes on.
    if (!answer.isValid() || !answer.toBool() || !state || !m_state.stillShown())
        co_return;
    // Name and target are set together and before the rebuild, so the rebuilt screen sees both for
    // the same layer.
    m_state.m_armedName = track->name;
    m_state.m_armedTarget = track;
    m_state.rebuild();
}
