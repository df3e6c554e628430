// zown_compile: readable native music (syntax in
// tools/sound_writer/include/sound_writer/zown_compile.h) into a ".zwn" file.
//
//   zown_compile SOURCE.zown.txt WORK_FOLDER OUT.zwn
#include <cstdint>
#include <string>
#include <vector>

#include "sound_writer/archive_writer.h"
#include "sound_writer/zown_compile.h"

int main(int argc, char** argv) {
    return sound_writer::RunCompileProgram(
        argc, argv, 3, "zown_compile", "SOURCE WORK_FOLDER OUT.zwn",
        [argv](std::vector<uint8_t>* out, std::string* error) {
            return sound_writer::CompileZown(argv[1], argv[2], out, error);
        });
}
