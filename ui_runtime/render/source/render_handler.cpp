/*
 * Records draw primitives with their state and replays them later in an order that puts equal
 * states side by side. submit() culls against clipRect and appends to mainList, replay() reorders
 * runs whose boxes do not overlap, and drawRecord() sets each record's state and issues the draw.
 * Masks, target changes and flushAll() empty the list first, because what was recorded belongs to
 * the state before them. The clip stack narrows the culling rectangle while a mask is active. The
 * code also keeps the one global handler, with a flag telling whether it is deleted on
 * replacement.
 */
#include "ui/render/render_handler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "ui/script/image.h"

namespace swf {

namespace {

RenderHandler* gRenderHandler = nullptr;
bool gRenderHandlerOwned = false;
RenderDisplayHooks gDisplayHooks;

constexpr float kDeferredBig = 3.4028235e38f;
constexpr double kDeferredPi = 3.14159265358979323846;

// An inverted rectangle has area 0; without the test two negative sides would multiply to a
// positive area.
float rectArea(const Rect& r) {
    const float w = r.xMax - r.xMin;
    const float h = r.yMax - r.yMin;
    return w > 0 && h > 0 ? w * h : 0.0f;
}

bool pointInRect(const Rect& r, float x, float y) {
    return x >= r.xMin && x <= r.xMax && y >= r.yMin && y <= r.yMax;
}

// Whether the segment a-b of a quad's outline crosses the rectangle, by the
// cheap tests the clipped-quad rule was tuned with: near-horizontal and
// near-vertical edges by their one coordinate, other edges by their line at
// the rectangle's left and right sides.
bool edgeCrosses(const Rect& r, Point a, Point b) {
    // Only y is compared, so a level edge far to the left or right also counts as crossing. That
    // errs towards drawing the quad unchanged.
    if (std::fabs(b.y - a.y) < 1e-4f) {
        return a.y >= r.yMin && a.y <= r.yMax;
    }
    if (std::fabs(b.x - a.x) < 1e-4f) {
        return a.x >= r.xMin && a.x <= r.xMax;
    }
    // Both differences are at least 1e-4 here, so the slope never divides by zero. For a rectangle
    // from 0 to 10 on both axes and an edge from (-5, -5) to (15, 15), left is 0 and right is 10,
    // so the edge crosses.
    const float slope = (b.y - a.y) / (b.x - a.x);
    const float left = a.y + (r.xMin - a.x) * slope;
    const float right = a.y + (r.xMax - a.x) * slope;
    const bool bothAbove = left < r.yMin && right < r.yMin;
    const bool bothBelow = left > r.yMax && right > r.yMax;
    return !bothAbove && !bothBelow;
}

// Inside (or on) a convex quad whose outline runs through `c` in order.
bool pointInQuad(const Point* c, float x, float y) {
    // The point is inside when it lies on the same side of all four edges, whichever way the
    // outline turns. A cross product of 0 means it is on an edge's line and decides nothing.
    int32_t sign = 0;
    for (int32_t i = 0; i < 4; ++i) {
        const Point& a = c[i];
        const Point& b = c[(i + 1) & 3];
        const float cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        const int32_t s = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
        if (s != 0) {
            if (sign != 0 && s != sign) {
                return false;
            }
            sign = s;
        }
    }
    return true;
}

}  // namespace

// The hooks are copied, so a later change to the caller's structure needs another call.
void setRenderDisplayHooks(const RenderDisplayHooks& hooks) {
    gDisplayHooks = hooks;
}

const RenderDisplayHooks& renderDisplayHooks() {
    return gDisplayHooks;
}

RenderHandler* renderHandler() {
    return gRenderHandler;
}

namespace {

// Storing the current handler again only changes who owns it, without a delete or a second
// onInstalled().
void storeRenderHandler(RenderHandler* handler, bool owned) {
    if (gRenderHandler == handler) {
        gRenderHandlerOwned = owned;
        return;
    }
    RenderHandler* old = gRenderHandlerOwned ? gRenderHandler : nullptr;
    // The globals are cleared before the delete, so code run by the old handler's destructor finds
    // no handler instead of a half destroyed one.
    gRenderHandler = nullptr;
    gRenderHandlerOwned = false;
    delete old;
    gRenderHandler = handler;
    gRenderHandlerOwned = owned && handler != nullptr;
    if (handler != nullptr) {
        // Called last, when renderHandler() already returns the new handler.
        handler->onInstalled();
    }
}

}  // namespace

// Takes ownership: the handler is deleted when another one, or null, replaces it.
void installRenderHandler(RenderHandler* handler) {
    storeRenderHandler(handler, true);
}

// The caller keeps ownership. Passing a handler that was installed as owned gives that ownership
// back to the caller.
void setRenderHandler(RenderHandler* handler) {
    storeRenderHandler(handler, false);
}

BitmapInfo* RenderHandler::createBitmapInfo(const BitmapDescriptor& descriptor) {
    // For the kinds from kAlpha through kRgba the call takes the image over and deletes it, so the
    // caller must not use it afterwards. The test relies on these kinds being neighbours in the
    // enum.
    if (descriptor.kind >= BitmapDescriptor::kAlpha && descriptor.kind <= BitmapDescriptor::kRgba) {
        delete descriptor.image;
    }
    return new BitmapInfo(descriptor);
}

// Rectangles that merely touch count as intersecting, so replay() keeps their order and submit()
// does not cull them.
bool rectsIntersect(const Rect& a, const Rect& b) {
    return a.xMin <= b.xMax && b.xMin <= a.xMax && a.yMin <= b.yMax && b.yMin <= a.yMax;
}

// An inverted box, with minimums above maximums, gives way to the other one. Loops that collect
// bounds therefore start from such a box.
Rect rectUnion(const Rect& a, const Rect& b) {
    return Rect{std::min(a.xMin, b.xMin), std::max(a.xMax, b.xMax), std::min(a.yMin, b.yMin),
                std::max(a.yMax, b.yMax)};
}

RenderHandler::RenderHandler() {
    // Until a pass sets its rectangle nothing is culled.
    clipRect = Rect{-kDeferredBig, kDeferredBig, -kDeferredBig, kDeferredBig};
}

// Takes itself out of the global, so renderHandler() cannot return a destroyed object and a later
// install does not delete it again.
RenderHandler::~RenderHandler() {
    if (gRenderHandler == this) {
        gRenderHandler = nullptr;
        gRenderHandlerOwned = false;
    }
}

// Builds the key by which runs are merged and grouped. The low half holds the kind, the blend mode
// from bit 8 and the clamp flag from bit 16; the high half holds the bitmap address or the line
// width. drawRecord() sets the full state of each record, so two bitmaps whose addresses agree in
// the low 32 bits only share a group, not a texture.
uint64_t RenderHandler::makeKey(const DrawPrimitive& p, const DrawState& s) {
    const uint32_t blend = static_cast<uint32_t>(s.blendMode) << 8;
    switch (p.kind) {
        case DrawPrimitive::kTriangleList:
        case DrawPrimitive::kTriangleStrip: {
            const uint32_t low = p.kind | blend | (static_cast<uint32_t>(s.clampBitmap) << 16);
            const auto extended =
                static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(low)));
            const auto bitmap = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(s.paintBitmap));
            return extended | (static_cast<uint64_t>(bitmap) << 32);
        }
        case DrawPrimitive::kLineStrip: {
            const uint32_t low = p.kind | blend;
            const auto extended =
                static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(low)));
            // A width that does not fit an unsigned integer (negative, NaN,
            // huge) keys as 0 rather than converting out of range.
            const float w = s.lineWidth;
            // The fraction is dropped, so widths 1.2 and 1.9 both key as 1; each line is still
            // drawn with its own width.
            const uint32_t width = w >= 0.0f && w < 4294967296.0f ? static_cast<uint32_t>(w) : 0u;
            return extended | (static_cast<uint64_t>(width) << 32);
        }
        default:
            return static_cast<uint64_t>(p.kind | blend) & 0xFFFFFFFFu;
    }
}

