// Size, rotation and colour of the particles, at birth and over their life.
#include <algorithm>
#include <cmath>

#include "particle_tracks.h"
#include "vertix/core/stream_bounds.h"
#include "vertix/particles/particle_system.h"
#include "vertix/scene/mesh.h"
#include "vertix/video/buffer.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::particles {
namespace {

// Angle and spin settings are in degrees; the steps below turn them into radians with kHalfTurn /
// 180, so 90 becomes about 1.571.
constexpr float kHalfTurn = 3.14159265358979323846f;
constexpr float kFullTurn = 2.0f * kHalfTurn;

// An exact comparison with 0. One set component is enough to switch all three axes from random
// draws to the noise table.
bool anySet(const float v[3]) {
    return v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f;
}

// Spreads the births of one step evenly over that step, so particles born together still sample
// the noise at different times. With time 2.0, stepTime 0.1 and n = 4, k = 1 gives 1.925 and k = 4
// gives 2.0. Callers count k from 1, and n is not 0 whenever their loop runs.
float birthTime(const CParticleSystemBase& base, int32_t k, float n) {
    return base.time - base.stepTime + static_cast<float>(k) * base.stepTime / n;
}

// Maps a phase of 0..1 to the track's own milliseconds: a span of 2000 at phase 0.25 is sampled at
// 500.
float lifeTrackTime(ParticleTrack track, float phase) {
    return static_cast<float>(trackSpanMs(track)) * phase;
}

// The screen angle of w under the view; false when w is about along the view.
bool screenAngle(const float* view, const float w[3], float& psi) {
    // psi is left untouched on every false return, so callers set it to 0 first and may ignore the
    // result.
    if (view == nullptr) {
        return false;
    }
    // x and y are the components of w along the view's right and up axes, read from elements 0, 4,
    // 8 and 1, 5, 9 of the matrix.
    const float x = w[0] * view[0] + w[1] * view[4] + w[2] * view[8];
    const float y = w[0] * view[1] + w[1] * view[5] + w[2] * view[9];
    // Besides refusing a direction without a usable screen angle, this keeps the square root below
    // from being a zero divisor.
    if (std::fabs(x) <= 0.001f && std::fabs(y) <= 0.001f) {
        return false;
    }
    // The angle is measured from screen up: acos gives 0..pi and the sign of x picks the side.
    // Pointing right gives +pi/2, left -pi/2. The clamp is there because rounding can push the
    // quotient slightly past 1, where acos returns not a number.
    psi = std::acos(std::clamp(y / std::sqrt(x * x + y * y), -1.0f, 1.0f));
    if (x <= 0.0f) {
        psi = -psi;
    }
    return true;
}

// Hue is in degrees, 0 to 360; the other three are fractions of 0..1.
struct SHsva {
    float h, s, v, a;
};

// The largest channel picks the 120 degree section and the other two place the hue inside it.
// Bytes 255, 128, 0 give mx = 1, mn = 0 and a hue of about 30, with s and v both 1. Black has mx =
// 0 and gets saturation 0 instead of a division by zero.
SHsva toHsva(const uint8_t c[4]) {
    const float r = c[0] / 255.0f, g = c[1] / 255.0f, b = c[2] / 255.0f;
    const float mx = std::max({r, g, b});
    const float mn = std::min({r, g, b});
    SHsva out{0.0f, mx > 0.0f ? (mx - mn) / mx : 0.0f, mx, c[3] / 255.0f};
    // A grey has no hue and would divide by zero here; it keeps hue 0.
    if (mx != mn) {
        if (mx == r) {
            out.h = (g - b) * 60.0f / (mx - mn);
        } else if (mx == g) {
            out.h = ((b - r) / (mx - mn) + 2.0f) * 60.0f;
        } else {
            out.h = ((r - g) / (mx - mn) + 4.0f) * 60.0f;
        }
        // Happens for a red that leans to blue: bytes 255, 0, 128 give about -30, which becomes
        // 330.
        if (out.h < 0.0f) {
            out.h += 360.0f;
        }
    }
    return out;
}

// Truncates instead of rounding: 0.5 becomes 127 and 0.999 becomes 254. The clamp keeps the float
// inside what a byte can hold before the conversion.
uint8_t toByte(float v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f);
}

