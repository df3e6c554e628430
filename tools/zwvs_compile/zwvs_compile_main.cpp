// zwvs_compile: a readable vehicle-sound source (syntax in
// tools/sound_writer/include/sound_writer/zwvs_compile.h) into a ".zwvs"
// package; sox synthesises its segments.
//
//   zwvs_compile SOURCE.zwvs.txt WORK_FOLDER OUT.zwvs
#include <cstdint>
#include <string>
#include <vector>

#include "sound_writer/archive_writer.h"
#include "sound_writer/zwvs_compile.h"

int main(int argc, char** argv) {
    return sound_writer::RunCompileProgram(
        argc, argv, 3, "zwvs_compile", "SOURCE WORK_FOLDER OUT.zwvs",
        [argv](std::vector<uint8_t>* out, std::string* error) {
            return sound_writer::CompileZwvs(argv[1], argv[2], out, error);
        });
}
