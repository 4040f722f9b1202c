/*
 * Shows the most recent recording on Home with a button that plays it in place. refresh() picks
 * the recording, and a new file name starts resolvePath(), which looks the file up asynchronously
 * and schedules another refresh() that can then build the row. toggle() drives the player, and
 * setPlaying() keeps the flag and the button in step, also when playback ends by itself. The
 * coroutines can outlast the widget, so they check guarded pointers after waiting.
 */
#include "features/home/latest_capture.h"

#include "data/audio_storage.h"
#include "features/home/home_day.h"
#include "features/home/shell_scope.h"
#include "features/notes/notes_controller.h"
#include "kit/furniture/icon_button.h"
#include "kit/furniture/section_label.h"
#include "kit/ui/card.h"
#include "kit/ui/icon_label.h"
#include "kit/ui/ui_theme.h"
#include "platform/playback/media_player.h"

#include <QFileInfo>
#include <QVBoxLayout>

#include <algorithm>

std::optional<LatestRecording> latestRecording(const RecordList<Note>& notes)
{
    // Sorting needs a copy, as the caller's list is const. Songs with equal change times keep
    // their order, so the choice between them is stable.
    RecordList<Note> sorted = notes;
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const auto& a, const auto& b) { return a->updatedAt > b->updatedAt; });
    for (const auto& note : sorted) {
        const QList<AudioAttachment> audio = note->audioAttachments();
        if (!audio.isEmpty())
            return LatestRecording{note, audio.last()};
    }
    return std::nullopt;
}

QString recordingAge(const LocalDateTime& time, const LocalDateTime& now)
{
    const qint64 d = home_day::elapsedDays(time, now);
    // Anything below one whole day lands here, including a negative count from a time ahead of
    // now. At the other end, 29 gives "29 days ago" and 30 already gives the month and year.
    if (d < 1)
        return QStringLiteral("today");
    if (d == 1)
        return QStringLiteral("yesterday");
    if (d < 30)
        return QStringLiteral("%1 days ago").arg(d);
    return home_day::monthAndYear(time);
}

LatestCapture::LatestCapture(ShellScope& scope, QWidget* parent) : HomeCard(scope, parent)
{
    setObjectName(QStringLiteral("home.capture"));
    setPlayer(new MediaPlayer(this));
    connect(&scope.notes(), &NotesController::changed, this, &LatestCapture::refreshSoon);
    refresh();
}

LatestCapture::~LatestCapture()
{
    if (m_player)
        m_player->dispose();
}

// Takes ownership of the player, which must not be null. The old one is disposed of at once but
// deleted later, from the event loop.
void LatestCapture::setPlayer(MediaPlayer* player)
{
    if (m_player) {
        m_player->dispose();
        m_player->deleteLater();
    }
    m_player = player;
    m_player->setParent(this);
    connect(m_player, &MediaPlayer::completed, this, [this]() { setPlaying(false); });
}

void LatestCapture::setPlaying(bool playing)
{
    // The flag is kept even when no button exists; refresh() gives the next button its glyph and
    // tooltip from it.
    m_playing = playing;
    if (m_playButton) {
        m_playButton->setGlyph(playing ? QStringLiteral("stop") : QStringLiteral("play_arrow"));
        m_playButton->setToolTip(playing ? QStringLiteral("Stop") : QStringLiteral("Play"));
    }
}

// The name is taken by value because refresh() passes m_cachedName, which can change while this
// waits.
QCoro::Task<> LatestCapture::resolvePath(QString fileName)
{
    QPointer<LatestCapture> self(this);
    std::optional<QString> path;
    try {
        QCoro::Task<QString> resolving = scope().audioStorage().resolve(fileName);
        const QString resolved = co_await std::move(resolving);
        if (QFileInfo::exists(resolved))
            path = resolved;
    } catch (const std::exception&) {
        // An unsafe or unresolvable name hides the card like a missing file.
    }
    // The widget may be gone, or a newer recording may have replaced the name during the wait; a
    // late answer must not overwrite the path of the newer one. The pointer is tested first
    // because the name is a member.
    if (!self || self->m_cachedName != fileName)
        co_return;
    m_cachedPath = path;
    // The answer may come within refresh() itself, which then goes on building.
    refreshSoon();
}

QCoro::Task<> LatestCapture::toggle(QString path)
{
    QPointer<LatestCapture> self(this);
    QPointer<MediaPlayer> player(m_player);
    if (m_playing) {
        player->stop();
        setPlaying(false);
        co_return;
    }
    try {
        QCoro::Task<> opening = player->setSource(path);
        co_await std::move(opening);
        // While the source was opening, setPlayer() or the destructor may have removed this
        // player.
        if (!player)
            co_return;
        co_await player->play();
    } catch (const std::exception&) {
        // No device or an unreadable file: the button stays on "Play", unreported.
        co_return;
    }
    if (self)
        setPlaying(true);
}

void LatestCapture::refresh()
{
    QVBoxLayout* column = clearContent();
    // Dropped at once, so that setPlaying() cannot reach a button of the cleared content during an
    // early return.
    m_playButton = nullptr;
    const auto latest = latestRecording(scope().notes().notes());
    if (!latest) {
        setEmpty(true);
        return;
    }
    // A name is resolved once while it stays the latest. Storing it before the call lets
    // resolvePath() recognise its own answer, and the reset keeps the previous recording's path
    // from being played under the new name.
    if (latest->recording.fileName != m_cachedName) {
        m_cachedName = latest->recording.fileName;
        m_cachedPath.reset();
        resolvePath(m_cachedName);
    }
    if (!m_cachedPath) {
        setEmpty(true);
        return;
    }
    column->setContentsMargins(0, 16, 0, 0);
    column->addWidget(new SectionLabel(QStringLiteral("Latest recording")));
    column->addSpacing(6);

    m_playButton = new IconButton(m_playing ? QStringLiteral("stop") : QStringLiteral("play_arrow"),
        m_playing ? QStringLiteral("Stop") : QStringLiteral("Play"));
    m_playButton->setObjectName(QStringLiteral("latestCapture.play"));
    m_playButton->setColourRole(&ColorScheme::onPrimary);
    auto* filled = new HomePanel(24, [] { return uiColours().primary; });
    filled->setFixedSize(48, 48);
    auto* filledLayout = new QVBoxLayout(filled);
    filledLayout->setContentsMargins(0, 0, 0, 0);
    filledLayout->addWidget(m_playButton);
    const QString path = *m_cachedPath;
    connect(m_playButton, &QAbstractButton::clicked, this, [this, path]() { toggle(path); });

    const QString label = latest->recording.label.trimmed();
    // A song titled "Blue" changed one day ago reads "Blue · yesterday"; without a title only the
    // age remains. The age is that of the song's last change, not of the recording itself.
    QStringList parts;
    if (!latest->song->title.trimmed().isEmpty())
        parts << latest->song->title.trimmed();
    parts << recordingAge(latest->song->updatedAt, scope().clock().now());
    auto* trailing = new IconLabel(QStringLiteral("chevron_right"), 22, &ColorScheme::onSurfaceVariant);
    const auto song = latest->song;
    column->addWidget(listRowCard(QStringLiteral("latestCapture"), filled,
        label.isEmpty() ? QStringLiteral("Latest recording") : label, parts.join(QStringLiteral(" · ")), trailing,
        [this, song]() { home_nav::openSong(this, scope(), song); }));
    setEmpty(false);
}