Rect RenderHandler::flatBounds(const DrawPrimitive& p) {
    // A shape's fill and its fringe come in a row with one matrix and one
    // box, and so do the pieces of a clip drawn many times over in place:
    // the box carried through the matrix last time is the answer again.
    static_assert(sizeof(Matrix) == 6 * sizeof(float) && sizeof(Rect) == 4 * sizeof(float),
                  "matrices and boxes compare as bytes, so they have no padding");
    // Comparing bytes treats 0 and -0 as different, which costs only a new calculation.
    if (lastFlat_.valid && std::memcmp(&lastFlat_.matrix, &state.matrix, sizeof(Matrix)) == 0 &&
        std::memcmp(&lastFlat_.local, &p.bounds, sizeof(Rect)) == 0) {
        return lastFlat_.flat;
    }
    lastFlat_.valid = true;
    lastFlat_.matrix = state.matrix;
    lastFlat_.local = p.bounds;
    lastFlat_.flat = state.matrix.transform(p.bounds);
    return lastFlat_.flat;
}

// Gives the box used for culling and ordering. When 3D applies, the four corners of the flat box
// are projected at depth 0 and enclosed again; if the hook, the root or a 3D matrix is lacking,
// the flat box is the answer.
Rect RenderHandler::screenBounds(const DrawPrimitive& p) {
    const Rect flat = flatBounds(p);
    if (flatten3D || matrixStack3D.empty() || gDisplayHooks.projectPoint == nullptr ||
        projectionRoot == nullptr) {
        return flat;
    }
    Rect out{kDeferredBig, -kDeferredBig, kDeferredBig, -kDeferredBig};
    const float xs[2] = {flat.xMin, flat.xMax};
    const float ys[2] = {flat.yMin, flat.yMax};
    for (float x : xs) {
        for (float y : ys) {
            const Point q = gDisplayHooks.projectPoint(projectionRoot, x, y, 0.0f);
            out.xMin = std::min(out.xMin, q.x);
            out.xMax = std::max(out.xMax, q.x);
            out.yMin = std::min(out.yMin, q.y);
            out.yMax = std::max(out.yMax, q.y);
        }
    }
    return out;
}

