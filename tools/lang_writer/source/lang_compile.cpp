// lang_compile [--subtitle] SOURCE OUT: writes the language file (or, with
// --subtitle, the subtitle file of a source holding exactly one section)
// of a readable text source.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kqtools/lang_writer.h"

// Exit status 2 means wrong usage, 1 a source or output that failed, 0 success.
int main(int argc, char** argv) {
    // The flag counts only with both paths behind it; with two arguments, "--subtitle" itself is
    // taken as SOURCE.
    const bool subtitle = argc == 4 && std::strcmp(argv[1], "--subtitle") == 0;
    if (argc != 3 && !subtitle) {
        std::fprintf(stderr, "usage: lang_compile [--subtitle] SOURCE OUT\n");
        return 2;
    }
    const char* sourcePath = argv[argc - 2];
    const char* outPath = argv[argc - 1];
    std::ifstream in(sourcePath, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "lang_compile: cannot read %s\n", sourcePath);
        return 1;
    }
    const std::string source((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    std::vector<kqtools::TextSection> sections;
    std::string error;
    if (!kqtools::parseTextSource(source, sections, error)) {
        std::fprintf(stderr, "lang_compile: %s: %s\n", sourcePath, error.c_str());
        return 1;
    }
    // An empty source parses well and yields no sections, so this test also keeps front() below
    // off an empty vector.
    if (subtitle && sections.size() != 1) {
        std::fprintf(stderr, "lang_compile: %s: a subtitle source holds exactly one section\n",
                     sourcePath);
        return 1;
    }
    const std::vector<uint8_t> bytes = subtitle ? kqtools::buildSubtitleFile(sections.front())
                                                : kqtools::buildLanguageFile(sections);
    // Opened only after parsing and building, because trunc empties the file at once: a bad source
    // leaves an existing OUT as it was.
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the test below also sees errors that write() could
    // not report yet.
    out.close();
    if (!out) {
        std::fprintf(stderr, "lang_compile: cannot write %s\n", outPath);
        return 1;
    }
    return 0;
}
