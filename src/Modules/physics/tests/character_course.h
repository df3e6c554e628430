// The character course: 50 characters walking across the physics test
// block (content/demo/testblock.scene.xml with the surface materials of
// bullet_materials.xml) under the controller, on the physics world, stepped
// on the framework clock. Its trace and the picture of the tracks are
// compared with golden files; scripts/update_physics_golden writes them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/image.h"

namespace physics_course {

inline constexpr int kCharacters = 50;
inline constexpr int kLanes = 5;
inline constexpr int kFrames = 180;  // 6 s of 33 ms frames
inline constexpr uint32_t kFrameMs = 33;

// What each character did over the run.
struct Track {
    int lane = 0;
    std::vector<std::array<float, 3>> positions;  // one per frame, the start first
    float maxZ = 0;
    int sideHits = 0;
    int stepUps = 0;
    std::array<float, 3> lastSideNormal{0, 0, 0};
    std::vector<int32_t> groundMaterials;  // distinct, in order of first contact
};

struct Result {
    std::vector<Track> tracks;
    std::string trace;
    platform::Image picture;
};

// Runs the course from the scene source and the settings folder (its
// "PhyIters.xml" and "bullet_materials.xml"), with a settings manager of its
// own. False with `error` when a file cannot be read.
bool Run(const std::string& sceneSource, const std::string& settingsFolder, Result& result,
         std::string* error);

}  // namespace physics_course