// Draws at once while replaying or when the primitive asks for it; otherwise it drops what lies
// outside clipRect and records the rest. A recorded primitive joins the last run if the keys
// match, so a run is always a row of neighbouring records.
void RenderHandler::submit(const DrawPrimitive& primitive) {
    const Rect bounds = screenBounds(primitive);
    const bool uses3D = !flatten3D && !matrixStack3D.empty();
    if (replaying || primitive.immediate) {
        // A list of its own leaves mainList untouched, so an immediate primitive is drawn ahead of
        // records still waiting there.
        DrawList once;
        DrawRecord record;
        record.primitive = primitive;
        record.state = state;
        record.key = makeKey(primitive, state);
        once.records.push_back(record);
        DrawRun run;
        run.bounds = bounds;
        run.first = 0;
        run.count = 1;
        once.runs.push_back(run);
        replay(once);
        return;
    }
    if (!rectsIntersect(bounds, clipRect)) {
        return;
    }
    // Every shape piece of every frame comes through here: the record is
    // built where it is kept rather than copied there.
    DrawList& list = mainList;
    const int32_t index = list.records.size();
    if (!list.records.reserveMore(1)) {
        return;  // a list of a thousand million records takes no more
    }
    // Copied once into its slot: a default record overwritten field by field
    // cost a clear and two copies of each piece.
    new (list.records.end()) DrawRecord{makeKey(primitive, state), primitive, state};
    // The record is constructed in the reserved space first and counted afterwards; only then may
    // it be reached by index.
    list.records.adoptConstructed(1);
    DrawRecord& record = list.records[index];
    if (uses3D) {
        record.state.has3D = 1;
        record.state.matrix3D = matrixStack3D.back();
    }
    // Characters always get a run of their own. For other kinds the first record's key speaks for
    // the whole run, since only equal keys are ever added.
    if (!list.runs.empty() && primitive.kind != DrawPrimitive::kCharacter) {
        DrawRun& last = list.runs.back();
        if (list.records[last.first].key == record.key) {
            ++last.count;
            // The run moves as one piece in replay(), so its box has to cover all its records.
            last.bounds = rectUnion(last.bounds, bounds);
            return;
        }
    }
    DrawRun run;
    run.bounds = bounds;
    run.first = index;
    run.count = 1;
    run.unpaired = 1;
    list.runs.push_back(run);
}

