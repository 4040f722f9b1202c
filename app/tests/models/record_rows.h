#pragma once

#include "core/json_read.h"

#include <ostream>
#include <string>

// Shared by the record tables: one row reads the input JSON and writes the record back.
namespace recordrows {

// The re-written JSON of input, or "fails: <key>" when the read fails.
template<class Record>
std::string reread(const std::string& input)
{
    try {
        return jsonwrite::dump(Record::fromJson(Json::parse(input)).toJson());
    } catch (const RecordReadError& e) {
        return "fails: " + e.key().toStdString();
    }
}

struct Row {
    const char* name;
    std::string input;
    std::string expected;
};

inline void PrintTo(const Row& row, std::ostream* os) { *os << row.input; }

inline auto rowName = [](const auto& info) { return std::string(info.param.name); };

} // namespace recordrows
