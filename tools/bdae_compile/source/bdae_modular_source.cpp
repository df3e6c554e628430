/*
 * Reads characters built from exchangeable modules, and the node instances that show them. Parsing
 * goes from mesh to module to variant, each step appending a record and filling it in place, and
 * the first fault ends the whole read. Bound materials are stored by id only;
 * indexModularMaterials turns those ids into positions in a separate pass, which needs the list of
 * material ids.
 */
#include "bdae_modular_source.h"

namespace kqtools::source {

namespace {

bool parseModuleVariant(Reader& r, const Element& e, BdaeModuleVariant& out) {
    Scope scope(r, e);
    if (!r.allowAttributes(e, {"controller"}) || !r.noText(e) ||
        !r.reference(e, "controller", "controller", out.controller, true)) {
        return false;
    }
    for (const Element& child : e.children) {
        if (child.name != "bind_material") {
            return r.unknownElement(child);
        }
        Scope inner(r, child);
        BdaeBoundMaterial bound;
        if (!r.allowAttributes(child, {"material"}) || !r.noText(child) ||
            !r.reference(child, "material", "material", bound.material, true)) {
            return false;
        }
        // Order matters: bindings are kept as written, one per group of the mesh, and the index
        // stays unresolved here.
        out.materials.push_back(std::move(bound));
    }
    return true;
}

bool parseModule(Reader& r, const Element& e, BdaeModule& out) {
    Scope scope(r, e);
    if (!r.allowAttributes(e, {"name", "shown"}) || !r.noText(e) ||
        !r.name(e, "name", out.name, true) ||
        !r.reference(e, "shown", "controller", out.shown, false)) {
        return false;
    }
    for (const Element& child : e.children) {
        if (child.name != "variant") {
            return r.unknownElement(child);
        }
        if (!parseModuleVariant(r, child, out.variants.emplace_back())) {
            return false;
        }
    }
    // No "shown" means the module starts with no variant visible, which is valid even when it has
    // variants.
    if (out.shown.empty()) {
        return true;
    }
    // This check waits until the children are read, since "shown" is an attribute and comes before
    // the variants it must match. With variants a and b, shown="#b" passes, while a controller
    // defined elsewhere in the source but not listed here is refused.
    for (const BdaeModuleVariant& v : out.variants) {
        if (v.controller == out.shown) {
            return true;
        }
    }
    return r.fail("\"shown\" names no <variant> of the module");
}

}  // namespace

bool parseModularMesh(Reader& r, const Element& e, BdaeModularMesh& out) {
    Scope scope(r, e);
    if (!r.allowAttributes(e, {"id", "empty_slots", "layer"}) || !r.noText(e) ||
        !r.name(e, "id", out.id, true) ||
        !r.unsignedInteger(e, "empty_slots", out.extraSlots, false) ||
        !r.unsignedInteger(e, "layer", out.renderingLayer, false) ||
        !r.define(kModularMeshKind, out.id)) {
        return false;
    }
    for (const Element& child : e.children) {
        if (child.name != "module") {
            return r.unknownElement(child);
        }
        if (!parseModule(r, child, out.modules.emplace_back())) {
            return false;
        }
    }
    return true;
}

bool parseModularInstance(Reader& r, const Element& e, BdaeInstance& out) {
    Scope scope(r, e);
    out.kind = BdaeInstanceKind::ModularSkinnedMesh;
    if (!r.allowAttributes(e, {"url"}) || !r.noText(e) ||
        !r.reference(e, "url", kModularMeshKind, out.target, true)) {
        return false;
    }
    if (!e.children.empty()) {
        return r.unknownElement(e.children.front());
    }
    return true;
}

// Rewrites each binding's index from its id, so it can run again after the id list changes. The
// position in materialIds is the result, so that list must be in the order the indices are meant
// to address.
void indexModularMaterials(std::vector<BdaeModularMesh>& meshes,
                           const std::vector<std::string>& materialIds) {
    for (BdaeModularMesh& mesh : meshes) {
        for (BdaeModule& module : mesh.modules) {
            for (BdaeModuleVariant& variant : module.variants) {
                for (BdaeBoundMaterial& bound : variant.materials) {
                    // An id that is not in the list keeps -1. For the ids m0, m1, m2 a binding to
                    // m2 gets 2; if an id occurred twice, the first position would win.
                    bound.index = -1;
                    for (size_t i = 0; i < materialIds.size(); ++i) {
                        if (materialIds[i] == bound.material) {
                            bound.index = static_cast<int32_t>(i);
                            break;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace kqtools::source
