/*
 * Reads a skin: its joints, the joints and weights of each vertex, an optional bind shape matrix
 * and the vertex ranges of its buffers. parseSkin reads the attributes first, because the number
 * of influences limits what skinVertex accepts, and then passes each child to its reader.
 * Everything goes straight into the caller's record, so a refused skin leaves it partly filled.
 * Joint indexes are compared with the number of joints only at the end, when all joints are known.
 */
#include "bdae_skin_source.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kqtools::source {

namespace {

// A runaway list in reviewed text is a mistake, not a skin.
constexpr size_t kMaxSkinJoints = 4096;
// 1,048,576 vertices.
constexpr size_t kMaxSkinVertices = 1u << 20;

// `boxes` is shared by all joints of one skin: the first joint sets it and each later one must
// agree. jointBoxes is therefore either empty or as long as the joint list, and one index serves
// both.
bool skinJoint(Reader& r, const Element& e, BdaeSkin& out, bool& boxes) {
    Scope scope(r, e);
    std::string scope_id;
    // The identity matrix, for a joint that gives no "inverse_bind".
    std::array<float, 16> inverse{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::array<float, 6> box{};
    if (!r.allowAttributes(e, {"scope_id", "inverse_bind", "box"}) || !r.noText(e) ||
        !r.name(e, "scope_id", scope_id, true) ||
        !r.numbers(e, "inverse_bind", inverse.data(), 16, false) ||
        !r.numbers(e, "box", box.data(), 6, false)) {
        return false;
    }
    if (!e.children.empty()) {
        return r.unknownElement(e.children.front());
    }
    const bool hasBox = e.attribute("box") != nullptr;
    if (out.joints.empty()) {
        boxes = hasBox;
    } else if (hasBox != boxes) {
        return r.fail("either every joint has a \"box\" or none");
    }
    if (out.joints.size() >= kMaxSkinJoints) {
        return r.fail("too many joints");
    }
    out.joints.push_back(std::move(scope_id));
    out.inverseBindMatrices.push_back(inverse);
    if (hasBox) {
        out.jointBoxes.push_back(box);
    }
    return true;
}

bool skinVertex(Reader& r, const Element& e, BdaeSkin& out) {
    Scope scope(r, e);
    if (!r.allowAttributes(e, {"joints", "weights"}) || !r.noText(e)) {
        return false;
    }
    if (!e.children.empty()) {
        return r.unknownElement(e.children.front());
    }
    // The list readers take the text of an element, so each attribute is copied into a throwaway
    // one. An absent attribute leaves that text empty, and the vertex is refused.
    Element joints;
    Element weights;
    if (const std::string* text = e.attribute("joints")) {
        joints.text = *text;
    }
    if (const std::string* text = e.attribute("weights")) {
        weights.text = *text;
    }
    std::vector<uint32_t> indexes;
    std::vector<float> values;
    if (!r.unsignedList(joints, indexes, 4) || !r.numberList(weights, values, 4)) {
        return false;
    }
    if (indexes.empty() || indexes.size() != values.size()) {
        return r.fail("\"joints\" and \"weights\" need 1 to 4 numbers each, as many of both");
    }
    if (indexes.size() > out.influencesPerVertex) {
        return r.fail("more influences than the skin's \"influences\"");
    }
    BdaeSkinVertex vertex;
    // Slots beyond the given influences must weigh nothing: the last check in parseSkin skips a
    // slot of weight 0, whatever joint it names.
    vertex.weights = {0, 0, 0, 0};
    for (size_t i = 0; i < indexes.size(); ++i) {
        if (indexes[i] > 255) {
            return r.fail("joint indexes must fit 8 bits");
        }
        vertex.joints[i] = static_cast<uint8_t>(indexes[i]);
        vertex.weights[i] = values[i];
    }
    if (out.vertices.size() >= kMaxSkinVertices) {
        return r.fail("too many vertices");
    }
    out.vertices.push_back(vertex);
    return true;
}

}  // namespace

bool parseSkin(Reader& r, const Element& e, BdaeSkin& out) {
    Scope scope(r, e);
    uint32_t influences = 4;
    if (!r.allowAttributes(e, {"id", "source", "influences"}) || !r.noText(e) ||
        !r.name(e, "id", out.name, true) ||
        !r.reference(e, "source", "geometry", out.source, true) ||
        !r.unsignedInteger(e, "influences", influences, false)) {
        return false;
    }
    if (influences < 1 || influences > 4) {
        return r.fail("\"influences\" must be 1 to 4");
    }
    // Has to be set before the children are read, since skinVertex compares each vertex with it.
    out.influencesPerVertex = static_cast<uint8_t>(influences);
    if (!r.define("controller", out.name)) {
        return false;
    }
    bool boxes = false;
    bool bindShape = false;
    for (const Element& child : e.children) {
        if (child.name == "joint") {
            if (!skinJoint(r, child, out, boxes)) {
                return false;
            }
        } else if (child.name == "vertex") {
            if (!skinVertex(r, child, out)) {
                return false;
            }
        } else if (child.name == "bind_shape") {
            Scope inner(r, child);
            std::vector<float> values;
            if (bindShape) {
                return r.fail("a second <bind_shape>");
            }
            if (!r.allowAttributes(child, {}) || !r.numberList(child, values, 16)) {
                return false;
            }
            if (!child.children.empty()) {
                return r.unknownElement(child.children.front());
            }
            if (values.size() != 16) {
                return r.fail("expected 16 numbers");
            }
            std::copy(values.begin(), values.end(), out.bindShape.begin());
            bindShape = true;
        } else if (child.name == "buffer") {
            Scope inner(r, child);
            std::array<uint32_t, 2> range{};
            if (!r.allowAttributes(child, {"first", "count"}) || !r.noText(child) ||
                !r.unsignedInteger(child, "first", range[0], true) ||
                !r.unsignedInteger(child, "count", range[1], true)) {
                return false;
            }
            if (!child.children.empty()) {
                return r.unknownElement(child.children.front());
            }
            out.bufferRanges.push_back(range);
        } else {
            return r.unknownElement(child);
        }
    }
    // Runs after the loop because a <joint> may follow the vertices that name it. With 2 joints,
    // index 1 passes and index 2 is refused unless its weight is 0.
    for (const BdaeSkinVertex& vertex : out.vertices) {
        for (uint32_t i = 0; i < out.influencesPerVertex; ++i) {
            if (vertex.weights[i] != 0.0f && vertex.joints[i] >= out.joints.size()) {
                return r.fail("a vertex names joint " + std::to_string(vertex.joints[i]) + " of " +
                              std::to_string(out.joints.size()));
            }
        }
    }
    return true;
}

}  // namespace kqtools::source
