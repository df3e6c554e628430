// physics_course SOURCE_ROOT TRACE PNG: runs the character course on the
// demo's test block and writes its trace and its picture of the tracks. The
// golden files of the course test are written with it, by
// scripts/update_physics_golden, after a deliberate change.
#include <cstdio>
#include <string>

#include "character_course.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: physics_course SOURCE_ROOT TRACE PNG\n");
        return 2;
    }
    const std::string root = argv[1];
    physics_course::Result result;
    std::string error;
    if (!physics_course::Run(root + "/content/demo/testblock.scene.xml",
                             root + "/content/demo/settings", result, &error)) {
        std::fprintf(stderr, "physics_course: %s\n", error.c_str());
        return 1;
    }
    std::FILE* trace = std::fopen(argv[2], "wb");
    if (trace == nullptr ||
        std::fwrite(result.trace.data(), 1, result.trace.size(), trace) != result.trace.size() ||
        std::fclose(trace) != 0) {
        std::fprintf(stderr, "physics_course: cannot write %s\n", argv[2]);
        return 1;
    }
    if (!platform::WritePng(argv[3], result.picture)) {
        std::fprintf(stderr, "physics_course: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
