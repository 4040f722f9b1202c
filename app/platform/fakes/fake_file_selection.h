#pragma once

#include "platform/file_selection.h"

#include <QFuture>
#include <QList>
#include <QPromise>

#include <deque>
#include <exception>
#include <memory>

// File dialogs for tests: answers are queued in advance (none queued means the user cancels),
// calls are recorded, answers can be held back until release(), and a failure can be arranged.
class FakeFileSelection final : public FileSelection
{
public:
    struct OpenCall {
        FileTypeGroup group;
        bool multiple = false;
    };

    void queueOpen(QStringList paths) { m_openAnswers.push_back(std::move(paths)); }
    void queueSave(std::optional<QString> path) { m_saveAnswers.push_back(std::move(path)); }
    // Every following dialog fails with error; nullptr ends it.
    void failWith(std::exception_ptr error) { m_error = std::move(error); }
    // While held, dialogs stay open until release() answers them all.
    void hold() { m_held = true; }
    void release();
    int openDialogs() const { return int(m_waiting.size()); }

    const QList<OpenCall>& openCalls() const { return m_openCalls; }
    const QStringList& saveCalls() const { return m_saveCalls; }

    QCoro::Task<QStringList> openFiles(FileTypeGroup group, bool multiple) override;
    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName) override;

private:
    QFuture<void> waitTurn();

    std::deque<QStringList> m_openAnswers;
    std::deque<std::optional<QString>> m_saveAnswers;
    std::exception_ptr m_error;
    bool m_held = false;
    std::deque<std::shared_ptr<QPromise<void>>> m_waiting;
    QList<OpenCall> m_openCalls;
    QStringList m_saveCalls;
};
