/*
 * Turns a system's particles into camera-facing or direction-bound polygons, written straight into
 * vertex streams that the caller has mapped. The shape is a plain quad or an outline read from a
 * file, optionally with an extra centre vertex. The constructors or setTrimmingLevel select the
 * shape, and that selection sets the corner table, vertex count and index pattern together. setup
 * must come before drawing, since it ties the renderer to a system and obtains the shared indices.
 * fill then works out the axes, rotation, texture coordinates and normals of each visible
 * particle.
 */
#include "vertix/particles/particle_billboard_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vertix/io/file_system.h"
#include "vertix/io/read_file.h"
#include "vertix/particles/particle_system.h"

namespace vertix::particles {

namespace {

// Rows 0 to 5 are polygons of 3 to 8 corners without a centre; rows 6 to 11 are the same polygons
// as fans around vertex 0, the centre, closing on vertex 1. Unused entries at the end of a row are
// 0, so only the first kCounts entries of a row are indices.
constexpr uint16_t kPatterns[12][24] = {
    {0, 1, 2},
    {0, 1, 2, 0, 2, 3},
    {0, 1, 2, 0, 2, 3, 0, 3, 4},
    {0, 1, 2, 0, 2, 3, 0, 3, 5, 3, 4, 5},
    {0, 1, 2, 0, 2, 3, 0, 3, 6, 3, 4, 6, 4, 5, 6},
    {0, 1, 2, 0, 2, 3, 0, 3, 7, 3, 4, 7, 4, 6, 7, 4, 5, 6},
    {0, 1, 2, 0, 2, 3, 0, 3, 1},
    {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1},
    {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 1},
    {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 6, 0, 6, 1},
    {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 6, 0, 6, 7, 0, 7, 1},
    {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 6, 0, 6, 7, 0, 7, 8, 0, 8, 1},
};
// Without a centre this is (corners - 2) * 3, with one it is corners * 3: 8 corners need 18 or 24.
constexpr uint32_t kCounts[12] = {3, 6, 9, 12, 15, 18, 9, 12, 15, 18, 21, 24};
// The x, y pairs run top left, bottom left, bottom right, top right. The fixed texture coordinates
// and the default quad normals in fill use the same order, so these must change together.
constexpr float kDefaultQuad[8] = {-1, 1, -1, -1, 1, -1, 1, 1};

// Assembles the word from single bytes, lowest first, so the result depends on neither the
// machine's byte order nor the alignment of p.
uint32_t readWord(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

struct SVec {
    float x = 0, y = 0, z = 0;
};
SVec operator+(SVec a, SVec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
SVec operator-(SVec a, SVec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
SVec operator*(SVec a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
SVec cross(SVec a, SVec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(SVec a, SVec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// A vector of length 0 comes back unchanged, so callers can get a zero axis but not a division by
// zero.
SVec normalised(SVec a) {
    const float l = std::sqrt(dot(a, a));
    return l > 0.0f ? a * (1.0f / l) : a;
}
SVec loadSVec(const float* v) {
    return {v[0], v[1], v[2]};
}
void store(SVec a, float* out) {
    out[0] = a.x;
    out[1] = a.y;
    out[2] = a.z;
}
// The 3x3 part of a column-major world matrix applied to a direction.
SVec rotate(const float* m, SVec a) {
    return {m[0] * a.x + m[4] * a.y + m[8] * a.z, m[1] * a.x + m[5] * a.y + m[9] * a.z,
            m[2] * a.x + m[6] * a.y + m[10] * a.z};
}
// Rodrigues' rotation of `v` about the unit axis `n`.
SVec rotateAbout(SVec v, SVec n, float c, float s) {
    return v * c + cross(n, v) * s + n * (dot(n, v) * (1.0f - c));
}

}  // namespace

const uint16_t* billboardIndexPattern(int32_t kind) {
    return kind >= 0 && kind < 12 ? kPatterns[kind] : nullptr;
}
uint32_t billboardIndexCount(int32_t kind) {
    return kind >= 0 && kind < 12 ? kCounts[kind] : 0;
}

// Reads a header of three words, the number 2, columns and rows, then records until fewer than 4
// bytes remain. Each record is a corner code followed by the points of every grid cell, row by
// row.
bool parseParticleOutlines(const uint8_t* data, size_t size, SParticleOutlineFile& out) {
    // Cleared first, so a refused file never leaves earlier contents in out.
    out = SParticleOutlineFile{};
    if (data == nullptr || size < 12 || readWord(data) != 2u) {
        return false;
    }
    // Read as signed, so a word with its top bit set turns negative and is refused below.
    const int32_t columns = static_cast<int32_t>(readWord(data + 4));
    const int32_t rows = static_cast<int32_t>(readWord(data + 8));
    if (columns <= 0 || rows <= 0) {
        return false;
    }
    // A grid with more cells than the file holds points is a bad header, not
    // a file cut short: refusing it keeps a few bytes from claiming gigabytes
    // of points, while a record cut short still loads.
    const uint64_t cells = static_cast<uint64_t>(columns) * static_cast<uint64_t>(rows);
    if (cells * 8u > size - 12) {
        return false;
    }
    out.columns = columns;
    out.rows = rows;
    size_t at = 12;
    while (size - at >= 4) {
        const int32_t code = static_cast<int32_t>(readWord(data + at));
        at += 4;
        SParticleOutline record;
        // Codes 0 to 5 stand for 3 to 8 corners; any other code is taken as 4. The limit of 8
        // matters, since the index tables and the normals array in fill stop there.
        record.corners = code >= 0 && code <= 5 ? code + 3 : 4;
        const uint64_t floats = cells * static_cast<uint64_t>(record.corners) * 2u;
        // Filled to full size with zeros, so a record cut short can still be indexed for each
        // cell; its absent points sit at the centre of their cell.
        record.points.assign(static_cast<size_t>(floats), 0.0f);
        const uint64_t available = (size - at) / 4u;
        const uint64_t present = std::min(floats, available);
        for (uint64_t k = 0; k < present; k += 2) {
            const uint64_t point = k / 2;
            const uint64_t cell = point / static_cast<uint64_t>(record.corners);
            // i is the row and j the column of the cell the point belongs to.
            const float i = static_cast<float>(cell / static_cast<uint64_t>(columns));
            const float j = static_cast<float>(cell % static_cast<uint64_t>(columns));
            float x, y;
            const uint32_t xw = readWord(data + at + k * 4);
            std::memcpy(&x, &xw, 4);
            float yv = 0.0f;
            if (k + 1 < present) {
                const uint32_t yw = readWord(data + at + (k + 1) * 4);
                std::memcpy(&y, &yw, 4);
                // Turns sheet coordinates into -1..1 within the cell and flips y, because the
                // sheet counts downwards and the polygon upwards. In row 0 of 2, y = 0 gives -(0 -
                // 0.25) * 2 * 2 = 1, the top edge.
                yv = -(y - (i + 0.5f) / static_cast<float>(rows)) * static_cast<float>(rows) * 2.0f;
            }
            // The same mapping without the flip: with 4 columns, x = 0.5 in column 1 gives (0.5 -
            // 0.375) * 4 * 2 = 1, the right edge of the cell.
            record.points[k] =
                (x - (j + 0.5f) / static_cast<float>(columns)) * static_cast<float>(columns) * 2.0f;
            if (k + 1 < present) {
                record.points[k + 1] = yv;
            }
        }
        at += static_cast<size_t>(present * 4u);
        out.records.push_back(std::move(record));
    }
    std::vector<SParticleOutline>& r = out.records;
    // A four-corner record at the end moves to the front, or to second place behind a triangle:
    // corners 3, 5, 6, 4 become 3, 4, 5, 6. The order matters because levels pick records by
    // position and selectRecord sizes the buffers by the last one.
    if (r.size() >= 2 && r.back().corners == 4) {
        SParticleOutline last = std::move(r.back());
        r.pop_back();
        const size_t to = r.front().corners == 3 ? 1 : 0;
        r.insert(r.begin() + static_cast<std::ptrdiff_t>(to), std::move(last));
    }
    return true;
}

CParticleBillboardRenderer::CParticleBillboardRenderer(bool centre, bool wantOutline,
                                                       const std::string& outlinePath,
                                                       io::CFileSystem* fileSystem)
    : hasCentre(centre) {
    outlines.reserve(7);
    // Sets up the four-corner quad first, kind 7 with a centre or 1 without. Each early return
    // below therefore leaves a renderer that draws plain quads.
    indexPattern = kPatterns[hasCentre ? 7 : 1];
    if (hasCentre) {
        vertexCount = bufferVertexCount = 5;
        indexCount = bufferIndexCount = 12;
    }
    cornerTable = kDefaultQuad;
    if (!wantOutline || outlinePath.empty() || fileSystem == nullptr) {
        return;
    }
    Ref<io::IReadFile> file = fileSystem->createAndOpenFile(outlinePath.c_str());
    if (!file) {
        return;
    }
    const int64_t length = file->getSize();
    // Outline files are a few kilobytes; a size past this is not one.
    if (length < 12 || length > (int64_t{64} << 20)) {
        return;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    // A short read is refused as a whole; the parser never sees a half-filled array.
    if (file->read(bytes.data(), static_cast<uint32_t>(length)) != static_cast<int32_t>(length)) {
        return;
    }
    SParticleOutlineFile parsed;
    if (!parseParticleOutlines(bytes.data(), bytes.size(), parsed) || parsed.records.empty()) {
        return;
    }
    columns = parsed.columns;
    rows = parsed.rows;
    outlines = std::move(parsed.records);
    useOutline = true;
    // Must follow the move into outlines, because it stores a pointer into the points held there.
    selectRecord(outlineLevel);
}

// Delegates with no outline wanted to get the quad defaults, then replaces them if the parsed file
// has records.
CParticleBillboardRenderer::CParticleBillboardRenderer(bool centre, SParticleOutlineFile file)
    : CParticleBillboardRenderer(centre, false, std::string(), nullptr) {
    if (file.records.empty()) {
        return;
    }
    columns = file.columns;
    rows = file.rows;
    outlines = std::move(file.records);
    useOutline = true;
    selectRecord(outlineLevel);
}

CParticleBillboardRenderer::~CParticleBillboardRenderer() {
    // system is null until setup has run, so there is nothing to give back before that. The system
    // is held by a plain pointer and must still exist at this point.
    if (system != nullptr) {
        unregisterIndexBuffer(getIndexKind(), *system, indices_);
    }
}

// Gives the row of the index tables: an outline of 6 corners is 3, or 9 with a centre, and the
// plain quad is 1 or 7.
int32_t CParticleBillboardRenderer::getIndexKind() const {
    const int32_t base = useOutline ? outlines[static_cast<size_t>(outlineLevel)].corners - 3 : 1;
    return base + (hasCentre ? 6 : 0);
}

// Expects an index inside outlines. The drawn counts come from the chosen record and the buffer
// counts from the last one. cornerTable points into the record's own storage, so changing outlines
// afterwards requires selecting again.
void CParticleBillboardRenderer::selectRecord(int32_t index) {
    outlineLevel = index;
    const SParticleOutline& record = outlines[static_cast<size_t>(index)];
    const SParticleOutline& last = outlines.back();
    const uint32_t extra = hasCentre ? 1 : 0;
    const int32_t kind = record.corners - 3 + (hasCentre ? 6 : 0);
    const int32_t lastKind = last.corners - 3 + (hasCentre ? 6 : 0);
    cornerTable = record.points.data();
    vertexCount = static_cast<uint32_t>(record.corners) + extra;
    bufferVertexCount = static_cast<uint32_t>(last.corners) + extra;
    indexCount = kCounts[kind];
    bufferIndexCount = kCounts[lastKind];
    indexPattern = kPatterns[kind];
}

void CParticleBillboardRenderer::setTrimmingLevel(float level) {
    if (!useOutline) {
        return;
    }
    const int32_t n = static_cast<int32_t>(outlines.size());
    // Levels are 0..1 from a track; a wild one (not a number, or huge) must
    // not reach the integer conversion. Not a number counts as level 0.
    const float scaled = std::isnan(level) ? 0.0f : static_cast<float>(n) * level;
    const int32_t a = scaled < -1.0f                   ? -1
                      : scaled > static_cast<float>(n) ? n
                                                       : static_cast<int32_t>(scaled);
    // Level 0 selects the last record and level 1 the first. With 4 records, level 0.5 gives a = 2
    // and index 1; a negative a falls back to the last record, and a = n to the first.
    const int32_t index = a < 0 ? n - 1 : a < n ? n - a - 1 : 0;
    if (index != outlineLevel) {
        selectRecord(index);
    }
}

SharedParticleIndices CParticleBillboardRenderer::setup(CParticleSystem& s) {
    // Moving to another system gives the indices back to the old one first, while system and
    // indices_ still refer to it.
    if (system != nullptr && system != &s) {
        unregisterIndexBuffer(getIndexKind(), *system, indices_);
    }
    system = &s;
    indices_ = registerIndexBuffer(getIndexKind(), *this, s);
    return indices_;
}

// Returns the number of particles written, which can be smaller than the number in the system:
// invisible ones may be skipped, and the loop stops at the first that does not fit whole.
int32_t CParticleBillboardRenderer::fill(CParticleSystem& s, const SParticleVertexTarget& target,
                                         uint32_t firstVertex) {
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float* V = s.viewMatrix != nullptr ? s.viewMatrix : kIdentity;
    const float* W = s.worldMatrix != nullptr ? s.worldMatrix : kIdentity;
    const uint32_t format = s.vertexFormat;
    const uint32_t perParticle = vertexCount;
    // Streams start at the buffer's vertex 0; the fill writes from
    // `firstVertex` on, never past the buffer nor past 16-bit indices.
    const size_t left = target.capacity > firstVertex ? target.capacity - firstVertex : 0;
    const size_t room =
        std::min(mappableVertices(firstVertex, perParticle * s.particles.size()), left);

    // The third row of the view matrix, the axis running through the screen. The default mode
    // takes right and up from the first two rows in the same way.
    const SVec viewDir = normalised({V[2], V[6], V[10]});
    auto inSpace = [&](const float* axis) {
        SVec a = loadSVec(axis);
        return s.axesInLocalSpace ? rotate(W, a) : a;
    };
    SVec right, up;
    // Mode 1 fixes the right axis and mode 2 the up axis, each deriving the other from the view
    // direction; mode 3 fixes both. Modes 4 and 5 take the default here and get their own axes per
    // particle below.
    switch (s.orientationMode) {
        case 1:
            right = normalised(inSpace(s.orientationAxisA));
            up = normalised(cross(viewDir, right));
            break;
        case 2:
            up = normalised(inSpace(s.orientationAxisB));
            right = normalised(cross(up, viewDir));
            break;
        case 3:
            right = normalised(inSpace(s.orientationAxisA));
            up = normalised(inSpace(s.orientationAxisB));
            break;
        default:
            right = normalised({V[0], V[4], V[8]});
            up = normalised({V[1], V[5], V[9]});
            break;
    }
    // Corners run over -1..1, a width of 2, so the axes are halved to make the polygon as wide as
    // the particle's size.
    right = right * 0.5f;
    up = up * 0.5f;

    const uint32_t corners = perParticle - (hasCentre ? 1u : 0u);
    const int64_t cells = static_cast<int64_t>(columns) * rows;
    // Room for the centre and up to 8 corners.
    SVec defaultNormals[9];
    if (hasCentre) {
        defaultNormals[0] = normalised(cross(right, up));
        if (useOutline) {
            for (uint32_t c = 0; c < corners; ++c) {
                defaultNormals[1 + c] =
                    normalised(right * cornerTable[2 * c] + up * cornerTable[2 * c + 1]);
            }
        } else {
            // Follows the corner order of kDefaultQuad, each normal pointing outwards along its
            // own diagonal.
            defaultNormals[1] = normalised(up - right);
            defaultNormals[2] = normalised(right * -1.0f - up);
            defaultNormals[3] = normalised(right - up);
            defaultNormals[4] = normalised(right + up);
        }
    }

    int32_t written = 0;
    size_t vertex = 0;
    for (SParticle* pp : s.particles) {
        SParticle& p = *pp;
        // A skipped particle uses no vertices, so the written ones stay packed without gaps.
        if (s.skipInvisible && p.color[3] == 0) {
            continue;
        }
        if (vertex + perParticle > room) {
            break;
        }
        SVec r = right, u = up;
        // With keepOrientation a particle goes on using the axes from its first fill, even when
        // the view or its velocity has changed since.
        if (s.keepOrientation && (p.flags & kAxesCached) != 0) {
            r = loadSVec(p.cachedRight);
            u = loadSVec(p.cachedUp);
        } else if (s.orientationMode == 4 || s.orientationMode == 5) {
            SVec d = loadSVec(p.velocity);
            // A velocity in local space is turned into world space, unless the system states that
            // directions are in world space already.
            if (s.localSpace && !s.directionInWorld) {
                d = rotate(W, d);
            }
            // A particle that stands still has no direction and is given world up.
            d = dot(d, d) > 0.0f ? normalised(d) : SVec{0, 1, 0};
            if (s.orientationMode == 5) {
                const SVec A = loadSVec(s.orientationAxisA);
                if (s.axesInLocalSpace) {
                    // side is the horizontal axis perpendicular to d. For a nearly vertical d that
                    // vector almost vanishes, so x is used instead; d = 0, 0, 1 gives side = -1,
                    // 0, 0.
                    const SVec side = std::fabs(d.x) < 0.0001f && std::fabs(d.z) < 0.0001f
                                          ? SVec{1, 0, 0}
                                          : normalised({-d.z, 0, d.x});
                    // Here axis A is read as components along side, d and their cross product, so
                    // it turns with the direction of flight.
                    r = side * A.x + d * A.y + cross(side, d) * A.z;
                } else {
                    r = A;
                }
                r = normalised(r);
            } else {
                // Perpendicular to both the flight and the view direction, so the polygon
                // stretches along d while turning towards the viewer.
                r = normalised(cross(d, viewDir));
            }
            u = d;
            r = r * 0.5f;
            u = u * 0.5f;
        }
        // Stored before the particle's angle is applied. Reused axes are thus rotated by the full
        // current angle each time, and no rotation adds up.
        store(r, p.cachedRight);
        store(u, p.cachedUp);
        p.flags = static_cast<uint16_t>(p.flags | kAxesCached);

        // The factor 2 undoes the halved axes: a pivot of 3 moves the polygon by 3 units.
        SVec o = (r * p.pivot[0] + u * p.pivot[1]) * 2.0f;
        if (p.angle != 0.0f) {
            SVec n = normalised(cross(r, u));
            // Only the sign of the axis's first component is used here, to choose the direction of
            // the turn; a value of 0 counts as negative.
            if (p.axis[0] <= 0.0f) {
                n = n * -1.0f;
            }
            const float c = std::cos(p.angle), sn = std::sin(p.angle);
            r = rotateAbout(r, n, c, sn);
            u = rotateAbout(u, n, c, sn);
            // Turning the offset as well makes the polygon swing around the particle's position,
            // not around its own middle.
            o = rotateAbout(o, n, c, sn);
        }
        SVec centre = loadSVec(p.position);
        if (s.localSpace) {
            // With directions in world space only the world translation is added; otherwise the
            // position also goes through the matrix's 3x3 part.
            centre = s.directionInWorld ? centre + SVec{W[12], W[13], W[14]}
                                        : rotate(W, centre) + SVec{W[12], W[13], W[14]};
        }
        const float fx = (p.flags & kFlipU) != 0 ? -1.0f : 1.0f;
        const float fy = (p.flags & kFlipV) != 0 ? -1.0f : 1.0f;
        // Flipping mirrors the polygon's axes and leaves the texture coordinates alone. The pivot
        // offset was computed before this and is not mirrored.
        const SVec R = r * (fx * p.size[0]);
        const SVec U = u * (fy * p.size[1]);
        const float* poly = kDefaultQuad;
        if (useOutline) {
            // A frame past the outline grid draws the grid's last cell.
            const int64_t cell = std::min<int64_t>(p.frame, cells - 1);
            // Each cell takes corners * 2 floats, so cell 3 of a 6-corner outline starts at float
            // 36.
            poly = cornerTable + cell * corners * 2;
        }
        const size_t v0 = firstVertex + vertex;
        size_t at = 0;
        if (target.position.base != nullptr) {
            if (hasCentre) {
                store(centre + o, target.position.at(v0 + at++));
            }
            for (uint32_t c = 0; c < corners; ++c) {
                store(centre + o + R * poly[2 * c] + U * poly[2 * c + 1],
                      target.position.at(v0 + at++));
            }
        }
        if (target.color.base != nullptr) {
            for (uint32_t k = 0; k < perParticle; ++k) {
                std::memcpy(target.color.at(v0 + k), p.color, 4);
            }
        }
        // Bit `unit` of the format switches on a texture unit, while the arrays count from 0;
        // hence the unit - 1.
        for (uint32_t unit = 1; unit <= 8; ++unit) {
            const SParticleVertexTarget::SStream& st = target.texcoords[unit - 1];
            if ((format & (1u << unit)) == 0 || st.base == nullptr) {
                continue;
            }
            const float* m = p.uvTransform;
            // Only two opposite corners of uvRect go through the particle's transform; the other
            // coordinates are built from them.
            float U0 = m[0] * p.uvRect[0] + m[1] * p.uvRect[1] + m[2];
            float V0 = m[3] * p.uvRect[0] + m[4] * p.uvRect[1] + m[5];
            float U1 = m[0] * p.uvRect[2] + m[1] * p.uvRect[3] + m[2];
            float V1 = m[3] * p.uvRect[2] + m[4] * p.uvRect[3] + m[5];
            adjustTexcoord(textureUnits[unit - 1], 1.0f, U0, V0);
            adjustTexcoord(textureUnits[unit - 1], -1.0f, U1, V1);
            const float cu = (U0 + U1) * 0.5f, cv = (V0 + V1) * 0.5f;
            size_t k = 0;
            auto put = [&](float a, float b) {
                float* t = st.at(v0 + k++);
                t[0] = a;
                t[1] = b;
            };
            if (hasCentre) {
                put(cu, cv);
            }
            if (useOutline) {
                for (uint32_t c = 0; c < corners; ++c) {
                    // Spreads the outline's -1..1 over the texture rectangle: with U0 = 0.25 and
                    // U1 = 0.5, x = 1 gives 0.375 + 0.125 = 0.5. v is subtracted because it grows
                    // downwards while y grows upwards.
                    put(cu + (U1 - U0) * 0.5f * poly[2 * c],
                        cv - (V1 - V0) * 0.5f * poly[2 * c + 1]);
                }
            } else {
                put(U0, V0);
                put(U0, V1);
                put(U1, V1);
                put(U1, V0);
            }
        }
        if (hasCentre && target.normal.base != nullptr) {
            // The shared normals belong to the unflipped axes common to all particles; a flipped
            // or velocity-oriented one needs its own.
            const bool own = (p.flags & (kFlipU | kFlipV)) != 0 || s.orientationMode == 4 ||
                             s.orientationMode == 5;
            if (own) {
                // Uses r and u without the flip signs, because mirroring a single axis would turn
                // the centre normal to the other side.
                store(normalised(cross(r * p.size[0], u * p.size[1])), target.normal.at(v0));
                for (uint32_t c = 0; c < corners; ++c) {
                    store(normalised(R * poly[2 * c] + U * poly[2 * c + 1]),
                          target.normal.at(v0 + 1 + c));
                }
            } else {
                for (uint32_t c = 0; c <= corners; ++c) {
                    store(defaultNormals[c], target.normal.at(v0 + c));
                }
            }
        }
        // Bit 28 of the format marks the custom stream; each vertex receives all 16 bytes of the
        // particle's attribute.
        if ((format & (1u << 28)) != 0 && target.custom.base != nullptr) {
            for (uint32_t k = 0; k < perParticle; ++k) {
                std::memcpy(target.custom.at(v0 + k), p.customAttribute, 16);
            }
        }
        vertex += perParticle;
        ++written;
    }
    return written;
}

}  // namespace vertix::particles
