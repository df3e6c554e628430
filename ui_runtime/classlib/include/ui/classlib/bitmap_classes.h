// The picture classes of "flash.display" (BitmapData, Bitmap and
// BitmapDataChannel) and the Graphics front of a clip's canvas. Drawing into
// a BitmapData is deferred: draw queues the source, the root renders every
// queued draw into the textures at the start of its next display, and
// getPixel reads the pixels of the last such batch.
#pragma once

#include <cstdint>

#include "ui/display/character.h"
#include "ui/display/shape_definition.h"
#include "ui/render/bitmap_info.h"
#include "ui/script/containers.h"
#include "ui/script_objects/as_object.h"

namespace swf {

class ASPackage;
class Root;
class sprite;

// One queued draw: the source (weak) with the matrix and colour transform
// it is drawn with instead of its own.
struct BitmapDrawRecord {
    int32_t kind = 0;
    WeakPtr<Character> source;
    Matrix matrix;
    ColorTransform colorTransform;
};

class ASBitmapData : public ASObject {
public:
    static constexpr int32_t kClassId = 65;
    using ASObject::ASObject;
    bool is(int32_t classId) const override { return classId == kClassId || classId == 0; }
    // "width" and "height", read only.
    bool getStandardMember(int32_t id, ASValue& out) override;
    bool setStandardMember(int32_t id, const ASValue& value) override;

    // Makes the drawable texture of width x height. A size that is not
    // positive or larger than the driver's texture side makes none (logged):
    // the picture then draws nothing and reads 0.
    void makeTexture(int32_t w, int32_t h);
    // Holds a picture made elsewhere (a library bitmap, a loaded file) with
    // its logical size; no texture of its own is made.
    void holdPicture(BitmapInfo* picture);
    // Queues a draw and enters the picture in its root's pending set.
    void queueDraw(Character* source, const Matrix& matrix, const ColorTransform& transform);
    // Draws the queue into the texture and, once reading was asked for,
    // keeps a copy of the pixels. The queue is emptied in every case.
    void renderQueue(Root* root);
    // Red x 65536 + green x 256 + blue of the last read-back; 0 without
    // one or outside it. Asks for read-back from the next batch on.
    uint32_t readPixel(int32_t x, int32_t y);

    int32_t width = 0;
    int32_t height = 0;
    SwfArray<BitmapDrawRecord> pendingDraws;
    RefPtr<BitmapInfo> bitmap;
    bool readBackRequested = false;
    // Pixels of the last rendered batch, red in the lowest byte.
    SwfArray<uint32_t> readBack;
    int32_t readBackWidth = 0;
    int32_t readBackHeight = 0;
};

// A display object showing a BitmapData over its rectangle (kind 64).
class BitmapCharacter : public Character {
public:
    static constexpr int32_t kClassId = 64;
    explicit BitmapCharacter(PlayerContext* context);
    bool is(int32_t classId) const override {
        return classId == kClassId || Character::is(classId);
    }
    bool getStandardMember(int32_t id, ASValue& out) override;
    bool setStandardMember(int32_t id, const ASValue& value) override;
    // The data, with the rectangle and corners of its size.
    void setBitmapDataAndRect(ASBitmapData* data);
    void display() override;
    Character* hitTest(float x, float y) override;
    bool hitTestPoint(bool /*shapeFlag*/, float x, float y) override {
        return hitTest(x, y) == this;
    }
    Rect getBounds() override;
    void markReferences() override;
    void clearReferences(int32_t generation) override;
    void releaseReferences() override;

    RefPtr<ASBitmapData> bitmapData;
    Rect rectangle{0, 0, 0, 0};
    Point corners[4];
};

// The AS3 Graphics object of a clip: each method converts its arguments
// (pixels to twips, colour and alpha to bytes) and drives the clip's canvas.
class ASGraphics : public ASObject {
public:
    static constexpr int32_t kClassId = 48;
    ASGraphics(PlayerContext* context, sprite* owner);
    bool is(int32_t classId) const override { return classId == kClassId || classId == 0; }
    void markReferences() override;
    void releaseReferences() override;

    RefPtr<Canvas> canvas;
    RefPtr<Character> canvasCharacter;
};

// The four colour bytes of a Graphics colour and optional alpha.
Rgba graphicsColorBytes(const ASValue& color, const ASValue* alpha);
// A Graphics line thickness: min(thickness, 255) truncated, 0 for NaN and
// anything not above 0.
uint16_t graphicsLineThickness(double thickness);

// Registers BitmapDataChannel, BitmapData and Bitmap in the package, and
// installs the root's batch renderer and the clips' "graphics" hook.
void buildBitmapClasses(ASPackage* display);
// The root's batch renderer and the clips' "graphics" hook alone.
void installBitmapClassHooks();

}  // namespace swf
