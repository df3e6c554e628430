// Shader paks for the driver tests: a variant whose two stages read two pak
// files, the shaders a content folder lists, and a pak variant's shader.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "shader_pak/shader_pak_writer.h"
#include "vertix/video/shader_manager.h"
#include "vertix/video/video_driver.h"

namespace vertix::video::test {

// Adds the variant `name` whose stages read the two pak files.
inline void addShaderVariant(kqtools::ShaderPakWriter& writer, const std::string& name,
                             const std::string& vertexFile, const std::string& fragmentFile) {
    kqtools::ShaderPakVariant v;
    v.name = name;
    v.stage = 0;
    v.fileName = vertexFile;
    writer.addVariant(v);
    v.stage = 1;
    v.fileName = fragmentFile;
    writer.addVariant(v);
}

// The whole file as text ("" where it does not open).
inline std::string readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Adds every shader that `folder`/shaders.txt lists, one "vert|frag NAME FILE
// [options]" a line ('#' starts a comment line), as the pak file GLSL/FILE and a stage
// of variant NAME; answers how many it added.
inline int addListedShaders(kqtools::ShaderPakWriter& writer, const std::string& folder) {
    std::istringstream list(readTextFile(folder + "/shaders.txt"));
    std::string line;
    int added = 0;
    while (std::getline(list, line)) {
        std::istringstream words(line);
        std::string stage;
        std::string name;
        std::string file;
        if (!(words >> stage >> name >> file) || stage[0] == '#') {
            continue;
        }
        const std::string source = readTextFile(folder + "/" + file);
        EXPECT_FALSE(source.empty()) << folder << "/" << file;
        writer.addSource("GLSL/" + file, source);
        kqtools::ShaderPakVariant v;
        v.name = name;
        v.stage = stage == "vert" ? 0 : 1;
        v.fileName = "GLSL/" + file;
        std::string word;
        while (words >> word) {
            EXPECT_TRUE(kqtools::applyShaderListWord(word, v)) << line;
        }
        writer.addVariant(v);
        ++added;
    }
    return added;
}

// The shader of the pak's variant `name` for both stages, made by the
// driver's programmable shader manager (null, or not complete, where it does
// not build).
inline Ref<IShader> createPakShader(IVideoDriver& driver, const char* name) {
    SShaderCodeDesc descs[2];
    descs[0].name = name;
    descs[1].name = name;
    core::SConstStringArray varyings;
    core::SConstStringArray semantics;
    auto* manager = static_cast<CProgrammableShaderManager*>(driver.getShaderManager());
    return manager->createShaderForCodes(descs, false, ECF_ALWAYS, false, varyings, semantics);
}

}  // namespace vertix::video::test
