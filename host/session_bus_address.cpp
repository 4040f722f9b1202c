/*
 * Decides whether to give libdbus a fixed socket address and, if so, puts it in the environment.
 * The decision reads variables, executables and the user id only through the lookup it is handed;
 * the last function supplies those of the real process and applies the result.
 */
#include "host/session_bus_address.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// D-Bus address values escape every byte but these as %XX.
std::string escapedAddressValue(const std::string& value)
{
    std::string out;
    for (const unsigned char c : value) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-'
            || c == '_' || c == '/' || c == '.' || c == '*';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hex digits and the terminator: ':' becomes "%3A".
            // Since c is unsigned, a byte above 0x7F still gives two digits.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

bool launcherInstalled(const SessionBusLookup& lookup)
{
    // libdbus runs the dbus-launch of its own install prefix; the usual prefixes and the PATH cover
    // where that is.
    std::string dirs = lookup.variable("PATH").value_or(std::string());
    dirs += ":/usr/bin:/bin:/usr/local/bin";
    std::size_t from = 0;
    // The last entry has no colon after it and ends at the string's end; from then passes that end
    // and stops the loop. "/a::/b" gives "/a", an empty entry that is skipped, and "/b".
    while (from <= dirs.size()) {
        const std::size_t to = std::min(dirs.find(':', from), dirs.size());
        const std::string dir = dirs.substr(from, to - from);
        if (!dir.empty() && lookup.executable(dir + "/dbus-launch"))
            return true;
        from = to + 1;
    }
    return false;
}

} // namespace

std::optional<std::string> sessionBusAddressWithoutAutolaunch(const SessionBusLookup& lookup)
{
    // A variable that is set but empty also counts as set and is left alone.
    if (lookup.variable("DBUS_SESSION_BUS_ADDRESS") || launcherInstalled(lookup))
        return std::nullopt;
    // Unset and empty are treated alike here: user 1000 then gets "unix:path=/run/user/1000/bus".
    std::string runtimeDir = lookup.variable("XDG_RUNTIME_DIR").value_or(std::string());
    if (runtimeDir.empty())
        runtimeDir = "/run/user/" + std::to_string(lookup.userId);
    return "unix:path=" + escapedAddressValue(runtimeDir + "/bus");
}

void skipFutileSessionBusAutolaunch()
{
    const SessionBusLookup lookup{
        .variable = [](const char* name) -> std::optional<std::string> {
            const char* value = std::getenv(name);
            return value ? std::optional<std::string>(value) : std::nullopt;
        },
        .executable = [](const std::string& path) { return ::access(path.c_str(), X_OK) == 0; },
        .userId = static_cast<unsigned>(::getuid()),
    };
    if (const std::optional<std::string> address = sessionBusAddressWithoutAutolaunch(lookup))
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 0);
}
