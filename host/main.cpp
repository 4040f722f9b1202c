#include "host/host.h"

int main(int argc, char** argv)
{
    // Taken before QApplication removes the options it understands: the app gets every argument.
    const QStringList args = Host::argumentsFrom(argc, argv);
    HostApplication app(argc, argv);
    Host host;
    return host.run(Host::defaultLibraryPath(), args);
}
