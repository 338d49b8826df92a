// vlt2-paramgen: writes the parameter mapping (TDParameters.txt) an
// AudioUnit bundle's wrapper reads.
//
//   vlt2-paramgen OUT                   our plug-in's, from its own layout
//   vlt2-paramgen --plugin PLUGIN.so OUT   a plain one for any VST 2.4 plug-in
#include "tools/paramgen/GenericMapping.h"
#include "tools/paramgen/MappingFile.h"
#include "tools/paramgen/Volantor2Mapping.h"

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv)
{
    std::vector<MappingLine> lines;
    std::vector<std::string> comments;
    std::string out;
    if (argc == 2 && argv[1][0] != '-') {
        out = argv[1];
        try {
            volantor2Mapping(lines, comments);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "vlt2-paramgen: %s\n", e.what());
            return 1;
        }
    } else if (argc == 4 && std::strcmp(argv[1], "--plugin") == 0) {
        out = argv[3];
        if (!genericMapping(argv[2], lines))
            return 1;
    } else {
        std::fprintf(stderr, "usage: vlt2-paramgen OUT\n       vlt2-paramgen --plugin PLUGIN.so OUT\n");
        return 2;
    }
    return writeMappingFile(out, lines, comments) ? 0 : 1;
}