void RenderHandler::replay(DrawList& list) {
    if (list.runs.empty()) {
        list.clear();
        return;
    }
    // The records are taken out of the list before anything is drawn: a
    // deferred character may start a mask or a target, which replays the
    // main list again while this one is being walked.
    DrawList local;
    local.records.swap(list.records);
    local.runs.swap(list.runs);
    const DrawState saved = state;

    const int32_t runCount = local.runs.size();
    // Up to 128 runs are ordered without allocating memory.
    int32_t fixedOrder[128];
    SwfArray<int32_t> heapOrder;
    int32_t* order = fixedOrder;
    if (runCount > 128) {
        heapOrder.resize(runCount);
        order = heapOrder.data();
    }
    // order[start .. runCount) is the already ordered tail.
    int32_t start = runCount;
    // Works from the last run to the first, placing each into the ordered tail. With runs A1, B,
    // A2 that do not overlap, B goes before A2 and A1 then goes after A2, giving B, A2, A1 and one
    // change of state less. If A1 overlaps B, the scan stops at B and the order stays A1, B, A2.
    for (int32_t current = runCount - 1; current >= 0; --current) {
        DrawRun& run = local.runs[current];
        const uint64_t key = local.records[run.first].key;
        int32_t equalAt = -1;
        int32_t unpairedAt = -1;
        for (int32_t i = start; i < runCount; ++i) {
            const DrawRun& other = local.runs[order[i]];
            if (rectsIntersect(other.bounds, run.bounds)) {
                // A later run that overlaps this one must still be drawn after it, so no place
                // beyond it may be considered.
                break;
            }
            if (local.records[other.first].key == key) {
                equalAt = i;
            }
            if (other.unpaired) {
                unpairedAt = i;
            }
        }
        // Insert before position `at` of the tail (shifting the runs before
        // it one place towards the front).
        int32_t at = start;
        if (equalAt >= 0) {
            // Only the run joining a group loses the flag, and the run at the group's head keeps
            // it. Inserting before an unpaired run therefore never splits a group.
            run.unpaired = 0;
            at = equalAt + 1;
        } else if (unpairedAt >= 0) {
            at = unpairedAt;
        }
        for (int32_t i = start; i < at; ++i) {
            order[i - 1] = order[i];
        }
        order[at - 1] = current;
        --start;
    }

    for (int32_t i = 0; i < runCount; ++i) {
        const DrawRun& run = local.runs[order[i]];
        for (int32_t r = 0; r < run.count; ++r) {
            drawRecord(local.records[run.first + r], run);
        }
    }

    // Deferred characters overwrite `state` while they are drawn.
    state = saved;
    local.clear();
    // Give the storage back for reuse unless something was recorded meanwhile.
    if (list.records.empty() && list.runs.empty()) {
        list.records.swap(local.records);
        list.runs.swap(local.runs);
    }
}

// Issues one record. The 3D matrix is pushed and popped around the draw, while a flat record
// switches flattening on, so that matrices on the stack now do not affect something recorded
// without them.
void RenderHandler::drawRecord(const DrawRecord& record, const DrawRun& run) {
    const DrawState& s = record.state;
    const DrawPrimitive& p = record.primitive;
    setBlendMode(s.blendMode);
    setMatrix(s.matrix);
    setColorTransform(s.colorTransform);
    if (s.has3D) {
        push3DMatrix(s.matrix3D, nullptr);
    } else {
        setFlatten3D(true);
    }
    switch (p.kind) {
        case DrawPrimitive::kTriangleList:
        case DrawPrimitive::kTriangleStrip:
            if (s.paintBitmap != nullptr) {
                setFillBitmap(0, s.paintBitmap, s.paintMatrix, s.clampBitmap);
            } else {
                setFillColor(0, s.color);
            }
            // With two or more clips a mask's rectangle lies above the pass's own. The area test
            // is a cheap filter with the run's box; drawClippedQuad() then checks the real
            // corners.
            if (clipStack.size() >= 2 && !s.has3D && p.vertexCount == 4 && p.indexCount == 6 &&
                p.coords != nullptr && rectArea(run.bounds) >= rectArea(clipRect)) {
                drawClippedQuad(record);
            } else {
                drawPrimitive(p);
            }
            break;
        case DrawPrimitive::kLineStrip:
            setLineColor(s.color);
            setLineWidth(s.lineWidth);
            drawPrimitive(p);
            break;
        case DrawPrimitive::kCharacter:
            if (p.character != nullptr && gDisplayHooks.displayCharacter != nullptr) {
                const bool wasReplaying = replaying;
                // While this is set, submit() draws the character's pieces at once, which keeps
                // them at the character's place in the order. The old value is put back because
                // characters can nest.
                replaying = true;
                state = s;
                gDisplayHooks.displayCharacter(p.character);
                replaying = wasReplaying;
            }
            break;
        default:
            break;
    }
    if (s.has3D) {
        pop3DMatrix();
    } else {
        setFlatten3D(false);
    }
}

