/*
 * Writes ZIP archives field by field, so a test decides what the headers claim, even where that
 * differs from the body. handZip makes two passes: the first writes local headers and bodies and
 * records offsets and sizes in Placed, the second writes the central directory from those records,
 * followed by the end record. The deflate helpers produce bodies for it, including very large runs
 * of zeros that take little memory.
 */
#include "hand_zip.h"

#include <zlib.h>

#include <stdexcept>

namespace {

// Low byte first, as ZIP requires: 0x4b50 becomes 50 4B, the letters PK. Higher bits of v are cut
// off.
void put16(QByteArray& out, uint32_t v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void put64(QByteArray& out, uint64_t v)
{
    put32(out, uint32_t(v & 0xFFFFFFFFu));
    put32(out, uint32_t(v >> 32));
}

struct Placed {
    uint64_t offset = 0;
    uint32_t crc = 0;
    uint64_t compressed = 0;
    uint64_t uncompressed = 0;
};

// The limit itself counts as too large, because FFFFFFFF in a 32-bit size field means that the
// real value is in the ZIP64 extra. The offset is not looked at.
bool needs64(const Placed& p) { return p.uncompressed >= 0xFFFFFFFFu || p.compressed >= 0xFFFFFFFFu; }

QByteArray zip64Extra(const Placed& p, bool withOffset)
{
    QByteArray extra;
    put16(extra, 0x0001);
    // The length covers what follows: two sizes of 8 bytes make 16, and the offset brings it to
    // 24. A local header has no offset field, so it uses the short form.
    put16(extra, withOffset ? 24 : 16);
    put64(extra, p.uncompressed);
    put64(extra, p.compressed);
    if (withOffset)
        put64(extra, p.offset);
    return extra;
}

// What the local header and the directory entry both hold, from "version needed" to the name's
// length; sizes too large for 32 bits are left to the ZIP64 extra.
void putSharedFields(QByteArray& out, const HandEntry& e, const Placed& p)
{
    const bool big = needs64(p);
    put16(out, big ? 45 : 20);
    put16(out, e.utf8Flag ? 0x0800 : 0);
    put16(out, e.method);
    put16(out, 0);
    // A zero time and the date 1980-01-01: year 0, month 1 shifted by 5, day 1, so 32 + 1 = 0x21.
    // Fixed values keep the output the same on each run.
    put16(out, 0x21);
    put32(out, p.crc);
    put32(out, big ? 0xFFFFFFFFu : uint32_t(p.compressed));
    put32(out, big ? 0xFFFFFFFFu : uint32_t(p.uncompressed));
    put16(out, uint32_t(e.name.size()));
}

} // namespace

uint32_t crc32Of(const QByteArray& data)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
}

QByteArray rawDeflate(const QByteArray& data)
{
    z_stream z{};
    // The negative window size asks for bare deflate data without the zlib header and trailer,
    // which is the form a ZIP entry holds.
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // With room for the worst case, a single Z_FINISH call can complete the stream.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

// Compresses one block of 16 MiB and repeats the result, so the cost hardly grows with count.
// Whole blocks are appended, so count should be a multiple of 16 MiB: 4 GiB gives 256 blocks,
// while 40 MiB would give three, or 48 MiB of zeros.
QByteArray rawDeflateZeros(uint64_t count, uint32_t* crcOut)
{
    constexpr uint64_t kBlock = uint64_t(16) << 20;
    const QByteArray zeros(int(kBlock), '\0');
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    QByteArray block(int(deflateBound(&z, uLong(kBlock)) + 64), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
    z.avail_in = uInt(kBlock);
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = uInt(block.size());
    // A full flush forgets the history, so every following block compresses to the same bytes.
    deflate(&z, Z_FULL_FLUSH);
    block.resize(int(block.size() - z.avail_out));
    deflateEnd(&z);
    QByteArray out;
    uint32_t crc = 0;
    const uint32_t blockCrc = crc32Of(zeros);
    for (uint64_t done = 0; done < count; done += kBlock) {
        out.append(block);
        // Works out the checksum of the joined data from the two checksums and the block's length,
        // without reading the zeros again.
        crc = uint32_t(crc32_combine(crc, blockCrc, z_off_t(kBlock)));
    }
    out.append(char(0x03)); // a final, empty block of fixed codes
    out.append(char(0x00));
    if (crcOut)
        *crcOut = crc;
    return out;
}

QByteArray handZip(const std::vector<HandEntry>& entries)
{
    QByteArray out;
    std::vector<Placed> placed(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const HandEntry& e = entries[i];
        Placed& p = placed[i];
        // The defaults describe the body as it stands, which fits a stored entry. For a deflated
        // body the caller has to give the checksum and size of the unpacked data.
        p.crc = e.crc.value_or(crc32Of(e.body));
        p.compressed = uint64_t(e.body.size());
        p.uncompressed = e.uncompressedSize.value_or(uint64_t(e.body.size()));
        if (e.sharesBodyOf) {
            // Points at the local header of another entry and writes none of its own. That entry
            // must come earlier in the list, because its offset is read here.
            p.offset = placed[*e.sharesBodyOf].offset;
            continue;
        }
        p.offset = uint64_t(out.size());
        const bool big = needs64(p);
        put32(out, 0x04034b50);
        putSharedFields(out, e, p);
        const QByteArray extra = big ? zip64Extra(p, false) : QByteArray();
        put16(out, uint32_t(extra.size()));
        out.append(e.name);
        out.append(extra);
        out.append(e.body);
    }
    const uint64_t directoryAt = uint64_t(out.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const HandEntry& e = entries[i];
        const Placed& p = placed[i];
        const bool big = needs64(p);
        put32(out, 0x02014b50);
        put16(out, (3 << 8) | 45); // made on Unix
        putSharedFields(out, e, p);
        const QByteArray extra = big ? zip64Extra(p, true) : QByteArray();
        put16(out, uint32_t(extra.size()));
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        // The upper 16 bits carry the Unix mode, which readers take into account because the entry
        // is marked as made on Unix.
        put32(out, e.unixMode << 16);
        put32(out, big ? 0xFFFFFFFFu : uint32_t(p.offset));
        out.append(e.name);
        out.append(extra);
    }
    const uint64_t directorySize = uint64_t(out.size()) - directoryAt;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The count goes in twice, for this disk and for the whole archive; the field holds 16 bits,
    // so up to 65535 entries fit.
    put16(out, uint32_t(entries.size()));
    put16(out, uint32_t(entries.size()));
    put32(out, uint32_t(directorySize));
    put32(out, uint32_t(directoryAt));
    put16(out, 0);
    return out;
}
