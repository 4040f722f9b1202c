/*
 * Turns a 16-bit WAV file into mono float samples and writes samples back over a take file.
 * readMonoWav lets walkChunks collect the format and the place of the data in a WavLayout, and
 * judges that layout only after the walk. replaceTakeWav completes the new content in a temporary
 * file, renames the take to a backup and then renames the temporary file into its place. Both
 * reach paths only through TakeFileOps, with PosixTakeFileOps as the real implementation.
 */
#include "take_wav.h"

#include "wav_data_size.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <stdio.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

namespace pitchwell {

namespace {

// Positions are 32-bit signed in the file format's world: larger files are refused.
constexpr std::int64_t kLargestFile = std::int64_t{0x7FFFFFFF};
// With the 20 ms wait of PosixTakeFileOps, a retry loop that never succeeds takes about 200 ms.
constexpr int kAttempts = 10;
constexpr std::size_t kBlockSamples = 4096;

class PosixTakeFileOps final : public TakeFileOps {
public:
    std::FILE* openUtf8File(const std::string& path) override
    {
        if (path.empty())
            return nullptr;
        return std::fopen(path.c_str(), "rbe");
    }

    std::FILE* createUtf8File(const std::string& path) override
    {
        if (path.empty())
            return nullptr;
        ::unlink(path.c_str());
        // If the name is taken again between the unlink and this call, O_EXCL makes the open fail,
        // and replaceTakeWav retries the whole step.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0)
            return nullptr;
        std::FILE* file = ::fdopen(fd, "wb");
        // After a failed fdopen the descriptor still belongs to this method; after a successful
        // one, fclose on the stream closes it.
        if (!file)
            ::close(fd);
        return file;
    }

    int removeUtf8File(const std::string& path) override { return path.empty() ? -1 : ::unlink(path.c_str()); }

    int renameUtf8File(const std::string& fromPath, const std::string& toPath) override
    {
        // A plain rename replaces an existing target; the swap relies on it never doing so.
        return ::renameat2(AT_FDCWD, fromPath.c_str(), AT_FDCWD, toPath.c_str(), RENAME_NOREPLACE);
    }

