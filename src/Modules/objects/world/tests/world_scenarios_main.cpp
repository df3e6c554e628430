// Writes the golden traces of the world scenarios:
//   world_scenarios <output-folder>
#include <cstdio>
#include <string>

#include "world_scenarios.h"

namespace {

bool WriteText(const std::string& path, const std::string& text) {
    // Binary mode stops newline translation, so the file holds exactly the bytes of the trace. The
    // folder must already exist.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Closing comes first in the expression so that the file is closed even after a short write;
    // it also flushes, so a late write error is still reported.
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: world_scenarios <output-folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const bool ok = WriteText(folder + "/grid_query.trace.txt", RunGridQueryScenario()) &&
                    WriteText(folder + "/light_cycle.trace.txt", RunLightCycleScenario());
    return ok ? 0 : 1;
}
