/*
 * Builds the demo objects over one data folder and runs a coroutine command to its end from plain
 * blocking code. runToEnd starts drive, which awaits the command, stores its exit code and ends
 * the event loop; loadDemos is one such run that turns code 0 into true.
 */
#include "demo_tool_context.h"

#include "core/async.h"
#include "data/app_dirs.h"

#include <QEventLoop>

#include <cstdio>
#include <exception>

DemoToolContext::DemoToolContext()
    : dataDir(appDataDir()),
      repository(dataDir),
      storage(dataDir),
      trash(dataDir),
      controller(repository, storage, trash, Clock::instance())
{
}

namespace {

// Takes the command by value: the coroutine frame then keeps its captures alive while the command
// is suspended. The references point to locals of runToEnd, which waits for done.
QCoro::Task<> drive(std::function<QCoro::Task<int>()> command, int& code, bool& done, QEventLoop& loop)
{
    try {
        QCoro::Task<int> running = command();
        code = co_await std::move(running);
    } catch (...) {
        std::fprintf(stderr, "error: %s\n", describeException(std::current_exception()).toLocal8Bit().constData());
        code = 1;
    }
    done = true;
    loop.quit();
}

} // namespace

int runToEnd(std::function<QCoro::Task<int>()> command)
{
    QEventLoop loop;
    int code = 1;
    bool done = false;
    auto driver = drive(std::move(command), code, done, loop);
    // A command that never suspended has already called quit, which has no effect before exec, so
    // entering the loop now would wait forever.
    if (!done)
        loop.exec();
    return code;
}

bool loadDemos(DemoToolContext& context)
{
    return runToEnd([&context]() -> QCoro::Task<int> {
               auto loading = context.controller.load();
               co_await std::move(loading);
               co_return 0;
           }) == 0;
}
