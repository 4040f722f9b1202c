/*
 * Points the test process at the private PulseAudio server whose folder is recorded in a file, and
 * runs pactl against it. useAudioRig has to succeed first: it sets PULSE_SERVER, which pactl's
 * child processes inherit, and stores the folder rigFolder returns.
 */
#include "audio_rig.h"

#include "build_tree.h"

#include "audio_io/context.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace audio_io_test {

namespace {
std::string g_folder;
}

std::string useAudioRig()
{
    const std::string noRig = "no audio rig: run tools/audio-rig start";
    const char* fromEnv = std::getenv("AUDIO_RIG_RECORD");
    // An empty AUDIO_RIG_RECORD counts as unset.
    const std::string record = fromEnv && *fromEnv ? fromEnv : test_build_tree::path(AUDIO_RIG_DEFAULT_RECORD);
    std::ifstream in(record);
    std::string dir;
    if (!in || !std::getline(in, dir) || dir.empty())
        return noRig + " (nothing recorded in " + record + ")";
    const std::filesystem::path socket = std::filesystem::path(dir) / "native";
    if (!std::filesystem::exists(socket))
        return noRig + " (no server socket at " + socket.string() + ")";
    setenv("PULSE_SERVER", ("unix:" + socket.string()).c_str(), 1);
    std::unique_ptr<audio_io::Context> context;
    const audio_io::Backend pulse[] = {audio_io::Backend::PulseAudio};
    if (audio_io::Context::create(context, pulse) != audio_io::Result::Success)
        return noRig + " (the server at " + socket.string() + " does not answer)";
    // Stored only once a context was created, so a failed first call leaves rigFolder empty.
    g_folder = dir;
    return {};
}

std::string rigFolder() { return g_folder; }

int pactl(const std::string& args, std::string* output)
{
    FILE* pipe = popen(("pactl " + args + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    std::array<char, 4096> buffer{};
    std::string text;
    // Drained to the end before pclose, since closing early could end pactl with SIGPIPE.
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        text.append(buffer.data(), n);
    const int status = pclose(pipe);
    if (output)
        *output = text;
    // A missing pactl gives the shell's 127; a shell killed by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace audio_io_test
