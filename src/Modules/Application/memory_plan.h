// The game's memory on the stage it runs on: the figure the device may give
// the game, what the untouched game holds of it, and the share each budget
// over outside content takes of the rest (movie pictures, the strings and
// objects scripts hold, sounds in memory, inflated archive entries), beside
// the fixed ones (textures from the texture policy, particles, clips).
// Start-up applies the plan to the libraries that enforce the budgets;
// docs/budgets.md lists them all.
#pragma once

#include <cstdint>
#include <string>

struct SMemoryPlan {
    int64_t stageBytes = 0;
    // What the game holds with content that spends no budget to its end
    // (the menus' tour on the Release build: 206 MB).
    int64_t gameBytes = 0;
    // Fixed by other settings or bounds: the texture policy's budget, the
    // particles every live system may hold, the display objects a player's
    // movies may hold.
    int64_t textureBytes = 0;
    int64_t particleBytes = 0;
    int64_t clipBytes = 0;
    // Derived from what is left.
    int64_t inflatedBytes = 0;
    int64_t moviePixelBytes = 0;
    int64_t soundBytes = 0;
    int64_t stringBytes = 0;

    int64_t Sum() const {
        return gameBytes + textureBytes + particleBytes + clipBytes + inflatedBytes +
               moviePixelBytes + soundBytes + stringBytes;
    }
};

// The memory the game may take on each stage where the device profile
// names none ("MemoryBudgetMiB"): a phone of 512 MB (iPhone 4) leaves the
// foreground game about 400 MiB before the system's warnings; one of 1 GB
// (iPhone 5, the later iPads) about 768 MiB.
inline constexpr int32_t kIphone4StageMiB = 400;
inline constexpr int32_t kIphone5StageMiB = 768;
inline constexpr int32_t kIpadStageMiB = 768;
// The untouched game's own peak on the Release build.
inline constexpr int32_t kGameOwnMiB = 210;
// The most the movies' pictures may take on any stage: 24 Mpx, fifteen times
// what the shipped movies decode together, so that every budget full at
// once stays within 256 MB of the untouched game on the 768 MiB stage's
// Release build.
inline constexpr int32_t kMaxMoviePictureMiB = 96;
// What one display object costs with its members (2,000 script-made clips
// took 6 MB more on the Release build).
inline constexpr int32_t kBytesPerClip = 3072;

// The stage's figure: the profile's value when it names one (1 MiB or
// more), else the constant of the device class ("Iphone4", "Iphone5",
// "Ipad"; any other is taken as the largest).
int64_t StageMemoryBytes(const std::string& deviceClass, int32_t profileMiB);

// The plan for a stage: the derived budgets share what the untouched game
// and the fixed budgets leave (a third each for inflated entries and movie
// pictures, a sixth each for sounds and strings), each held between a floor
// the shipped content needs and the library's own default.
SMemoryPlan PlanMemory(int64_t stageBytes, int64_t textureBytes);

// Sets the derived budgets in the libraries that enforce them.
void ApplyMemoryPlan(const SMemoryPlan& plan);

// "memory plan of 768 MiB: the game 210, textures 96, ..." for the start-up line.
std::string DescribeMemoryPlan(const SMemoryPlan& plan);
