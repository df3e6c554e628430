// Helpers of the source-language tests: a parsed scene written and read back
// as a scene file, and a source the parser must refuse.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/io/memory_read_file.h"

namespace kqtools::test {

// `scene` written and read back as the scene file `name`; null (with a test
// failure) when it does not write or does not load.
inline vertix::Ref<vertix::collada::CBinaryResourceFile> loadWrittenScene(const BdaeScene& scene,
                                                                          const char* name) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(writeBdaeScene(scene, {}, bytes, &error)) << error;
    if (bytes.empty()) {
        return nullptr;
    }
    auto* copy = new uint8_t[bytes.size()];
    std::memcpy(copy, bytes.data(), bytes.size());
    vertix::Ref<vertix::io::IReadFile> file =
        vertix::io::createMemoryReadFile(copy, int64_t(bytes.size()), name, true);
    vertix::Ref<vertix::collada::CBinaryResourceFile> resource(
        new vertix::collada::CBinaryResourceFile(name, file.get()));
    EXPECT_TRUE(resource->isLoaded()) << name;
    if (!resource->isLoaded()) {
        return nullptr;
    }
    return resource;
}

// Expects the parser to refuse `text` with a fault that contains `fragment`.
inline void expectRefused(const std::string& text, const char* fragment) {
    BdaeScene scene;
    std::string error;
    EXPECT_FALSE(parseBdaeSource(text, "bad.xml", scene, &error)) << text;
    EXPECT_NE(error.find(fragment), std::string::npos) << error;
}

}  // namespace kqtools::test
