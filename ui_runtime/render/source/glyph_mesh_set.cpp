// Cached text geometry: items grouped by glyph page and colour.
#include "ui/render/glyph_mesh_set.h"

namespace swf {

namespace {
// The remembered bitmap of a page nobody has checked yet.
BitmapInfo* const kUnknownPage = reinterpret_cast<BitmapInfo*>(~uintptr_t(0));
}  // namespace

// Empties the set and fills the remembered pages with a value no real page has, so the first
// isCurrent call reports a change. A negative page count is treated as 0.
void GlyphMeshSet::init(int32_t pageCount) {
    items.clear();
    positions.clear();
    texcoords.clear();
    vertices.clear();
    indices.clear();
    rebuild = positionsDirty = colorsDirty = 1;
    pageBitmaps.assign(static_cast<size_t>(pageCount > 0 ? pageCount : 0), kUnknownPage);
    fontPageBitmap = kUnknownPage;
    pageStamps.assign(static_cast<size_t>(pageCount > 0 ? pageCount : 0), -1);
    fontPageStamp = -1;
}

// Appends quads with two floats per vertex in both `xy` and `uv`. Empty input succeeds without
// adding anything, and bad indices are refused before the first append, so a failed call leaves
// the set unchanged.
bool GlyphMeshSet::addQuads(BitmapInfo* page, const float* xy, const float* uv, int32_t vertexCount,
                            uint32_t color, const uint16_t* quadIndices, int32_t indexCount) {
    if (vertexCount <= 0 || indexCount <= 0) {
        return true;
    }
    if (!EngineBatch::indicesInRange(quadIndices, indexCount, vertexCount, "glyph")) {
        return false;
    }
    const int32_t first = static_cast<int32_t>(positions.size() / 3);
    // Item indices are relative to the item's first vertex and 16 bits wide.
    int32_t offset = 0;
    bool extend = !items.empty() && items.back().bitmap == page && items.back().color == color;
    if (extend) {
        offset = first - items.back().firstVertex;
        // The highest index may be 65535. An item of 65532 vertices can take one more quad,
        // reaching exactly 65536; the quad after that starts a new item with indices from 0.
        extend = offset + vertexCount <= 65536;
    }
    for (int32_t i = 0; i < vertexCount; ++i) {
        positions.push_back(xy[2 * i]);
        positions.push_back(xy[2 * i + 1]);
        positions.push_back(0);
        texcoords.push_back(uv[2 * i]);
        texcoords.push_back(uv[2 * i + 1]);
    }
    if (!extend) {
        GlyphItem item;
        item.bitmap = page;
        item.color = color;
        item.drawColor = color;
        item.firstVertex = first;
        item.firstIndex = static_cast<int32_t>(indices.size());
        items.push_back(item);
        offset = 0;
    }
    for (int32_t i = 0; i < indexCount; ++i) {
        indices.push_back(static_cast<uint16_t>(quadIndices[i] + offset));
    }
    items.back().vertexCount += vertexCount;
    items.back().indexCount += indexCount;
    positionsDirty = colorsDirty = 1;
    return true;
}

namespace {
// Stores what each page shows now; false when any of them differed.
template <typename T>
bool rememberEach(std::vector<T>& kept, const T* now, int32_t count, T unknown) {
    if (kept.size() < static_cast<size_t>(count)) {
        // Pages added here hold the unknown value, so they count as changed in the loop below.
        kept.resize(static_cast<size_t>(count), unknown);
    }
    bool same = true;
    for (int32_t i = 0; i < count; ++i) {
        if (kept[static_cast<size_t>(i)] != now[i]) {
            kept[static_cast<size_t>(i)] = now[i];
            // The loop goes on after a difference, because every page has to be stored for the
            // next comparison.
            same = false;
        }
    }
    return same;
}
}  // namespace

// Asking also updates: the pages and stamps passed in become the remembered ones, so a second call
// with the same values no longer sees a change. `rebuild` is only read here and keeps the answer
// false until it is cleared elsewhere.
bool GlyphMeshSet::isCurrent(BitmapInfo* const* pages, int32_t pageCount, BitmapInfo* fontPage,
                             const int64_t* stamps, int64_t fontStamp) {
    bool current = rebuild == 0;
    // rememberEach stands left of && so that it runs even when the answer is already false.
    current = rememberEach(pageBitmaps, pages, pageCount, kUnknownPage) && current;
    if (fontPageBitmap != fontPage) {
        fontPageBitmap = fontPage;
        current = false;
    }
    if (stamps != nullptr) {
        current = rememberEach(pageStamps, stamps, pageCount, int64_t{-1}) && current;
        if (fontPageStamp != fontStamp) {
            fontPageStamp = fontStamp;
            current = false;
        }
    }
    return current;
}

}  // namespace swf
