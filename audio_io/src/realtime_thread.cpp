#include "realtime_thread.h"

#include <pthread.h>
#include <sched.h>

namespace audio_io {

void raiseDeviceThreadOnce() noexcept
{
    // A device thread left at normal priority is starved by any busy process beside it (a build, a
    // render) and the server plays silence where its audio was due. The lowest real-time priority
    // is enough to run before every normal thread and stays below the sound server's own threads;
    // the kernel's real-time throttling keeps the desktop responsive even if a callback ran away.
    thread_local bool tried = false;
    if (tried)
        return;
    tried = true;
    int current = SCHED_OTHER;
    sched_param param{};
    // A thread the server made real-time already (JACK's) keeps its own, higher priority.
    if (pthread_getschedparam(pthread_self(), &current, &param) == 0 && (current == SCHED_FIFO || current == SCHED_RR))
        return;
    param = {};
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    (void)pthread_setschedparam(pthread_self(), SCHED_RR, &param);
}

} // namespace audio_io
