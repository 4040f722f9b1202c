#include "host/host.h"

int main(int argc, char** argv)
{
    HostApplication app(argc, argv);
    Host host;
    return host.run(Host::defaultLibraryPath(), Host::argumentsFrom(argc, argv));
}
