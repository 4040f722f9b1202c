#include "host/app_library.h"
#include "host/host.h"
#include "host/huge_page_heap.h"
#include "host/session_bus_address.h"

#include <fontconfig/fontconfig.h>

#include <thread>

int main(int argc, char** argv)
{
    skipFutileSessionBusAutolaunch();
    backMainHeapWithHugePages();
    // Reading the system's font configuration takes milliseconds and needs nothing of Qt, so it
    // runs while the QApplication connects to the display; Qt's own first font call then finds it
    // read (fontconfig initialises once, thread-safely).
    std::jthread fontConfiguration([]() { FcInit(); });
    // The app library opens on a thread of its own from here, while the QApplication connects.
    AppLibraryOpening library(Host::defaultLibraryPath());
    // Taken before QApplication removes the options it understands: the app gets every argument.
    const QStringList args = Host::argumentsFrom(argc, argv);
    HostApplication app(argc, argv);
    Host host;
    return host.run(library, args);
}
