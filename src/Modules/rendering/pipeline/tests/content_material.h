// The first effect of one of the demo's scene sources (content/demo) as a
// material of a driver, compiled as the build compiles it, for the programs
// that draw with the demo's effects without a game factory (the compositor's
// tests and benchmark).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kqtools/bdae_scene.h"
#include "kqtools/bdae_source.h"
#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_effect_renderer.h"
#include "vertix/io/read_file.h"
#include "vertix/video/material.h"

namespace pipeline_test {

// Null, with the reason in `error`, when the source does not compile or its
// first effect makes no renderer.
inline vertix::Ref<vertix::video::CMaterial> ContentMaterial(vertix::video::IVideoDriver* driver,
                                                             const std::string& path,
                                                             std::string* error) {
    kqtools::BdaeScene scene;
    std::vector<uint8_t> bytes;
    if (!kqtools::readBdaeSourceFile(path, scene, error) ||
        !kqtools::writeBdaeScene(scene, {}, bytes, error)) {
        return nullptr;
    }
    auto* copy = new uint8_t[bytes.size()];
    std::copy(bytes.begin(), bytes.end(), copy);
    vertix::Ref<vertix::io::IReadFile> file = vertix::io::createMemoryReadFile(
        copy, static_cast<int64_t>(bytes.size()), path.c_str(), true);
    vertix::Ref<vertix::collada::CBinaryResourceFile> resource(
        new vertix::collada::CBinaryResourceFile(path.c_str(), file.get()));
    vertix::collada::CColladaDatabase db(resource.get());
    vertix::Ref<vertix::video::CMaterialRenderer> renderer =
        vertix::collada::createMaterialRendererFromEffect(db, driver, db.getEffect(0), path.c_str(),
                                                          path.c_str(), nullptr);
    if (!renderer) {
        *error = "no renderer from " + path;
        return nullptr;
    }
    return vertix::Ref<vertix::video::CMaterial>(new vertix::video::CMaterial(renderer, 0));
}

}  // namespace pipeline_test
