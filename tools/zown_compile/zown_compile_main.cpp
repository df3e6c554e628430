// zown_compile: readable native music (syntax in
// tools/sound_writer/include/sound_writer/zown_compile.h) into a ".zwn" file.
//
//   zown_compile SOURCE.zown.txt WORK_FOLDER OUT.zwn
#include <cstdio>
#include <string>
#include <vector>

#include "sound_writer/archive_writer.h"
#include "sound_writer/zown_compile.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zown_compile SOURCE WORK_FOLDER OUT.zwn\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!sound_writer::CompileZown(argv[1], argv[2], &bytes, &error)) {
        std::fprintf(stderr, "zown_compile: %s\n", error.c_str());
        return 1;
    }
    if (!sound_writer::WriteFile(argv[3], bytes)) {
        std::fprintf(stderr, "zown_compile: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
