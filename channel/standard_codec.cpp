/*
 * Turns a StandardValue tree into bytes and back: a type byte, then a size where the kind needs
 * one, then the payload, with lists and maps recursing. Numbers are little-endian. Doubles and the
 * elements of typed lists are padded to their own width counted from the start of the message, so
 * writer and reader must be at the same offset when they align. The reader checks the remaining
 * length before it consumes bytes, and throws CodecError on malformed input.
 */
#include "channel/standard_codec.h"

#include <QtEndian>

#include <cstring>
#include <limits>

namespace standardcodec {

template<class T>
void Writer::writeRaw(T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    m_out.append(bytes, sizeof(T));
}

// Sizes below 254 take one byte; 254 and 255 mark a 16-bit or 32-bit size after them. So 253 is
// the single byte FD, 254 becomes FE FE 00, and 70000 becomes FF 70 11 01 00.
void Writer::writeSize(qsizetype size)
{
    if (size < 0 || quint64(size) > std::numeric_limits<quint32>::max())
        throw CodecError("value too large for the standard codec");
    if (size < 254) {
        writeByte(quint8(size));
    } else if (size <= 0xFFFF) {
        writeByte(254);
        writeRaw<quint16>(quint16(size));
    } else {
        writeByte(255);
        writeRaw<quint32>(quint32(size));
    }
}

// Pads with zeros to the next multiple of alignment: at offset 10 with alignment 8, mod is 2 and
// six bytes bring it to 16; at 16 nothing is added.
void Writer::align(int alignment)
{
    const qsizetype mod = m_out.size() % alignment;
    if (mod != 0)
        m_out.append(alignment - mod, '\0');
}

template<class T>
void Writer::writeTypedList(quint8 type, const std::vector<T>& values)
{
    writeByte(type);
    writeSize(qsizetype(values.size()));
    // The padding follows the size and is written for an empty list too; the reader skips it in
    // the same place.
    align(sizeof(T));
    for (T v : values)
        writeRaw<T>(v);
}

void Writer::writeValue(const StandardValue& value)
{
    // The type asked of get in a case must match its kind, since the result is dereferenced
    // unchecked.
    switch (value.kind()) {
    case StandardValue::Kind::Null:
        writeByte(Null);
        return;
    case StandardValue::Kind::Bool:
        writeByte(*value.get<bool>() ? True : False);
        return;
    case StandardValue::Kind::Int: {
        const qint64 v = *value.get<qint64>();
        // The narrower form is chosen by value, so 2147483647 takes four bytes and 2147483648
        // takes eight; both read back as qint64.
        if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()) {
            writeByte(Int32);
            writeRaw<qint32>(qint32(v));
        } else {
            writeByte(Int64);
            writeRaw<qint64>(v);
        }
        return;
    }
    case StandardValue::Kind::Float64:
        writeByte(Float64);
        align(8);
        writeRaw<double>(*value.get<double>());
        return;
    case StandardValue::Kind::Text: {
        const QByteArray& utf8 = value.get<StandardValue::Text>()->utf8;
        writeByte(String);
        writeSize(utf8.size());
        m_out.append(utf8);
        return;
    }
    case StandardValue::Kind::Bytes: {
        const QByteArray& bytes = *value.get<QByteArray>();
        writeByte(Uint8List);
        writeSize(bytes.size());
        m_out.append(bytes);
        return;
    }
    case StandardValue::Kind::Int32List:
        writeTypedList(Int32List, *value.get<StandardValue::Int32List>());
        return;
    case StandardValue::Kind::Int64List:
        writeTypedList(Int64List, *value.get<StandardValue::Int64List>());
        return;
    case StandardValue::Kind::Float64List:
        writeTypedList(Float64List, *value.get<StandardValue::Float64List>());
        return;
    case StandardValue::Kind::Float32List:
        writeTypedList(Float32List, *value.get<StandardValue::Float32List>());
        return;
    case StandardValue::Kind::List: {
        const auto& list = *value.get<StandardValue::List>();
        writeByte(List);
        writeSize(qsizetype(list.size()));
        for (const StandardValue& item : list)
            writeValue(item);
        return;
    }
    case StandardValue::Kind::Map: {
        const auto& map = *value.get<StandardValue::Map>();
        writeByte(Map);
        writeSize(qsizetype(map.size()));
        for (const auto& [key, item] : map) {
            writeValue(key);
            writeValue(item);
        }
        return;
    }
    }
}