// i is the 60 degree sector and f the position inside it; p is the low channel, q the falling one
// and t the rising one. Hue 90 with s = v = 1 gives i = 1, f = 0.5 and q = 0.5, so the bytes are
// 127, 255, 0. The caller keeps the hue within 0..360.
void fromHsva(const SHsva& c, uint8_t out[4]) {
    int32_t i = static_cast<int32_t>(std::floor(c.h / 60.0f));
    const float f = c.h / 60.0f - static_cast<float>(i);
    // Hue 360 passes the clamp in vary and lands here with f = 0; it is the same red as hue 0.
    if (i == 6) {
        i = 0;
    }
    const float p = c.v * (1 - c.s), q = c.v * (1 - c.s * f), t = c.v * (1 - c.s * (1 - f));
    // These are the values of sector 0, which the default case leaves as they are.
    float r = c.v, g = t, b = p;
    switch (i) {
        case 1:
            r = q, g = c.v, b = p;
            break;
        case 2:
            r = p, g = c.v, b = t;
            break;
        case 3:
            r = p, g = q, b = c.v;
            break;
        case 4:
            r = t, g = p, b = c.v;
            break;
        case 5:
            r = c.v, g = p, b = q;
            break;
        default:
            break;
    }
    out[0] = toByte(r);
    out[1] = toByte(g);
    out[2] = toByte(b);
    out[3] = toByte(c.a);
}

// The colour combined with a particle's variation, clamped, back to bytes.
void vary(const uint8_t in[4], const float variation[4], int32_t mode, uint8_t out[4]) {
    SHsva c = toHsva(in);
    // Mode 1 adds the variation and mode 2 multiplies by it; any other mode only takes the colour
    // to HSVA and back.
    if (mode == 1) {
        c = {c.h + variation[0], c.s + variation[1], c.v + variation[2], c.a + variation[3]};
    } else if (mode == 2) {
        c = {c.h * variation[0], c.s * variation[1], c.v * variation[2], c.a * variation[3]};
    }
    // The hue stops at the ends and does not wrap: 350 plus 20 gives 360, not 10. That keeps the
    // sector found by fromHsva within 0..6.
    c.h = std::clamp(c.h, 0.0f, 360.0f);
    c.s = std::clamp(c.s, 0.0f, 1.0f);
    c.v = std::clamp(c.v, 0.0f, 1.0f);
    c.a = std::clamp(c.a, 0.0f, 1.0f);
    fromHsva(c, out);
}

}  // namespace

// Measures the position bounds of the render mesh's first buffer, which update divides by when a
// size LOD track is in use. The extents are set to 1 first, so each early return leaves a division
// that changes nothing.
void CParticleSize::reset() {
    referenceExtents[0] = referenceExtents[1] = referenceExtents[2] = 1.0f;
    // The parameter pointer leads to the place that holds the mesh pointer, so there are two
    // levels and each is tested for null.
    auto* const* slot =
        static_cast<scene::IMesh* const*>(getSystem()->getParameterPointer(kParamRenderMesh));
    scene::IMesh* mesh = slot != nullptr ? *slot : nullptr;
    if (mesh == nullptr || mesh->getBufferCount() == 0) {
        return;
    }
    const Ref<scene::CMeshBuffer> buffer = mesh->getBuffer(0);
    // 255 stands for "no position stream"; a missing buffer or stream set is folded into the same
    // value, so one test covers all three.
    const uint8_t at =
        buffer && buffer->streams ? buffer->streams->findStream(video::EVA_POSITION) : 255;
    if (at == 255) {
        return;
    }
    const video::SVertexStream& stream = buffer->streams->getStream(at);
    // Runs before the count is worked out: a stride of 0 would divide by zero, and an offset past
    // the end would make the unsigned subtraction wrap to a huge size.
    if (!stream.buffer || stream.stride == 0 || stream.buffer->getSize() <= stream.offset) {
        return;
    }
    // Takes the smaller of the declared vertex count and the whole strides the buffer holds. A
    // size of 100 with offset 4 and stride 12 has room for 8 vertices, whatever the streams
    // declare.
    const uint32_t count =
        std::min<uint32_t>(buffer->streams->getVertexCount(),
                           (stream.buffer->getSize() - stream.offset) / stream.stride);
    // The mapping starts at byte 0 of the buffer, so the stream's offset is added when the bounds
    // are computed.
    const auto* data = static_cast<const uint8_t*>(
        stream.buffer->map(video::EBMA_READ, 0, stream.buffer->getSize(), 0));
    if (data == nullptr) {
        return;
    }
    core::aabbox3d<float> box;
    core::computeStreamBounds(data + stream.offset, stream.type, stream.count, stream.stride, count,
                              box);
    // The mapped data is not touched after this; the extents below come from the box alone.
    stream.buffer->unmap();
    referenceExtents[0] = box.maxEdge.x - box.minEdge.x;
    referenceExtents[1] = box.maxEdge.y - box.minEdge.y;
    referenceExtents[2] = box.maxEdge.z - box.minEdge.z;
}

