#include "core/on_demand_library.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CustomError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

TEST(OnDemandLibrary, OpensOnTheFirstCallThatNeedsIt)
{
    OnDemandLibrary libm("libm.so.6");
    EXPECT_EQ(libm.symbolIfOpen("cos"), nullptr) << "nothing asked for it yet";

    using Cos = double (*)(double);
    const Cos cosine = libm.function<Cos>("cos", "The maths library");
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(libm.symbolIfOpen("cos"), reinterpret_cast<void*>(cosine));
}

TEST(OnDemandLibrary, NamesWhatCannotBeHad)
{
    struct Case {
        const char* soname;
        const char* symbol;
        const char* reason; // a part of the reason given
    };
    for (const Case& c : {Case{"libmelvarra-missing.so.1", "anything", "libmelvarra-missing.so.1"},
                          Case{"libm.so.6", "melvarra_no_such_function", "libm.so.6 has no melvarra_no_such_function"}}) {
        SCOPED_TRACE(c.soname);
        OnDemandLibrary library(c.soname);
        std::string reason;
        EXPECT_EQ(library.symbol(c.symbol, &reason), nullptr);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        try {
            library.function<void (*)(), CustomError>(c.symbol, "The thing");
            ADD_FAILURE() << "no error";
        } catch (const CustomError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("The thing cannot be loaded: ", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(OnDemandLibrary, AFailedOpenIsTriedAgainAndNeverCountsAsOpen)
{
    OnDemandLibrary missing("libmelvarra-missing.so.1");
    std::string first;
    std::string second;
    EXPECT_EQ(missing.symbol("anything", &first), nullptr);
    EXPECT_EQ(missing.symbol("anything", &second), nullptr);
    EXPECT_FALSE(second.empty()) << "the second call tried again and said why it failed";
    EXPECT_EQ(missing.symbolIfOpen("anything"), nullptr);
}

} // namespace
