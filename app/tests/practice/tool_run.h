#pragma once

// Runs the job driver and the outside checkers (sox, soxi) for the integration tests.

#include "core/json_read.h"

#include "build_tree.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace toolrun {

struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline Result run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(-1))
        return {.exitCode = -1, .out = {}, .err = "could not start " + program.toStdString()};
    p.waitForFinished(-1);
    return {.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            .out = p.readAllStandardOutput().toStdString(),
            .err = p.readAllStandardError().toStdString()};
}

// Writes the job next to its output and runs it; answers the driver's "answer".
inline Json runJob(const std::string& jobFile, const Json& job)
{
    {
        std::ofstream(jobFile) << job.dump();
    }
    const Result r = run(test_build_tree::qtPath(PRACTICE_JOB_DRIVER), {QString::fromStdString(jobFile)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.exitCode == 0 ? Json::parse(r.out).at("answer") : Json();
}

// soxi -<flag> of a file, e.g. "s" for samples, "c" channels, "r" rate, "b" bits.
inline std::string soxi(const std::string& flag, const std::string& path)
{
    const Result r = run(QStringLiteral("soxi"), {QString::fromStdString("-" + flag), QString::fromStdString(path)});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string v = r.out;
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r'))
        v.pop_back();
    return v;
}

// The file's samples as sox decodes them (interleaved signed 16-bit).
inline std::vector<std::int16_t> soxSamples(const std::string& path)
{
    const Result r = run(QStringLiteral("sox"), {QString::fromStdString(path), QStringLiteral("-t"), QStringLiteral("s16"),
                                                 QStringLiteral("-L"), QStringLiteral("-")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::int16_t> s(r.out.size() / 2);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(r.out[2 * i])
                                         | static_cast<std::uint8_t>(r.out[2 * i + 1]) << 8);
    return s;
}

// sox with its arguments; fails the test when sox does.
inline void sox(const QStringList& args)
{
    const Result r = run(QStringLiteral("sox"), args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

} // namespace toolrun