// Each size is the base plus a variation scaled by 2g - 1, which turns a sample of 0..1 into
// -1..1. With size 10, variation 3 and g = 0.25 the result is 8.5.
void CParticleSize::birth(SParticle** first, SParticle** last) {
    const float n = static_cast<float>(last - first);
    const bool noise = anySet(sizeVariationFrequency);
    int32_t k = 1;
    for (SParticle** it = first; it != last; ++it, ++k) {
        SParticle& p = **it;
        const float tk = birthTime(*this, k, n);
        if (!uniformVariation) {
            for (int a = 0; a < 3; ++a) {
                const float g = noise ? sampleNoise1D(noiseOffsets, kNoiseSize + a,
                                                      sizeVariationFrequency[a], tk)
                                      : randomUniform();
                p.birthSize[a] = size[a] + sizeVariation[a] * (2.0f * g - 1.0f);
            }
        } else {
            // The uniform form reads only element 0 of the frequency and the variation, and adds
            // one offset to all axes: sizes 4, 8, 2 with sv = 1 become 5, 9, 3. The axes keep
            // their differences, not their ratios.
            const float sv =
                sizeVariationFrequency[0] != 0.0f
                    ? sampleNoiseSigned(noiseOffsets, kNoiseSize, sizeVariationFrequency[0], tk,
                                        sizeVariation[0])
                    : sizeVariation[0] * (2.0f * randomUniform() - 1.0f);
            for (int a = 0; a < 3; ++a)
                p.birthSize[a] = size[a] + sv;
        }
        for (int a = 0; a < 3; ++a) {
            // The world scale goes into birthSize itself, so each size that update derives from it
            // is scaled too. initialSizeFactor below touches only the current size and is not
            // remembered in birthSize.
            if (scaleSizes)
                p.birthSize[a] *= worldScale[a];
            p.size[a] = p.birthSize[a] * initialSizeFactor[a];
        }
    }
}

