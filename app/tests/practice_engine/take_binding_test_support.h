#pragma once
// Shared by the take binding tests: the fake library's script, the debug console and the log sink
// captured, and a fixture that points the bindings at the fake.

#include "fake_take_library.h"

#include "features/practice/engine/take_log_sink.h"
#include "platform/native_library.h"
#include "support/console_capture.h"
#include "support/fake_library_script.h"

#include "build_tree.h"

#include <gtest/gtest.h>

namespace take_binding_test {

inline FakeTakeScript& scriptOf(const char* libraryPath)
{
    return fakeLibraryScript<FakeTakeScript>(libraryPath, kFakeTakeScriptExport);
}

// Debug console lines and log-sink lines ("[tag] text") in one list, in order.
class LineCapture : public TakeLogSink, public ConsoleCapture
{
public:
    LineCapture() { TakeLogSink::setForTest(this); }
    ~LineCapture() override { TakeLogSink::setForTest(nullptr); }
    void log(const QString& tag, const QString& text) override { append(QStringLiteral("[%1] %2").arg(tag, text)); }
};

class FakeTakeLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        native_library::setPathOverride(test_build_tree::qtPath(FAKE_TAKE_PATH));
        m_script = &scriptOf(FAKE_TAKE_PATH);
        *m_script = FakeTakeScript{};
    }

    void TearDown() override { native_library::setPathOverride(QString()); }

    FakeTakeScript* m_script = nullptr;
    LineCapture m_lines;
};

} // namespace take_binding_test
