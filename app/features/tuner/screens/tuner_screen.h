#pragma once

#include "features/tuner/pitch/cents_smoother.h"
#include "features/tuner/pitch/instruments.h"
#include "services/tone/tone_player.h"
#include "features/setlist/stage/frame_ticker.h"
#include "features/tuner/tuner_audio_engine.h"
#include "platform/sound_settings.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class IconButton;
class PageScope;
class QVBoxLayout;
class ToolScaffold;
class TunerView;
class UrlLauncher;

// What the tuner page is made with besides the scope: the engine (createTunerEngine in the app),
// the reference tone player, the strobe's frame ticker, the URL launching facility and, on Linux,
// the desktop's sound settings program (findSoundSettingsProgram; none hides the settings button).
struct TunerScreenParts {
    std::unique_ptr<TunerAudioEngine> engine;
    std::unique_ptr<TonePlayer> tones;
    std::function<std::unique_ptr<FrameTicker>()> strobeTicker; // default: the Qt frame ticker
    std::shared_ptr<UrlLauncher> urls;
    std::optional<SoundSettingsProgram> soundSettings;
};

// The tuner tool page: it hears one input through its engine and shows the note, its cents, the
// strobe, the level and the strings; instrument, tuning, reference pitch and input are chosen
// from the pills and the header's microphone menu. Keys: Space pauses, L releases the target,
// the arrows move it.
class TunerScreen final : public QWidget
{
    Q_OBJECT
public:
    enum class Stage { checking, denied, privacyBlocked, active, noAudio };

    TunerScreen(PageScope& scope, TunerScreenParts parts, QWidget* parent = nullptr);
    // Releases the keep-awake reason and the audio session and disposes the engine.
    ~TunerScreen() override;

    Stage stage() const { return m_stage; }
    bool isListening() const { return m_listening; }
    int lockedMidi() const { return m_lockedMidi; }
    double a4() const { return m_a4; }
    const tuner::Instrument& instrument() const { return *m_instrument; }
    const tuner::Tuning& tuning() const { return *m_tuning; }
    std::optional<QString> deviceId() const { return m_deviceId; }
    QSet<QString> tunedStrings() const { return m_tuned; }
    std::optional<TunerReadingData> reading() const { return m_reading; }
    QString deviceLabel() const;
    TunerView* view() const { return m_view; }
    ToolScaffold* scaffold() const { return m_scaffold; }

    // The calibration dialog; completes when it closes.
    QCoro::Task<> calibrate();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> begin();
    QCoro::Task<> startEngine();
    QCoro::Task<> yieldSession();
    QCoro::Task<> toggleListening();
    QCoro::Task<> loadDevices();
    QCoro::Task<> selectDevice(std::optional<QString> id);
    QCoro::Task<> openDeviceMenu();
    void onReading(const TunerReadingData& reading);
    void onStatus(const TunerEngineStatus& status);
    std::optional<tuner::GuitarString> nearest(const std::optional<TunerReadingData>& reading) const;
    TunerEngineConfig config() const;
    void pushConfiguration();
    void toggleLock(const tuner::GuitarString& string);
    void shiftLock(int delta);
    void releaseLock();
    void setA4(double hz);
    void setInstrument(const tuner::Instrument& instrument);
    void setTuning(const tuner::Tuning& tuning);
    bool hasMicSettings() const;
    void openMicSettings();
    void writeLater(const QString& key, const QString& value);

    void rebuildPills();
    void rebuildMain();
    void refreshView();

    PageScope& m_scope;
    std::unique_ptr<TunerAudioEngine> m_engine;
    std::unique_ptr<TonePlayer> m_tones;
    std::shared_ptr<UrlLauncher> m_urls;
    std::optional<SoundSettingsProgram> m_soundSettings;

    Stage m_stage = Stage::checking;
    std::optional<TunerReadingData> m_reading;
    std::optional<TunerEngineStatus> m_status;
    // An error status that came while the start was still under way.
    std::optional<TunerEngineStatus> m_startError;
    bool m_listening = true;
    double m_a4 = 440.0;
    int m_lockedMidi = -1;
    const tuner::Instrument* m_instrument;
    const tuner::Tuning* m_tuning;
    QList<AudioInputDevice> m_devices;
    std::optional<QString> m_deviceId;
    QSet<QString> m_tuned;
    bool m_wasInTune = false;
    std::optional<TunerReadingData> m_lastGood;
    qint64 m_lastGoodAtUs = 0;
    CentsSmoother m_smoother;
    bool m_wakeHeld = false;
    bool m_focusTaken = false;
    QList<QMetaObject::Connection> m_subscriptions;

    ToolScaffold* m_scaffold;
    IconButton* m_deviceButton;
    QWidget* m_pillRow;
    QVBoxLayout* m_mainLayout;
    QWidget* m_mainWidget = nullptr;
    std::optional<Stage> m_mainShows;
    QString m_mainLabel;
    TunerView* m_view;
    QPointer<QWidget> m_calibrateContent;
};
