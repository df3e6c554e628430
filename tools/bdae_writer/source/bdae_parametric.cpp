/*
 * Writes a table of parametric controllers and then a data block for those that have one, in one
 * of three layouts chosen by the controller's type. A block is mostly counts and rels; the tables
 * behind the rels are queued as closures in ParametricTables and laid out by flush once the block
 * is finished. bdaeBlendTriangle and bdaeBlendTetrahedron are separate from the writing: they turn
 * corner points into linear weight functions by inverting a small matrix, giving the records that
 * the face and tetrahedron tables store.
 */
#include "kqtools/bdae_parametric.h"

#include <cmath>
#include <functional>
#include <type_traits>
#include <utility>

namespace kqtools {

namespace {

using Label = BdaeBuilder::Label;

// Tables written after the block that refers to them; a table may queue
// further tables (faces queue their triangles, cells and lists).
class ParametricTables {
public:
    explicit ParametricTables(BdaeBuilder& b) : b_(b) {}

    // A rel to the table `write` lays out, or 0 when `empty`.
    void rel(bool empty, std::function<void()> write) {
        // The closure runs later, in flush, after the function that queued it may have returned.
        // It can refer to the builder, the controller and parts of the controller, but not to
        // local variables.
        if (empty) {
            b_.rel32(BdaeBuilder::kNoLabel);
            return;
        }
        const Label label = b_.newLabel();
        b_.rel32(label);
        pending_.push_back({label, std::move(write)});
    }