void Reader::need(qint64 bytes) const
{
    // Compared with what is left instead of adding to m_pos, so a huge count cannot overflow the
    // sum.
    if (bytes < 0 || bytes > m_in.size() - m_pos)
        throw CodecError("message corrupted: truncated");
}

quint8 Reader::readByte()
{
    need(1);
    return quint8(m_in[m_pos++]);
}

template<class T>
T Reader::readRaw()
{
    need(sizeof(T));
    // Converts from a raw address, so m_pos need not be aligned: an Int64 value, for one, directly
    // follows its type byte.
    const T value = qFromLittleEndian<T>(m_in.constData() + m_pos);
    m_pos += sizeof(T);
    return value;
}

qsizetype Reader::readSize()
{
    const quint8 first = readByte();
    if (first < 254)
        return first;
    if (first == 254)
        return readRaw<quint16>();
    return qsizetype(readRaw<quint32>());
}

void Reader::align(int alignment)
{
    const qsizetype mod = m_pos % alignment;
    if (mod != 0) {
        // Padding must be present in full, but its bytes are skipped without being looked at.
        need(alignment - mod);
        m_pos += alignment - mod;
    }
}

template<class T>
std::vector<T> Reader::readTypedList()
{
    const qsizetype count = readSize();
    align(sizeof(T));
    // Checked before anything is allocated: a hostile size cannot ask for more than is there.
    need(qint64(count) * qint64(sizeof(T)));
    std::vector<T> out;
    out.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        out.push_back(readRaw<T>());
    return out;
}

StandardValue Reader::readValue(int depth)
{
    const quint8 type = readByte();
    switch (type) {
    case Null:
        return StandardValue();
    case True:
        return StandardValue(true);
    case False:
        return StandardValue(false);
    case Int32:
        return StandardValue(qint64(readRaw<qint32>()));
    case Int64:
        return StandardValue(readRaw<qint64>());
    case Float64:
        align(8);
        return StandardValue(readRaw<double>());
    case String:
    case Uint8List: {
        const qsizetype size = readSize();
        need(size);
        QByteArray bytes = m_in.mid(m_pos, size);
        m_pos += size;
        return type == String ? StandardValue::utf8(std::move(bytes)) : StandardValue::bytes(std::move(bytes));
    }
    case Int32List:
        return StandardValue(readTypedList<qint32>());
    case Int64List:
        return StandardValue(readTypedList<qint64>());
    case Float64List:
        return StandardValue(readTypedList<double>());
    case Float32List:
        return StandardValue(readTypedList<float>());
    case List:
    case Map: {
        // Only lists and maps spend depth; the limit bounds the recursion, and so the stack, that
        // one message can cause.
        if (depth >= kMaxNesting)
            throw CodecError("message corrupted: nested too deeply");
        const qsizetype count = readSize();
        // Every value takes at least one byte.
        need(qint64(count) * (type == Map ? 2 : 1));
        if (type == List) {
            StandardValue::List list;
            list.reserve(size_t(count));
            for (qsizetype i = 0; i < count; ++i)
                list.push_back(readValue(depth + 1));
            return StandardValue(std::move(list));
        }
        // Entries stay in message order and repeated keys are kept, as nothing here compares keys.
        StandardValue::Map map;
        map.reserve(size_t(count));
        for (qsizetype i = 0; i < count; ++i) {
            // Separate statements fix key before value; as arguments of one call the two reads
            // could run in either order.
            StandardValue key = readValue(depth + 1);
            StandardValue item = readValue(depth + 1);
            map.emplace_back(std::move(key), std::move(item));
        }
        return StandardValue(std::move(map));
    }
    default:
        throw CodecError("message corrupted: unknown type " + std::to_string(type));
    }
}

} // namespace standardcodec

QByteArray encodeStandardMessage(const StandardValue& value)
{
    standardcodec::Writer writer;
    writer.writeValue(value);
    return writer.take();
}

StandardValue decodeStandardMessage(const QByteArray& message)
{
    // An empty message stands for null; encodeStandardMessage writes null as one type byte, so
    // both forms decode alike.
    if (message.isEmpty())
        return StandardValue();
    standardcodec::Reader reader(message);
    StandardValue value = reader.readValue();
    if (!reader.atEnd())
        throw CodecError("message corrupted: bytes after the value");
    return value;
}
