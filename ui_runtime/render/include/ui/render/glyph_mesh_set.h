// The cached geometry of one text object: textured quads grouped into items
// by glyph page and colour, transformed and coloured again only when the
// text object marks them dirty. Text display code builds it; the render
// handler draws it (drawGlyphMeshSet). Owned by the text object.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/render/engine_batch.h"
#include "ui/script/records.h"

namespace swf {

class BitmapInfo;

struct GlyphItem {
    int32_t kind = 1;
    BitmapInfo* bitmap = nullptr;      // the glyph page
    uint32_t color = 0xFFFFFFFFu;      // as added
    uint32_t drawColor = 0xFFFFFFFFu;  // after the colour transform
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t firstIndex = 0;
    int32_t indexCount = 0;
};

class GlyphMeshSet {
public:
    // Empties the set, marks everything dirty and forgets the page bitmaps
    // (one remembered bitmap per glyph page of the provider).
    void init(int32_t pageCount);
    // Quads of one page in one colour: positions (x, y pairs), texture
    // coordinates (u, v pairs), indices relative to these vertices. Indices
    // past the given vertices are refused (nothing is added).
    bool addQuads(BitmapInfo* page, const float* positions, const float* texcoords,
                  int32_t vertexCount, uint32_t color, const uint16_t* indices, int32_t indexCount);
    // False when the set must be built again: it was marked to rebuild, or a
    // page's bitmap (or the bitmap-font page's) is not the one it was built
    // with. Remembers every bitmap that differs. With stamps (each page's
    // count of resets and evictions, see TextureCache::lastResetStamp), a
    // page that gave up places since the set was built makes it stale too:
    // its bitmap is the same, but a kept quad may now show another glyph.
    bool isCurrent(BitmapInfo* const* pages, int32_t pageCount, BitmapInfo* fontPage,
                   const int64_t* pageStamps = nullptr, int64_t fontPageStamp = 0);

    std::vector<GlyphItem> items;
    // x, y and a third value per vertex.
    std::vector<float> positions;
    std::vector<float> texcoords;
    std::vector<UiVertex> vertices;
    std::vector<uint16_t> indices;
    uint8_t rebuild = 1;
    uint8_t positionsDirty = 1;
    uint8_t colorsDirty = 1;
    std::vector<BitmapInfo*> pageBitmaps;
    BitmapInfo* fontPageBitmap = nullptr;
    std::vector<int64_t> pageStamps;
    int64_t fontPageStamp = -1;

    // The text object's world matrix and colour transform, set by the text
    // display code before it asks the render handler to draw the set (the
    // render layer does not know display objects).
    Matrix matrix;
    ColorTransform colorTransform;
};

}  // namespace swf