    void flush() {
        // The size is read again on each turn because write may call rel and append to pending_,
        // as the faces table does. A range-based for would break when the vector grows.
        for (size_t i = 0; i < pending_.size(); ++i) {
            b_.align(4);
            b_.bind(pending_[i].label);
            // Moved out before it runs: an append during the call can reallocate pending_, which
            // would destroy the closure while it is executing.
            std::function<void()> write = std::move(pending_[i].write);
            write();
        }
        pending_.clear();
    }

private:
    struct Pending {
        Label label;
        std::function<void()> write;
    };
    BdaeBuilder& b_;
    std::vector<Pending> pending_;
};

void writeParametricFloats(BdaeBuilder& b, const float* values, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        b.f32(values[i]);
    }
}

template <class T, size_t N>
void writeParametricWords(BdaeBuilder& b, const std::vector<std::array<T, N>>& rows) {
    for (const auto& row : rows) {
        for (T value : row) {
            // The element type picks the encoding at compile time. Integers go out as their 32-bit
            // pattern, so a signed -1 becomes 0xFFFFFFFF.
            if constexpr (std::is_floating_point_v<T>) {
                b.f32(value);
            } else {
                b.u32(uint32_t(value));
            }
        }
    }
}

void writeParametricList(BdaeBuilder& b, const std::vector<uint16_t>& list) {
    for (uint16_t number : list) {
        b.u16(number);
    }
}

void writeParametricCells32(BdaeBuilder& b, const std::vector<BdaeBlendCell>& cells) {
    // Cells take 8 bytes here, against 4 in writeOneDimensional, which stores the same struct as
    // two 16-bit values.
    for (const BdaeBlendCell& cell : cells) {
        b.u32(cell.start);
        b.u32(cell.count);
    }
}

void writeOneDimensional(BdaeBuilder& b, ParametricTables& tables,
                         const BdaeParametricController& c) {
    tables.rel(c.frame.empty(),
               [&b, &c] { writeParametricFloats(b, c.frame.data(), c.frame.size()); });
    b.i32(int32_t(c.keys.size()));
    tables.rel(c.keys.empty(), [&b, &c] {
        for (const BdaeBlendKey& key : c.keys) {
            b.u32(key.clip);
            b.f32(key.position);
        }
    });
    // A type 0 block ends here after 12 bytes, while type 1 goes on to 36.
    if (c.type == 0) {
        return;  // the axis member reads no further fields
    }
    // A zero word stands where the keys and segment cells have a count, so the number of segments
    // is not stored. The other two layouts do the same for most of their tables.
    b.zeros(4);
    tables.rel(c.segments.empty(), [&b, &c] {
        for (const BdaeBlendSegment& segment : c.segments) {
            b.u16(segment.first);
            b.u16(segment.second);
            b.f32(segment.reciprocalLength);
        }
    });
    b.i32(int32_t(c.segmentCells.size()));
    tables.rel(c.segmentCells.empty(), [&b, &c] {
        for (const BdaeBlendCell& cell : c.segmentCells) {
            // Both values are cut to 16 bits, so they must be at most 65535 to be kept intact.
            b.u16(uint16_t(cell.start));
            b.u16(uint16_t(cell.count));
        }
    });
    b.zeros(4);
    tables.rel(c.segmentList.empty(), [&b, &c] { writeParametricList(b, c.segmentList); });
}

void writeTriangleSpace(BdaeBuilder& b, ParametricTables& tables,
                        const BdaeParametricController& c) {
    // The order of the rels is the layout: the frame, then seven pairs of a word and a rel, 60
    // bytes together. The tables land behind the block in the order they are queued here.
    tables.rel(c.frame.empty(),
               [&b, &c] { writeParametricFloats(b, c.frame.data(), c.frame.size()); });
    b.zeros(4);
    tables.rel(c.directions.empty(), [&b, &c] { writeParametricWords(b, c.directions); });
    b.zeros(4);
    tables.rel(c.triangleWeightVectors.empty(),
               [&b, &c] { writeParametricWords(b, c.triangleWeightVectors); });
    b.zeros(4);
    tables.rel(c.triangleClipSets.empty(),
               [&b, &c] { writeParametricWords(b, c.triangleClipSets); });
    b.zeros(4);
    tables.rel(c.triangleVertexSets.empty(),
               [&b, &c] { writeParametricWords(b, c.triangleVertexSets); });
    b.zeros(4);
    tables.rel(c.triangleInfos.empty(), [&b, &c] {
        for (const BdaeBlendTriangleInfo& info : c.triangleInfos) {
            b.u32(info.clipSet);
            b.u32(info.vertexSet);
            for (int32_t corner : info.corners) {
                b.i32(corner);
            }
        }
    });
    b.i32(int32_t(c.borderEdges.size()));
    tables.rel(c.borderEdges.empty(), [&b, &c] {
        for (const BdaeBlendBorderEdge& edge : c.borderEdges) {
            b.i32(edge.triangle);
            b.i32(edge.first);
            b.i32(edge.second);
        }
    });
    // A gridCount of 0 or more replaces the stored count, and a negative one means the number of
    // faces. With two faces, -1 writes 2 and 1 writes 1, while the table still holds both.
    b.i32(c.gridCount >= 0 ? c.gridCount : int32_t(c.faces.size()));
    tables.rel(c.faces.empty(), [&b, &c, &tables] {
        // A face record is 64 bytes. Its own tables are queued and not written here, so the faces
        // stay adjacent and the tables follow later in the same flush. face refers into c.faces,
        // which is still there by then.
        for (const BdaeBlendFace& face : c.faces) {
            b.i32(face.columns);
            b.i32(face.rows);
            writeParametricFloats(b, face.origin.data(), 2);
            b.zeros(8);
            writeParametricFloats(b, face.extent.data(), 2);
            writeParametricFloats(b, face.cellSize.data(), 2);
            b.u32(uint32_t(face.triangles.size()));
            tables.rel(face.triangles.empty(), [&b, &face] {
                for (const BdaeBlendTriangle& triangle : face.triangles) {
                    b.u32(triangle.info);
                    writeParametricFloats(b, triangle.constant.data(), 3);
                    writeParametricFloats(b, triangle.dx.data(), 3);
                    writeParametricFloats(b, triangle.dy.data(), 3);
                }
            });
            b.u32(uint32_t(face.cells.size()));
            tables.rel(face.cells.empty(), [&b, &face] { writeParametricCells32(b, face.cells); });
            b.zeros(4);
            tables.rel(face.triangleList.empty(),
                       [&b, &face] { writeParametricList(b, face.triangleList); });
        }
    });
}

void writeTetrahedronSpace(BdaeBuilder& b, ParametricTables& tables,
                           const BdaeParametricController& c) {
    // Clip sets come before weight vectors here, the other way round from writeTriangleSpace, so
    // the two orders must not be mixed up.
    tables.rel(c.frame.empty(),
               [&b, &c] { writeParametricFloats(b, c.frame.data(), c.frame.size()); });
    b.zeros(4);
    tables.rel(c.tetrahedronClipSets.empty(),
               [&b, &c] { writeParametricWords(b, c.tetrahedronClipSets); });
    b.zeros(4);
    tables.rel(c.tetrahedronWeightVectors.empty(),
               [&b, &c] { writeParametricWords(b, c.tetrahedronWeightVectors); });
    b.zeros(4);
    tables.rel(c.tetrahedronVertexSets.empty(),
               [&b, &c] { writeParametricWords(b, c.tetrahedronVertexSets); });
    for (int32_t size : c.gridSize) {
        b.i32(size);
    }
    writeParametricFloats(b, c.origin.data(), 3);
    b.zeros(12);
    writeParametricFloats(b, c.extent.data(), 3);
    writeParametricFloats(b, c.cellSize.data(), 3);
    b.zeros(4);
    tables.rel(c.tetrahedra.empty(), [&b, &c] {
        for (const BdaeBlendTetrahedron& tetrahedron : c.tetrahedra) {
            b.u32(tetrahedron.clipSet);
            b.u32(tetrahedron.vertexSet);
            for (const auto& row : tetrahedron.rows) {
                writeParametricFloats(b, row.data(), 4);
            }
        }
    });
    b.zeros(4);
    tables.rel(c.tetrahedronCells.empty(),
               [&b, &c] { writeParametricCells32(b, c.tetrahedronCells); });
    b.zeros(4);
    tables.rel(c.tetrahedronList.empty(), [&b, &c] { writeParametricList(b, c.tetrahedronList); });
}

// Solves the n x n system (rows of [1, point]) for the weights that are 1 at
// one corner and 0 at the others: column j of the inverse gives weight j.
template <size_t N>
bool invertBarycentric(const std::array<std::array<double, N>, N>& m,
                       std::array<std::array<double, N>, N>& inverse) {
    // Gauss-Jordan elimination on the matrix with the identity appended: once the left half has
    // become the identity, the right half is the inverse.
    std::array<std::array<double, 2 * N>, N> a{};
    for (size_t r = 0; r < N; ++r) {
        for (size_t c = 0; c < N; ++c) {
            a[r][c] = m[r][c];
        }
        a[r][N + r] = 1.0;
    }
    for (size_t c = 0; c < N; ++c) {
        // Taking the largest remaining entry of the column avoids dividing by a zero or tiny
        // pivot. Rows above c are finished and stay out of the search.
        size_t pivot = c;
        for (size_t r = c + 1; r < N; ++r) {
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) {
                pivot = r;
            }
        }
        // No usable pivot means degenerate corners. For (0,0), (1,1) and (2,2) the last column is
        // left with 0, so the result is false and inverse is untouched.
        if (std::fabs(a[pivot][c]) < 1e-12) {
            return false;
        }
        std::swap(a[c], a[pivot]);
        // scale, and factor below, are copies because the loops overwrite the very elements they
        // were read from.
        const double scale = a[c][c];
        for (double& value : a[c]) {
            value /= scale;
        }
        for (size_t r = 0; r < N; ++r) {
            if (r != c) {
                const double factor = a[r][c];
                for (size_t k = 0; k < 2 * N; ++k) {
                    a[r][k] -= factor * a[c][k];
                }
            }
        }
    }
    for (size_t r = 0; r < N; ++r) {
        for (size_t c = 0; c < N; ++c) {
            inverse[r][c] = a[r][N + c];
        }
    }
    return true;
}

}  // namespace

