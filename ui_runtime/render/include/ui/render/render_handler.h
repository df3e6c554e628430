// The one object every picture of the UI runtime goes through. Display
// objects fill the current paint (DrawState) and submit primitives; this base
// class culls them against the clip, records them in a deferred list, groups
// records that need the same render state into runs and, when the list is
// replayed, feeds them to the virtual drawing operations that the engine
// class batches. It also keeps the clip stack that masks narrow, the 3D
// matrix stack and the perspective the root sets each pass.
//
// There is one render handler in the process (renderHandler()); it is made
// when the runtime starts with a video driver and destroyed at shutdown.
// Main thread only.
#pragma once

#include <cstdint>

#include "ui/render/bitmap_info.h"
#include "ui/script/containers.h"
#include "ui/script/records.h"

namespace vertix::video {
class IVideoDriver;
}  // namespace vertix::video

namespace swf {

class Character;
class Root;
struct RuntimeContext;
class GlyphMeshSet;
struct CharacterEffects;

// The empty rectangle: any union with it gives the other rectangle.
inline constexpr Rect kEmptyRect{3.4028235e38f, -3.4028235e38f, 3.4028235e38f, -3.4028235e38f};

// A colour packed as the render handler takes it: red in bits 0-7, green
// 8-15, blue 16-23, alpha 24-31.
inline uint32_t packColor(const Rgba& c) {
    return uint32_t{c.r} | uint32_t{c.g} << 8 | uint32_t{c.b} << 16 | uint32_t{c.a} << 24;
}

// The current paint. The deferred lists copy it whole into each record.
struct DrawState {
    Matrix matrix;
    ColorTransform colorTransform;
    BitmapInfo* paintBitmap = nullptr;
    // From movie units to bitmap pixels.
    Matrix paintMatrix;
    // Packed: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
    uint32_t color = 0xFFFFFFFFu;
    float lineWidth = 1.0f;
    // Nonzero samples the paint bitmap clamped to its edge, zero repeats it.
    int32_t clampBitmap = 0;
    // The blend mode of the display object being drawn, 0 normal.
    int32_t blendMode = 0;
    Matrix4 matrix3D;
    uint8_t has3D = 0;
};

// A primitive as display code hands it over (usually built on its stack and
// copied into the record; the arrays it points at must live until replay).
struct DrawPrimitive {
    enum Kind : uint8_t {
        kTriangleList = 0,
        kTriangleStrip = 1,
        kLineStrip = 2,
        // The character's display operation draws it when the list replays.
        kCharacter = 3,
    };

    uint8_t kind = kTriangleList;
    // Nonzero: drawn at once, never deferred.
    uint8_t immediate = 0;
    const float* coords = nullptr;  // x, y pairs in the object's local units
    const uint16_t* indices = nullptr;
    uint16_t vertexCount = 0;
    uint16_t indexCount = 0;
    // Null, or the anti-alias fringe record of the mesh; its layout belongs
    // to the engine class.
    const void* edgeAlpha = nullptr;
    Rect bounds;
    Character* character = nullptr;  // kind 3
    // Null, or where the engine class keeps what it made of this mesh for
    // the next draw (owned by whoever owns the arrays, which stay as they
    // are while it lives); its layout belongs to the engine class.
    void* vertexCache = nullptr;
};

struct DrawRecord {
    uint64_t key = 0;
    DrawPrimitive primitive;
    DrawState state;
};

struct DrawRun {
    Rect bounds;  // screen units: the union of its records' screen bounds
    int32_t first = 0;
    int32_t count = 0;
    uint8_t unpaired = 1;
};

struct DrawList {
    SwfArray<DrawRecord> records;
    SwfArray<DrawRun> runs;

    void clear() {
        records.resize(0);
        runs.resize(0);
    }
};

// The display objects sit above the render handler; they install these so
// that a deferred character can be drawn and 3D bounds projected.
struct RenderDisplayHooks {
    void (*displayCharacter)(Character* character) = nullptr;
    Point (*projectPoint)(Root* root, float x, float y, float z) = nullptr;
};
void setRenderDisplayHooks(const RenderDisplayHooks& hooks);
const RenderDisplayHooks& renderDisplayHooks();

// The base class draws nothing: its drawing operations do nothing, so that
// it stands for a runtime without a renderer and test doubles override only
// what they watch.
class RenderHandler {
public:
    RenderHandler();
    RenderHandler(const RenderHandler&) = delete;
    RenderHandler& operator=(const RenderHandler&) = delete;