// Replaces a quad that covers the whole clip by a quad of just the clip's size. If a corner lies
// in the clip or an edge may cross it, the original is drawn as it is.
void RenderHandler::drawClippedQuad(const DrawRecord& record) {
    const DrawPrimitive& p = record.primitive;
    const Matrix& m = record.state.matrix;
    Point c[4];
    for (int32_t i = 0; i < 4; ++i) {
        c[i] = m.transform(p.coords[2 * i], p.coords[2 * i + 1]);
        if (pointInRect(clipRect, c[i].x, c[i].y)) {
            drawPrimitive(p);
            return;
        }
    }
    // Tells strip order from outline order by the angle between the directions from c[2] to c[1]
    // and from c[3] to c[0]. A unit square as a strip gives 90 degrees, in outline order 0. The
    // second range catches the same angles when the difference of the two atan2 results wraps past
    // 180.
    const double d = std::fabs(std::atan2(c[1].y - c[2].y, c[1].x - c[2].x) -
                               std::atan2(c[0].y - c[3].y, c[0].x - c[3].x));
    const bool strip = (d >= kDeferredPi / 4 && d <= 3 * kDeferredPi / 4) ||
                       (d >= 5 * kDeferredPi / 4 && d <= 7 * kDeferredPi / 4);
    // A strip zigzags, so its last two corners are swapped to walk round the quad; the edge and
    // inside tests need that order.
    const Point outline[4] = {c[0], c[1], strip ? c[3] : c[2], strip ? c[2] : c[3]};
    for (int32_t i = 0; i < 4; ++i) {
        if (edgeCrosses(clipRect, outline[i], outline[(i + 1) & 3])) {
            drawPrimitive(p);
            return;
        }
    }
    // No corner inside and no edge across: the clip lies wholly inside the
    // quad, or wholly outside it when only the quad's bounding box touched
    // the clip. Only the first case may be replaced by the clip's own quad.
    const float cx = (clipRect.xMin + clipRect.xMax) * 0.5f;
    const float cy = (clipRect.yMin + clipRect.yMax) * 0.5f;
    if (!pointInQuad(outline, cx, cy)) {
        return;
    }
    // The record's matrix is still set and will be applied to the new quad, so the clip's corners
    // are first carried back into local space.
    const Matrix inverse = m.inverse();
    float coords[8];
    const float xs[4] = {clipRect.xMin, clipRect.xMax, clipRect.xMin, clipRect.xMax};
    const float ys[4] = {clipRect.yMin, clipRect.yMin, clipRect.yMax, clipRect.yMax};
    Rect local{kDeferredBig, -kDeferredBig, kDeferredBig, -kDeferredBig};
    for (int32_t i = 0; i < 4; ++i) {
        const Point q = inverse.transform(xs[i], ys[i]);
        coords[2 * i] = q.x;
        coords[2 * i + 1] = q.y;
        local = rectUnion(local, Rect{q.x, q.x, q.y, q.y});
    }
    DrawPrimitive quad;
    quad.kind = DrawPrimitive::kTriangleStrip;
    // `coords` is a local array, so drawPrimitive must not keep the pointer after it returns.
    quad.coords = coords;
    quad.vertexCount = 4;
    quad.bounds = local;
    drawPrimitive(quad);
}

// The order matters: replaying can fill the batch, which flush() then sends.
void RenderHandler::flushAll() {
    replay(mainList);
    flush();
}

// Everything recorded so far is drawn before mask writing starts, or it would become part of the
// mask. The shapes submitted from here until endSubmitMask() form the mask.
void RenderHandler::beginSubmitMask() {
    replay(mainList);
    flush();
    startMaskWrite();
}