// Sizes are recomputed from birthSize on each call and never from the previous size, so track
// factors do not pile up from step to step.
void CParticleSize::update(SParticle** first, SParticle** last) {
    const bool context = animationContext != nullptr;
    float lod[8] = {1, 1, 1, 0, 0, 0, 0, 0};
    const bool lodTracked = sizeLodTrack != nullptr && context;
    if (lodTracked) {
        // The LOD factor is the same for the whole system, so its track is sampled once, before
        // the loop. lodFactor is used as a fraction of the track's span.
        sampleTrack(sizeLodTrack, lodFactor * static_cast<float>(trackSpanMs(sizeLodTrack)), lod);
    }
    const bool lifeTracked = sizeTrackUse > 0 && sizeTrack != nullptr && context;
    // With neither track active the sizes given at birth stand, including their initialSizeFactor.
    if (!lifeTracked && !lodTracked) {
        return;
    }
    for (SParticle** it = first; it != last; ++it) {
        SParticle& p = **it;
        // Starts as factors of 1, so a system with only an LOD track still multiplies by something
        // neutral.
        float f[8] = {1, 1, 1, 0, 0, 0, 0, 0};
        if (lifeTracked) {
            sampleTrack(sizeTrack, lifeTrackTime(sizeTrack, p.age), f);
        }
        for (int a = 0; a < 3; ++a) {
            if (!lodTracked) {
                p.size[a] = p.birthSize[a] * f[a];
            } else if (referenceExtents[a] != 0.0f) {
                // Dividing by the mesh extent turns the birth size into a scale for that mesh.
                // Birth size 6, extent 3, f = 0.5 and lod = 2 give 2.
                p.size[a] = p.birthSize[a] / referenceExtents[a] * f[a] * lod[a];
            } else {
                // A flat mesh has no extent to measure by on that axis.
                p.size[a] = p.birthSize[a];
            }
        }
    }
}

namespace {

// What the pivots of one step's particles share: the pivot in world scale
// when sizes are scaled, and whether a relative pivot is divided back by
// that scale. Made once a step, not once a particle.
struct SPivotBase {
    float base[3];
    bool divide;
};

// Reads only the rotation's settings and no particle, which is why birth and update each call it
// once before their loops.
SPivotBase pivotBase(const CParticleRotation& r) {
    SPivotBase b;
    for (int a = 0; a < 3; ++a)
        b.base[a] = r.scaleSizes ? r.pivot[a] * r.worldScale[a] : r.pivot[a];
    // All three scales must be nonzero, since placePivot divides each axis by its own scale as
    // soon as this flag is set.
    b.divide = r.pivotRelative && r.scaleSizes && r.worldScale[0] != 0.0f &&
               r.worldScale[1] != 0.0f && r.worldScale[2] != 0.0f;
    return b;
}

// The pivot of a particle of the given sizes.
void placePivot(const CParticleRotation& r, const SPivotBase& b, SParticle& p) {
    // A relative pivot is a multiple of the current size. With pivot 0.5, world scale 2 and size
    // 6, base is 1, the product 6, and the division brings it to 3, which is 0.5 * 6: the scale
    // already inside the size is not counted twice.
    if (r.pivotRelative) {
        for (int a = 0; a < 3; ++a) {
            p.pivot[a] = b.base[a] * p.size[a];
            if (b.divide)
                p.pivot[a] /= r.worldScale[a];
        }
        return;
    }
    // An absolute pivot follows the growth since birth: base 2 with birth size 4 and current size
    // 6 gives 3.
    for (int a = 0; a < 3; ++a) {
        // An axis whose birth size is about 0 has no ratio: the pivot stays.
        p.pivot[a] = std::fabs(p.birthSize[a]) <= 0.001f ? b.base[a]
                                                         : b.base[a] * (p.size[a] / p.birthSize[a]);
    }
}

}  // namespace

