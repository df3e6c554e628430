// The ribbon of a trail: the polyline its tracer gives this frame (a ring of
// past samples, or several points at once), optionally smoothed, turned into
// three vertices a point and twelve indices a segment.
#include <algorithm>
#include <cmath>
#include <vector>

#include "bc_manager.h"

namespace core = vertix::core;

namespace {

// Fade of the trail's alpha: 0 once the tracer is gone, the share of the
// stop time left while it stops (when the trail fades at all), else 1.
float TrailFade(const CBCTrail& trail) {
    // The tests run in this order because a finished stop clears both active and stopping, so
    // active must be read first or the trail would come back at full alpha. With 250 ms left of
    // 1000 ms the result is 0.25.
    const CTracer& tracer = *trail.tracer;
    if (!tracer.active) {
        return 0.0f;
    }
    if (!tracer.stopping) {
        return 1.0f;
    }
    // A stop of no duration hides the trail at once, even one that does not fade, and it keeps the
    // division below from dividing by zero.
    if (tracer.stopDurationMs == 0.0f) {
        return 0.0f;
    }
    return trail.fadeOutAtStopping ? tracer.remainingStopTimeMs / tracer.stopDurationMs : 1.0f;
}

// Gives the factor that keeps a trail the same size on screen at any distance: width grows in step
// with depth. A point 10 units in front of a camera whose near value is 0.5 gets 20. Trails with
// fixedSize 0 keep their world width.
float WidthFactor(const CBCTrail& trail, const SBCCamera& camera, const core::vector3df& p) {
    if (trail.fixedSize == 0) {
        return 1.0f;
    }
    const float* m = camera.view;
    // This is the view-space z of the point, negated because the camera looks down negative z, so
    // points in front have a positive depth.
    const float depth = -(m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
    // A camera without a near value has no screen scale to keep.
    if (!(camera.nearValue > 0.0f)) {
        return 1.0f;
    }
    // A point behind the camera has a negative depth; it is held at 0, so the ribbon shrinks to
    // nothing there instead of turning inside out.
    return std::max(depth, 0.0f) / camera.nearValue;
}

// The fourth component carries the width factor, not a homogeneous coordinate. Smoothing blends it
// along with the position, and BuildRibbon multiplies the half width by it.
SBCPoint MakePoint(const CBCTrail& trail, const SBCCamera& camera, const core::vector3df& p) {
    return SBCPoint{p.x, p.y, p.z, WidthFactor(trail, camera, p)};
}

core::vector3df Position(const SBCPoint& p) {
    return core::vector3df(p.x, p.y, p.z);
}

SBCPoint Lerp(const SBCPoint& a, const SBCPoint& b, float t) {
    return SBCPoint{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                    a.w + (b.w - a.w) * t};
}

// Queries one point of the tracer; the default stands for a key it does
// not give.
core::vector3df QueryVector(CTracer& tracer, const FixedString128& key, int32_t index) {
    core::vector3df value;
    // The index selects which point the next query answers for. It goes back to -1 afterwards so
    // that the choice does not leak into later queries on the same tracer.
    tracer.subTracerIndex = index;
    tracer.GetVector(key, value);
    tracer.subTracerIndex = -1;
    return value;
}

// Steps head back by one; drops the oldest point when the ring is full.
void TakeRingSlot(CBCTrail& trail) {
    // Head is the newest sample and tail is one slot past the oldest, so head equal to tail means
    // empty and at most capacity - 1 samples are held. With capacity 4 and both at 3, three calls
    // move head to 2, 1 and 0; the fourth wraps it to 3, meets tail and pushes tail to 2, which
    // leaves three samples.
    const uint16_t last = static_cast<uint16_t>(trail.pointCapacity - 1);
    trail.head = trail.head == 0 ? last : static_cast<uint16_t>(trail.head - 1);
    if (trail.head == trail.tail) {
        trail.tail = trail.tail == 0 ? last : static_cast<uint16_t>(trail.tail - 1);
    }
}

// Uniform Catmull-Rom through p1 and p2 with the outer controls p0 and p3.
SBCPoint CatmullRom(const SBCPoint& p0, const SBCPoint& p1, const SBCPoint& p2, const SBCPoint& p3,
                    float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    // The weights add up to 1 for any t. At t = 0 only p1 counts and at t = 1 only p2, so the
    // curve passes through the samples; at t = 0.5 they are -0.0625, 0.5625, 0.5625 and -0.0625.
    const float w0 = t2 - 0.5f * t3 - 0.5f * t;
    const float w1 = 1.0f - 2.5f * t2 + 1.5f * t3;
    const float w2 = 0.5f * t + 2.0f * t2 - 1.5f * t3;
    const float w3 = 0.5f * t3 - 0.5f * t2;
    return SBCPoint{w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x,
                    w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y,
                    w0 * p0.z + w1 * p1.z + w2 * p2.z + w3 * p3.z,
                    w0 * p0.w + w1 * p1.w + w2 * p2.w + w3 * p3.w};
}

// Subdivides the inner segments of the line; the first and last stay straight because they lack an
// outer control point. It needs at least four points, since p - 3 is a divisor, and callers must
// check that first.
std::vector<SBCPoint> SmoothCatmullRom(const std::vector<SBCPoint>& in, uint32_t maxPoints) {
    const int32_t p = static_cast<int32_t>(in.size());
    const int32_t m = static_cast<int32_t>(maxPoints);
    // The output holds (p - 3) * steps + 3 points, which is 5p - 12 at the full five steps. When
    // that exceeds the budget, the largest step count that fits is taken: 10 points and room for
    // 30 give 20 / 7 + 1 = 3 steps and 24 points.
    const int32_t steps = m >= 5 * p - 12 ? 5 : (m - p) / (p - 3) + 1;
    if (steps < 1) {
        return in;
    }
    std::vector<SBCPoint> out;
    out.reserve(static_cast<size_t>((p - 3) * steps + 3));
    out.push_back(in[0]);
    // Each pass writes the start of the segment from in[j - 2] to in[j - 1] and the points inside
    // it. The segment's end is left to the next pass, or to the lines after the loop, so no point
    // is written twice.
    for (int32_t j = 3; j < p; ++j) {
        out.push_back(in[j - 2]);
        for (int32_t k = 1; k < steps; ++k) {
            out.push_back(CatmullRom(in[j - 3], in[j - 2], in[j - 1], in[j],
                                     static_cast<float>(k) / static_cast<float>(steps)));
        }
    }
    out.push_back(in[p - 2]);
    out.push_back(in[p - 1]);
    return out;
}

}  // namespace

// Adds this frame's sample to the ring, walks the ring from newest to oldest until the trail's
// length is used up, and hands the resulting line to BuildRibbon.
void CBCManager::UpdateSingleTrace(CBCTrail& trail, const SBCCamera* camera) {
    // Returning before the counts are cleared leaves the last ribbon in place on a frame without a
    // camera.
    if (camera == nullptr || !trail.tracer || trail.pointCapacity == 0) {
        return;
    }
    trail.vertexCount = 0;
    trail.indexCount = 0;
    CTracer& tracer = *trail.tracer;
    const float fade = TrailFade(trail);
    const int32_t capacity = trail.pointCapacity;
    core::vector3df sample;
    // A stopping trail takes no new samples; its ring stays as it is and the ribbon is rebuilt
    // with a falling fade.
    if (!tracer.stopping) {
        TakeRingSlot(trail);
        sample = QueryVector(tracer, TracerKeyPos(), 0);
        trail.ring[trail.head] = sample;
    }
    // Tail minus head is negative once head has wrapped past it: with capacity 4, head 3 and tail
    // 2 give -1, corrected to 3 samples.
    int32_t count = static_cast<int32_t>(trail.tail) - static_cast<int32_t>(trail.head);
    if (count < 0) {
        count += capacity;
    }
    if (count < 2 && !tracer.stopping) {
        // A lone sample gets a second point so that the ribbon has a
        // direction from its first frame.
        TakeRingSlot(trail);
        trail.ring[trail.head] = sample + QueryVector(tracer, TracerKeyMinDistanceWithDir(), 0);
        // The count is set by hand, not worked out again from head and tail, because with capacity
        // 2 the second slot pushes tail back and the difference would still say 1.
        count = 2;
    }
    std::vector<SBCPoint> line;
    line.reserve(static_cast<size_t>(count));
    float remaining = trail.length;
    float pathLength = 0.0f;
    int32_t index = trail.head;
    // Index counts up from head, which is towards older samples, and wraps at the capacity.
    for (int32_t n = 0; n < count; ++n, index = index + 1 == capacity ? 0 : index + 1) {
        const core::vector3df& p = trail.ring[static_cast<size_t>(index)];
        if (line.empty()) {
            line.push_back(MakePoint(trail, *camera, p));
            continue;
        }
        const core::vector3df last = Position(line.back());
        const float u = (p - last).getLength();
        const float left = remaining - u;
        // The segment that overruns the length is cut at the exact distance left. For length 5 and
        // samples 3 apart, the second segment has 2 left of 3, so the last point lies two thirds
        // along it and the path length is 5. A NaN distance ends the walk too, and the test on u
        // keeps a zero or NaN step out of the division.
        if (left < 0.0f || std::isnan(left)) {
            const core::vector3df cut = u > 0.0f ? last + (p - last) * (remaining / u) : last;
            line.push_back(MakePoint(trail, *camera, cut));
            pathLength += remaining;
            break;
        }
        line.push_back(MakePoint(trail, *camera, p));
        pathLength += u;
        remaining = left;
    }
    // Path length was measured on the unsmoothed line and is not updated here; BuildRibbon clamps
    // for the difference.
    if (trail.interpolated != 0 && line.size() >= 4) {
        line = SmoothCatmullRom(line, trail.MaxPoints());
    }
    BuildRibbon(trail, line.data(), static_cast<uint32_t>(line.size()), camera->position,
                pathLength, fade);
}

// Builds the line afresh each frame from the points the tracer gives at once, so neither the ring
// nor the trail's length plays a part here.
void CBCManager::UpdateMultiTrace(CBCTrail& trail, const SBCCamera* camera) {
    if (!trail.tracer || camera == nullptr) {
        return;
    }
    trail.vertexCount = 0;
    trail.indexCount = 0;
    CTracer& tracer = *trail.tracer;
    int32_t n = 2;
    tracer.subTracerIndex = 0;
    tracer.GetInt(TracerKeyNumSubTracers(), n);
    tracer.subTracerIndex = -1;
    // SetPointCapacity has already limited maxPointCount to what the vertex budget holds, so this
    // bound also covers the arrays. The check for fewer than two points below keeps n - 1 from
    // being zero as a divisor.
    n = std::min(n, trail.maxPointCount);
    // A negative count from the tracer draws nothing, as a count of one does.
    if (n < 2) {
        return;
    }
    const float fade = TrailFade(trail);
    std::vector<SBCPoint> line;
    line.reserve(static_cast<size_t>(n));
    float pathLength = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const core::vector3df p = QueryVector(tracer, TracerKeyPos(), i);
        if (i > 0) {
            pathLength += (p - Position(line.back())).getLength();
        }
        line.push_back(MakePoint(trail, *camera, p));
    }
    if (trail.interpolated != 0) {
        const int32_t m = static_cast<int32_t>(trail.MaxPoints());
        // Eleven parts a segment make 11 * (n - 1) + 1 points. If they do not fit, the parts are
        // cut down: 5 points and room for 30 give 25 / 4 + 1 = 7 parts and 29 points. With fewer
        // than two parts there is nothing to insert and the line stays as it is.
        const int32_t total = 11 * n - 10;
        const int32_t per = m < total ? (m - n) / (n - 1) + 1 : 11;
        if (per >= 2) {
            std::vector<SBCPoint> out;
            out.reserve(static_cast<size_t>((n - 1) * per + 1));
            for (int32_t i = 0; i + 1 < n; ++i) {
                out.push_back(line[i]);
                for (int32_t j = 1; j < per; ++j) {
                    // The new points lie on the straight segments, so the shape and the path
                    // length measured above stay valid.
                    out.push_back(Lerp(line[i], line[i + 1],
                                       static_cast<float>(j) / static_cast<float>(per)));
                }
            }
            out.push_back(line.back());
            line.swap(out);
        }
    }
    BuildRibbon(trail, line.data(), static_cast<uint32_t>(line.size()), camera->position,
                pathLength, fade);
}

