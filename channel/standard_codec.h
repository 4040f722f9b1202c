#pragma once

#include "channel/standard_value.h"

#include <QByteArray>

#include <stdexcept>
#include <utility>
#include <vector>

// Bytes that are not a well-formed standard message: truncated, an unknown type byte, a size
// past the end, nesting deeper than kMaxNesting, or bytes left over after the message.
class CodecError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The standard message codec's wire form, little-endian: a type byte, then the body. Padding
// (float64, typed lists) is counted from the start of the message.
namespace standardcodec {

enum Type : quint8 {
    Null = 0,
    True = 1,
    False = 2,
    Int32 = 3,
    Int64 = 4,
    Float64 = 6,
    String = 7,
    Uint8List = 8,
    Int32List = 9,
    Int64List = 10,
    Float64List = 11,
    List = 12,
    Map = 13,
    Float32List = 14,
};

// Lists and maps nested deeper than this are refused rather than read by deep recursion.
inline constexpr int kMaxNesting = 256;

// Appends values to one message.
class Writer
{
public:
    void writeByte(quint8 byte) { m_out.append(char(byte)); }
    void writeValue(const StandardValue& value);
    QByteArray take() { return std::move(m_out); }

private:
    void writeSize(qsizetype size);
    void align(int alignment);
    template<class T>
    void writeRaw(T value);
    template<class T>
    void writeTypedList(quint8 type, const std::vector<T>& values);

    QByteArray m_out;
};

// Reads values from one message; every read that would pass the end throws CodecError.
class Reader
{
public:
    explicit Reader(QByteArray message) : m_in(std::move(message)) {}
    quint8 readByte();
    StandardValue readValue() { return readValue(0); }
    bool atEnd() const { return m_pos == m_in.size(); }

private:
    StandardValue readValue(int depth);
    qsizetype readSize();
    void align(int alignment);
    void need(qint64 bytes) const;
    template<class T>
    T readRaw();
    template<class T>
    std::vector<T> readTypedList();

    QByteArray m_in;
    qsizetype m_pos = 0;
};

} // namespace standardcodec

// A whole message holding one value; the empty message is null.
QByteArray encodeStandardMessage(const StandardValue& value);
StandardValue decodeStandardMessage(const QByteArray& message);
