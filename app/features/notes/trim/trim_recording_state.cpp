/*
 * Holds the state of trimming one recording: load() reads and parses it, nudge() and setRange()
 * move the selection, preview() plays it and save() writes it as a new recording. Times are in
 * seconds here and in milliseconds at the player and in finished(). The coroutines can outlive the
 * object, so they check a QPointer after waiting, and m_disposed marks a state that still exists
 * but has let go of its player. Changes are announced through changed().
 */
#include "features/notes/trim/trim_recording_state.h"

#include "core/async.h"
#include "data/audio_storage.h"
#include "features/notes/trim/wav_trim.h"
#include "platform/playback/media_player.h"

#include <QFile>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPeakCount = 220;
constexpr double kMinimumSpan = 0.25;

std::vector<std::uint8_t> readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    const QByteArray all = file.readAll();
    return {all.begin(), all.end()};
}

} // namespace

TrimRecordingState::TrimRecordingState(AudioAttachment attachment, AudioStorage& storage,
                                       std::unique_ptr<MediaPlayer> player, QObject* parent)
    : QObject(parent)
    , m_attachment(std::move(attachment))
    , m_storage(storage)
    , m_player(std::move(player))
{
}

TrimRecordingState::~TrimRecordingState() { dispose(); }

double TrimRecordingState::minimumLength() const
{
    // A recording shorter than 0.25 s may be selected whole: one of 0.1 s has a minimum of 0.1.
    // While the duration is still NaN the fixed minimum applies.
    return std::isnan(m_duration) ? kMinimumSpan : std::min(m_duration, kMinimumSpan);
}

QCoro::Task<> TrimRecordingState::load()
{
    QPointer<TrimRecordingState> self(this);
    try {
        const QString path = co_await m_storage.resolve(m_attachment.fileName);
        if (!self)
            co_return;
        m_path = path;
        // The lambda carries its own copy of the path and does not touch this object, which may be
        // destroyed while the worker reads.
        auto read = [path] { return readWhole(path); };
        std::vector<std::uint8_t> bytes = co_await runOnWorker(std::move(read));
        if (!self)
            co_return;
        // Stored in the member before parsing, so the data m_wav is made from stays with this
        // object.
        m_bytes = std::move(bytes);
        const std::optional<WavData> wav = parseWav(m_bytes);
        // parseWav refuses headers without channels or with an absurd rate, so the duration is a
        // finite number here.
        if (!wav || !(durationSeconds(*wav) > 0)) {
            m_failed = true;
            m_loading = false;
            emit changed();
            co_return;
        }
        m_wav = wav;
        m_duration = durationSeconds(*wav);
        m_peaks = wavPeaks(*wav, kPeakCount);
        m_start = 0.0;
        m_end = m_duration;
        // Connected once a usable recording is loaded; the handles are kept for dispose() to cut.
        m_positionSub = connect(m_player.get(), &MediaPlayer::positionChanged, this, &TrimRecordingState::onPosition);
        m_completedSub = connect(m_player.get(), &MediaPlayer::completed, this, &TrimRecordingState::onCompleted);
    } catch (const std::exception&) {
        if (!self)
            co_return;
        m_failed = true;
    }
    if (m_disposed)
        co_return;
    m_loading = false;
    emit changed();
}

void TrimRecordingState::nudge(bool start, double delta)
{
    const double span = minimumLength();
    if (start)
        m_start = std::min(std::max(m_start + delta, 0.0), m_end - span);
    else
        m_end = std::min(std::max(m_end + delta, m_start + span), m_duration);
    emit changed();
}

bool TrimRecordingState::setRange(double start, double end)
{
    const double length = end - start;
    // Too short a range leaves the old one untouched and emits nothing: 1.0 to 1.2 is refused for
    // a longer recording.
    if (!(length >= minimumLength()) && !std::isnan(length))
        return false;
    m_start = start;
    m_end = end;
    emit changed();
    return true;
}

QCoro::Task<> TrimRecordingState::preview()
{
    if (m_path.isEmpty() || !m_wav || m_disposed)
        co_return;
    // A second call while playing acts as pause. The next one plays from m_start again, not from
    // where it stopped.
    if (m_previewing) {
        m_player->pause();
        m_previewing = false;
        emit changed();
        co_return;
    }
    QPointer<TrimRecordingState> self(this);
    try {
        if (!m_sourceSet) {
            co_await m_player->setSource(m_path);
            if (!self || m_disposed)
                co_return;
            // Set after the wait succeeded, so a source that failed to open is tried again at the
            // next preview.
            m_sourceSet = true;
        }
        co_await m_player->play(std::llround(m_start * 1000.0));
    } catch (const std::exception&) {
        co_return; // no preview; the page stays as it was
    }
    if (!self || m_disposed)
        co_return;
    // Turned on once play() has come back; until then onPosition() ignores the player's reports.
    m_previewing = true;
    emit changed();
}

QCoro::Task<> TrimRecordingState::save()
{
    // m_saving blocks a second save during the first. It is cleared on failure to allow another
    // try, but stays set after success.
    if (!m_wav || m_saving)
        co_return;
    m_saving = true;
    emit changed();
    QPointer<TrimRecordingState> self(this);
    try {
        const std::vector<std::uint8_t> trimmed = trimWav(*m_wav, m_start, m_end);
        QByteArray bytes(reinterpret_cast<const char*>(trimmed.data()), static_cast<qsizetype>(trimmed.size()));
        const QString name = co_await m_storage.writeNew(std::move(bytes));
        if (!self)
            co_return;
        // The length is rounded to whole milliseconds: 0.5 to 1.75 reports 1250.
        const double ms = std::round((m_end - m_start) * 1000.0);
        if (!std::isfinite(ms))
            throw std::runtime_error("the selection has no length");
        emit finished(static_cast<qint64>(ms), name);
    } catch (const std::exception&) {
        if (!self || m_disposed)
            co_return;
        m_saving = false;
        emit changed();
        emit saveFailed(QString::fromUtf16(kTrimFailedText));
    }
}

void TrimRecordingState::dispose()
{
    if (m_disposed)
        return;
    // Set before the rest so that a repeated call, such as the destructor's after an explicit one,
    // returns at once.
    m_disposed = true;
    disconnect(m_positionSub);
    disconnect(m_completedSub);
    if (m_player)
        m_player->dispose();
}

void TrimRecordingState::onPosition(qint64 ms)
{
    if (!m_previewing)
        return;
    // The player knows nothing of the selection's end, so playback is stopped here at the first
    // report at or past it: with the end at 2.5, 2480 plays on and 2500 pauses.
    if (static_cast<double>(ms) / 1000.0 >= m_end) {
        m_player->pause();
        m_previewing = false;
    }
    emit changed();
}

void TrimRecordingState::onCompleted()
{
    if (m_disposed)
        return;
    // Playback has already ended by itself, so there is nothing to pause; clearing the flag makes
    // the next preview() start anew.
    m_previewing = false;
    emit changed();
}
