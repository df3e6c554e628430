// outline_compile SOURCE OUT: writes the trimming outline file of billboard
// particles from its readable source (syntax in kqtools/outline_writer.h).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "kqtools/outline_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: outline_compile SOURCE.outline.txt OUT.outline\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "outline_compile: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    kqtools::OutlineSheet sheet;
    std::string error;
    if (!kqtools::parseOutlineSource(text.str(), sheet, &error)) {
        std::fprintf(stderr, "outline_compile: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes = kqtools::writeOutlineFile(sheet);
    // Written beside the target and renamed over it, so that a failed write
    // never leaves a partial file under the final name.
    const std::string temporary = std::string(argv[2]) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            std::fprintf(stderr, "outline_compile: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), argv[2]) != 0) {
        std::fprintf(stderr, "outline_compile: cannot write %s\n", argv[2]);
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