// Reads each particle's size, birthSize and velocity, so these must be set before this runs: the
// pivot depends on the sizes and the aligned angles on the velocity.
void CParticleRotation::birth(SParticle** first, SParticle** last) {
    const float n = static_cast<float>(last - first);
    const bool axisNoise = anySet(axisVariationFrequency);
    const SPivotBase pivot = pivotBase(*this);
    int32_t k = 1;
    for (SParticle** it = first; it != last; ++it, ++k) {
        SParticle& p = **it;
        const float tk = birthTime(*this, k, n);
        // spinBase keeps the spin without spinScale, so that update can apply a scale from the
        // track to the same base.
        p.spinBase = spin;
        // A variation of 0 takes no random draw, so turning it on or off shifts the draws that
        // later values receive.
        if (spinVariation != 0.0f) {
            const float g =
                spinVariationFrequency == 0.0f
                    ? randomUniform()
                    : sampleNoise1D(noiseOffsets, kNoiseSpin, spinVariationFrequency, tk);
            p.spinBase += spinVariation * (2.0f * g - 1.0f);
        }
        p.spin = p.spinBase * spinScale;
        placePivot(*this, pivot, p);
        float a = angle;
        if (angleVariation != 0.0f) {
            const float g =
                angleVariationFrequency == 0.0f
                    ? randomUniform()
                    : sampleNoise1D(noiseOffsets, kNoiseAngle, angleVariationFrequency, tk);
            a += angleVariation * (2.0f * g - 1.0f);
        }
        const float radians = a * kHalfTurn / 180.0f;
        bool align = velocityAlign > 0;
        // Mode 0 picks a random angle, mode 1 takes the configured one and mode 2 adds the screen
        // angle of the velocity. Any other mode leaves p.angle as it was.
        switch (angleMode) {
            case 0:
                // A draw of exactly 1 would be a full turn; fmod brings it back to 0.
                p.angle = std::fmod(kFullTurn * randomUniform(), kFullTurn);
                break;
            case 1:
                p.angle = std::fmod(radians, kFullTurn);
                break;
            case 2: {
                float psi = 0.0f;
                screenAngle(viewMatrix, p.velocity, psi);
                p.angle = std::fmod(radians + psi, kFullTurn);
                // The base is stored without psi because update adds the psi of the current
                // velocity to it. align is cleared so that the block after the switch does not
                // replace this base.
                p.baseAngle = std::fmod(radians, kFullTurn);
                align = false;
                break;
            }
            default:
                break;
        }
        if (align) {
            float psi = 0.0f;
            p.baseAngle = screenAngle(viewMatrix, p.velocity, psi) ? p.angle + psi : p.angle;
        }
        float g[3];
        for (int c = 0; c < 3; ++c) {
            g[c] = axisNoise
                       ? sampleNoise1D(noiseOffsets, kNoiseAxis + c, axisVariationFrequency[c], tk)
                       : 0.0f;
        }
        if (!axisNoise) {
            for (float& v : g)
                v = randomUniform();
        }
        float ax[3];
        for (int c = 0; c < 3; ++c)
            ax[c] = axis[c] + axisVariation[c] * (2.0f * g[c] - 1.0f);
        // An axis of length 0 is kept as zero, not divided into not a number.
        const float l = std::sqrt(ax[0] * ax[0] + ax[1] * ax[1] + ax[2] * ax[2]);
        if (l > 0.0f) {
            for (float& v : ax)
                v /= l;
        }
        if (axisToWorld > 0 && worldMatrix != nullptr) {
            // The copies are needed because the loop overwrites ax while later components still
            // need the old values. Only the 3x3 part of the matrix is used, and the result is not
            // normalised again, so a scale in the matrix stays in the axis.
            const float x = ax[0], y = ax[1], z = ax[2];
            for (int c = 0; c < 3; ++c)
                ax[c] = x * worldMatrix[c] + y * worldMatrix[4 + c] + z * worldMatrix[8 + c];
        }
        for (int c = 0; c < 3; ++c)
            p.axis[c] = ax[c];
    }
}

// The pivot is placed again on each call because it depends on the current size; a size changed
// after this call reaches the pivot only at the next one.
void CParticleRotation::update(SParticle** first, SParticle** last) {
    const bool tracked =
        spinScaleTrackUse > 0 && spinScaleTrack != nullptr && animationContext != nullptr;
    const SPivotBase pivot = pivotBase(*this);
    for (SParticle** it = first; it != last; ++it) {
        SParticle& p = **it;
        placePivot(*this, pivot, p);
        // Without alignment the angle accumulates from step to step. The spin is in degrees per
        // unit of stepTime: 90 over a step of 0.1 adds about 0.157 radians.
        if (velocityAlign <= 0) {
            const float h =
                tracked ? sampleTrackFloat(spinScaleTrack, lifeTrackTime(spinScaleTrack, p.age))
                        : spinScale;
            p.spin = p.spinBase * h;
            if (p.spin != 0.0f) {
                p.angle += p.spin * kHalfTurn / 180.0f * stepTime;
            }
        } else {
            // An aligned angle is built anew from baseAngle and the current velocity, so the spin
            // plays no part here. When the velocity has no screen angle, the base alone is used.
            float psi = 0.0f;
            p.angle = screenAngle(viewMatrix, p.velocity, psi)
                          ? std::fmod(p.baseAngle + psi, kFullTurn)
                          : std::fmod(p.baseAngle, kFullTurn);
        }
    }
}

