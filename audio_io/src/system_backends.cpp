#include "system_backends.h"

#include "devices_abi.h"

#include <mutex>
#include <string>

#include <dlfcn.h>

namespace audio_io {

namespace {

constexpr const char* kLibraryName = "libmelvarra_audio_devices.so";

std::string folderOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Beside the program file that holds this code (the app library's folder in the shipped program),
// then the build's data folder (tests, tools and the native library of the build tree). Always by
// absolute path: no search of the loader's folders.
MelvarraAudioDevicesEntry loadEntry()
{
    std::string besideThis;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&makeSystemBackend), &info) != 0 && info.dli_fname && info.dli_fname[0] == '/')
        besideThis = folderOf(info.dli_fname) + '/' + kLibraryName;
    const std::string candidates[] = {besideThis, std::string(MELVARRA_AUDIO_DEVICES_DIR) + '/' + kLibraryName};
    for (const std::string& path : candidates) {
        if (path.empty())
            continue;
        // Never closed: its backends and streams live until the process ends.
        if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            return reinterpret_cast<MelvarraAudioDevicesEntry>(dlsym(handle, MELVARRA_AUDIO_DEVICES_ENTRY_NAME));
    }
    return nullptr;
}

} // namespace

std::unique_ptr<DeviceBackend> makeSystemBackend(Backend which, Result& result)
{
    static std::mutex mutex;
    static bool tried = false;
    static MelvarraAudioDevicesEntry entry = nullptr;
    {
        std::lock_guard lock(mutex);
        if (!tried) {
            entry = loadEntry();
            tried = true;
        }
    }
    if (!entry) {
        result = Result::DeviceTypeNotSupported;
        return nullptr;
    }
    int code = toInt(Result::Error);
    std::unique_ptr<DeviceBackend> backend(entry(MELVARRA_AUDIO_DEVICES_ABI_VERSION, static_cast<int>(which), &code));
    result = backend ? Result::Success : static_cast<Result>(code);
    return backend;
}

} // namespace audio_io
