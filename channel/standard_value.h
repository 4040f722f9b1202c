#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

// One value of the standard message codec. Text is kept as the UTF-8 bytes that crossed the
// channel, so a text is answered back byte for byte; decoding it is the receiver's choice
// (toText() makes invalid bytes U+FFFD). Integers are one kind: the codec writes them as
// int32 when they fit, as int64 otherwise, and reads both back as the same integer.
class StandardValue
{
public:
    struct Text {
        QByteArray utf8;
        bool operator==(const Text&) const = default;
    };
    using List = std::vector<StandardValue>;
    using Map = std::vector<std::pair<StandardValue, StandardValue>>;
    using Int32List = std::vector<qint32>;
    using Int64List = std::vector<qint64>;
    using Float64List = std::vector<double>;
    using Float32List = std::vector<float>;

    enum class Kind { Null, Bool, Int, Float64, Text, Bytes, Int32List, Int64List, Float64List, Float32List, List, Map };

    StandardValue() = default;
    explicit StandardValue(bool value) : m_value(value) {}
    explicit StandardValue(int value) : m_value(qint64(value)) {}
    explicit StandardValue(qint64 value) : m_value(value) {}
    explicit StandardValue(double value) : m_value(value) {}
    explicit StandardValue(Text value) : m_value(std::move(value)) {}
    explicit StandardValue(Int32List value) : m_value(std::move(value)) {}
    explicit StandardValue(Int64List value) : m_value(std::move(value)) {}
    explicit StandardValue(Float64List value) : m_value(std::move(value)) {}
    explicit StandardValue(Float32List value) : m_value(std::move(value)) {}
    explicit StandardValue(List value) : m_value(std::move(value)) {}
    explicit StandardValue(Map value) : m_value(std::move(value)) {}

    static StandardValue text(const QString& value) { return StandardValue(Text{value.toUtf8()}); }
    static StandardValue utf8(QByteArray bytes) { return StandardValue(Text{std::move(bytes)}); }
    static StandardValue bytes(QByteArray value)
    {
        StandardValue v;
        v.m_value = std::move(value);
        return v;
    }

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    // The held alternative, or nullptr when the value is of another kind.
    template<class T>
    const T* get() const
    {
        return std::get_if<T>(&m_value);
    }

    // The text decoded from UTF-8 (invalid bytes become U+FFFD), when this is a text.
    std::optional<QString> toText() const;
    // The integer when it is one that fits in 32 bits.
    std::optional<qint32> toInt32() const;

    // Of a map: the value of the last entry whose key equals key (as a map built entry by entry
    // keeps the last), or nullptr when there is none or this is not a map.
    const StandardValue* find(const StandardValue& key) const;
    const StandardValue* find(const QString& textKey) const { return find(text(textKey)); }

    bool operator==(const StandardValue& other) const { return m_value == other.m_value; }

private:
    // The order of the alternatives is the order of Kind.
    std::variant<std::monostate, bool, qint64, double, Text, QByteArray, Int32List, Int64List, Float64List,
                 Float32List, List, Map>
        m_value;
};
