/*
 * Reads a morph element: one source geometry, then a geometry and a weight from each <target>
 * child, kept in two lists of equal length.
 */
#include "bdae_morph_source.h"

#include <string>

namespace kqtools::source {

namespace {

// A runaway list in reviewed text is a mistake, not a morph.
constexpr size_t kMaxMorphTargets = 1024;

}  // namespace

bool parseMorph(Reader& r, const Element& e, BdaeMorph& out) {
    Scope scope(r, e);
    if (!r.allowAttributes(e, {"id", "source", "method"}) || !r.noText(e) ||
        !r.name(e, "id", out.name, true) ||
        !r.reference(e, "source", "geometry", out.source, true) ||
        !r.unsignedInteger(e, "method", out.method, false) || !r.define("controller", out.name)) {
        return false;
    }
    for (const Element& child : e.children) {
        if (child.name != "target") {
            return r.unknownElement(child);
        }
        Scope inner(r, child);
        std::string geometry;
        float weight = 0.0f;
        if (!r.allowAttributes(child, {"geometry", "weight"}) || !r.noText(child) ||
            !r.reference(child, "geometry", "geometry", geometry, true) ||
            !r.number(child, "weight", weight, false)) {
            return false;
        }
        if (!child.children.empty()) {
            return r.unknownElement(child.children.front());
        }
        // Checked before anything is added, so the list holds at most 1024 targets and the next
        // one is refused.
        if (out.targetGeometries.size() >= kMaxMorphTargets) {
            return r.fail("too many targets");
        }
        // targetGeometries[i] and weights[i] describe the same target, so both additions must stay
        // together. A target without a "weight" is stored with 0.
        out.targetGeometries.push_back(std::move(geometry));
        out.weights.push_back(weight);
    }
    return true;
}

}  // namespace kqtools::source
