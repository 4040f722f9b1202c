#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

// A ZIP writer for archives no honest writer makes: names with any bytes, sizes and CRCs that
// lie, entries sharing one body, Unix modes of links, a cut-short end.
struct HandEntry {
    QByteArray name;
    QByteArray body;            // as stored (already deflated for method 8)
    uint16_t method = 0;        // 0 stored, 8 deflate
    std::optional<uint32_t> crc{}; // default: CRC-32 of body (right for stored bodies)
    std::optional<uint64_t> uncompressedSize{}; // default: body size
    uint32_t unixMode = 0100644;
    // Points this entry's directory record at an earlier entry's local header and body.
    std::optional<size_t> sharesBodyOf{};
    bool utf8Flag = true; // general purpose bit 11: the name is UTF-8
};

QByteArray handZip(const std::vector<HandEntry>& entries);

// Raw Deflate of data at the default level.
QByteArray rawDeflate(const QByteArray& data);
// Raw Deflate of count zero bytes without holding them: one flushed block repeated.
QByteArray rawDeflateZeros(uint64_t count, uint32_t* crcOut);
uint32_t crc32Of(const QByteArray& data);