bool bdaeBlendTriangle(uint32_t info, const std::array<std::array<float, 2>, 3>& corners,
                       BdaeBlendTriangle& out) {
    std::array<std::array<double, 3>, 3> m{};
    for (size_t k = 0; k < 3; ++k) {
        // A weight is constant + dx * x + dy * y. For corners (0,0), (1,0) and (0,1) the inverse
        // gives constant (1, 0, 0), dx (-1, 1, 0) and dy (-1, 0, 1), so corner 0 has the weight 1
        // - x - y. At (0.25, 0.5) the three weights are 0.25, 0.25 and 0.5.
        m[k] = {1.0, corners[k][0], corners[k][1]};
    }
    std::array<std::array<double, 3>, 3> inverse{};
    if (!invertBarycentric(m, inverse)) {
        // Corners on one line end here with out unchanged, so the caller must look at the result
        // before using it.
        return false;
    }
    out.info = info;
    for (size_t j = 0; j < 3; ++j) {
        out.constant[j] = float(inverse[0][j]);
        out.dx[j] = float(inverse[1][j]);
        out.dy[j] = float(inverse[2][j]);
    }
    return true;
}

bool bdaeBlendTetrahedron(uint32_t clipSet, uint32_t vertexSet,
                          const std::array<std::array<float, 3>, 4>& corners,
                          BdaeBlendTetrahedron& out) {
    std::array<std::array<double, 4>, 4> m{};
    for (size_t k = 0; k < 4; ++k) {
        m[k] = {1.0, corners[k][0], corners[k][1], corners[k][2]};
    }
    std::array<std::array<double, 4>, 4> inverse{};
    if (!invertBarycentric(m, inverse)) {
        return false;
    }
    out.clipSet = clipSet;
    out.vertexSet = vertexSet;
    // Row 0 holds the constants and rows 1 to 3 the x, y and z slopes; column j belongs to corner
    // j. The inversion runs in double and is narrowed to float at this point.
    for (size_t row = 0; row < 4; ++row) {
        for (size_t j = 0; j < 4; ++j) {
            out.rows[row][j] = float(inverse[row][j]);
        }
    }
    return true;
}

