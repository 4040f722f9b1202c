#pragma once

#include "core/clock.h"
#include "core/preferences.h"
#include "features/settings/backup/library_reloader.h"
#include "features/settings/backup/local_backup.h"
#include "platform/fakes/fake_file_selection.h"
#include "support/temp_home.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

class Navigator;
class SnackBarHost;

// A shown window with a navigator, a snack-bar host and a page from which the backup flows
// start; a manual clock at 2026-03-05 09:07:00 local time; in-memory preferences; a fake file
// dialog; a reloader whose one step records each reload in reloads.
class BackupPageTest : public TempHomeTest
{
protected:
    BackupPageTest();
    ~BackupPageTest() override;

    // The text of the snack bar showing, empty when none is.
    QString snackText() const;
    void click(const QString& objectName);
    // Runs the event loop until the fake dialog has a held dialog open.
    void waitForHeldDialog();
    QByteArray read(const QString& path) const;
    void write(const QString& path, const QByteArray& bytes) const;

    ManualClock clock;
    InMemoryPreferences prefs;
    std::shared_ptr<FakeFileSelection> files;
    LibraryReloader reloader;
    QStringList reloads;
    QWidget window;
    Navigator* navigator;
    SnackBarHost* snackBars;
    QWidget* page;
    LocalBackup backup;
};
