/*
 * Reads level-of-detail selectors and the two level-of-detail instances of a node into scene
 * records. A selector becomes two parallel lists of thresholds and margins, and its id is defined
 * so that a mesh instance can refer to it. Mesh levels and tree nodes go back to the caller
 * through the two callbacks, so their syntax stays in one place. Records are appended before they
 * are filled, so after a false return the output may be half built and must not be used.
 */
#include "bdae_lod_source.h"

#include <string>
#include <vector>

namespace kqtools::source {

namespace {

constexpr const char* kLodController = "controller";
// A runaway list in reviewed text is a mistake, not a level of detail.
constexpr size_t kMaxLodLevels = 32;
// The outermost tree counts as depth 0, so depths 0 to 32 pass and a tree at depth 33 is refused,
// which bounds the recursion.
constexpr size_t kMaxLodTreeDepth = 32;

bool lodTree(Reader& r, const Element& e, const NodeParser& node, BdaeLodTree& out, size_t depth) {
    Scope scope(r, e);
    if (depth > kMaxLodTreeDepth) {
        return r.fail("level-of-detail tree too deep");
    }
    bool ownNode = false;
    for (const Element& child : e.children) {
        if (child.name == "node") {
            if (ownNode) {
                return r.fail("a tree has one <node>");
            }
            ownNode = true;
            if (!node(child, out.node)) {
                return false;
            }
        } else if (child.name == "level_node") {
            if (!node(child, out.levelNodes.emplace_back())) {
                return false;
            }
        } else if (child.name == "lod_tree") {
            // Attributes and text are checked before descending because lodTree checks neither
            // itself. The new record's reference stays valid meanwhile, as the recursion only
            // grows that child's own lists.
            if (!r.allowAttributes(child, {}) || !r.noText(child) ||
                !lodTree(r, child, node, out.children.emplace_back(), depth + 1)) {
                return false;
            }
        } else {
            return r.unknownElement(child);
        }
    }
    if (!ownNode) {
        return r.fail("a tree needs its own <node>");
    }
    return true;
}

}  // namespace

bool parseLodSelector(Reader& r, const Element& e, BdaeLodSelector& out) {
    Scope scope(r, e);
    if (!r.allowAttributes(e, {"id", "kind"}) || !r.noText(e) || !r.name(e, "id", out.name, true) ||
        !r.keyword(e, "kind", {{"distance", 0}, {"projected_area", 1}}, out.selectorKind, false) ||
        !r.define(kLodController, out.name)) {
        return false;
    }
    for (const Element& child : e.children) {
        if (child.name != "level") {
            return r.unknownElement(child);
        }
        Scope inner(r, child);
        float threshold = 0.0f;
        float margin = 0.0f;
        if (!r.allowAttributes(child, {"threshold", "margin"}) || !r.noText(child) ||
            !r.number(child, "threshold", threshold, true) ||
            !r.number(child, "margin", margin, false)) {
            return false;
        }
        if (!child.children.empty()) {
            return r.unknownElement(child.children.front());
        }
        // Levels are boundaries plus one: with 31 thresholds stored there are already 32 levels,
        // so a 32nd <level> fails.
        if (out.thresholds.size() + 1 >= kMaxLodLevels) {
            return r.fail("too many levels");
        }
        out.thresholds.push_back(threshold);
        out.margins.push_back(margin);
    }
    return true;
}

bool parseLodInstance(Reader& r, const Element& e, const NodeParser& node,
                      const InstanceParser& level, BdaeInstance& out) {
    Scope scope(r, e);
    if (e.name == "instance_lod_mesh") {
        out.kind = BdaeInstanceKind::LodMesh;
        if (!r.allowAttributes(e, {"url"}) || !r.noText(e) ||
            !r.reference(e, "url", kLodController, out.target, true)) {
            return false;
        }
        for (const Element& child : e.children) {
            if (child.name != "instance_geometry" && child.name != "instance_controller") {
                return r.unknownElement(child);
            }
            if (out.levels.size() >= kMaxLodLevels) {
                return r.fail("too many levels");
            }
            if (!level(child, out.levels.emplace_back())) {
                return false;
            }
        }
        return true;
    }
    // The selector of a tree lies in another file: its id goes unchecked.
    out.kind = BdaeInstanceKind::LodTree;
    if (!r.allowAttributes(e, {"url", "file"}) || !r.noText(e) ||
        !r.string(e, "file", out.file, true) || !r.hashed(e, "url", out.target)) {
        return false;
    }
    // The instance element doubles as the outermost tree's element, so its <node>, <level_node>
    // and <lod_tree> children are read by the same code as those of nested trees.
    return lodTree(r, e, node, out.tree.emplace_back(), 0);
}

}  // namespace kqtools::source
