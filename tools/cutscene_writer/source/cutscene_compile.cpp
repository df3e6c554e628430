// cutscene_compile SOURCE OUTPUT
//
// Compiles a readable cut-scene information source (its syntax in
// kqtools/cutscene_writer.h) into "CutsceneInfo.bin". Faults go to stderr,
// exit status 1.
#include <cstdio>
#include <string>

#include "kqtools/binary_writer.h"
#include "kqtools/cutscene_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cutscene_compile SOURCE OUTPUT\n");
        return 2;
    }
    std::string text;
    if (!kqtools::ReadSourceText("cutscene_compile", argv[1], text)) {
        return 1;
    }
    std::vector<kqtools::CutsceneInfoRecord> records;
    std::string error;
    if (!kqtools::ParseCutsceneInfoSource(text, records, error)) {
        std::fprintf(stderr, "cutscene_compile: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    return kqtools::WriteFileBytes(argv[2], kqtools::WriteCutsceneInfo(records)) ? 0 : 1;
}
