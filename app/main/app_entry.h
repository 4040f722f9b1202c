#pragma once

// The contract between the host program and the application library: the only app header the
// host includes. Plain C so that neither side depends on the other's C++ types.

#include "channel/messenger_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

// Called by the app when an exception escaped an event handler; what is its text.
typedef void (*MelvarraErrorHook)(const char* what);

typedef struct MelvarraHostContext {
    // MELVARRA_HOST_CONTEXT_VERSION as the host knows it; members are only ever added at the end,
    // each addition raising the version.
    unsigned version;
    // The program's arguments after its name, UTF-8; one that did not decode is "".
    int argc;
    const char* const* argv;
    // Absolute path of the data folder beside the program (assets live in <dataDir>/assets).
    const char* dataDir;
    // The QWidget the app fills: the host's main window, destroyed when the user closes it.
    void* contentParent;
    // The app calls this once its first frame is laid out; the host shows the window after it.
    void (*frameReady)(void* host);
    void* host;
    // The app hands the host its hook for exceptions the host catches in event dispatch.
    void (*setUncaughtErrorHook)(void* host, MelvarraErrorHook hook);
    // Version 2: the messenger of the host's method channels (standard codec bytes), among them
    // "melvarra/audio_encoder"; valid until the host ends, after the event loop.
    const MelvarraMessenger* messenger;
} MelvarraHostContext;

#define MELVARRA_HOST_CONTEXT_VERSION 2u

// The app's entry point: 0 when the app started, anything else ends the program with exit 1.
typedef int (*MelvarraAppMain)(const MelvarraHostContext* context);
#define MELVARRA_APP_ENTRY_NAME "melvarra_app_main"

#ifdef __cplusplus
}
#endif
