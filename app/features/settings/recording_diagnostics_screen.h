#pragma once

#include "platform/microphone_recording.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class Preferences;
class QVBoxLayout;
class Sharing;

// One result of the self-test.
struct DiagnosticCheck {
    QString label;
    bool ok = false;
    QString detail;
};

// "Check my setup": a self-test of the microphone path run at opening (permission, devices, open,
// signal, a short test recording that is deleted at once), the input picker that every recording
// and the tuner share, a copyable report with the recent log, and the common fixes.
// Parts: "diagnostics.summary", "diagnostics.check.<i>", "diagnostics.device.default",
// "diagnostics.device.<i>", "diagnostics.copyReport", "diagnostics.runAgain", "diagnostics.logPath",
// "diagnostics.fix.silent", "diagnostics.fix.thin".
class RecordingDiagnosticsScreen final : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* kInputKey = "audio.inputDeviceName";

    RecordingDiagnosticsScreen(std::shared_ptr<MicrophoneRecording> capture, Preferences& preferences,
        std::shared_ptr<Sharing> sharing, QString dataDir, QWidget* parent = nullptr);

    bool running() const { return m_running; }
    const QList<DiagnosticCheck>& checks() const { return m_checks; }
    // The report as "Copy full report" puts it on the clipboard, without the log's tail.
    QString reportHead() const;
    // Completes when the run going on (if any) has ended.
    QCoro::Task<> run();

signals:
    // A run has ended and its results are shown.
    void finished();

private:
    void rebuild();
    void loadDevices();
    QCoro::Task<> pickDevice(QString name);
    QCoro::Task<> copyReport();

    std::shared_ptr<MicrophoneRecording> m_capture;
    Preferences& m_preferences;
    std::shared_ptr<Sharing> m_sharing;
    QString m_dataDir;
    bool m_running = false;
    QList<DiagnosticCheck> m_checks;
    double m_peak = 0;
    QList<CaptureDevice> m_devices;
    QString m_chosen;
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
};
