#include "kqtools/bdae_particles.h"

#include <utility>

namespace kqtools {

namespace {

using Label = BdaeBuilder::Label;

constexpr uint32_t kEmitterRecordSize = 480;
constexpr uint32_t kEmitterShapeKind = 64;
constexpr uint32_t kForceRecordSize = 24;
constexpr uint32_t kProgramRecordSize = 24;
constexpr uint32_t kSystemRecordSize = 48;
constexpr uint32_t kOverrideSize = 32;
constexpr uint32_t kImageValueType = 25;

void particleText(BdaeBuilder& b, const std::string& text) {
    if (text.empty()) {
        b.pointer(BdaeBuilder::kNoLabel);
    } else {
        b.stringPointer(text);
    }
}

// Binds one record per item, consecutive, and sets the table.
template <class Item, class WriteOne>
void writeParticleTable(BdaeSceneWriter& writer, const std::vector<Item>& items, const char* prefix,
                        uint32_t rootOffset, WriteOne&& writeOne) {
    if (items.empty()) {
        return;
    }
    BdaeBuilder& b = writer.builder();
    b.align(8);
    Label table = BdaeBuilder::kNoLabel;
    for (const Item& item : items) {
        const Label record = writer.bindRecord(BdaeFamily::Other, prefix + item.id);
        if (table == BdaeBuilder::kNoLabel) {
            table = record;
        }
        writeOne(b, item);
    }
    writer.setTable(rootOffset, static_cast<uint32_t>(items.size()), table);
}

}  // namespace

void writeEmitters(BdaeSceneWriter& writer, const std::vector<BdaeEmitter>& emitters) {
    // Shape data follows the table: (label, mesh node UID).
    std::vector<std::pair<Label, const std::string*>> shapes;
    writeParticleTable(writer, emitters, "emitter:", kBdaeRootParticleEmitters,
                       [&shapes](BdaeBuilder& b, const BdaeEmitter& e) {
                           const size_t start = b.size();
                           particleText(b, e.id);
                           b.zeros(kEmitterShapeKind - (b.size() - start));
                           b.u32(e.shapeKind);
                           if (e.shapeKind == kBdaeEmitterShapeMesh) {
                               const Label shape = b.newLabel();
                               b.rel32(shape);
                               shapes.emplace_back(shape, &e.meshSource);
                           } else {
                               b.u32(0);
                           }
                           b.zeros(kEmitterRecordSize - (b.size() - start));
                       });
    BdaeBuilder& b = writer.builder();
    for (const auto& [label, source] : shapes) {
        b.align(8);
        b.bind(label);
        particleText(b, *source);
    }
}

void writeForces(BdaeSceneWriter& writer, const std::vector<BdaeForce>& forces) {
    writeParticleTable(writer, forces, "force:", kBdaeRootForces,
                       [](BdaeBuilder& b, const BdaeForce& f) {
                           const size_t start = b.size();
                           particleText(b, f.id);
                           particleText(b, f.emitter.empty() ? std::string() : "#" + f.emitter);
                           b.u8(f.kind);
                           b.u8(f.localSpace ? 1 : 0);
                           b.zeros(2);
                           b.f32(f.strength);
                           b.zeros(kForceRecordSize - (b.size() - start));
                       });
}

void writeParticlePrograms(BdaeSceneWriter& writer,
                           const std::vector<BdaeParticleProgram>& programs) {
    writeParticleTable(writer, programs, "program:", kBdaeRootParticlePrograms,
                       [](BdaeBuilder& b, const BdaeParticleProgram& p) {
                           const size_t start = b.size();
                           particleText(b, p.id);
                           particleText(b, p.registryName);
                           b.zeros(kProgramRecordSize - (b.size() - start));
                       });
}

void writeParticleSystems(BdaeSceneWriter& writer, const std::vector<BdaeParticleSystem>& systems) {
    std::vector<Label> overrides;
    writeParticleTable(writer, systems, "psystem:", kBdaeRootParticleSystems,
                       [&overrides](BdaeBuilder& b, const BdaeParticleSystem& s) {
                           const Label list =
                               s.overrides.empty() ? BdaeBuilder::kNoLabel : b.newLabel();
                           overrides.push_back(list);
                           const size_t start = b.size();
                           particleText(b, s.id);
                           b.zeros(8);
                           // The embedded program record.
                           b.zeros(8);
                           particleText(b, s.program.empty() ? std::string() : "#" + s.program);
                           b.i32(static_cast<int32_t>(s.overrides.size()));
                           b.rel32(list);
                           b.zeros(kSystemRecordSize - (b.size() - start));
                       });
    BdaeBuilder& b = writer.builder();
    for (size_t i = 0; i < systems.size(); ++i) {
        if (overrides[i] == BdaeBuilder::kNoLabel) {
            continue;
        }
        b.align(8);
        b.bind(overrides[i]);
        std::vector<Label> values;
        for (const BdaeParticleOverride& o : systems[i].overrides) {
            const bool image = o.type == kImageValueType && !o.image.empty();
            const Label value = image ? writer.recordLabel(BdaeFamily::Image, o.image)
                                      : (o.value.empty() ? BdaeBuilder::kNoLabel : b.newLabel());
            values.push_back(image ? BdaeBuilder::kNoLabel : value);
            const size_t start = b.size();
            particleText(b, o.name);
            b.zeros(8);
            b.u32(o.type);
            b.zeros(8);
            b.rel32(value);
            b.zeros(kOverrideSize - (b.size() - start));
        }
        for (size_t k = 0; k < values.size(); ++k) {
            if (values[k] == BdaeBuilder::kNoLabel) {
                continue;
            }
            b.align(4);
            b.bind(values[k]);
            for (uint8_t byte : systems[i].overrides[k].value) {
                b.u8(byte);
            }
        }
    }
}

}  // namespace kqtools
