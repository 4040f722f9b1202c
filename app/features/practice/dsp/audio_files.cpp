#include "features/practice/dsp/audio_files.h"

#include "core/audio/large_buffer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void fail(const std::string& path, const std::string& reason)
{
    throw std::runtime_error("cannot write " + path + ": " + reason);
}

} // namespace

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path p(path);
    if (!std::filesystem::is_regular_file(p, ec))
        return std::nullopt;
    const auto size = std::filesystem::file_size(p, ec);
    if (ec)
        return std::nullopt;
    File f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return std::nullopt;
    std::vector<std::uint8_t> bytes = largeBuffer<std::uint8_t>(size);
    if (size > 0 && std::fread(bytes.data(), 1, size, f.get()) != size)
        return std::nullopt;
    return bytes;
}

void writeFileBytes(const std::string& path, std::span<const std::uint8_t> bytes)
{
    const std::string temp = path + ".part";
    {
        File f(std::fopen(temp.c_str(), "wb"));
        if (!f)
            fail(path, std::strerror(errno));
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) {
            const std::string reason = std::strerror(errno);
            f.reset();
            std::remove(temp.c_str());
            fail(path, reason);
        }
        if (std::fflush(f.get()) != 0) {
            const std::string reason = std::strerror(errno);
            f.reset();
            std::remove(temp.c_str());
            fail(path, reason);
        }
        if (std::fclose(f.release()) != 0) {
            const std::string reason = std::strerror(errno);
            std::remove(temp.c_str());
            fail(path, reason);
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::remove(temp.c_str());
        fail(path, ec.message());
    }
}
