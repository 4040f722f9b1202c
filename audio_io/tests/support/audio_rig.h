#pragma once
// For tests that play through the audio rig (tools/audio-rig): finds the running rig and points
// this process's PulseAudio clients at it.

#include <string>

namespace audio_io_test {

// Sets PULSE_SERVER to the rig named by the record file in AUDIO_RIG_RECORD (else this build
// tree's record) once its server answers. Answers "" on success, else why not, beginning with
// "no audio rig: run tools/audio-rig start".
std::string useAudioRig();

// The folder of the rig useAudioRig found (its socket, pid and the server's log); "" before.
std::string rigFolder();

// Runs `pactl <args>` against the rig; answers its exit status. `output` receives its stdout.
int pactl(const std::string& args, std::string* output = nullptr);

} // namespace audio_io_test
