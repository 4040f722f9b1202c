#pragma once
// Shared by the take binding tests: the fake library's script, the debug console and the log sink
// captured, and a fixture that points the bindings at the fake.

#include "fake_take_library.h"

#include "features/practice/engine/take_log_sink.h"
#include "platform/native_library.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <mutex>

#include <dlfcn.h>

namespace take_binding_test {

inline FakeTakeScript& scriptOf(const char* libraryPath)
{
    void* library = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr) << dlerror();
    auto get = reinterpret_cast<void* (*)()>(dlsym(library, kFakeTakeScriptExport));
    return *static_cast<FakeTakeScript*>(get());
}

// Debug console lines and log-sink lines ("[tag] text") in one list, in order.
class LineCapture : public TakeLogSink
{
public:
    LineCapture()
    {
        lines().clear();
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            std::lock_guard lock(mutex());
            lines().append(text);
        });
        TakeLogSink::setForTest(this);
    }
    ~LineCapture() override
    {
        TakeLogSink::setForTest(nullptr);
        qInstallMessageHandler(m_previous);
    }
    void log(const QString& tag, const QString& text) override
    {
        std::lock_guard lock(mutex());
        lines().append(QStringLiteral("[%1] %2").arg(tag, text));
    }
    QStringList taken() const
    {
        std::lock_guard lock(mutex());
        return lines();
    }
    void clear()
    {
        std::lock_guard lock(mutex());
        lines().clear();
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    QtMessageHandler m_previous = nullptr;
};

class FakeTakeLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        native_library::setPathOverride(QStringLiteral(FAKE_TAKE_PATH));
        m_script = &scriptOf(FAKE_TAKE_PATH);
        *m_script = FakeTakeScript{};
    }

    void TearDown() override { native_library::setPathOverride(QString()); }

    FakeTakeScript* m_script = nullptr;
    LineCapture m_lines;
};

} // namespace take_binding_test