    // ---- Virtual operations, in slot order ----

    virtual ~RenderHandler();
    // A new bitmap (count 0 until held).
    virtual BitmapInfo* createBitmapInfo(const BitmapDescriptor& descriptor);
    // Kind 4 over the texture with a new reference (the descriptor's user
    // hands it to createBitmapInfo, which takes its own, then drops it); an
    // all-zero descriptor for no texture.
    virtual BitmapDescriptor describeTexture(vertix::video::ITexture* /*texture*/) { return {}; }
    virtual void* identity(void* value) { return value; }
    // Viewport in pixels, the visible movie rectangle x0, x1, y0, y1 in
    // movie units. The background colour is not used.
    virtual void beginDisplay(uint32_t /*background*/, int32_t /*x*/, int32_t /*y*/,
                              int32_t /*width*/, int32_t /*height*/, float /*x0*/, float /*x1*/,
                              float /*y0*/, float /*y1*/) {}
    virtual void endDisplay() {}
    // Filters are not drawn: both do nothing.
    virtual void beginFilters() {}
    virtual void applyFilters(const CharacterEffects* /*effects*/, const Matrix4& /*matrix*/) {}
    // A bitmap starts being drawn into; null finishes it.
    virtual void bindRenderTarget(BitmapInfo* /*bitmap*/) {}
    virtual void spareA() {}
    virtual void spareB() {}
    virtual void setBatchFlag(int32_t /*flag*/) {}
    virtual void setBatchMode(int32_t /*mode*/, int32_t /*reserve*/) {}
    virtual void setOwner(RuntimeContext* /*context*/) {}
    virtual void setProjectionRoot(Root* root) { projectionRoot = root; }
    virtual void setBlendMode(int32_t /*mode*/) {}
    virtual void setMatrix(const Matrix& /*matrix*/) {}
    virtual void setColorTransform(const ColorTransform& /*transform*/) {}
    // Style 0 left fill, 1 right fill, 2 line.
    virtual void setFillColor(int32_t /*style*/, uint32_t /*color*/) {}
    virtual void setFillBitmap(int32_t /*style*/, BitmapInfo* /*bitmap*/, const Matrix& /*matrix*/,
                               int32_t /*clamp*/) {}
    virtual void setLineColor(uint32_t /*color*/) {}
    virtual void setLineWidth(float /*width*/) {}
    // Draws a mesh or a line strip now.
    virtual void drawPrimitive(const DrawPrimitive& /*primitive*/) {}
    virtual void drawGlyphMeshSet(GlyphMeshSet& /*set*/, Character* /*text*/) {}
    virtual void push3DMatrix(const Matrix4& matrix, Character* owner);
    virtual void pop3DMatrix();
    // Returns (width, height).
    virtual Point setPerspective(int32_t width, int32_t height, float fieldOfView);
    virtual void setFlatten3D(bool flatten) { flatten3D = flatten; }
    // Rectangle x0, x1, y0, y1; texture rectangle uMin, uMax, vMin, vMax.
    virtual void drawBitmap(const Matrix& /*matrix*/, BitmapInfo* /*bitmap*/, const Rect& /*rect*/,
                            const Rect& /*uv*/, uint32_t /*color*/) {}
    virtual void drawVideo(const Matrix& /*matrix*/, BitmapInfo* /*y*/, BitmapInfo* /*cb*/,
                           BitmapInfo* /*cr*/, const Rect& /*rect*/, const Rect& /*uv*/,
                           uint32_t /*color*/) {}
    virtual void drawMaskedMesh(const DrawPrimitive& /*primitive*/, BitmapInfo* /*mask*/,
                                const Rect& /*maskRect*/, const Rect& /*contentRect*/,
                                const Matrix& /*maskMatrix*/, const Matrix& /*contentMatrix*/) {}
    virtual void startMaskWrite() {}
    virtual void startMaskTest() {}
    virtual void stopMask() {}
    // Draws everything batched so far.
    virtual void flush() {}
    virtual void spareC() {}
    // False when the rectangle lies wholly outside the movie rectangle given
    // to beginDisplay; an edge on the border counts as visible.
    virtual bool isVisible(const Rect& /*rect*/) { return true; }
    virtual void onInstalled() {}
    virtual void releaseResources() {}
    virtual void spareD() {}
    // 0 and 2 are upright, anything else turned by 90 degrees.
    virtual int32_t getOrientation() { return 0; }
    virtual void beginNativeDraw() { flushAll(); }
    virtual void endNativeDraw() {}
    // The largest texture side the driver makes; 0 for no textures at all.
    virtual int32_t maxTextureSize() { return 0; }
    // The current target's pixels in (0, 0, width, height), one 32-bit word
    // each with red in the lowest byte, rows from the top; false (pixels
    // untouched) when nothing could be read.
    virtual bool readRenderTarget(int32_t /*width*/, int32_t /*height*/,
                                  SwfArray<uint32_t>& /*pixels*/) {
        return false;
    }
    // The video driver the handler draws with, for the 3D scenes that
    // movies show between their 2D drawing; null without one.
    virtual vertix::video::IVideoDriver* videoDriver() { return nullptr; }

