#pragma once

#include "features/practice/screens/rolling_dock.h"
#include "features/practice/screens/studio/studio_platform.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AudioPlayerTile;
class DemoStudio;
class StudioTransport;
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

// What the page makes its devices from; empty members take the app's own.
struct ProjectPageParts {
    // The players of the take tiles and the trim page.
    std::function<std::unique_ptr<MediaPlayer>()> players;
    std::optional<StudioPlatform> studio;
};

// The page of one demo: its artist, the embedded studio, the lyrics, the way into live practice
// and the live takes, with a dock that shows the tools strip, or the recording controls while the
// studio records. It looks the demo up again on every change and closes itself when the demo is
// gone; leaving asks the studio first (a running take is stopped and saved).
class PerformanceProjectScreen final : public QWidget
{
    Q_OBJECT
public:
    PerformanceProjectScreen(PracticeScope& scope, QString projectId, ProjectPageParts parts = {},
        QWidget* parent = nullptr);
    ~PerformanceProjectScreen() override;

    DemoStudio* studio() const { return m_studio; }
    StudioTransport& transport() const { return *m_transport; }

    // What the studio's transport holds while it records; nothing when it does not.
    void setRolling(std::optional<RollingDockState> rolling);
    void setRollingLevel(double level);
    bool hidesNavButton() const { return m_navHidden; }

    // The menu's entries ("song" only with a found linked song), and running one of them.
    QStringList menuValues() const;
    QCoro::Task<> runMenuValue(QString value);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onTransportChanged();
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
    std::function<std::unique_ptr<MediaPlayer>()> m_players;
    StudioTransport* m_transport;
    DemoStudio* m_studio = nullptr;
    QMetaObject::Connection m_levels;
    bool m_guarded = false;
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
