// save_writer SOURCE.save.json ROOT
// Writes the save game SOURCE describes into ROOT/Documents and the device
// identity it is bound to into ROOT/Library (save_writer.h).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "save_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: save_writer SOURCE.save.json ROOT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "save_writer: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    save_writer::SaveSource source;
    std::string error;
    if (!save_writer::ParseSource(text.str(), source, error)) {
        std::fprintf(stderr, "save_writer: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!save_writer::WriteSave(source, argv[2], error)) {
        std::fprintf(stderr, "save_writer: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