void CParticleColor::birth(SParticle** first, SParticle** last) {
    // Written back to the members: the modulo and the divisions below rely on both counts being at
    // least 1.
    tileColumns = std::max(tileColumns, 1);
    tileRows = std::max(tileRows, 1);
    const float n = static_cast<float>(last - first);
    const bool varied =
        variationMode != 0 && (colorVariation[0] != 0.0f || colorVariation[1] != 0.0f ||
                               colorVariation[2] != 0.0f || colorVariation[3] != 0.0f);
    const bool noise = colorVariationFrequency[0] != 0.0f || colorVariationFrequency[1] != 0.0f ||
                       colorVariationFrequency[2] != 0.0f || colorVariationFrequency[3] != 0.0f;
    // The product is made in 64 bits because two large counts can pass the 32-bit range: 50000 by
    // 50000 is 2.5 billion cells.
    const int64_t cells = int64_t{tileColumns} * tileRows;
    int32_t k = 1;
    for (SParticle** it = first; it != last; ++it, ++k) {
        SParticle& p = **it;
        // A sheet of a single cell leaves uvRect and frame untouched.
        if (tileColumns > 1 || tileRows > 1) {
            int64_t column = 0;
            int64_t row = 0;
            // Mode 0 hands out the cells in turn and wraps at the end of the sheet. On 4 by 2
            // cells, counter 5 gives column 1 and row 1, so uvRect is 0.25, 0.5, 0.5, 1.
            if (tileMode == 0) {
                p.frame = static_cast<uint16_t>(tileCounter % cells);
                ++tileCounter;
                column = p.frame % tileColumns;
                row = p.frame / tileColumns;
            } else if (tileMode == 1) {
                // Mode 1 does not wrap the counter and moves along one direction only: with 4
                // columns, cell 5 covers u from 1.25 to 1.5.
                const int64_t cell = tileCounter++;
                p.frame = static_cast<uint16_t>(cell);
                column = tileColumns == 1 ? 0 : cell;
                row = tileColumns == 1 ? cell : 0;
            } else if (tileMode == -1) {
                // A draw of exactly 1 is the last cell, not one past the sheet.
                const int64_t cell =
                    std::min<int64_t>(static_cast<int64_t>(cells * randomUniform()), cells - 1);
                // With 8 cells in 4 columns a draw of 0.7 gives cell 5, which is column 1 of row
                // 1.
                p.frame = static_cast<uint16_t>(cell);
                column = p.frame % tileColumns;
                row = p.frame / tileColumns;
            }
            p.uvRect[0] = static_cast<float>(column) / tileColumns;
            p.uvRect[1] = static_cast<float>(row) / tileRows;
            p.uvRect[2] = static_cast<float>(column + 1) / tileColumns;
            p.uvRect[3] = static_cast<float>(row + 1) / tileRows;
        }
        // 1 flips in all cases and -1 flips for draws of 0.5 and up. The random number is drawn
        // only for -1, because the first test ends the condition early.
        if (flipU == 1 || (flipU == -1 && std::trunc(2.0f * randomUniform()) != 0.0f)) {
            p.flags |= kFlipU;
        }
        if (flipV == 1 || (flipV == -1 && std::trunc(2.0f * randomUniform()) != 0.0f)) {
            p.flags |= kFlipV;
        }
        if (!varied) {
            std::copy(baseColor, baseColor + 4, p.color);
        } else {
            const float tk = birthTime(*this, k, n);
            for (int c = 0; c < 4; ++c) {
                const float g = noise ? sampleNoise1D(noiseOffsets, kNoiseColor + c,
                                                      colorVariationFrequency[c], tk)
                                      : randomUniform();
                // Kept on the particle for its whole life, so update can apply the same variation
                // to each colour it samples from the track.
                p.colorVariation[c] = (2.0f * g - 1.0f) * colorVariation[c];
            }
            if (variationMode == 1 || variationMode == 2) {
                vary(baseColor, p.colorVariation, variationMode, p.color);
            } else {
                SHsva c = toHsva(baseColor);
                fromHsva(c, p.color);
            }
        }
        std::copy(customAttribute, customAttribute + 4, p.customAttribute);
    }
}

