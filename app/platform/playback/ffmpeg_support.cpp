/*
 * Turns FFmpeg's error codes into text and switches its log off for the whole process.
 */
#include "platform/playback/ffmpeg_support.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <mutex>

std::string ffmpegErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) < 0)
        return "FFmpeg error " + std::to_string(code);
    return text;
}

void silenceFfmpegLog()
{
    static std::once_flag once;
    // If this throws, the flag stays unset and the next call tries again.
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}
