// district_compile: the city's district map (syntax in
// tools/sound_writer/include/sound_writer/district_writer.h) into one
// district's zone bitmap.
//
//   district_compile SOURCE.txt DISTRICT OUT.out
#include <cstdio>
#include <string>
#include <vector>

#include "sound_writer/archive_writer.h"
#include "sound_writer/district_writer.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: district_compile SOURCE DISTRICT OUT.out\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!sound_writer::CompileDistrictBitmap(argv[1], argv[2], &bytes, &error)) {
        std::fprintf(stderr, "district_compile: %s\n", error.c_str());
        return 1;
    }
    if (!sound_writer::WriteFile(argv[3], bytes)) {
        std::fprintf(stderr, "district_compile: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