    void waitBeforeRetry() override { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
};

std::uint16_t u16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint32_t u32(const unsigned char* p)
{
    // Each byte is widened before the shift, because a byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

void put16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

// Closes the file on each way out of readMonoWav. It must not be copied, since both copies would
// close the same stream.
struct FileCloser {
    std::FILE* file;
    ~FileCloser()
    {
        if (file)
            std::fclose(file);
    }
};

// The defaults double as "not found": without a usable "fmt " chunk, tag and bits stay 0 and
// readMonoWav rejects the file.
struct WavLayout {
    unsigned tag = 0;
    unsigned channels = 0;
    std::int32_t rate = 0;
    unsigned bits = 0;
    bool haveData = false;
    std::int64_t dataStart = 0;
    std::uint32_t dataSize = 0;
    unsigned char dataHead[8] = {};
    std::size_t dataHeadBytes = 0;
};

// Walks the chunks behind the RIFF/WAVE header; the last "fmt " and "data" of each kind count.
void walkChunks(std::FILE* file, std::int64_t fileSize, WavLayout& layout)
{
    unsigned char header[8];
    while (std::fread(header, 1, 8, file) == 8) {
        const std::uint32_t size = u32(header + 4);
        if (std::memcmp(header, "fmt ", 4) == 0 && size >= 16) {
            unsigned char block[40] = {};
            const std::size_t want = std::min<std::uint32_t>(size, 40);
            if (std::fread(block, 1, want, file) != want)
                return;
            if (size > 40 && ::fseeko(file, static_cast<off_t>(size - 40), SEEK_CUR) != 0)
                return;
            layout.tag = u16(block);
            layout.channels = u16(block + 2);
            // A rate above 0x7FFFFFFF turns negative here and is refused by the check for rate <=
            // 0 in readMonoWav.
            layout.rate = static_cast<std::int32_t>(u32(block + 4));
            layout.bits = u16(block + 14);
            // Tag 0xFFFE marks the extensible format, whose real tag is the first two bytes of the
            // GUID at offset 24.
            if (layout.tag == 0xFFFE && size >= 40)
                layout.tag = u16(block + 24);
        } else if (std::memcmp(header, "data", 4) == 0) {
            layout.haveData = true;
            layout.dataStart = ::ftello(file);
            layout.dataSize = size;
            layout.dataHeadBytes = std::fread(layout.dataHead, 1, sizeof layout.dataHead, file);
            const std::uint64_t present =
                static_cast<std::uint64_t>(std::max<std::int64_t>(0, fileSize - layout.dataStart));
            // Past a cut-off chunk lie samples, never chunks.
            if (dataRunsToEnd(size, present, layout.dataHead, layout.dataHeadBytes))
                return;
            // The seek is counted from dataStart because reading dataHead has already moved the
            // position by up to 8 bytes.
            if (::fseeko(file, static_cast<off_t>(layout.dataStart + std::int64_t{size}), SEEK_SET) != 0)
                return;
        } else if (::fseeko(file, static_cast<off_t>(size), SEEK_CUR) != 0) {
            return;
        }
        // Chunks are padded to an even length, and the size does not include the pad byte: a chunk
        // of 5 bytes takes up 6.
        if ((size & 1U) != 0 && ::fseeko(file, 1, SEEK_CUR) != 0)
            return;
    }
}

bool writeTemporary(std::FILE* file, const float* samples, std::size_t count, int sampleRate)
{
    unsigned char header[44];
    writeMonoHeader(header, static_cast<std::uint32_t>(count), sampleRate);
    if (std::fwrite(header, 1, sizeof header, file) != sizeof header)
        return false;
    unsigned char block[kBlockSamples * 2];
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(kBlockSamples, count - done);
        for (std::size_t i = 0; i < n; ++i)
            put16(block + 2 * i, static_cast<std::uint16_t>(toPcm16(samples[done + i])));
        if (std::fwrite(block, 1, 2 * n, file) != 2 * n)
            return false;
        done += n;
    }
    // Flushing brings out write errors that buffering has hidden so far; closing the file is left
    // to the caller.
    return std::fflush(file) == 0;
}

} // namespace

TakeFileOps& TakeFileOps::posix()
{
    static PosixTakeFileOps ops;
    return ops;
}

bool readMonoWav(TakeFileOps& ops, const std::string& path, std::uint64_t skipFrames, MonoSignal& out)
{
    std::FILE* raw = ops.openUtf8File(path);
    if (!raw)
        return false;
    FileCloser closer{raw};

    if (::fseeko(raw, 0, SEEK_END) != 0)
        return false;
    const std::int64_t fileSize = ::ftello(raw);
    if (fileSize < 0 || fileSize > kLargestFile || ::fseeko(raw, 0, SEEK_SET) != 0)
        return false;

    unsigned char riff[12];
    if (std::fread(riff, 1, 12, raw) != 12 || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return false;

    WavLayout layout;
    walkChunks(raw, fileSize, layout);
    if (layout.tag != 1 || layout.bits != 16 || (layout.channels != 1 && layout.channels != 2) || layout.rate <= 0 ||
        !layout.haveData)
        return false;

    const std::uint64_t present = static_cast<std::uint64_t>(std::max<std::int64_t>(0, fileSize - layout.dataStart));
    const std::uint64_t channels = layout.channels;
    const std::uint64_t dataBytes =
        dataChunkBytes(layout.dataSize, present, layout.dataHead, layout.dataHeadBytes, 2 * channels);
    const std::uint64_t frames = dataBytes / (2 * channels);

    MonoSignal result;
    result.sampleRate = layout.rate;
    // Skipping the whole file is a success with no samples but a valid rate. For a reference,
    // cancelBleed then refuses the empty signal.
    if (skipFrames >= frames) {
        out = std::move(result);
        return true;
    }

    const std::uint64_t wanted = (frames - skipFrames) * channels;
    std::vector<std::int16_t> raw16;
    try {
        raw16.assign(static_cast<std::size_t>(wanted), 0);
        if (::fseeko(raw, static_cast<off_t>(layout.dataStart + static_cast<std::int64_t>(skipFrames * channels * 2)),
                     SEEK_SET) != 0)
            return false;
        const std::size_t got = std::fread(raw16.data(), 2, raw16.size(), raw);
        // A short read is accepted, and an incomplete last frame is dropped: 7 stereo values give
        // 3 frames.
        const std::size_t obtained = got / layout.channels;
        result.samples.resize(obtained);
        for (std::size_t i = 0; i < obtained; ++i) {
            if (channels == 1) {
                const unsigned char* p = reinterpret_cast<const unsigned char*>(&raw16[i]);
                result.samples[i] = static_cast<float>(static_cast<std::int16_t>(u16(p))) / 32768.0f;
            } else {
                const unsigned char* p = reinterpret_cast<const unsigned char*>(&raw16[2 * i]);
                // The sum needs 32 bits, since two samples of 32767 overflow 16. Dividing by 65536
                // averages and scales in one step: 16384 and 8192 give 24576 / 65536 = 0.375.
                const std::int32_t sum = std::int32_t{static_cast<std::int16_t>(u16(p))} +
                                         std::int32_t{static_cast<std::int16_t>(u16(p + 2))};
                result.samples[i] = static_cast<float>(sum) / 65536.0f;
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    out = std::move(result);
    return true;
}

std::int16_t toPcm16(float value)
{
    const float scaled = value * 32767.0f;
    // The upper clamp comes first so that NaN, which compares false, lands on 32767.
    if (!(scaled < 32767.0f))
        return 32767;
    // In the default rounding mode, 0.5 scales to 16383.5 and becomes the even 16384. An input of
    // -1 gives -32767.
    return static_cast<std::int16_t>(std::lrintf(std::max(scaled, -32768.0f)));
}

void writeMonoHeader(unsigned char (&header)[44], std::uint32_t sampleCount, int sampleRate)
{
    // The limit in replaceTakeWav keeps this product within 32 bits. For 1000 samples it is 2000,
    // the RIFF size is 2036 (the file less its first 8 bytes) and the file has 2044 bytes.
    const std::uint32_t dataBytes = 2U * sampleCount;
    std::memcpy(header, "RIFF", 4);
    put32(header + 4, 36U + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, 1);
    put16(header + 22, 1);
    put32(header + 24, static_cast<std::uint32_t>(sampleRate));
    put32(header + 28, 2U * static_cast<std::uint32_t>(sampleRate));
    put16(header + 32, 2);
    put16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, dataBytes);
}

bool replaceTakeWav(TakeFileOps& ops, const std::string& takePath, const float* samples, std::size_t count,
                    int sampleRate)
{
    if (takePath.empty() || !samples || sampleRate <= 0)
        return false;
    // The written file must stay below 2 GiB, where positions are 32-bit.
    if (count > static_cast<std::size_t>((kLargestFile - 44) / 2))
        return false;

    const std::string tempPath = takePath + ".tawtmp";
    const std::string backupPath = takePath + ".tawbak";

    std::FILE* temp = nullptr;
    for (int attempt = 0; attempt < kAttempts && !temp; ++attempt) {
        temp = ops.createUtf8File(tempPath);
        if (!temp)
            ops.waitBeforeRetry();
    }
    if (!temp)
        return false;

    const bool written = writeTemporary(temp, samples, count, sampleRate);
    // Closed even after a failed write, and the result is checked because a last error may show up
    // only here. The take itself has not been touched yet.
    const bool closed = std::fclose(temp) == 0;
    if (!written || !closed) {
        ops.removeUtf8File(tempPath);
        return false;
    }

    // Renaming never replaces a target, so a backup left from an earlier run would block the next
    // step. Usually there is none, and the result is ignored.
    ops.removeUtf8File(backupPath);
    bool backedUp = false;
    for (int attempt = 0; attempt < kAttempts && !backedUp; ++attempt) {
        backedUp = ops.renameUtf8File(takePath, backupPath) == 0;
        if (!backedUp)
            ops.waitBeforeRetry();
    }

    // Runs even without a backup. If the take is still in place, each rename fails on the existing
    // target and the old take stays; if the take no longer exists, the new file can simply move
    // in. The backup is deleted only after the new file has the take's name.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (ops.renameUtf8File(tempPath, takePath) == 0) {
            if (backedUp)
                ops.removeUtf8File(backupPath);
            return true;
        }
        ops.waitBeforeRetry();
    }
    // The new file could not be moved in, so the old take is renamed back from its backup before
    // the temporary file is removed.
    if (backedUp)
        ops.renameUtf8File(backupPath, takePath);
    ops.removeUtf8File(tempPath);
    return false;
}

} // namespace pitchwell
