#pragma once

#include "platform/fakes/fake_microphone_recording.h"
#include "support/library_page_fixture.h"

#include <QStringList>
#include <QWidget>

#include <memory>

// The studio's scope: the library's, with a fake microphone; the demo page route records the ids
// it was asked for and opens a small page.
class StudioTestScope final : public LibraryTestScope
{
public:
    StudioTestScope(const QString& dataDir, Clock& clock);

    QStringList openedDemos;
    std::shared_ptr<FakeMicrophoneRecording> microphone = std::make_shared<FakeMicrophoneRecording>();
};

// The page test over the studio's scope, the manual clock at 2026-03-10 10:00.
class StudioTest : public LibraryPageFixture
{
protected:
    StudioTest();

    // A demo made through the controller a second after the one before, with layers of the given lengths (file names
    // "<title>-<i>.wav", written to the recordings folder when present is true).
    ProjectPtr addDemo(const QString& title, QList<qint64> layerMs = {}, bool present = true, const QString& artist = {});
    QString recordingsDir() const;

    StudioTestScope& scope;
};
