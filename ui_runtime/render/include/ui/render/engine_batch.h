// The engine render handler's batcher: one vertex format, one vertex buffer
// and one index buffer shared by every draw of a pass, the batch items that
// become engine draw calls, the 31 material slots of the UI effects file and
// the paint the immediate drawing path holds. The engine render handler owns
// one; its drawing operations fill it and its flush rule decides when the
// engine sees a draw. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/script/records.h"
#include "vertix/core/matrix4.h"
#include "vertix/ref_counted.h"
#include "vertix/video/render_state.h"

namespace vertix::video {
class CMaterial;
class CMaterialRenderer;
class CVertexStreams;
class IBuffer;
class ITexture;
class IVideoDriver;
}  // namespace vertix::video

namespace swf {

class BitmapInfo;
class HostInterface;

// The 24-byte vertex the engine buffer holds.
struct UiVertex {
    float u = 0, v = 0;
    // Packed red, green, blue, alpha; stored little-endian, so the bytes are
    // red, green, blue, alpha in that order.
    uint32_t color = 0xFFFFFFFFu;
    float x = 0, y = 0, z = 0;
};
static_assert(sizeof(UiVertex) == 24, "the vertex streams describe a 24-byte vertex");

// The anti-alias fringe of a mesh: one edge byte per vertex (0 fades the
// vertex out, 1 keeps it) and whether the primitive is the fringe itself,
// which axis-aligned shapes skip.
struct EdgeAlphaRecord {
    const uint8_t* edges = nullptr;
    uint8_t isFringe = 0;
};

// What the engine render handler placed for one mesh primitive when it last
// drew it, kept by the owner of the primitive's arrays (a shape's mesh) so
// that a shape drawn again under the same matrix, paint and mask depth
// hands the batch the same vertices without placing them again. The arrays
// must not change while the cache lives.
struct MeshVertexCache {
    // Everything the vertices are made from, compared as bytes.
    struct Key {
        const float* coords = nullptr;
        const void* edges = nullptr;
        int32_t vertexCount = 0;
        int32_t mode = 0;
        uint32_t color = 0;
        float matrix[6] = {};
        float depth = 0;
        float bitmapMatrix[6] = {};
        float bitmapScale[2] = {};
    };
    Key key;
    bool valid = false;
    std::vector<UiVertex> vertices;
    // The index array last found to address only the mesh's vertices.
    const uint16_t* checkedIndices = nullptr;
    int32_t checkedIndexCount = 0;
    int32_t checkedVertexCount = 0;

    // For an owner whose arrays changed in place.
    void forget() {
        valid = false;
        checkedIndices = nullptr;
    }
};

// One engine draw call in the making.
struct BatchItem {
    int32_t primitive = 4;  // engine primitive: 1 line strip, 4 triangle strip, 6 list
    int32_t firstVertex = 0;
    int32_t firstIndex = 0;
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
};

// What the next mesh or line is painted with.
struct PaintStyle {
    enum Mode : int32_t { kNone = 0, kSolid = 1, kBitmapRepeat = 2, kBitmapClamp = 3 };
    int32_t mode = kNone;
    uint32_t color = 0xFFFFFFFFu;
    BitmapInfo* bitmap = nullptr;
    Matrix bitmapMatrix;
    ColorTransform colorTransform;
    bool hasAdditive = false;
    float width = 1.0f;  // line style only
};

// One material of the effects file with the parameter ids its renderer
// offers (0xFFFF: the effect has no such parameter and it is skipped).
struct MaterialSlot {
    vertix::Ref<vertix::video::CMaterialRenderer> renderer;
    vertix::Ref<vertix::video::CMaterial> material;
    uint16_t textureParam = 0xFFFF;
    uint16_t cbParam = 0xFFFF;
    uint16_t crParam = 0xFFFF;
    uint16_t channelMaskParam = 0xFFFF;
    uint16_t additiveColorParam = 0xFFFF;
    uint16_t blurSizeParam = 0xFFFF;
    uint16_t colorMatrixParam = 0xFFFF;
    uint16_t colorMatrix2Param = 0xFFFF;
    uint16_t textureMapParam = 0xFFFF;
    uint16_t componentParam = 0xFFFF;
    uint16_t scaleParam = 0xFFFF;
    uint16_t mapPointParam = 0xFFFF;
    uint16_t mapScaleParam = 0xFFFF;
    uint16_t uvMatrixParam = 0xFFFF;
    uint8_t technique = 0;
    uint8_t splitTechnique = 0;
    // The technique named technique + "-premultiplied", for textures that
    // are render targets (their colour is premultiplied by their alpha), or
    // `technique` when the renderer has none.
    uint8_t premultipliedTechnique = 0;
};

// The values the flush hands to the effect parameters.
struct EffectValues {
    float additiveColor[4] = {0, 0, 0, 1};
    bool additiveOn = false;
    float blurSize = 0;
    vertix::core::CMatrix4<float> colorMatrix;
    float colorMatrixOffset[4] = {0, 0, 0, 0};
    vertix::core::CMatrix4<float> uvMatrix;
    vertix::Ref<vertix::video::ITexture> mapTexture;
    int32_t component[2] = {0, 0};
    float mapPoint[2] = {0, 0};
    float scale[2] = {0, 0};
    float mapScale[2] = {0, 0};
    float filterColor[4] = {0, 0, 0, 1};
};

class EngineBatch {
public:
    static constexpr int32_t kSlotCount = 31;
    static constexpr int32_t kInitialCapacity = 2048;
    // Indices are 16-bit and point into the whole buffer, so the buffer
    // never holds more vertices than they can address.
    static constexpr int32_t kMaxVertices = 65536;
    static constexpr int32_t kMaxIndices = 3 * kMaxVertices;

