// zwvs_compile: a readable vehicle-sound source (syntax in
// tools/sound_writer/include/sound_writer/zwvs_compile.h) into a ".zwvs"
// package; sox synthesises its segments.
//
//   zwvs_compile SOURCE.zwvs.txt WORK_FOLDER OUT.zwvs
#include <cstdio>
#include <string>
#include <vector>

#include "sound_writer/archive_writer.h"
#include "sound_writer/zwvs_compile.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zwvs_compile SOURCE WORK_FOLDER OUT.zwvs\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!sound_writer::CompileZwvs(argv[1], argv[2], &bytes, &error)) {
        std::fprintf(stderr, "zwvs_compile: %s\n", error.c_str());
        return 1;
    }
    if (!sound_writer::WriteFile(argv[3], bytes)) {
        std::fprintf(stderr, "zwvs_compile: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