void RenderHandler::endSubmitMask() {
    // The boxes are gathered before replay(), which empties the list.
    Rect bounds = kEmptyRect;
    for (const DrawRun& run : mainList.runs) {
        bounds = rectUnion(bounds, run.bounds);
    }
    // Narrows the clip to the mask's extent: a clip from 0 to 800 and a mask from 100 to 300 give
    // 100 to 300. Content outside it is then culled in submit().
    const Rect clip{std::max(clipRect.xMin, bounds.xMin), std::min(clipRect.xMax, bounds.xMax),
                    std::max(clipRect.yMin, bounds.yMin), std::min(clipRect.yMax, bounds.yMax)};
    replay(mainList);
    flush();
    clipStack.push_back(clip);
    clipRect = clip;
    startMaskTest();
}

// The masked content has to be drawn while the mask still applies, so the list is emptied before
// stopMask().
void RenderHandler::disableMask() {
    replay(mainList);
    flush();
    // The pass's own rectangle stays even when a mask was ended twice.
    if (clipStack.size() > 1) {
        clipStack.pop_back();
    }
    if (!clipStack.empty()) {
        clipRect = clipStack.back();
    }
    stopMask();
}

// Pending drawing belongs to the target in use until now, so it is finished before the new one is
// bound.
void RenderHandler::setRenderTarget(BitmapInfo* bitmap) {
    replay(mainList);
    flush();
    renderTarget = bitmap;
    bindRenderTarget(bitmap);
}

// Starts a pass with one entry on the clip stack, dropping clips of masks left open. disableMask()
// never removes this bottom entry.
void RenderHandler::setClipRect(const Rect& rect) {
    clipStack.resize(0);
    clipStack.push_back(rect);
    clipRect = rect;
}

// The two stacks grow and shrink together, so each matrix has its owner at the same index; the
// owner may be null, as in drawRecord().
void RenderHandler::push3DMatrix(const Matrix4& matrix, Character* owner) {
    matrixStack3D.push_back(matrix);
    ownerStack3D.push_back(owner);
}

// Every call needs an earlier push3DMatrix(), since neither stack is tested for being empty.
void RenderHandler::pop3DMatrix() {
    matrixStack3D.pop_back();
    ownerStack3D.pop_back();
}

// `fov` is the full angle in degrees. A width of 800 with 90 degrees gives a focal length of 800,
// as the tangent of 45 degrees is 1, and a cosHalfFov of about 0.707. Matrices left on the 3D
// stacks are dropped.
Point RenderHandler::setPerspective(int32_t width, int32_t height, float fov) {
    const double h = static_cast<double>(fov) * kDeferredPi * 0.5 / 180.0;
    focalLength = static_cast<float>(static_cast<float>(width) / std::tan(h));
    fieldOfView = fov;
    cosHalfFov = static_cast<float>(std::cos(h));
    viewportWidth = width;
    viewportHeight = height;
    matrixStack3D.resize(0);
    ownerStack3D.resize(0);
    clipRect = Rect{0, static_cast<float>(width), 0, static_cast<float>(height)};
    return Point{static_cast<float>(width), static_cast<float>(height)};
}

// Moves the four x, y pairs in `c` so that the first or the fourth point falls on the pixel grid,
// whichever needs the smaller shift. All points move equally, so the size is kept. With scale 2
// and inverse 0.5, x values 1.1 and 5.45 would shift by -0.1 and +0.05; the second wins, giving
// 1.15 and 5.5.
void RenderHandler::snapQuad(float* c, bool bothAxes) const {
    const float s = pixelScaleY;
    const float r = inversePixelScale;
    auto snapped = [&](float v) { return std::floor(v * s + 0.5f) * r; };
    for (int32_t axis = 0; axis < (bothAxes ? 2 : 1); ++axis) {
        const float first = snapped(c[axis]) - c[axis];
        const float fourth = snapped(c[6 + axis]) - c[6 + axis];
        const float d = std::fabs(first) < std::fabs(fourth) ? first : fourth;
        for (int32_t i = 0; i < 4; ++i) {
            c[2 * i + axis] += d;
        }
    }
}

}  // namespace swf