    enum MaskMode : int32_t { kMaskNone = 0, kMaskWrite = 1, kMaskTest = 2 };

    // True when every index addresses one of `vertexCount` vertices; logs
    // the first one that does not (`what` names the geometry).
    static bool indicesInRange(const uint16_t* indices, int32_t indexCount, int32_t vertexCount,
                               const char* what);

    explicit EngineBatch(vertix::video::IVideoDriver* driver);
    ~EngineBatch();
    EngineBatch(const EngineBatch&) = delete;
    EngineBatch& operator=(const EngineBatch&) = delete;

    // Appends indexed triangles (indices relative to `vertices`); false,
    // drawing nothing, when they cannot be drawn (an index past the vertices,
    // or more than one buffer holds).
    bool addIndexed(const UiVertex* vertices, int32_t vertexCount, const uint16_t* indices,
                    int32_t indexCount);
    // addIndexed for indices the caller has already found in range.
    bool addCheckedIndexed(const UiVertex* vertices, int32_t vertexCount,
                           const uint16_t* indices, int32_t indexCount);
    // Appends a run of vertices drawn in order with an engine primitive
    // (1 line strip, 4 triangle strip, 6 triangle list). A run too long for
    // one buffer is drawn in pieces that overlap as its primitive needs.
    void addRun(const UiVertex* vertices, int32_t vertexCount, int32_t primitive);
    // Draws the current item, if it holds anything.
    void flush();
    // Grows both buffers to hold at least these counts (capped).
    void reserve(int32_t vertices, int32_t indices);

    // The state changes that end a batch when they change something.
    void bindTexture(vertix::video::ITexture* texture);
    void selectSlot(int32_t slot);
    void setMaskMode(int32_t mode, int32_t reference);
    void setLineWidth(float width);
    void setAdditive(bool on, const float color[4]);
    void setVideoPlanes(vertix::video::ITexture* cb, vertix::video::ITexture* cr);

    // Empties the batch for a new pass: item 0 empty, additive off, slot 0's
    // pass states back to plain drawing.
    void resetForPass();
    // Drops every texture the batcher and the slots hold.
    void releaseTextures();

    // Effects file (engine_render_effects.cpp).
    void loadEffects(HostInterface* host);
    void configureSlot(vertix::video::CMaterialRenderer* renderer, int32_t slot,
                       const char* technique);
    void releaseSlots();
    // The flush's material step for the current item; false when there is
    // no material to draw with (the effects file could not be read, which
    // the engine has logged), and the item is then dropped undrawn.
    bool applyMaterial();

    // The slot whose material draws: slot 0's for a slot without one.
    MaterialSlot& drawingSlot();
    bool isAlphaOnly(vertix::video::ITexture* texture) const;

    vertix::video::IVideoDriver* driver = nullptr;
    int32_t appendMode = 0;
    int32_t alternateMaterial = 0;
    int32_t currentItem = 0;
    int32_t vertexCapacity = 0;
    int32_t indexCapacity = 0;
    vertix::Ref<vertix::video::IBuffer> vertexBuffer;
    vertix::Ref<vertix::video::IBuffer> indexBuffer;
    vertix::Ref<vertix::video::CVertexStreams> streams;
    std::vector<BatchItem> items;
    MaterialSlot slots[kSlotCount];
    int32_t currentSlot = 0;
    vertix::Ref<vertix::video::ITexture> texture;
    vertix::Ref<vertix::video::ITexture> cbTexture;
    vertix::Ref<vertix::video::ITexture> crTexture;
    vertix::Ref<vertix::video::ITexture> whiteTexture;
    int32_t maskMode = kMaskNone;
    int32_t maskReference = 0;
    float lineWidth = 1.0f;
    EffectValues effects;
    int32_t viewport[4] = {0, 0, 0, 0};
    // Draw calls made, for tests and statistics.
    uint32_t drawCalls = 0;

private:
    BatchItem& item() { return items[static_cast<size_t>(currentItem)]; }
    void grow(int32_t vertices, int32_t indices);
    void appendRun(const UiVertex* vertices, int32_t vertexCount, int32_t primitive);
    // Copies into the buffer's client data (our block) and widens the
    // range written since the last commit; a buffer whose client data is
    // not our block is written through a mapping of its own.
    void writeVertices(int32_t at, const UiVertex* vertices, int32_t count);
    // Writes indices[i] + base, or base + i for consecutive indices (null).
    void writeIndices(int32_t at, const uint16_t* indices, int32_t count, int32_t base);
    // Tells each bound buffer which range was written since the last
    // commit, through one write mapping each (a bound buffer uploads it).
    void commitWrites();
    static bool writesDirect(const vertix::video::IBuffer* buffer, const void* block);
    void setPassStates(vertix::video::CMaterial* material);

    // The client blocks of the two engine buffers (they do not own them).
    UiVertex* vertexBlock_ = nullptr;
    uint16_t* indexBlock_ = nullptr;
    // Written and not yet committed: [begin, end) in vertices and indices.
    int32_t pendingVertexBegin_ = 0;
    int32_t pendingVertexEnd_ = 0;
    int32_t pendingIndexBegin_ = 0;
    int32_t pendingIndexEnd_ = 0;
};

}  // namespace swf