// Writes the vertices and indices straight into the trail's arrays, starting from empty counts.
// For each point it works out texture position, direction, sideways axis, width and colour, then
// emits one edge, the centre and the other edge.
void CBCManager::BuildRibbon(CBCTrail& trail, const SBCPoint* points, uint32_t count,
                             const core::vector3df& cameraPosition, float pathLength, float fade) {
    trail.vertexCount = 0;
    trail.indexCount = 0;
    // The arrays hold budget / 3 points; the subdivision counts keep within
    // that, and nothing past it is ever written.
    const uint32_t pointCount = std::min(count, trail.MaxPoints());
    const float half = trail.width * 0.5f;
    const bool widthRamp = trail.widthScale[0] != 1.0f || trail.widthScale[1] != 1.0f;
    const bool alphaRamp = trail.alphaScale[0] != 1.0f || trail.alphaScale[1] != 1.0f;
    const int32_t baseAlpha = trail.baseAlpha;
    const int32_t a0 = BCTruncToInt(static_cast<float>(baseAlpha) * trail.alphaScale[0]);
    const int32_t a1 = BCTruncToInt(static_cast<float>(baseAlpha) * trail.alphaScale[1]);

    const int32_t columns = std::max(trail.atlasColumns, 1);
    const int32_t rows = std::max(trail.atlasRows, 1);
    // The frame number counts cells row by row: with 4 columns, frame 6 is row 1, column 2. Counts
    // below 1 were raised to 1 above, so the division is valid.
    const int32_t frame = BCTruncToInt(trail.atlasFrame);
    const int32_t row = frame / columns;
    const int32_t column = frame - row * columns;
    float cw, ch, ou, ov;
    // A texture range gives the corners of the area that is split into cells. Without one, tiling
    // sets the total span, so a tiling of 3 with one column runs the coordinate from 0 to 3.
    if (trail.hasTextureRange != 0) {
        cw = (trail.textureRange[2] - trail.textureRange[0]) / static_cast<float>(columns);
        ch = (trail.textureRange[3] - trail.textureRange[1]) / static_cast<float>(rows);
        ou = trail.textureRange[0] + static_cast<float>(column) * cw;
        ov = trail.textureRange[1] + static_cast<float>(row) * ch;
    } else {
        cw = static_cast<float>(trail.tiling[0]) / static_cast<float>(columns);
        ch = static_cast<float>(trail.tiling[1]) / static_cast<float>(rows);
        ou = static_cast<float>(column) * cw;
        ov = static_cast<float>(row) * ch;
    }

    float travelled = 0.0f;
    for (uint32_t i = 0; i < pointCount; ++i) {
        const core::vector3df p = Position(points[i]);
        if (i > 0) {
            travelled += (p - Position(points[i - 1])).getLength();
        }
        float t = 0.0f;
        if (travelled != 0.0f || pathLength != 0.0f) {
            // A smoothed line can be longer than the measured path, so the share is clamped to 1.
            // A zero path length with some distance travelled divides to infinity and also ends at
            // 1. Clamp passes NaN through, hence the test after it.
            t = std::clamp(travelled / pathLength, 0.0f, 1.0f);
            if (std::isnan(t)) {
                t = 0.0f;
            }
        }
        float uv[3][2];
        // The texture runs along the trail on u or on v, and the other axis spans the three
        // vertices across it. In the second case the u values go from high to low across the
        // ribbon.
        if (trail.textureStretchOnU != 0) {
            const float u = ou + cw * t;
            uv[0][0] = u, uv[0][1] = ov;
            uv[1][0] = u, uv[1][1] = ov + ch / 2.0f;
            uv[2][0] = u, uv[2][1] = ov + ch;
        } else {
            const float v = ov + ch * t;
            uv[0][0] = ou + cw, uv[0][1] = v;
            uv[1][0] = ou + cw / 2.0f, uv[1][1] = v;
            uv[2][0] = ou, uv[2][1] = v;
        }
        const uint32_t before = i > 0 ? i - 1 : 0;
        const uint32_t after = std::min(i + 1, pointCount - 1);
        // The direction is taken between the neighbours on both sides, pointing towards the start
        // of the line; the two ends use themselves in place of the absent neighbour. Coinciding
        // points give a zero vector, which must not be normalized.
        core::vector3df d = Position(points[before]) - Position(points[after]);
        if (d.getLengthSQ() != 0.0f) {
            d.normalize();
        }
        core::vector3df view(0.0f, 0.0f, 1.0f);
        if (trail.onScreen == 0) {
            view = cameraPosition - p;
            if (view.getLengthSQ() != 0.0f) {
                view.normalize();
            }
        }
        // Perpendicular to both the path and the line of sight, this axis turns the ribbon to face
        // the camera; on-screen trails use the fixed z axis. When the trail runs straight at the
        // camera the product is zero and the three vertices fall together.
        core::vector3df side = d.crossProduct(view);
        if (side.getLengthSQ() != 0.0f) {
            side.normalize();
        }
        // The ramp divides by the point count, so with 10 points and a width scale from 1 to 0 the
        // last point has k = 0.9 and a factor of 0.1.
        const float k = static_cast<float>(i) / static_cast<float>(pointCount);
        const float ramp =
            widthRamp ? trail.widthScale[0] + k * (trail.widthScale[1] - trail.widthScale[0])
                      : 1.0f;
        const float g = half * ramp * points[i].w;
        int32_t alpha = baseAlpha;
        // Points up to and including alphaStartPoint keep the base alpha. The ramp is measured
        // from the start of the line, not from that point: with base 200, scales 1 and 0 and 10
        // points, point 5 gets 100 wherever the ramp begins.
        if (alphaRamp && static_cast<int32_t>(i) > trail.alphaStartPoint) {
            alpha = BCTruncToInt(static_cast<float>(a0) +
                                 k * (static_cast<float>(a1) - static_cast<float>(a0)));
        }
        // An alpha scale above 1 stays opaque instead of wrapping to clear.
        alpha = std::clamp(alpha, 0, 255);
        const uint8_t vertexAlpha =
            static_cast<uint8_t>(BCTruncToInt(static_cast<float>(alpha) * fade) & 0xFF);
        uint8_t rgb[3] = {255, 255, 255};
        if (trail.encodeAdvanceVecToColor) {
            // Maps each direction component from the range -1 to 1 onto 0 to 255, so a shader can
            // recover the direction from the colour.
            rgb[0] = static_cast<uint8_t>(BCTruncToInt(d.x * 127.5f + 127.5f));
            rgb[1] = static_cast<uint8_t>(BCTruncToInt(d.y * 127.5f + 127.5f));
            rgb[2] = static_cast<uint8_t>(BCTruncToInt(d.z * 127.5f + 127.5f));
        }
        const core::vector3df corners[3] = {p + side * g, p, p - side * g};
        for (int c = 0; c < 3; ++c) {
            SBCVertex& v = trail.vertices[trail.vertexCount];
            v.position[0] = corners[c].x;
            v.position[1] = corners[c].y;
            v.position[2] = corners[c].z;
            v.uv[0] = uv[c][0];
            v.uv[1] = uv[c][1];
            v.color[0] = rgb[0];
            v.color[1] = rgb[1];
            v.color[2] = rgb[2];
            v.color[3] = vertexAlpha;
            ++trail.vertexCount;
            if (trail.onScreen == 0) {
                // The first vertex restarts the box and the later ones grow it, so it fits this
                // frame's ribbon alone. On-screen trails leave the box untouched.
                if (i == 0 && c == 0) {
                    trail.box.reset(corners[0]);
                } else {
                    trail.box.addInternalPoint(corners[c]);
                }
            }
        }
    }
    if (pointCount >= 2) {
        for (uint32_t i = 0; i + 1 < pointCount; ++i) {
            // Point i owns vertices 3i to 3i + 2. Each segment joins its three vertices to the
            // next three with four triangles, two on each side of the centre line, so 5 points
            // give 48 indices.
            const uint16_t b = static_cast<uint16_t>(3 * i);
            const uint16_t tri[12] = {b,
                                      static_cast<uint16_t>(b + 1),
                                      static_cast<uint16_t>(b + 3),
                                      static_cast<uint16_t>(b + 3),
                                      static_cast<uint16_t>(b + 1),
                                      static_cast<uint16_t>(b + 4),
                                      static_cast<uint16_t>(b + 5),
                                      static_cast<uint16_t>(b + 1),
                                      static_cast<uint16_t>(b + 2),
                                      static_cast<uint16_t>(b + 5),
                                      static_cast<uint16_t>(b + 4),
                                      static_cast<uint16_t>(b + 1)};
            std::copy(tri, tri + 12, trail.indices + 12 * i);
        }
        trail.indexCount = static_cast<uint16_t>(12 * (pointCount - 1));
    }
}
