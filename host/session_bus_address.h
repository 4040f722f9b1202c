#pragma once

#include <functional>
#include <optional>
#include <string>

// Where no session bus address is given, libdbus looks for the bus at $XDG_RUNTIME_DIR/bus and,
// when it is not there, "autolaunches" one: it forks the whole program to run dbus-launch. Where
// dbus-launch is not installed that can only fail, and the fork write-protects every page of a
// program that is building its first screen, each page then faulting again at its next write
// (some 10 ms of the first frame on a virtual machine). Pointing libdbus at the bus's standard
// socket instead fails at once where there is no bus, and finds the bus where there is one.

struct SessionBusLookup {
    // An environment variable, or nullopt when unset.
    std::function<std::optional<std::string>(const char*)> variable;
    // Whether an executable file is at the path.
    std::function<bool(const std::string&)> executable;
    unsigned userId = 0;
};

// The address to give libdbus, or nullopt to leave it as it is: an address is set, or an
// autolaunch could start a bus.
std::optional<std::string> sessionBusAddressWithoutAutolaunch(const SessionBusLookup& lookup);

// Sets DBUS_SESSION_BUS_ADDRESS from the above for this process and what it starts. First in
// main(), before any thread reads the environment.
void skipFutileSessionBusAutolaunch();
