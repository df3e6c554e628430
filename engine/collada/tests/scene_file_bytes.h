// Scene files held in memory for the tests: written bytes as an open file,
// and a writer's file read as a scene file (not through the manager).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kqtools/bdae_scene_writer.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/io/read_file.h"

namespace vertix::collada::test {

// The bytes as the open file `name`, over a copy that the file owns.
inline Ref<io::IReadFile> openBytes(const std::vector<uint8_t>& bytes, const char* name) {
    auto* copy = new uint8_t[bytes.size()];
    if (!bytes.empty()) {
        std::memcpy(copy, bytes.data(), bytes.size());
    }
    return io::createMemoryReadFile(copy, static_cast<int64_t>(bytes.size()), name, true);
}

// The writer's file built and read as the scene file `name`; a file that
// does not build or does not load fails the test.
inline Ref<CBinaryResourceFile> buildSceneFile(kqtools::BdaeSceneWriter& writer, const char* name) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(writer.build(bytes, &error)) << error;
    Ref<io::IReadFile> file = openBytes(bytes, name);
    Ref<CBinaryResourceFile> resource(new CBinaryResourceFile(name, file.get()));
    EXPECT_TRUE(resource->isLoaded()) << name;
    return resource;
}

}  // namespace vertix::collada::test
