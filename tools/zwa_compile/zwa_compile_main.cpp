// zwa_compile: a readable ambience source (syntax in
// tools/sound_writer/include/sound_writer/zwa_compile.h) into a ".zwa" pack.
//
//   zwa_compile SOURCE.zwa.txt OUT.zwa
#include <cstdint>
#include <string>
#include <vector>

#include "sound_writer/archive_writer.h"
#include "sound_writer/zwa_compile.h"

int main(int argc, char** argv) {
    return sound_writer::RunCompileProgram(argc, argv, 2, "zwa_compile", "SOURCE OUT.zwa",
                                           [argv](std::vector<uint8_t>* out, std::string* error) {
                                               return sound_writer::CompileZwa(argv[1], out, error);
                                           });
}
