/*
 * Answers file dialogs from queues filled in advance. openFiles and saveFile record the call,
 * throw if an error is set, take the next queued answer and then await waitTurn, whose future is
 * already finished unless dialogs are held.
 */
#include "platform/fakes/fake_file_selection.h"

#include <qcoro/qcorofuture.h>

void FakeFileSelection::release()
{
    m_held = false;
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (auto& promise : waiting)
        promise->finish();
}

QFuture<void> FakeFileSelection::waitTurn()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    if (m_held)
        m_waiting.push_back(std::move(promise));
    else
        promise->finish();
    return future;
}

QCoro::Task<QStringList> FakeFileSelection::openFiles(FileTypeGroup group, bool multiple)
{
    m_openCalls.append({group, multiple});
    if (m_error)
        std::rethrow_exception(m_error);
    // Taken before the wait, so held dialogs keep their answers in the order they were opened,
    // whatever is queued meanwhile.
    QStringList answer;
    if (!m_openAnswers.empty()) {
        answer = std::move(m_openAnswers.front());
        m_openAnswers.pop_front();
    }
    QFuture<void> turn = waitTurn();
    co_await turn;
    co_return answer;
}

QCoro::Task<std::optional<QString>> FakeFileSelection::saveFile(QString suggestedName)
{
    m_saveCalls.append(suggestedName);
    if (m_error)
        std::rethrow_exception(m_error);
    std::optional<QString> answer;
    if (!m_saveAnswers.empty()) {
        answer = std::move(m_saveAnswers.front());
        m_saveAnswers.pop_front();
    }
    QFuture<void> turn = waitTurn();
    co_await turn;
    co_return answer;
}
