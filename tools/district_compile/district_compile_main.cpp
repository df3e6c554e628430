// district_compile: the city's district map (syntax in
// tools/sound_writer/include/sound_writer/district_writer.h) into one
// district's zone bitmap.
//
//   district_compile SOURCE.txt DISTRICT OUT.out
#include <cstdint>
#include <string>
#include <vector>

#include "sound_writer/archive_writer.h"
#include "sound_writer/district_writer.h"

int main(int argc, char** argv) {
    return sound_writer::RunCompileProgram(
        argc, argv, 3, "district_compile", "SOURCE DISTRICT OUT.out",
        [argv](std::vector<uint8_t>* out, std::string* error) {
            return sound_writer::CompileDistrictBitmap(argv[1], argv[2], out, error);
        });
}
