// mlv-chord-shapes --package DIR --out FILE --licence-out FILE
// Run by the build: converts the installed chords-db package into the chord tools' tables.

#include "chord_shape_converter.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    std::string package;
    std::string out;
    std::string licence;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--package") == 0)
            package = argv[i + 1];
        else if (std::strcmp(argv[i], "--out") == 0)
            out = argv[i + 1];
        else if (std::strcmp(argv[i], "--licence-out") == 0)
            licence = argv[i + 1];
    }
    if (argc != 7 || package.empty() || out.empty() || licence.empty()) {
        std::fprintf(stderr, "usage: mlv-chord-shapes --package DIR --out FILE --licence-out FILE\n");
        return 2;
    }
    try {
        std::printf("%s\n", runChordShapeConversion(package, out, licence).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
