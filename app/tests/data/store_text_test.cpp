#include "core/json_read.h"

#include <gtest/gtest.h>

namespace {

// The stores write their files with jsonwrite::dump, which must give the library's compact form
// (only quotation mark, backslash and control characters escaped) byte for byte.
TEST(StoreText, IsTheLibrarysCompactFormByteForByte)
{
    const std::string strings[] = {
        "",
        "plain",
        "quote \" backslash \\ slash /",
        "\b\f\n\r\t\x01\x1f end",
        std::string("nul \0 inside", 12),
        "DEL \x7f stays",
        "Grüße ♪ 夜 😀 καρδιά",
        "lone continuation \x80 byte",
        "overlong \xc0\x80 nul",
        "overlong three \xe0\x80\xaf",
        "overlong four \xf0\x8f\xbf\xbf",
        "surrogate \xed\xa0\x80 half",
        "past the range \xf4\x90\x80\x80",
        "cut short \xe2\x99",
        "\xff",
    };
    Json doc = Json::array();
    for (const std::string& s : strings) {
        EXPECT_EQ(jsonwrite::dump(Json(s)), Json(s).dump(-1, ' ', false, Json::error_handler_t::replace)) << s;
        doc.push_back(Json::object({{s, s}}));
    }
    doc.push_back(Json::array({0, -1, 42, INT64_MIN, UINT64_MAX, 2.0, 0.1, -3.5e300, 1e-7, true, false, nullptr}));
    doc.push_back(Json::object());
    doc.push_back(Json::array());
    doc.push_back(Json::parse(R"({"b":{"z":[1,{"a":null}],"a":"x"},"a":[]})"));
    EXPECT_EQ(jsonwrite::dump(doc), doc.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace
