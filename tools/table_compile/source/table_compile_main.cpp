// table_compile LAYOUT SOURCE OUTPUT
//
// Writes the data table OUTPUT from the rows of SOURCE in the layout
// described by LAYOUT (see kqtools/table_compile.h for both syntaxes).
#include <cstdio>
#include <string>

#include "kqtools/binary_writer.h"
#include "kqtools/table_compile.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: table_compile LAYOUT SOURCE OUTPUT\n");
        return 2;
    }
    std::string layoutText;
    std::string source;
    if (!kqtools::ReadSourceText("table_compile", argv[1], layoutText) ||
        !kqtools::ReadSourceText("table_compile", argv[2], source)) {
        return 1;
    }
    kqtools::TableLayout layout;
    std::string error;
    if (!kqtools::ParseTableLayout(layoutText, layout, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes;
    if (!kqtools::CompileTable(layout, source, bytes, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
        return 1;
    }
    return kqtools::WriteFileBytes(argv[3], bytes) ? 0 : 1;
}
