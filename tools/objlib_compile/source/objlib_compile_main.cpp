// Compiles a readable class-library source (kqtools/objlib_source.h) into the
// three files the object manager loads:
//
//   objlib_compile SOURCE OUT_DIR
//
// writes OUT_DIR/gol.bin, OUT_DIR/GameObjectAttributeNum.bin and
// OUT_DIR/ObjDamageInfo.bin. A malformed source is refused with its line.
#include <cstdio>
#include <string>

#include "kqtools/binary_writer.h"
#include "kqtools/objlib_source.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: objlib_compile SOURCE OUT_DIR\n");
        return 2;
    }
    std::string text;
    if (!kqtools::ReadSourceText("objlib_compile", argv[1], text)) {
        return 1;
    }
    kqtools::ObjlibSource source;
    std::string error;
    if (!kqtools::ParseObjlibSource(text, source, error) ||
        !kqtools::CheckClassLibrary(source, error)) {
        std::fprintf(stderr, "objlib_compile: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::string dir = argv[2];
    const bool ok =
        kqtools::WriteFileBytes(dir + "/gol.bin", kqtools::WriteClassLibrary(source)) &&
        kqtools::WriteFileBytes(dir + "/GameObjectAttributeNum.bin",
                                kqtools::WriteObjectNumbers(source)) &&
        kqtools::WriteFileBytes(dir + "/ObjDamageInfo.bin", kqtools::WriteDamageInfos(source));
    return ok ? 0 : 1;
}
