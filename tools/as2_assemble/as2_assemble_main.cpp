// as2_assemble SOURCE OUTPUT       assembly text to the bytes of a DoAction body
// as2_assemble -d INPUT OUTPUT     bytes back to assembly text
//
// The syntax is described in tools/swf_writer/include/kqtools/as2_assembler.h.
// Assembling the disassembly of any bytes gives the same bytes. Faults go to
// stderr, exit status 1.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kqtools/as2_assembler.h"

int main(int argc, char** argv) {
    const bool disassemble = argc == 4 && std::strcmp(argv[1], "-d") == 0;
    if (argc != 3 && !disassemble) {
        std::fprintf(stderr, "usage: as2_assemble [-d] INPUT OUTPUT\n");
        return 1;
    }
    const char* input = argv[argc - 2];
    const char* output = argv[argc - 1];
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "as2_assemble: cannot read %s\n", input);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::string data = text.str();
    std::string written;
    if (disassemble) {
        written = kqtools::disassembleAs2(std::vector<uint8_t>(data.begin(), data.end()));
    } else {
        const kqtools::As2Result result = kqtools::assembleAs2(data);
        if (!result.ok()) {
            std::fprintf(stderr, "as2_assemble: %s: %s\n", input, result.error.c_str());
            return 1;
        }
        written.assign(result.bytes.begin(), result.bytes.end());
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(written.data(), static_cast<std::streamsize>(written.size()));
    if (!out) {
        std::fprintf(stderr, "as2_assemble: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
