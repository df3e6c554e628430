// The effects file of the built-in renderers for the effect tests, compiled
// from the content source as the build compiles it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"

namespace vertix::collada::test {

// Writes `folder`/DefaultEffects.bdae from the content's
// DefaultEffects.scene.xml.
inline void writeDefaultEffectsFile(const std::string& content, const std::string& folder) {
    kqtools::BdaeScene scene;
    std::string error;
    ASSERT_TRUE(kqtools::readBdaeSourceFile(content + "/DefaultEffects.scene.xml", scene, &error))
        << error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(kqtools::writeBdaeScene(scene, {}, bytes, &error)) << error;
    std::ofstream out(folder + "/DefaultEffects.bdae", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << folder;
}

}  // namespace vertix::collada::test
