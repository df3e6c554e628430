// shader_pak OUT_DIR MANIFEST: writes a shader pak from a manifest of
// readable lines. Blank lines and lines starting with '#' are skipped.
//   header FILE                   the header text (glsl.config)
//   vert|frag NAME FILE [discard] [at=FUNC] [DEFINE=VALUE ...]
// Each variant's source FILE (relative to the manifest) is copied to
// GLSL/<file name> and indexed under the key the engine computes for NAME.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "shader_pak/shader_pak_writer.h"

namespace {

bool readText(const std::filesystem::path& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream data;
    data << in.rdbuf();
    *text = data.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: shader_pak OUT_DIR MANIFEST\n");
        return 2;
    }
    std::filesystem::path manifest(argv[2]);
    std::ifstream in(manifest);
    if (!in) {
        std::fprintf(stderr, "shader_pak: cannot read %s\n", argv[2]);
        return 1;
    }
    kqtools::ShaderPakWriter writer;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind) || kind[0] == '#') {
            continue;
        }
        std::string file;
        if (kind == "header") {
            std::string text;
            if (!(words >> file) || !readText(manifest.parent_path() / file, &text)) {
                std::fprintf(stderr, "shader_pak: line %d: cannot read the header\n", number);
                return 1;
            }
            writer.setHeader(text);
            continue;
        }
        kqtools::ShaderPakVariant variant;
        if ((kind != "vert" && kind != "frag") || !(words >> variant.name >> file)) {
            std::fprintf(stderr, "shader_pak: line %d: expected vert|frag NAME FILE\n", number);
            return 1;
        }
        variant.stage = kind == "vert" ? 0 : 1;
        std::string word;
        while (words >> word) {
            if (!kqtools::applyShaderListWord(word, variant)) {
                std::fprintf(stderr, "shader_pak: line %d: unknown word %s\n", number,
                             word.c_str());
                return 1;
            }
        }
        std::string text;
        if (!readText(manifest.parent_path() / file, &text)) {
            std::fprintf(stderr, "shader_pak: line %d: cannot read %s\n", number, file.c_str());
            return 1;
        }
        variant.fileName = "GLSL/" + std::filesystem::path(file).filename().string();
        writer.addSource(variant.fileName, text);
        writer.addVariant(variant);
    }
    std::string error;
    if (!writer.write(argv[1], &error)) {
        std::fprintf(stderr, "shader_pak: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
