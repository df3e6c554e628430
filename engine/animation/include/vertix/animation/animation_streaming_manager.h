// The process-wide cache of streamed animation data. Constructing one makes
// it the process-wide instance; destroying it clears that. The engine device
// owns it outright.
#pragma once

class AnimationStreamingManager {
public:
    AnimationStreamingManager();
    ~AnimationStreamingManager();
    AnimationStreamingManager(const AnimationStreamingManager&) = delete;
    AnimationStreamingManager& operator=(const AnimationStreamingManager&) = delete;

    // The process-wide instance, or null.
    static AnimationStreamingManager* getInstance();
};
