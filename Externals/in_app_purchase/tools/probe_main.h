// The command line the store's probes share: read the input file, run the
// probe on its text, print the trace and compare it with a golden file (or
// write the golden after a deliberate change).
//
//   PROBE INPUT --golden FILE | --write-golden FILE
#pragma once

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace iap::probe {

inline int Main(int argc, char** argv, const char* inputName,
                std::string (*run)(const std::string& text)) {
    if (argc != 4 ||
        (std::strcmp(argv[2], "--golden") != 0 && std::strcmp(argv[2], "--write-golden") != 0)) {
        std::fprintf(stderr, "usage: %s %s --golden FILE | --write-golden FILE\n", argv[0],
                     inputName);
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    if (!input) {
        std::fprintf(stderr, "Cannot open file %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << input.rdbuf();
    const std::string trace = run(text.str());
    std::fputs(trace.c_str(), stdout);
    if (std::strcmp(argv[2], "--write-golden") == 0) {
        std::ofstream(argv[3], std::ios::binary) << trace;
        return 0;
    }
    std::ifstream goldenFile(argv[3], std::ios::binary);
    std::stringstream golden;
    golden << goldenFile.rdbuf();
    if (!goldenFile || golden.str() != trace) {
        std::fprintf(stderr, "the trace differs from %s\n", argv[3]);
        return 1;
    }
    return 0;
}

}  // namespace iap::probe
