#include "ui/display/bitmap_cache.h"

#include <cmath>

#include "ui/display/character.h"
#include "ui/display/root.h"
#include "ui/movie/bitmap_definition.h"
#include "ui/render/render_handler.h"
#include "ui/script/records.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

Root* cacheRoot(Character* c) {
    PlayerContext* context = c->context();
    return context != nullptr ? context->getCurrentRoot() : nullptr;
}

// A bound side truncated toward zero and kept within what a render target
// may be; NaN and negative sides give 0.
int32_t cacheSide(float extent) {
    if (!(extent > 0)) {
        return 0;
    }
    if (extent >= static_cast<float>(kMaxBitmapCacheSide)) {
        return kMaxBitmapCacheSide;
    }
    return static_cast<int32_t>(extent);
}

BitmapInfo* cacheImage(Character* c) {
    return static_cast<BitmapInfo*>(c->bitmapCache.get());
}

}  // namespace

void rebuildBitmapCache(Character* c) {
    c->refreshWorldTransforms();
    RenderHandler* renderer = renderHandler();
    if ((!c->needsRedisplay && c->bitmapCache) || renderer == nullptr) {
        return;
    }
    RefPtr<Character> keep(c);
    RefPtr<Character> parent(c->parent());
    const Matrix savedMatrix = c->matrix();
    const ColorTransform savedColor = c->colorTransform();
    Root* root = cacheRoot(c);
    const float savedPixelScale = root != nullptr ? root->getPixelScale() : 1.0f;

    c->dropParentLink();
    c->shareMatrix(nullptr);
    c->matrixChanged = 1;
    c->boundsInvalid = 1;

    const Rect b = c->getProjectedBounds();
    int32_t w = cacheSide(b.xMax - b.xMin);
    int32_t h = cacheSide(b.yMax - b.yMin);

    TransformRecord* record = c->transformRecord();
    void* surface = record != nullptr ? record->surface : nullptr;
    if (surface != nullptr) {
        // The surface draws the movie itself; it is off while the subtree
        // is drawn into the cache.
        record->surface = nullptr;
    }

    // Bounds without area make no image: a render target of no pixels is
    // refused by the engine, and there would be nothing to show.
    BitmapInfo* image = cacheImage(c);
    if (w > 0 && h > 0 && (image == nullptr || image->width < w || image->height < h)) {
        BitmapDescriptor d;
        d.kind = BitmapDescriptor::kRenderTarget;
        d.width = d.imageWidth = w;
        d.height = d.imageHeight = h;
        d.label = "BitmapCache";
        c->bitmapCache = renderer->createBitmapInfo(d);
        image = cacheImage(c);
    }
    c->cacheBounds = b;
    c->cacheQuad[0] = Point{0, 0};
    c->cacheQuad[1] = Point{static_cast<float>(w), 0};
    c->cacheQuad[2] = Point{0, static_cast<float>(h)};
    c->cacheQuad[3] = Point{static_cast<float>(w), static_cast<float>(h)};

    if (image != nullptr) {
        renderer->setRenderTarget(image);
    }
    if (image != nullptr && b.xMax - b.xMin > 0 && root != nullptr) {
        // B goes onto the whole movie frame, which the target shows over the
        // whole image; a kept image larger than w x h gets B on its w x h
        // corner only, which is what drawBitmapCache shows.
        const double fx = image->getWidth() > 0 ? double(w) / image->getWidth() : 1.0;
        const double fy = image->getHeight() > 0 ? double(h) / image->getHeight() : 1.0;
        const double sx = root->getMovieWidth() / (double(b.xMax) - b.xMin) * fx;
        const double sy = root->getMovieHeight() / (double(b.yMax) - b.yMin) * fy;
        Matrix m;
        m.m00 = finiteOrZero(sx);
        m.m11 = finiteOrZero(sy);
        m.m01 = m.m10 = 0;
        m.m02 = finiteOrZero(-b.xMin * sx);
        m.m12 = finiteOrZero(-b.yMin * sy);
        c->setMatrix(m);
        c->shareColorTransform(nullptr);
        c->colorTransformChanged = 1;
        renderer->setFlatten3D(true);
        const double larger = sx > sy ? sx : sy;
        root->setPixelScale(finiteOrZero(1.0 / larger));
        c->display();
        renderer->flushAll();
    }

    if (parent) {
        c->setParent(parent.get());
    }
    c->setMatrix(savedMatrix);
    c->setColorTransform(savedColor);
    c->updateWorldMatrix();
    c->updateWorldColorTransform();

    renderer->setFlatten3D(false);
    if (root != nullptr) {
        root->setPixelScale(savedPixelScale);
    }
    c->needsRedisplay = 0;
    if (image != nullptr) {
        renderer->setRenderTarget(nullptr);
    }
    if (surface != nullptr) {
        record->surface = surface;
    }
}

void drawBitmapCache(Character* c, bool masked) {
    RenderHandler* renderer = renderHandler();
    BitmapInfo* image = cacheImage(c);
    if (renderer == nullptr || image == nullptr) {
        return;
    }
    TransformRecord* record = c->transformRecord();
    if (record != nullptr && record->surface != nullptr) {
        return;
    }
    const Rect& b = c->cacheBounds;
    // The drawn part of the image is the w x h corner the rebuild filled
    // (a kept image may be larger than the current bounds need).
    Matrix l;
    l.m00 = finiteOrZero((double(b.xMax) - b.xMin) / c->cacheQuad[3].x);
    l.m11 = finiteOrZero((double(b.yMax) - b.yMin) / c->cacheQuad[3].y);
    l.m02 = b.xMin;
    l.m12 = b.yMin;
    const Matrix w = c->worldMatrix().concatenate(l);

    DrawPrimitive mesh;
    mesh.kind = DrawPrimitive::kTriangleList;
    mesh.coords = &c->cacheQuad[0].x;
    mesh.indices = kBitmapQuadIndices;
    mesh.vertexCount = 4;
    mesh.indexCount = 6;
    mesh.bounds = Rect{0, b.xMax - b.xMin, 0, b.yMax - b.yMin};

    Character* m = masked ? c->mask() : nullptr;
    BitmapInfo* maskImage = m != nullptr ? cacheImage(m) : nullptr;
    if (maskImage == nullptr) {
        DrawState& state = renderer->state;
        state.matrix = w;
        state.colorTransform = c->worldColorTransform();
        state.paintBitmap = image;
        state.paintMatrix = Matrix();
        state.clampBitmap = 1;
        renderer->submit(mesh);
        return;
    }
    renderer->flushAll();
    renderer->setMatrix(w);
    renderer->setColorTransform(c->worldColorTransform());
    renderer->setFillBitmap(0, image, Matrix(), 1);
    m->getWorldMatrix();
    renderer->drawMaskedMesh(mesh, maskImage, m->cacheBounds, c->cacheBounds, m->worldMatrix(),
                             c->worldMatrix());
}

void drawCachedCharacter(Character* c, Character* mask) {
    if (renderHandler() == nullptr) {
        // Nothing can be cached without a renderer; the character still
        // runs its drawing (render callbacks included).
        c->display();
        return;
    }
    if (mask != nullptr) {
        rebuildBitmapCache(mask);
    }
    rebuildBitmapCache(c);
    drawBitmapCache(c, mask != nullptr);
}

}  // namespace swf
