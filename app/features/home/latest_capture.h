#pragma once

#include "core/local_date_time.h"
#include "features/home/home_card.h"
#include "data/repository.h"
#include "models/audio_attachment.h"
#include "models/note.h"

#include <QPointer>

#include <optional>

class IconButton;
class MediaPlayer;

// The newest voice memo: the last recording of the most recently changed song that has one.
struct LatestRecording {
    std::shared_ptr<Note> song;
    AudioAttachment recording;
};
std::optional<LatestRecording> latestRecording(const RecordList<Note>& notes);

// "today", "yesterday", "N days ago" below 30 whole days, else "March 2026".
QString recordingAge(const LocalDateTime& time, const LocalDateTime& now);

// "Latest recording": plays the memo in place with its own player.
class LatestCapture final : public HomeCard
{
    Q_OBJECT
public:
    explicit LatestCapture(ShellScope& scope, QWidget* parent = nullptr);
    ~LatestCapture() override;
    void refresh() override;
    bool isPlaying() const { return m_playing; }
    // Tests play through an engine they drive.
    void setPlayer(MediaPlayer* player);

private:
    QCoro::Task<> resolvePath(QString fileName);
    QCoro::Task<> toggle(QString path);
    void setPlaying(bool playing);

    MediaPlayer* m_player = nullptr;
    bool m_playing = false;
    QString m_cachedName;
    std::optional<QString> m_cachedPath; // nullopt while resolving or when the file is missing
    QPointer<IconButton> m_playButton;
};