    // ---- Deferred lists and clipping ----

    // Records (or, while replaying or when immediate, draws) a primitive
    // with the current state.
    void submit(const DrawPrimitive& primitive);
    // Replays the main list, then flushes.
    void flushAll();
    void beginSubmitMask();
    void endSubmitMask();
    void disableMask();
    void setRenderTarget(BitmapInfo* bitmap);
    // The clip stack becomes exactly this rectangle.
    void setClipRect(const Rect& rect);
    // Draws a list's runs in state order and empties it.
    void replay(DrawList& list);
    // Moves four corners (x, y pairs) to whole pixels by the distance of the
    // first or the fourth corner, whichever is smaller; y too with `bothAxes`.
    void snapQuad(float* corners, bool bothAxes) const;
    // Whether drawing goes into a bitmap rather than the screen.
    bool hasRenderTarget() const { return renderTarget != nullptr; }
    // The record key of a primitive under a state.
    static uint64_t makeKey(const DrawPrimitive& primitive, const DrawState& state);

    // ---- Fields ----

    bool snapToPixels = true;
    // The option word of the draw under way (Player::display sets it for
    // one pass).
    int32_t displayOption = 0;
    float focalLength = 1000.0f;
    float fieldOfView = 90.0f;
    float cosHalfFov = 1.0f;
    SwfArray<Matrix4> matrixStack3D;
    SwfArray<Character*> ownerStack3D;
    bool flatten3D = true;
    int32_t viewportWidth = 0;
    int32_t viewportHeight = 0;
    float pixelScaleX = 1.0f;
    float pixelScaleY = 1.0f;
    float inversePixelScale = 1.0f;
    SwfArray<Rect> clipStack;
    Rect clipRect = kEmptyRect;
    DrawState state;
    DrawList mainList;
    bool replaying = false;
    Root* projectionRoot = nullptr;
    BitmapInfo* renderTarget = nullptr;

private:
    // The primitive's bounds through the state's matrix (a bounding box).
    Rect flatBounds(const DrawPrimitive& primitive);
    Rect screenBounds(const DrawPrimitive& primitive);
    void drawRecord(const DrawRecord& record, const DrawRun& run);
    void drawClippedQuad(const DrawRecord& record);

    // The last box flatBounds carried through a matrix, with both.
    struct FlatBounds {
        bool valid = false;
        Matrix matrix;
        Rect local;
        Rect flat;
    };
    FlatBounds lastFlat_;
};

// The process-wide render handler, null before the runtime starts with a
// video driver.
RenderHandler* renderHandler();
inline RenderHandler* getRenderHandler() {
    return renderHandler();
}
// Installs a handler (owned from then on) after destroying a previous owned
// one; null only destroys. onInstalled runs right after it is stored.
void installRenderHandler(RenderHandler* handler);
// Installs a handler the caller keeps owning (tests); null removes it.
void setRenderHandler(RenderHandler* handler);

// Bounds of four transformed corners; intersection that counts borders.
bool rectsIntersect(const Rect& a, const Rect& b);
Rect rectUnion(const Rect& a, const Rect& b);

}  // namespace swf
