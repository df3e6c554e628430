// zwa_compile: a readable ambience source (syntax in
// tools/sound_writer/include/sound_writer/zwa_compile.h) into a ".zwa" pack.
//
//   zwa_compile SOURCE.zwa.txt OUT.zwa
#include <cstdio>
#include <string>
#include <vector>

#include "sound_writer/archive_writer.h"
#include "sound_writer/zwa_compile.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zwa_compile SOURCE OUT.zwa\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!sound_writer::CompileZwa(argv[1], &bytes, &error)) {
        std::fprintf(stderr, "zwa_compile: %s\n", error.c_str());
        return 1;
    }
    if (!sound_writer::WriteFile(argv[2], bytes)) {
        std::fprintf(stderr, "zwa_compile: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
