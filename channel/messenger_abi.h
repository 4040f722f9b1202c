#pragma once

/* The C view of a messenger that crosses the host↔app library boundary (no C++ type crosses).
   Byte buffers are only valid during the call they are passed to; the receiver copies them.
   Channel names are NUL-terminated UTF-8. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Answers one message; called exactly once per message, with size 0 when nobody answered. */
typedef void (*MelvarraReplyFn)(void* replyData, const unsigned char* bytes, size_t size);

/* A channel's handler: must call reply(replyData, …) exactly once, at once or later. */
typedef void (*MelvarraMessageHandlerFn)(void* handlerData, const unsigned char* bytes, size_t size,
                                         MelvarraReplyFn reply, void* replyData);

typedef struct MelvarraMessenger {
    void* self;
    void (*send)(void* self, const char* channel, const unsigned char* bytes, size_t size, MelvarraReplyFn reply,
                 void* replyData);
    /* A null handler removes the channel's handler. releaseHandlerData (may be null) is called
       with handlerData once the handler is replaced, removed or the messenger ends. */
    void (*setHandler)(void* self, const char* channel, MelvarraMessageHandlerFn handler, void* handlerData,
                       void (*releaseHandlerData)(void* handlerData));
} MelvarraMessenger;

#ifdef __cplusplus
}
#endif
