/*
 * Runs sessionBusAddressWithoutAutolaunch() over a table of made-up environments and compares the
 * address it returns. The environment, the executables and the user id all reach it through a
 * SessionBusLookup, so the result does not depend on the machine running the test.
 */
#include "host/session_bus_address.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

namespace {

// One row of the table. A variable missing from environment is unset, while one mapped to "" is
// set but empty; an address of std::nullopt means no replacement is expected.
struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    std::set<std::string> executables;
    std::optional<std::string> address;
};

TEST(SessionBusAddress, OnlyAnAutolaunchThatCannotStartABusIsSkipped)
{
    // In the last row every byte of the folder outside the plain set becomes % and two hex digits:
    // the space gives %20, and é, two bytes in UTF-8, gives %C3%A9, while the slashes stay.
    const Case cases[] = {
        {"an address given is kept", {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/b"}}, {}, std::nullopt},
        {"even an empty one", {{"DBUS_SESSION_BUS_ADDRESS", ""}}, {}, std::nullopt},
        {"dbus-launch on the PATH can start a bus", {{"PATH", "/opt/x/bin:/home/u/bin"}}, {"/home/u/bin/dbus-launch"},
            std::nullopt},
        {"dbus-launch in /usr/bin off the PATH", {{"PATH", "/opt/x/bin"}}, {"/usr/bin/dbus-launch"}, std::nullopt},
        {"no PATH, dbus-launch in /usr/local/bin", {}, {"/usr/local/bin/dbus-launch"}, std::nullopt},
        {"no launcher: the runtime folder's bus", {{"PATH", "/usr/bin"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
            {"/usr/bin/ls"}, "unix:path=/run/user/1000/bus"},
        {"no launcher, no runtime folder: the user's standard one", {{"PATH", "/usr/bin"}}, {}, "unix:path=/run/user/1000/bus"},
        {"an empty runtime folder counts as none", {{"XDG_RUNTIME_DIR", ""}}, {}, "unix:path=/run/user/1000/bus"},
        {"a folder with bytes an address must escape", {{"XDG_RUNTIME_DIR", "/tmp/my run,dir=é;"}}, {},
            "unix:path=/tmp/my%20run%2Cdir%3D%C3%A9%3B/bus"},
    };
    for (const Case& c : cases) {
        const SessionBusLookup lookup{
            .variable = [&c](const char* name) -> std::optional<std::string> {
                // Keeps unset and empty apart, which the row with an empty bus address depends on.
                const auto it = c.environment.find(name);
                return it == c.environment.end() ? std::nullopt : std::optional<std::string>(it->second);
            },
            .executable = [&c](const std::string& path) { return c.executables.count(path) != 0; },
            .userId = 1000,
        };
        EXPECT_EQ(sessionBusAddressWithoutAutolaunch(lookup), c.address) << c.name;
    }
}

} // namespace
