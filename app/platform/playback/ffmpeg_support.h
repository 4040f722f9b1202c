#pragma once

// What the decoder and the tempo filter share of FFmpeg.

#include <string>

// FFmpeg's text for an error code, e.g. "No such file or directory".
std::string ffmpegErrorText(int code);

// FFmpeg prints nothing from this process: failures travel as MediaError instead. Idempotent.
void silenceFfmpegLog();
