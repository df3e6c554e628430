/*
 * Lets scripts paint into off-screen pictures, show those pictures on the display list and draw
 * vector shapes on a sprite. The native functions check `this` and the arguments, then pass the
 * work to ASBitmapData, BitmapCharacter or a sprite's Canvas. A script's draw call is only
 * recorded: the Root is told of it, and its pending-draw hook later runs renderQueue, which draws
 * the records into the picture's texture. Pixel reads are answered from a copy made at the end of
 * such a run, so they lag behind the drawing. installBitmapClassHooks must have run before queued
 * draws, library pictures and a sprite's "graphics" reach this code.
 */
#include "ui/classlib/bitmap_classes.h"

#include <algorithm>
#include <cmath>

#include "ui/classlib/class_library.h"
#include "ui/display/generic_character.h"
#include "ui/display/root.h"
#include "ui/display/sprite.h"
#include "ui/movie/bitmap_definition.h"
#include "ui/render/render_handler.h"
#include "ui/script/as3_runtime.h"
#include "ui/script/flash_geom.h"
#include "ui/script/host.h"
#include "ui/script_objects/standard_members.h"

namespace swf {

namespace {

// Two triangles, 0-1-2 and 1-2-3, that share the diagonal from corner 1 to corner 2. They fit the
// corner order setBitmapDataAndRect writes: (xMin, yMin), (xMax, yMin), (xMin, yMax), (xMax,
// yMax). Another order there would fold the quad.
const uint16_t kBitmapIndices[6] = {0, 1, 2, 1, 2, 3};

ASBitmapData* bitmapDataOf(ASObject* object) {
    return object != nullptr && object->is(ASBitmapData::kClassId)
               ? static_cast<ASBitmapData*>(object)
               : nullptr;
}

ASBitmapData* bitmapDataOf(const ASValue& value) {
    return bitmapDataOf(value.getObject());
}

// Argument i's terms when it is a Matrix, else the identity.
Matrix matrixArgument(const FunctionCall& call, int32_t i) {
    // Argument i exists only when the count is above i, so the count is tested before the argument
    // is touched.
    ASObject* m = nativeArgumentCount(call) > i ? call.arg(i).getObject() : nullptr;
    return m != nullptr && m->is(ASMatrix::kClassId) ? static_cast<ASMatrix*>(m)->terms : Matrix();
}

ASObject* bitmapDataInstanceMaker(PlayerContext* context) {
    return new ASBitmapData(context);
}

// Runs on the object the instance maker made. A missing width or height counts as 0, which
// makeTexture refuses with a log line, so such an object exists without a texture.
void bitmapDataConstructor(FunctionCall& call) {
    ASBitmapData* self = bitmapDataOf(call.thisObject);
    // A picture bound to a library bitmap already has its texture.
    if (self == nullptr || self->bitmap) {
        return;
    }
    const int32_t n = nativeArgumentCount(call);
    self->makeTexture(n >= 1 ? call.arg(0).toInt() : 0, n >= 2 ? call.arg(1).toInt() : 0);
}

void bitmapDataDraw(FunctionCall& call) {
    ASBitmapData* self = bitmapDataOf(call.thisObject);
    const int32_t n = nativeArgumentCount(call);
    if (self == nullptr || n < 1) {
        return;
    }
    ASObject* source = call.arg(0).getObject();
    // The class test for tag 1 is what makes the cast to Character below valid; other objects are
    // ignored.
    if (source == nullptr || !source->is(1)) {
        return;
    }
    const Matrix matrix = matrixArgument(call, 1);
    ColorTransform transform;
    if (n >= 3) {
        ASObject* c = call.arg(2).getObject();
        if (c != nullptr && c->is(ASColorTransform::kClassId)) {
            transform = static_cast<ASColorTransform*>(c)->terms;
        }
    }
    // Nothing is drawn yet. The source is shown as it stands when the queue runs, so changes a
    // script makes to it after this call can still appear in the picture.
    self->queueDraw(static_cast<Character*>(source), matrix, transform);
}

// Returns the colour as a number 0xRRGGBB without alpha, or undefined when `this` is no
// BitmapData. Missing coordinates count as 0.
void bitmapDataGetPixel(FunctionCall& call) {
    ASBitmapData* self = bitmapDataOf(call.thisObject);
    if (self == nullptr) {
        call.result->setUndefined();
        return;
    }
    const int32_t n = nativeArgumentCount(call);
    const uint32_t pixel =
        self->readPixel(n >= 1 ? call.arg(0).toInt() : 0, n >= 2 ? call.arg(1).toInt() : 0);
    call.result->setNumber(pixel);
}

ASObject* bitmapInstanceMaker(PlayerContext* context) {
    return new BitmapCharacter(context);
}

void bitmapConstructor(FunctionCall& call) {
    ASObject* self = call.thisObject;
    if (self == nullptr || !self->is(BitmapCharacter::kClassId)) {
        return;
    }
    auto* bitmap = static_cast<BitmapCharacter*>(self);
    // An argument that is no BitmapData is treated like a missing one: the Bitmap gets null data
    // and an empty rectangle.
    bitmap->setBitmapDataAndRect(nativeArgumentCount(call) >= 1 ? bitmapDataOf(call.arg(0))
                                                                : nullptr);
}

// A class bound to a library picture makes the factory's empty BitmapData
// holding the picture's bitmap.
RefPtr<ASObject> libraryBitmapData(PlayerContext* context, BitmapDefinition* picture) {
    RefPtr<ASBitmapData> data(static_cast<ASBitmapData*>(bitmapDataInstanceMaker(context)));
    // holdPicture must come first, because it sets the size from the bitmap and the two lines
    // after it replace that with the definition's size. With the bitmap already held,
    // bitmapDataConstructor returns early and does not replace the picture by a blank texture.
    data->holdPicture(picture->bitmapInfo());
    data->width = picture->width();
    data->height = picture->height();
    return RefPtr<ASObject>(data.get());
}

// The Root hands back the plain object that queueDraw registered, so the class is tested again
// before the cast.
void renderQueuedDraws(Root* root, ASObject* object) {
    if (object != nullptr && object->is(ASBitmapData::kClassId)) {
        static_cast<ASBitmapData*>(object)->renderQueue(root);
    }
}

// ---- Graphics ----

ASGraphics* graphicsOf(const FunctionCall& call) {
    ASObject* self = call.thisObject;
    return self != nullptr && self->is(ASGraphics::kClassId) ? static_cast<ASGraphics*>(self)
                                                             : nullptr;
}

// Scripts give pixels while the canvas works in twips, 20 to a pixel: 2.5 becomes 50.
float twips(const ASValue& value) {
    return static_cast<float>(value.toNumber()) * 20.0f;
}

// The drawing's cached bounds follow the canvas, then it is redrawn.
void refreshDrawing(ASGraphics* g) {
    // The canvas bounds are recomputed first, since a generic character then refreshes its own
    // copy from them; the other order would copy the old bounds.
    g->canvas->recomputeBounds();
    if (Character* shown = g->canvasCharacter.get()) {
        // Shape characters answer the same class test: only a generic
        // character keeps a copy of the bounds.
        if (auto* generic = dynamic_cast<GenericCharacter*>(shown)) {
            generic->refreshBounds();
        }
        shown->invalidate();
    }
}

void graphicsBeginFill(FunctionCall& call) {
    if (ASGraphics* g = graphicsOf(call)) {
        const int32_t n = nativeArgumentCount(call);
        ASValue zero = ASValue::number(0);
        // The alpha value lives in a local because graphicsColorBytes takes a pointer to it. A
        // null pointer stands for "no alpha given", which means opaque, and is not the same as an
        // alpha of 0.
        const ASValue alpha = n >= 2 ? call.arg(1) : ASValue();
        g->canvas->beginFill(
            graphicsColorBytes(n >= 1 ? call.arg(0) : zero, n >= 2 ? &alpha : nullptr));
    }
}

void graphicsBeginBitmapFill(FunctionCall& call) {
    ASGraphics* g = graphicsOf(call);
    const int32_t n = nativeArgumentCount(call);
    ASBitmapData* data = n >= 1 ? bitmapDataOf(call.arg(0)) : nullptr;
    // Without a BitmapData as first argument the call returns before it reaches the canvas, so the
    // current fill stays in force.
    if (g == nullptr || data == nullptr) {
        return;
    }
    const Matrix matrix = matrixArgument(call, 1);
    // A missing third argument means the bitmap repeats.
    const bool repeat = n >= 3 ? call.arg(2).toBool() : true;
    g->canvas->beginBitmapFill(data->bitmap.get(), matrix, repeat);
}

void graphicsEndFill(FunctionCall& call) {
    if (ASGraphics* g = graphicsOf(call)) {
        g->canvas->endFill();
    }
}

void graphicsClear(FunctionCall& call) {
    if (ASGraphics* g = graphicsOf(call)) {
        g->canvas->clear();
        refreshDrawing(g);
    }
}

void graphicsMoveTo(FunctionCall& call) {
    ASGraphics* g = graphicsOf(call);
    if (g != nullptr && nativeArgumentCount(call) >= 2) {
        g->canvas->moveTo(twips(call.arg(0)), twips(call.arg(1)));
    }
}

void graphicsLineTo(FunctionCall& call) {
    ASGraphics* g = graphicsOf(call);
    if (g != nullptr && nativeArgumentCount(call) >= 2) {
        g->canvas->lineTo(twips(call.arg(0)), twips(call.arg(1)));
        if (g->canvasCharacter) {
            g->canvasCharacter->invalidate();
        }
    }
}

void graphicsCurveTo(FunctionCall& call) {
    ASGraphics* g = graphicsOf(call);
    if (g != nullptr && nativeArgumentCount(call) >= 4) {
        // The first pair is the curve's control point, the second its end point.
        g->canvas->curveTo(twips(call.arg(0)), twips(call.arg(1)), twips(call.arg(2)),
                           twips(call.arg(3)));
        if (g->canvasCharacter) {
            g->canvasCharacter->invalidate();
        }
    }
}

void graphicsLineStyle(FunctionCall& call) {
    ASGraphics* g = graphicsOf(call);
    if (g == nullptr) {
        return;
    }
    const int32_t n = nativeArgumentCount(call);
    // Without arguments no style is added: line index 0 is selected and a new path is started, so
    // the segments that follow no longer use the previous style.
    if (n == 0) {
        g->canvas->setCurrentLine(0);
        g->canvas->startPath(false);
        return;
    }
    ASValue zero = ASValue::number(0);
    const ASValue alpha = n >= 3 ? call.arg(2) : ASValue();
    g->canvas->addLineStyle(
        graphicsLineThickness(call.arg(0).toNumber()),
        graphicsColorBytes(n >= 2 ? call.arg(1) : zero, n >= 3 ? &alpha : nullptr));
}

void graphicsDrawRect(FunctionCall& call) {
    ASGraphics* g = graphicsOf(call);
    if (g == nullptr) {
        return;
    }
    if (nativeArgumentCount(call) >= 4) {
        const double x = call.arg(0).toNumber();
        const double y = call.arg(1).toNumber();
        const double w = call.arg(2).toNumber();
        const double h = call.arg(3).toNumber();
        // The sums x + w and y + h are made in double and narrowed once. Every corner uses the
        // same expressions, so the last lineTo lands exactly on the moveTo point and the outline
        // closes. For x 10 and w 5 the edges are at 200 and 300 twips.
        auto t = [](double v) { return static_cast<float>(v) * 20.0f; };
        g->canvas->moveTo(t(x), t(y));
        g->canvas->lineTo(t(x), t(y + h));
        g->canvas->lineTo(t(x + w), t(y + h));
        g->canvas->lineTo(t(x + w), t(y));
        g->canvas->lineTo(t(x), t(y));
    }
    refreshDrawing(g);
}

// The outline of an ellipse: a moveTo on the right-hand point, then one
// lineTo every 5 degrees up to and including 360, which closes it.
void walkEllipse(Canvas& canvas, double cx, double cy, double rx, double ry) {
    // Centre and radii come in pixels and are scaled last. A circle of radius 10 around (50, 50)
    // starts at (1200, 1000) twips.
    canvas.moveTo(static_cast<float>(cx + rx) * 20.0f, static_cast<float>(cy) * 20.0f);
    for (float a = 0.0f; static_cast<double>(a) <= 6.283185307179586; a += 0.08726647f) {
        canvas.lineTo(static_cast<float>(cx + rx * std::cos(a)) * 20.0f,
                      static_cast<float>(cy + ry * std::sin(a)) * 20.0f);
    }
}

void graphicsDrawCircle(FunctionCall& call) {
    ASGraphics* g = graphicsOf(call);
    if (g == nullptr || nativeArgumentCount(call) < 3) {
        return;
    }
    const double r = call.arg(2).toNumber();
    walkEllipse(*g->canvas, call.arg(0).toNumber(), call.arg(1).toNumber(), r, r);
    refreshDrawing(g);
}

void graphicsDrawEllipse(FunctionCall& call) {
    ASGraphics* g = graphicsOf(call);
    if (g == nullptr || nativeArgumentCount(call) < 4) {
        return;
    }
    const double w = call.arg(2).toNumber();
    const double h = call.arg(3).toNumber();
    // The script gives the surrounding box, while walkEllipse wants centre and radii: x 10, y 20,
    // w 40, h 20 becomes centre (30, 30) with radii 20 and 10.
    walkEllipse(*g->canvas, call.arg(0).toNumber() + w / 2, call.arg(1).toNumber() + h / 2, w / 2,
                h / 2);
    refreshDrawing(g);
}

void spriteGraphics(sprite* clip, ASValue& out) {
    // Made at the first read of "graphics" and kept on the clip, so later reads give the same
    // object for the same canvas.
    if (!clip->graphicsObject) {
        clip->graphicsObject = RefPtr<ASObject>(new ASGraphics(clip->context(), clip));
    }
    out.setObject(clip->graphicsObject.get());
}

}  // namespace

// ---- BitmapData ----

bool ASBitmapData::getStandardMember(int32_t id, ASValue& out) {
    switch (id) {
        case kMemberWidth:
            out.setNumber(width);
            return true;
        case kMemberHeight:
            out.setNumber(height);
            return true;
        default:
            return ASObject::getStandardMember(id, out);
    }
}

bool ASBitmapData::setStandardMember(int32_t id, const ASValue& value) {
    // The size is fixed with the texture.
    if (id == kMemberWidth || id == kMemberHeight) {
        return true;
    }
    return ASObject::setStandardMember(id, value);
}

void ASBitmapData::makeTexture(int32_t w, int32_t h) {
    // The size is stored before the checks, so a refused BitmapData still reports the size it was
    // asked for, while makeTexture gives it no bitmap. Code that draws must therefore test
    // `bitmap` and not rely on the size.
    width = w;
    height = h;
    RenderHandler* handler = renderHandler();
    // Without a render handler there is no upper limit; only the test for sizes of 0 or less
    // applies, and a plain BitmapInfo is made further down.
    const int32_t limit = handler != nullptr ? handler->maxTextureSize() : 0;
    if (w <= 0 || h <= 0 || (handler != nullptr && (w > limit || h > limit))) {
        // A fatal allocation, or a texture the driver refuses, would take
        // the whole player down for one bad size in a movie.
        logError("error: BitmapData of %d x %d makes no texture (limit %d)\n", w, h, limit);
        return;
    }
    BitmapDescriptor d;
    d.kind = BitmapDescriptor::kRenderTarget;
    d.width = w;
    d.height = h;
    d.label = "BitmapData";
    bitmap = handler != nullptr ? RefPtr<BitmapInfo>(handler->createBitmapInfo(d))
                                : RefPtr<BitmapInfo>(new BitmapInfo(d));
}

// Records the draw and registers this picture with the Root of its context. Without a context or a
// Root the record just stays in pendingDraws.
void ASBitmapData::queueDraw(Character* source, const Matrix& matrix,
                             const ColorTransform& transform) {
    BitmapDrawRecord record;
    record.source = source;
    record.matrix = matrix;
    record.colorTransform = transform;
    pendingDraws.push_back(record);
    PlayerContext* owner = context();
    if (Root* root = owner != nullptr ? owner->getRoot() : nullptr) {
        root->addPendingDraw(this);
    }
}

void ASBitmapData::renderQueue(Root* root) {
    // The extra reference keeps this object until the function returns, even if displaying a
    // source drops the last other one.
    RefPtr<ASBitmapData> keep(this);
    RenderHandler* handler = renderHandler();
    // With no target to draw into, the records are discarded so that they do not pile up.
    if (handler == nullptr || !bitmap || width <= 0 || height <= 0) {
        pendingDraws.clear();
        return;
    }
    // The renderer sizes its offscreen pool from the pass under way: the
    // batch runs inside a pass of the picture's own size.
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    handler->beginDisplay(0xFFFFFFFFu, 0, 0, width, height, 0, w, 0, h);
    handler->bindRenderTarget(bitmap.get());
    PlayerContext* owner = context();
    handler->setOwner(owner != nullptr ? owner->runtime() : nullptr);
    handler->setProjectionRoot(root);
    // The picture is the whole clip: nothing outside it is drawn.
    handler->setClipRect(Rect{0, w, 0, h});
    handler->state.blendMode = 0;
    // This second pass opens with the picture already bound. Two passes are now open, so the two
    // endDisplay calls below must both stay: the inner one before the target is unbound, the outer
    // one after.
    handler->beginDisplay(0xFFFFFFFFu, 0, 0, width, height, 0, w, 0, h);
    // Copied out: a source's display may queue further draws.
    SwfArray<BitmapDrawRecord> batch;
    batch.swap(pendingDraws);
    for (BitmapDrawRecord& record : batch) {
        // The counted local holds the source through its own display; a record whose source reads
        // null is skipped.
        RefPtr<Character> source(record.source.get());
        if (!source) {
            continue;
        }
        Character* parent = source->parent();
        const Matrix savedMatrix = source->matrix();
        const ColorTransform savedTransform = source->colorTransform();
        // Without a parent the world transforms come from the source's own matrix and colours
        // alone, which are the record's here. A clip deep inside a scrolled container is thus
        // placed in the picture by the draw call's matrix, wherever it is on the stage.
        source->dropParentLink();
        source->setMatrix(record.matrix);
        source->setColorTransform(record.colorTransform);
        // Containers bring their children's world transforms up to date
        // here; display alone only refreshes the object itself.
        source->updateWorldMatrix();
        source->updateWorldColorTransform();
        source->display();
        source->setParent(parent);
        source->setMatrix(savedMatrix);
        source->setColorTransform(savedTransform);
        // The world transforms still hold the off-screen placement, also in the children of a
        // container. They are computed again now that parent, matrix and colours are restored, or
        // later users would read the picture's placement.
        source->updateWorldMatrix();
        source->updateWorldColorTransform();
    }
    // Flushed while the picture is still the bound target and the owner and projection root are
    // still set, since all three are taken away below.
    handler->flushAll();
    handler->endDisplay();
    handler->setOwner(nullptr);
    handler->setProjectionRoot(nullptr);
    // The pixels are copied back only after a script has asked for one through readPixel. If the
    // read fails, the earlier copy and its size stay together unchanged.
    if (readBackRequested) {
        SwfArray<uint32_t> pixels;
        if (handler->readRenderTarget(width, height, pixels)) {
            readBack.swap(pixels);
            readBackWidth = width;
            readBackHeight = height;
        }
    }
    // The target is released after the read-back, which names no target of its own.
    handler->bindRenderTarget(nullptr);
    handler->endDisplay();
}

void ASBitmapData::holdPicture(BitmapInfo* picture) {
    bitmap = picture;
    width = picture != nullptr ? picture->width : 0;
    height = picture != nullptr ? picture->height : 0;
}

// Answers from the last read-back, not from the texture. The call also sets the request flag, so a
// first read gives 0, and real values come once a later renderQueue has copied the pixels.
// Coordinates outside the copied area give 0.
uint32_t ASBitmapData::readPixel(int32_t x, int32_t y) {
    readBackRequested = true;
    if (x < 0 || y < 0 || x >= readBackWidth || y >= readBackHeight) {
        return 0;
    }
    // The product is made in 64 bits because row times width can pass the 32-bit range.
    const int64_t index = static_cast<int64_t>(y) * readBackWidth + x;
    if (index >= readBack.size()) {
        return 0;
    }
    const uint32_t p = readBack[static_cast<int32_t>(index)];
    // Swaps the lowest and third bytes and drops the top one: a stored 0xFF332211 becomes
    // 0x112233, the order scripts expect.
    return (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu);
}

// ---- Bitmap ----

BitmapCharacter::BitmapCharacter(PlayerContext* context)
    : Character(context, nullptr, 0, kClassId) {}

bool BitmapCharacter::getStandardMember(int32_t id, ASValue& out) {
    if (id == kMemberBitmapData) {
        out.setObject(bitmapData.get());
        return true;
    }
    return Character::getStandardMember(id, out);
}

bool BitmapCharacter::setStandardMember(int32_t id, const ASValue& value) {
    // A value that is no BitmapData clears the link, after which display draws nothing and
    // getBounds is empty.
    if (id == kMemberBitmapData) {
        // The rectangle stays that of the data the Bitmap was made with.
        bitmapData = bitmapDataOf(value);
        invalidate();
        return true;
    }
    return Character::setStandardMember(id, value);
}

// The one place in this code that sets rectangle and corners. Both are taken from the data's size
// at this moment, in the same units and without the twips factor.
void BitmapCharacter::setBitmapDataAndRect(ASBitmapData* data) {
    bitmapData = data;
    if (data == nullptr) {
        rectangle = Rect{0, 0, 0, 0};
    } else {
        const auto w = static_cast<float>(data->width);
        const auto h = static_cast<float>(data->height);
        // Rect takes xMin, xMax, yMin, yMax. The min and max keep it ordered for a negative size,
        // which a refused BitmapData can still carry: a width of -5 gives xMin -5 and xMax 0, a
        // width of 64 gives 0 and 64.
        rectangle =
            Rect{std::min(w, 0.0f), std::max(w, 0.0f), std::min(h, 0.0f), std::max(h, 0.0f)};
    }
    corners[0] = Point{rectangle.xMin, rectangle.yMin};
    corners[1] = Point{rectangle.xMax, rectangle.yMin};
    corners[2] = Point{rectangle.xMin, rectangle.yMax};
    corners[3] = Point{rectangle.xMax, rectangle.yMax};
    invalidate();
}

void BitmapCharacter::display() {
    RenderHandler* handler = renderHandler();
    if (!visible || !bitmapData || handler == nullptr || !bitmapData->bitmap) {
        return;
    }
    DrawPrimitive mesh;
    mesh.kind = DrawPrimitive::kTriangleList;
    // The four corners are read as one run of floats, x then y, so Point must stay exactly those
    // two floats without padding.
    mesh.coords = &corners[0].x;
    mesh.indices = kBitmapIndices;
    mesh.vertexCount = 4;
    mesh.indexCount = 6;
    // The quad and its bounds come from the stored rectangle, so a bitmap assigned later through
    // "bitmapData" is drawn on the quad of the first one.
    mesh.bounds = rectangle;
    DrawState& state = handler->state;
    state.matrix = getWorldMatrix();
    state.colorTransform = getWorldColorTransform();
    state.paintBitmap = bitmapData->bitmap.get();
    state.paintMatrix = Matrix();
    state.clampBitmap = 1;
    handler->submit(mesh);
    callRenderCallback();
}

Character* BitmapCharacter::hitTest(float x, float y) {
    // The point arrives in the parent's coordinates and is taken into the Bitmap's own by the
    // inverse matrix. Points on the edges count as hits.
    const Point local = matrix().inverse().transform(x, y);
    return local.x >= rectangle.xMin && local.x <= rectangle.xMax && local.y >= rectangle.yMin &&
                   local.y <= rectangle.yMax
               ? this
               : nullptr;
}

Rect BitmapCharacter::getBounds() {
    return bitmapData ? rectangle : Rect{0, 0, 0, 0};
}

void BitmapCharacter::markReferences() {
    Character::markReferences();
    markObject(bitmapData.get());
}

// The second half of a collection: markReferences has marked what is still reachable, and here the
// link to data not reached in this generation is dropped. A new object member of this class needs
// a line in all three of these methods.
void BitmapCharacter::clearReferences(int32_t generation) {
    Character::clearReferences(generation);
    if (isUnreached(bitmapData.get(), context(), generation)) {
        bitmapData.reset();
    }
}

void BitmapCharacter::releaseReferences() {
    bitmapData.reset();
    Character::releaseReferences();
}

// ---- Graphics ----

ASGraphics::ASGraphics(PlayerContext* context, sprite* owner) : ASObject(context) {
    // The owner is used without a test, so it must not be null.
    canvas = owner->getCanvas();
    canvasCharacter = owner->canvasCharacter();
    static const NativeMethod kMethods[] = {
        {"beginFill", graphicsBeginFill},    {"beginBitmapFill", graphicsBeginBitmapFill},
        {"endFill", graphicsEndFill},        {"clear", graphicsClear},
        {"moveTo", graphicsMoveTo},          {"lineTo", graphicsLineTo},
        {"curveTo", graphicsCurveTo},        {"lineStyle", graphicsLineStyle},
        {"drawRect", graphicsDrawRect},      {"drawCircle", graphicsDrawCircle},
        {"drawEllipse", graphicsDrawEllipse}};
    // The methods are put on each object as its own members, because buildBitmapClasses registers
    // no class for Graphics. A new drawing function is reachable by scripts once it has an entry
    // in this table.
    for (const NativeMethod& m : kMethods) {
        setMember(-1, SwfString(m.name), nativeFunctionValue(context, m.function));
    }
}

void ASGraphics::markReferences() {
    ASObject::markReferences();
    markObject(canvasCharacter.get());
}

void ASGraphics::releaseReferences() {
    canvasCharacter.reset();
    ASObject::releaseReferences();
}

Rgba graphicsColorBytes(const ASValue& color, const ASValue* alpha) {
    // Truncated toward zero into 32 bits; out-of-range numbers wrap as the
    // script engine's int conversion does.
    const auto c = static_cast<uint32_t>(color.toInt());
    // The colour is read as 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0. Bits above the
    // lowest 24 are ignored, and alpha stays 255 unless one is passed.
    Rgba out{static_cast<uint8_t>(c >> 16 & 255), static_cast<uint8_t>(c >> 8 & 255),
             static_cast<uint8_t>(c & 255), 255};
    if (alpha != nullptr) {
        const auto a = static_cast<float>(alpha->toNumber());
        // Alpha is limited to 0 to 1 and truncated: 0.5 gives 127, 3 gives 255. The comparison is
        // false for NaN, which therefore gives 0 and does not reach the conversion to a byte.
        out.a = a > 0 ? static_cast<uint8_t>(std::min(a, 1.0f) * 255.0f) : 0;
    }
    return out;
}

uint16_t graphicsLineThickness(double thickness) {
    // Fractions are cut off, so 2.7 gives 2 and 0.5 gives 0; 300 is limited to 255. Negative
    // numbers and NaN give 0.
    return thickness > 0 ? static_cast<uint16_t>(std::min(thickness, 255.0)) : 0;
}

void buildBitmapClasses(ASPackage* display) {
    // A class of constants only, with no instance maker. The values are the ones channelIndex
    // turns into channel indexes 0 to 3.
    ASClass* channel = addNativeClass(display, "BitmapDataChannel", nullptr, nullptr, nullptr);
    addNumberConstant(channel, "RED", 1);
    addNumberConstant(channel, "GREEN", 2);
    addNumberConstant(channel, "BLUE", 4);
    addNumberConstant(channel, "ALPHA", 8);
    addNativeClass(display, "BitmapData", bitmapDataInstanceMaker, bitmapDataConstructor, nullptr,
                   {{"draw", bitmapDataDraw}, {"getPixel", bitmapDataGetPixel}});
    // "DisplayObject" must already be in the package, since it is looked up here as the base class
    // of Bitmap.
    addNativeClass(display, "Bitmap", bitmapInstanceMaker, bitmapConstructor,
                   display->findClass(SwfString("DisplayObject")));
    installBitmapClassHooks();
}

void installBitmapClassHooks() {
    Root::setPendingDrawRenderer(renderQueuedDraws);
    setLibraryBitmapMaker(libraryBitmapData);
    // The current hooks are read, one entry is changed and the set is written back, so hooks
    // installed by other code are kept.
    SpriteScriptHooks hooks = spriteScriptHooks();
    hooks.graphics = spriteGraphics;
    setSpriteScriptHooks(hooks);
}

}  // namespace swf
