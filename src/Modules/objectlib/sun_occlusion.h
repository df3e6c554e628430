// How much sunlight reaches a point of the city. The level's ".soc" file holds
// box-shaped volumes, each a 3D grid of lit/shaded bits per layer; objects ask
// for their sun factor every few frames and are darkened in shade. One grid
// exists at a time, reached through Instance(); the loading step owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vertix/core/vector3d.h"

namespace vertix::io {
class CFileSystem;
}

class CSunOcclusion {
public:
    using AllocateFunction = void* (*)(size_t bytes);
    using ReleaseFunction = void (*)(void* block);

    // One lit/shaded grid over a box; its bits come from the allocator pair.
    struct Volume {
        int32_t id = 0;
        vertix::core::vector3df min;
        vertix::core::vector3df max;
        float horizontalCellSize = 0.0f;
        float verticalCellSize = 0.0f;
        int32_t bitsPerCell = 0;
        int32_t cellsX = 1;
        int32_t cellsY = 1;
        int32_t cellsZ = 1;
        int64_t cellCount = 1;
        uint8_t* bits = nullptr;
        uint64_t byteCount = 0;
        int32_t reserved = 0;
    };

    // What an object keeps between calls: the volume it was last matched
    // with and the distance found then.
    struct Cache {
        int32_t volume = -1;
    };

    // Sets the global instance; `fileSystem` (may be null: the MemStream
    // file system is used) opens the file.
    explicit CSunOcclusion(vertix::io::CFileSystem* fileSystem = nullptr);
    ~CSunOcclusion();
    CSunOcclusion(const CSunOcclusion&) = delete;
    CSunOcclusion& operator=(const CSunOcclusion&) = delete;

    static CSunOcclusion* Instance();

    // Both must be given, else malloc and free are used. Set it while the
    // grid is empty: loaded bits are released with the pair that made them.
    void SetAllocator(AllocateFunction allocate, ReleaseFunction release);

    // Reads the file (the level passes "level_01.soc"). A missing file, a wrong
    // magic or no layers leave the grid empty; a damaged file (a volume whose
    // extent is negative, whose bit count overflows or whose bits run past the
    // end) is refused whole with an error. True when a grid was loaded.
    bool Load(const char* fileName);
    // The same over bytes in memory.
    bool LoadFromMemory(const uint8_t* data, uint64_t size);

    // A new layer fades in over 1000 ms; the current one starts no fade.
    void SetLayer(int32_t layer);
    void Tick(int32_t ms);

    // The sun factor at `position` (sampled 50 units above it) in `layer`
    // (-1: the current one). With `refresh` (or an empty cache) the volume
    // is searched again and `distance` receives its distance from the
    // point; otherwise the cached volume is used with the distance given.
    // `flag` is accepted for the callers and not consulted.
    float GetFactor(const vertix::core::vector3df& position, Cache& cache, float& distance,
                    bool refresh, int32_t layer, bool flag) const;

    // Deletes every volume and entry; factors are 1.0 afterwards.
    void Clear();

    bool IsLoaded() const { return loaded; }
    float GetDefaultFactor() const { return defaultFactor; }
    float GetMinFactor() const { return minFactor; }
    float GetFarDistance() const { return farDistance; }
    void SetFarDistance(float value) { farDistance = value; }
    int32_t GetLayer() const { return layer; }
    int32_t GetLayerCount() const { return layerCount; }
    int32_t GetEntryCount() const { return entryCount; }
    const std::vector<Volume>& GetVolumes() const { return volumes; }
    const std::vector<int32_t>& GetEntries() const { return entries; }

    // The raw sample of one volume (step 5 of GetFactor): 1.0 outside it,
    // and for a layer the volume holds no bits of.
    float Sample(const Volume& volume, const vertix::core::vector3df& point, int32_t layer) const;

private:
    bool readGrid(class MemStream& stream);
    void releaseVolumes();

    bool loaded = false;
    float defaultFactor = 1.0f;
    float farDistance = 50000.0f;
    int32_t entryCount = 0;
    int32_t layer = 0;
    int32_t previousLayer = 0;
    int32_t fadeMs = 0;
    float fadeFactor = 0.0f;
    float minFactor = 0.85f;
    std::vector<int32_t> entries;
    std::vector<Volume> volumes;
    int32_t layerCount = 0;
    vertix::io::CFileSystem* fileSystem = nullptr;
    AllocateFunction allocate;
    ReleaseFunction release;
};
