#pragma once

#include "models/audio_attachment.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class AudioStorage;
class Button;
class FileSelection;
class IconButton;
class MediaPlayer;
struct PopupMenuItem;
class QSlider;
class TextLabel;

// The player card of one recording: play/pause, position and length, seek, speed, and a menu
// whose label, trim, share, layer and delete entries hand back to the page that shows it. Each
// tile owns its player and keeps the screen awake, under a reason of its own, exactly while that
// player plays.
class AudioPlayerTile : public QWidget
{
    Q_OBJECT
public:
    struct Actions {
        std::function<void(QString)> onRename;
        std::function<void()> onDelete;
        // Absent: no "Trim" entry (callers give it for WAV files only).
        std::function<void()> onTrim{};
        // Absent: no "Use as layer" entry.
        std::function<void()> onUseAsLayer{};
    };

    static constexpr double kRates[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};

    AudioPlayerTile(AudioAttachment attachment, AudioStorage& storage, std::shared_ptr<FileSelection> files,
        std::unique_ptr<MediaPlayer> player, Actions actions, QWidget* parent = nullptr);
    ~AudioPlayerTile() override;

    const AudioAttachment& attachment() const { return m_attachment; }
    QString wakeReason() const { return m_wake; }
    bool isMissing() const { return m_missing; }
    bool isResolved() const { return !m_path.isEmpty() || m_missing; }
    bool isPlaying() const { return m_playing; }
    double rate() const { return m_rate; }
    qint64 durationMs() const { return m_durationMs; }
    MediaPlayer& player() const { return *m_player; }

    // The play button.
    QCoro::Task<> toggle();
    void chooseRate(double rate);
    // The "More" menu's entries as it shows them now, and running one by its value.
    QStringList menuValues() const;
    QCoro::Task<> runMenuValue(QString value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<PopupMenuItem> menuItems() const;
    QCoro::Task<> resolvePath();
    QCoro::Task<> rename();
    QCoro::Task<> share();
    QCoro::Task<> showMore();
    QCoro::Task<> showRates();
    void explainMissing();
    void onPlayingChanged(bool playing);
    void refresh();

    AudioAttachment m_attachment;
    AudioStorage& m_storage;
    std::shared_ptr<FileSelection> m_files;
    std::unique_ptr<MediaPlayer> m_player;
    Actions m_actions;
    QString m_wake;

    QString m_path;
    bool m_missing = false;
    bool m_started = false;
    bool m_completed = false;
    bool m_playing = false;
    bool m_wakeHeld = false;
    double m_rate = 1.0;
    qint64 m_positionMs = 0;
    qint64 m_durationMs = 0;

    IconButton* m_play;
    TextLabel* m_title;
    TextLabel* m_time;
    Button* m_speed;
    IconButton* m_more;
    QSlider* m_seek;
};