// Without an animation context no track is sampled, and the colours, frames and attributes from
// birth remain.
void CParticleColor::update(SParticle** first, SParticle** last) {
    if (animationContext == nullptr) {
        return;
    }
    for (SParticle** it = first; it != last; ++it) {
        SParticle& p = **it;
        if (uvTrack != nullptr) {
            // age runs over 0..1, so age * life is the time lived. With a period the track loops:
            // age 0.5, life 3 and period 1 give 1.5 and a phase of 0.5. Without one it plays once
            // over the life.
            const float phase =
                uvPeriod > 0.0f ? p.age * p.life / uvPeriod - std::floor(p.age * p.life / uvPeriod)
                                : p.age;
            // The defaults are offset 0, angle 0 and scale 1, which make an identity transform for
            // values the track does not write.
            float v[8] = {0, 0, 0, 1, 1, 0, 0, 0};
            sampleTrack(uvTrack, lifeTrackTime(uvTrack, phase), v);
            const float tu = v[0], tv = v[1], theta = v[2], su = v[3], sv = v[4];
            if (theta == 0.0f) {
                const float m[6] = {su, 0, tu, 0, sv, tv};
                std::copy(m, m + 6, p.uvTransform);
            } else {
                const float m[6] = {su * std::cos(theta), -su * std::sin(theta), tu,
                                    sv * std::sin(theta), sv * std::cos(theta),  tv};
                std::copy(m, m + 6, p.uvTransform);
            }
            // A scale of 0 has no cell count; it shows cell 0.
            if (su == 0.0f || sv == 0.0f) {
                p.frame = 0;
            } else {
                // Recovers the sheet cell from the transform, rounding to nearest so that a scale
                // such as 0.2499 still counts as 4 columns. With su = 0.25, sv = 0.5 and both
                // offsets 0.5, nc = 4, nr = 2 and the cell is 2 + 4 * 1 = 6.
                const int64_t nc = static_cast<int64_t>(std::floor(1.0f / su + 0.5f));
                const int64_t nr = static_cast<int64_t>(std::floor(1.0f / sv + 0.5f));
                const int64_t cell = static_cast<int64_t>(std::floor(nc * tu + 0.5f)) +
                                     nc * static_cast<int64_t>(std::floor(nr * tv + 0.5f));
                p.frame = static_cast<uint16_t>(cell);
            }
        }
        if (colorTrack != nullptr) {
            const float phase = colorPeriod > 0.0f ? p.age * p.life / colorPeriod -
                                                         std::floor(p.age * p.life / colorPeriod)
                                                   : p.age;
            uint8_t c[16] = {255, 255, 255, 255};
            sampleTrack(colorTrack, lifeTrackTime(colorTrack, phase), c);
            // The track's colour takes the place of baseColor, and the variation stored at birth
            // is applied to it afresh, so the shift does not accumulate.
            if (variationMode == 1 || variationMode == 2) {
                vary(c, p.colorVariation, variationMode, p.color);
            } else {
                std::copy(c, c + 4, p.color);
            }
        }
        if (customAttributeTrackUse != 0 && customAttributeTrack != nullptr) {
            uint32_t words[8] = {};
            sampleTrack(customAttributeTrack, lifeTrackTime(customAttributeTrack, p.age), words);
            std::copy(words, words + 4, p.customAttribute);
        }
    }
}

}  // namespace vertix::particles