uint32_t writeParametricControllers(BdaeSceneWriter& writer,
                                    const std::vector<BdaeParametricController>& controllers,
                                    BdaeBuilder::Label* first) {
    BdaeBuilder& b = writer.builder();
    b.align(8);
    // Offset of the first table entry. It is returned for an empty list too, whereas *first is
    // kNoLabel then.
    const auto position = uint32_t(b.size());
    const Label start = b.here();
    if (first != nullptr) {
        *first = controllers.empty() ? BdaeBuilder::kNoLabel : start;
    }
    // Entries are 16 bytes: name pointer, type and rel. The blocks wait for the second loop so
    // that the entries stay adjacent, and kNoLabel marks a controller without data.
    std::vector<Label> data(controllers.size(), BdaeBuilder::kNoLabel);
    for (size_t i = 0; i < controllers.size(); ++i) {
        const BdaeParametricController& c = controllers[i];
        b.stringPointer(c.name);
        b.u32(c.type);
        data[i] = c.hasData ? b.newLabel() : BdaeBuilder::kNoLabel;
        b.rel32(data[i]);
    }
    ParametricTables tables(b);
    for (size_t i = 0; i < controllers.size(); ++i) {
        const BdaeParametricController& c = controllers[i];
        if (data[i] == BdaeBuilder::kNoLabel) {
            continue;
        }
        b.align(8);
        b.bind(data[i]);
        switch (c.type) {
            case 0:
            case 1:
                writeOneDimensional(b, tables, c);
                break;
            case 2:
            case 3:
                writeTriangleSpace(b, tables, c);
                break;
            case 4:
            case 5:
                writeTetrahedronSpace(b, tables, c);
                break;
            default:
                // The label is already bound, so an unknown type gets 16 zero bytes for its rel to
                // land on.
                b.zeros(16);
                break;
        }
        // Flushing per controller puts its tables right behind its own block and empties the queue
        // for the next one.
        tables.flush();
    }
    b.align(8);
    return position;
}

}  // namespace kqtools
