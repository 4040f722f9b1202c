#pragma once

#include "features/practice/screens/rolling_dock.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AudioPlayerTile;
class ElidedLabel;
class InlineLyricsEditor;
class MediaPlayer;
class PageAppBar;
class PracticeScope;
class QScrollArea;
class QVBoxLayout;
class TextLabel;
struct AudioAttachment;
struct PerformanceProject;

// The page of one demo: its artist, the lyrics, the way into live practice and the live takes,
// with a dock that shows the tools strip, or the recording controls while the studio records. It
// looks the demo up again on every change and closes itself when the demo is gone.
class PerformanceProjectScreen final : public QWidget
{
    Q_OBJECT
public:
    using PlayerFactory = std::function<std::unique_ptr<MediaPlayer>()>;

    PerformanceProjectScreen(PracticeScope& scope, QString projectId, PlayerFactory players = {},
        QWidget* parent = nullptr);
    ~PerformanceProjectScreen() override;

    // What the embedded studio publishes while it records; nothing when it does not.
    void setRolling(std::optional<RollingDockState> rolling);
    void setRollingLevel(double level);
    bool hidesNavButton() const { return m_navHidden; }

    // The menu's entries ("song" only with a found linked song), and running one of them.
    QStringList menuValues() const;
    QCoro::Task<> runMenuValue(QString value);

private:
    void rebuild();
    void rebuildTakes();
    void rebuildDock();
    QWidget* takeTile(const AudioAttachment& take);
    QCoro::Task<> confirmDelete();
    QCoro::Task<> deleteTake(AudioAttachment take);
    QCoro::Task<> trimTake(AudioAttachment take);
    QCoro::Task<> useTakeAsLayer(AudioAttachment take);
    void closeAfterFrame();
    std::unique_ptr<MediaPlayer> makePlayer() const;

    PracticeScope& m_scope;
    QString m_projectId;
    PlayerFactory m_players;
    std::shared_ptr<PerformanceProject> m_project;
    std::optional<RollingDockState> m_rolling;
    bool m_navHidden = false;
    bool m_closing = false;

    PageAppBar* m_appBar = nullptr;
    QWidget* m_artistRow = nullptr;
    ElidedLabel* m_artist = nullptr;
    InlineLyricsEditor* m_lyrics = nullptr;
    QVBoxLayout* m_takesColumn = nullptr;
    QStringList m_shownTakes;
    QWidget* m_dockHolder = nullptr;
    QWidget* m_toolsDock = nullptr;
    RollingDock* m_rollingDock = nullptr;
};
