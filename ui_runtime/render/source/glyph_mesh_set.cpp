// Cached text geometry: items grouped by glyph page and colour.
#include "ui/render/glyph_mesh_set.h"

namespace swf {

namespace {
// The remembered bitmap of a page nobody has checked yet.
BitmapInfo* const kUnknownPage = reinterpret_cast<BitmapInfo*>(~uintptr_t(0));
}  // namespace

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

bool GlyphMeshSet::isCurrent(BitmapInfo* const* pages, int32_t pageCount, BitmapInfo* fontPage,
                             const int64_t* stamps, int64_t fontStamp) {
    bool current = rebuild == 0;
    if (pageBitmaps.size() < static_cast<size_t>(pageCount)) {
        pageBitmaps.resize(static_cast<size_t>(pageCount), kUnknownPage);
    }
    for (int32_t i = 0; i < pageCount; ++i) {
        if (pageBitmaps[static_cast<size_t>(i)] != pages[i]) {
            pageBitmaps[static_cast<size_t>(i)] = pages[i];
            current = false;
        }
    }
    if (fontPageBitmap != fontPage) {
        fontPageBitmap = fontPage;
        current = false;
    }
    if (stamps != nullptr) {
        if (pageStamps.size() < static_cast<size_t>(pageCount)) {
            pageStamps.resize(static_cast<size_t>(pageCount), -1);
        }
        for (int32_t i = 0; i < pageCount; ++i) {
            if (pageStamps[static_cast<size_t>(i)] != stamps[i]) {
                pageStamps[static_cast<size_t>(i)] = stamps[i];
                current = false;
            }
        }
        if (fontPageStamp != fontStamp) {
            fontPageStamp = fontStamp;
            current = false;
        }
    }
    return current;
}

}  // namespace swf
