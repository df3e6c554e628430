/*
 * Writes modular meshes as a nested tree: a mesh record leads to its modules, a module to its
 * variants, and a variant to its bound materials. At each level the parents are written first with
 * references to fresh labels, and the children bind these labels when their turn comes. A level
 * that is empty gets kNoLabel and no data. The mesh records are not entered in a root table here;
 * they are bound under the name from bdaeModularRecordName.
 */
#include "kqtools/bdae_modular.h"

namespace kqtools {

namespace {

using Label = BdaeBuilder::Label;

constexpr uint32_t kModularRecordSize = 24;
constexpr uint32_t kModuleRecordSize = 24;
constexpr uint32_t kModularControllerInstanceSize = 40;
constexpr uint32_t kModularBoundMaterialSize = 88;

// An empty text is written as a pointer to kNoLabel, not as an empty string.
void modularText(BdaeBuilder& b, const std::string& text) {
    if (text.empty()) {
        b.pointer(BdaeBuilder::kNoLabel);
    } else {
        b.stringPointer(text);
    }
}

void writeVariantInstance(BdaeBuilder& b, const BdaeModuleVariant& variant, Label at) {
    b.align(8);
    b.bind(at);
    const Label materials = variant.materials.empty() ? BdaeBuilder::kNoLabel : b.newLabel();
    // Taken after the alignment, so that the padding below counts only the fields of this
    // instance.
    const size_t start = b.size();
    b.pointer(BdaeBuilder::kNoLabel);
    b.stringPointer("#" + variant.controller);
    b.u32(0);
    b.i32(static_cast<int32_t>(variant.materials.size()));
    b.rel32(materials);
    b.u32(0);
    b.i32(1);
    b.zeros(kModularControllerInstanceSize - (b.size() - start));
    if (materials == BdaeBuilder::kNoLabel) {
        return;
    }
    // No alignment is needed: the instance starts on a multiple of 8 and fills 40 bytes.
    b.bind(materials);
    for (const BdaeBoundMaterial& m : variant.materials) {
        const size_t first = b.size();
        modularText(b, m.file);
        b.stringPointer("#" + m.material);
        b.i32(m.index);
        b.zeros(kModularBoundMaterialSize - (b.size() - first));
    }
}

void writeModules(BdaeBuilder& b, const std::vector<BdaeModule>& modules, Label at) {
    b.align(8);
    b.bind(at);
    std::vector<Label> slots;
    for (const BdaeModule& module : modules) {
        slots.push_back(module.variants.empty() ? BdaeBuilder::kNoLabel : b.newLabel());
        modularText(b, module.name);
        modularText(b, module.shown);
        b.i32(static_cast<int32_t>(module.variants.size()));
        b.rel32(slots.back());
    }
    for (size_t i = 0; i < modules.size(); ++i) {
        if (slots[i] == BdaeBuilder::kNoLabel) {
            continue;
        }
        b.align(8);
        b.bind(slots[i]);
        std::vector<Label> instances;
        // The slots of a module's variants go out as one array of 8 bytes each, and the instances
        // follow it.
        for (size_t j = 0; j < modules[i].variants.size(); ++j) {
            instances.push_back(b.newLabel());
            b.rel32(instances.back());
            b.u32(0);
        }
        for (size_t j = 0; j < instances.size(); ++j) {
            writeVariantInstance(b, modules[i].variants[j], instances[j]);
        }
    }
}

}  // namespace

std::string bdaeModularRecordName(const std::string& id) {
    return "modular:" + id;
}

void writeModularMeshes(BdaeSceneWriter& writer, const std::vector<BdaeModularMesh>& meshes) {
    BdaeBuilder& b = writer.builder();
    for (const BdaeModularMesh& mesh : meshes) {
        b.align(8);
        writer.bindRecord(BdaeFamily::Other, bdaeModularRecordName(mesh.id));
        const Label modules = mesh.modules.empty() ? BdaeBuilder::kNoLabel : b.newLabel();
        const size_t start = b.size();
        b.i32(static_cast<int32_t>(mesh.modules.size()));
        b.rel32(modules);
        b.u32(mesh.extraSlots);
        b.u32(0);
        b.u32(mesh.renderingLayer);
        // Fields added above must still fit in kModularRecordSize, since the unsigned subtraction
        // would otherwise wrap to a huge count.
        b.zeros(kModularRecordSize - (b.size() - start));
        if (modules != BdaeBuilder::kNoLabel) {
            writeModules(b, mesh.modules, modules);
        }
    }
}

}  // namespace kqtools
