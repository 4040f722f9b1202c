#pragma once

#include <QString>

#include <thread>

// The app library, opened by absolute path on a thread of its own from construction: mapping,
// relocating and initialising it needs nothing of Qt's application object, so it runs while the
// QApplication connects to the display.
class AppLibraryOpening
{
public:
    explicit AppLibraryOpening(const QString& libraryPath);
    ~AppLibraryOpening();
    AppLibraryOpening(const AppLibraryOpening&) = delete;
    AppLibraryOpening& operator=(const AppLibraryOpening&) = delete;

    const QString& absolutePath() const { return m_absolutePath; }
    // Waits for the opening: the handle, or null with the loader's reason in *reason.
    void* wait(QString* reason);

private:
    QString m_absolutePath;
    void* m_handle = nullptr;
    QString m_reason;
    std::thread m_opener;
};
