#pragma once
// The file side of take analysis: reading a WAV file into one mono float signal and replacing a
// take file by its cleaned version through a temporary file and a backup, so the take is never lost.
// Paths are UTF-8 byte strings, which on Linux are the file names themselves.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pitchwell {

// The file operations the rewrite needs, behind an interface so tests can make any step fail
// (they run as root, where permissions cannot).
class TakeFileOps {
public:
    virtual ~TakeFileOps() = default;

    // Opens an existing file for reading; null when it does not open.
    virtual std::FILE* openUtf8File(const std::string& path) = 0;
    // Creates a fresh file for writing: a stale file of that name is unlinked first (unlink never
    // follows a link) and the file is made with O_CREAT|O_EXCL|O_NOFOLLOW, so a planted link
    // cannot redirect the write. Null when it cannot be made.
    virtual std::FILE* createUtf8File(const std::string& path) = 0;
    // 0 when done.
    virtual int removeUtf8File(const std::string& path) = 0;
    // Renames without ever replacing an existing target; 0 when done.
    virtual int renameUtf8File(const std::string& fromPath, const std::string& toPath) = 0;
    // The wait after a failed attempt (20 ms for the real files).
    virtual void waitBeforeRetry() = 0;

    // The real POSIX operations.
    static TakeFileOps& posix();
};

struct MonoSignal {
    std::vector<float> samples;
    int sampleRate = 0;
};

// Reads a 16-bit PCM mono or stereo WAV file, dropping `skipFrames` leading frames; stereo frames
// are averaged. False (with `out` untouched) for a file that does not open or is not supported.
bool readMonoWav(TakeFileOps& ops, const std::string& path, std::uint64_t skipFrames, MonoSignal& out);

// The 16-bit sample of a float in −1 … +1 as it is written: clamped, then rounded to nearest even.
std::int16_t toPcm16(float value);

// The canonical 44-byte header of a 16-bit mono file of `sampleCount` samples.
void writeMonoHeader(unsigned char (&header)[44], std::uint32_t sampleCount, int sampleRate);

// Writes `count` samples as the new content of `takePath` by the swap through "<take>.tawtmp"
// and "<take>.tawbak"; true only when the take file now holds the new content.
bool replaceTakeWav(TakeFileOps& ops, const std::string& takePath, const float* samples, std::size_t count,
                    int sampleRate);

} // namespace pitchwell
