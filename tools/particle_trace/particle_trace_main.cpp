// particle_trace <description.psys.txt> <steps>: steps a particle system
// described in the readable text and prints every particle of every step.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "particle_trace.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: particle_trace <description.psys.txt> <steps>\n");
        return 2;
    }
    char* end = nullptr;
    const long steps = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || steps < 0 || steps > 100000) {
        std::fprintf(stderr, "particle_trace: bad step count \"%s\"\n", argv[2]);
        return 2;
    }
    particle_trace::SScene scene;
    std::string error;
    if (!particle_trace::loadScene(argv[1], scene, error)) {
        std::fprintf(stderr, "particle_trace: %s\n", error.c_str());
        return 1;
    }
    const std::string trace = particle_trace::runTrace(scene, static_cast<int32_t>(steps));
    std::fwrite(trace.data(), 1, trace.size(), stdout);
    return 0;
}
