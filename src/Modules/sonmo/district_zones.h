// The city's district zone bitmaps and the altitude curves: for a point of the
// city how much of each district's ambience applies, and for a height how
// loud the ground and sky layers are. The sound manager owns them; game
// thread only.
#pragma once

#include <cstdint>

namespace sonmo {
class FileSystemInterface;
}

enum EDistrict : int32_t { EDowntown, EBeach, EPark, EPier, EPlaza, EDistrictCount };

// One district's cells, 4 bits each, with its own width and height: the
// bitmaps of a city need not share a size.
class DistrictBitmap {
public:
    DistrictBitmap() = default;
    ~DistrictBitmap();
    DistrictBitmap(const DistrictBitmap&) = delete;
    DistrictBitmap& operator=(const DistrictBitmap&) = delete;

    // Reads the bitmap file `name` whole through the engine's file system
    // (it lies in the mounted sound archive). False, with the bitmap left
    // empty, on a missing file, one shorter than its header or one whose size
    // is not exactly the header and its cells.
    bool Load(sonmo::FileSystemInterface* fileSystem, const char* name);
    // The same from bytes in memory.
    bool Read(const uint8_t* data, uint64_t size);
    void Clear();

    bool IsLoaded() const { return mCells != nullptr; }
    int32_t Width() const { return mWidth; }
    int32_t Height() const { return mHeight; }
    // The raw cell value 0..15 at a column and row, both held to the bitmap;
    // 0 for an empty bitmap.
    int32_t Cell(int32_t column, int32_t row) const;
    // The district's weight at a game position in centimetres: its cell value
    // times 1/15.
    float WeightAt(float x, float y) const;

private:
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    uint8_t* mCells = nullptr;
};

// The cell of a game position in a bitmap of that size: x spans the width
// from -108008 cm, y the height downwards from 194546 cm (row 0 the largest
// y), in single precision, truncated, negatives 0 (not yet held to the size).
void DistrictCellOf(float x, float y, int32_t width, int32_t height, int32_t* column, int32_t* row);

// One altitude layer's settings ("SoundSettings", group of the layer's
// name): left and right are heights in metres, top and bottom volumes.
struct AltitudeCurve {
    bool mute = false;
    float top = 1.0f;
    float bottom = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
};

enum class EAltitudeKind { Ground, Sky };

// The layer's volume at height h (metres): a ground layer falls from top to
// bottom as the hero climbs through [left, right], a sky layer rises from
// bottom to top.
float EvaluateAltitudeCurve(const AltitudeCurve& curve, EAltitudeKind kind, float h);
