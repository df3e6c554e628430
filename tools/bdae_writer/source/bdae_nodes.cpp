/*
 * Lays out the scene part of a BDAE file through the writer's builder: visual scenes with their
 * node trees, lights and cameras. The public functions write their root records side by side,
 * register the count and the first record with setTable, and put larger data behind them. A label
 * links a record to its later data: newLabel makes it, rel32 stores the reference, and bind fixes
 * the place once the data is reached. Nodes, instances and level-of-detail trees call one another
 * recursively, so a label made for a record has to be bound further down the same chain of calls.
 */
#include "kqtools/bdae_nodes.h"

namespace kqtools {

namespace {

using Label = BdaeBuilder::Label;

// Byte sizes that the writers pad up to with zeros(size - written). The subtraction is unsigned,
// so the fields of a record must not exceed its constant, and a new field has to come out of the
// padding. A pointer takes 8 bytes and a rel32 takes 4. With a rotation of four floats and three
// each for position and scale, a node record has 92 bytes of fields and 4 of padding.
constexpr uint32_t kNodeRecordSize = 96;
constexpr uint32_t kBoundMaterialSize = 88;
constexpr uint32_t kMeshInstanceSize = 40;
constexpr uint32_t kLightInstanceSize = 24;
constexpr uint32_t kPlainInstanceSize = 16;
constexpr uint32_t kLodTreeRecordSize = 132;

// An empty string becomes a null pointer, so the field keeps its 8 bytes either way and the
// offsets behind it do not move.
void optionalString(BdaeBuilder& b, const std::string& text) {
    if (text.empty()) {
        b.pointer(BdaeBuilder::kNoLabel);
    } else {
        b.stringPointer(text);
    }
}

// Ids are referred to as text with a leading #, so body is written as #body. An empty id would
// still give a lone #, which is why callers with an optional target test for that first.
void url(BdaeBuilder& b, const std::string& id) {
    b.stringPointer("#" + id);
}

// The bound materials of one instance, consecutive.
void writeBoundMaterials(BdaeBuilder& b, const std::vector<BdaeBoundMaterial>& materials) {
    for (const BdaeBoundMaterial& m : materials) {
        // The instance stores just a count and the start of this list, so the records must be
        // exactly 88 bytes apart: two pointers and the index take 20, and 68 zeros follow.
        const size_t start = b.size();
        optionalString(b, m.file);
        url(b, m.material);
        b.i32(m.index);
        b.zeros(kBoundMaterialSize - (b.size() - start));
    }
}

void writeNodeArray(BdaeSceneWriter& writer, const std::vector<BdaeNode>& nodes, Label first);
void writeLodTreeRecord(BdaeSceneWriter& writer, const BdaeLodTree& tree, const std::string& file,
                        const std::string& target, Label at);

// Instance data of one entry; `data` is bound at its start.
void writeInstanceData(BdaeSceneWriter& writer, const BdaeInstance& instance, Label data) {
    BdaeBuilder& b = writer.builder();
    // Alignment has to come before bind, or the label would point at the padding instead of the
    // record. start is taken after both, so the sizes below measure the record alone.
    b.align(8);
    b.bind(data);
    const size_t start = b.size();
    // The kind chooses the layout but is not stored in this data. The caller writes it into the
    // entry next to the rel, and that entry tells a reader which layout to expect.
    switch (instance.kind) {
        case BdaeInstanceKind::Geometry:
        case BdaeInstanceKind::Controller:
        case BdaeInstanceKind::Coronas:
        case BdaeInstanceKind::ParticleSystem:
        case BdaeInstanceKind::ParticleSystemV3: {
            const Label materials =
                instance.materials.empty() ? BdaeBuilder::kNoLabel : b.newLabel();
            optionalString(b, instance.file);
            url(b, instance.target);
            b.u32(0);
            b.i32(static_cast<int32_t>(instance.materials.size()));
            b.rel32(materials);
            b.u32(instance.renderingLayer);
            // The end of this 40-byte record depends on the kind. A ParticleSystem stores a force
            // count and a rel, which fill it; the other four kinds store the visible flag and get
            // 4 zero bytes, and forces given on them are not written.
            const bool emitter = instance.kind == BdaeInstanceKind::ParticleSystem;
            const Label forces =
                emitter && !instance.forces.empty() ? b.newLabel() : BdaeBuilder::kNoLabel;
            if (emitter) {
                b.i32(static_cast<int32_t>(instance.forces.size()));
                b.rel32(forces);
            } else {
                b.i32(instance.visible ? 1 : 0);
            }
            b.zeros(kMeshInstanceSize - (b.size() - start));
            // The record starts on a multiple of 8 and is 40 bytes long, so the material list
            // behind it is aligned without a further call.
            if (materials != BdaeBuilder::kNoLabel) {
                b.bind(materials);
                writeBoundMaterials(b, instance.materials);
            }
            if (forces != BdaeBuilder::kNoLabel) {
                b.align(8);
                b.bind(forces);
                for (const std::string& uid : instance.forces) {
                    url(b, uid);
                }
            }
            break;
        }
        case BdaeInstanceKind::Light:
            // The file slot of a light stays null whatever instance.file holds. Two pointers and
            // the layer take 20 bytes, so 4 zeros complete the 24.
            b.pointer(BdaeBuilder::kNoLabel);
            url(b, instance.target);
            b.u32(instance.renderingLayer);
            b.zeros(kLightInstanceSize - (b.size() - start));
            break;
        case BdaeInstanceKind::Camera:
        case BdaeInstanceKind::VisualScene:
        case BdaeInstanceKind::NodeReference:
        case BdaeInstanceKind::Force:
            // Of these four kinds, a node reference alone keeps its file. The two pointers already
            // fill the 16 bytes, so the padding below is empty.
            optionalString(b,
                           instance.kind == BdaeInstanceKind::NodeReference ? instance.file : "");
            url(b, instance.target);
            b.zeros(kPlainInstanceSize - (b.size() - start));
            break;
        case BdaeInstanceKind::Command:
            b.i32(instance.commandIndex);
            b.zeros(4);
            break;
        case BdaeInstanceKind::LodMesh: {
            const Label entries = instance.levels.empty() ? BdaeBuilder::kNoLabel : b.newLabel();
            url(b, instance.target);
            b.i32(static_cast<int32_t>(instance.levels.size()));
            b.rel32(entries);
            if (entries == BdaeBuilder::kNoLabel) {
                break;
            }
            b.bind(entries);
            // The pairs of kind and rel come first as one unbroken array, 8 bytes per level, and
            // the level data follows in a second pass. Writing the data inside the first loop
            // would put it between the entries. Levels are full instances, so they may nest.
            std::vector<Label> levelData;
            for (const BdaeInstance& level : instance.levels) {
                levelData.push_back(b.newLabel());
                b.i32(static_cast<int32_t>(level.kind));
                b.rel32(levelData.back());
            }
            for (size_t i = 0; i < levelData.size(); ++i) {
                writeInstanceData(writer, instance.levels[i], levelData[i]);
            }
            break;
        }
        case BdaeInstanceKind::LodTree:
            // Without a tree the entry still gets its 132 bytes, as zeros, so its rel has a record
            // to land on. Otherwise writeLodTreeRecord aligns and binds data again, at the same
            // position, because nothing has been written since the bind above.
            if (instance.tree.empty()) {
                b.zeros(kLodTreeRecordSize);
            } else {
                writeLodTreeRecord(writer, instance.tree.front(), instance.file, instance.target,
                                   data);
            }
            break;
        default:
            // Kinds of other families (particles, forces, levels of detail,
            // ...) have their own writers; a bare entry gets 40 zero bytes.
            b.zeros(kMeshInstanceSize);
            break;
    }
}

// What writeNodeRecord leaves for writeNodeData: the source node and the labels its record already
// refers to. kNoLabel marks a part the node does not have. The node is held by pointer, so the
// vector it lives in must stay unchanged until its data is written.
struct PendingNode {
    const BdaeNode* node;
    Label children;
    Label instances;
    Label extra;
    Label billboard;
};

// One 96-byte node record at the current position; what it refers to is
// written later by writeNodeData.
PendingNode writeNodeRecord(BdaeSceneWriter& writer, const BdaeNode& node) {
    BdaeBuilder& b = writer.builder();
    // With duplicate ids the first node bound keeps the id; later ones are laid out in full but
    // not bound. Nodes without an id are not bound either.
    if (!node.id.empty() && !writer.hasRecord(BdaeFamily::Node, node.id)) {
        writer.bindRecord(BdaeFamily::Node, node.id);
    }
    PendingNode p{&node, node.children.empty() ? BdaeBuilder::kNoLabel : b.newLabel(),
                  node.instances.empty() ? BdaeBuilder::kNoLabel : b.newLabel(),
                  node.extra.empty() ? BdaeBuilder::kNoLabel : b.newLabel(),
                  node.isBillboard ? b.newLabel() : BdaeBuilder::kNoLabel};
    const size_t start = b.size();
    optionalString(b, node.id);
    optionalString(b, node.name);
    optionalString(b, node.scopeId);
    for (float v : node.position)
        b.f32(v);
    for (float v : node.rotation)
        b.f32(v);
    for (float v : node.scale)
        b.f32(v);
    b.i32(node.visible ? 1 : 0);
    // Lists are stored as a count and a rel, and an empty one gives 0 and a rel to nothing. extra
    // and billboard have no count, so the rel alone tells whether they exist.
    b.i32(static_cast<int32_t>(node.children.size()));
    b.rel32(p.children);
    b.i32(static_cast<int32_t>(node.instances.size()));
    b.rel32(p.instances);
    b.rel32(p.extra);
    b.rel32(p.billboard);
    b.zeros(kNodeRecordSize - (b.size() - start));
    return p;
}

void writeNodeData(BdaeSceneWriter& writer, const PendingNode& p) {
    BdaeBuilder& b = writer.builder();
    if (p.instances != BdaeBuilder::kNoLabel) {
        b.align(8);
        b.bind(p.instances);
        std::vector<Label> data;
        for (const BdaeInstance& instance : p.node->instances) {
            // A modular mesh entry points at its record (bdae_modular.h).
            const bool modular = instance.kind == BdaeInstanceKind::ModularSkinnedMesh;
            // A modular entry puts kNoLabel here, which keeps data parallel to the instances and
            // makes the second loop skip it. Its rel uses the writer's label for the record named
            // modular: plus the target.
            data.push_back(modular ? BdaeBuilder::kNoLabel : b.newLabel());
            b.i32(static_cast<int32_t>(instance.kind));
            b.rel32(modular ? writer.recordLabel(BdaeFamily::Other, "modular:" + instance.target)
                            : data.back());
        }
        for (size_t i = 0; i < data.size(); ++i) {
            if (data[i] == BdaeBuilder::kNoLabel) {
                continue;
            }
            writeInstanceData(writer, p.node->instances[i], data[i]);
        }
    }
    if (p.extra != BdaeBuilder::kNoLabel) {
        b.align(8);
        b.bind(p.extra);
        // The bytes are copied as they are, and their number is not stored in the node record.
        b.bytes(p.node->extra.data(), p.node->extra.size());
    }
    if (p.billboard != BdaeBuilder::kNoLabel) {
        const BdaeBillboard& billboard = p.node->billboard;
        b.align(8);
        b.bind(p.billboard);
        b.i32(billboard.mode);
        b.i32(billboard.facing);
        for (float v : billboard.front)
            b.f32(v);
        for (float v : billboard.up)
            b.f32(v);
    }
    // Children come last and recurse, so a subtree is complete before the data of the next sibling
    // begins.
    if (p.children != BdaeBuilder::kNoLabel) {
        writeNodeArray(writer, p.node->children, p.children);
    }
}

// Writes `nodes` as consecutive records bound at `first`, then what they
// refer to: instance entries and data, extra records and the child arrays.
void writeNodeArray(BdaeSceneWriter& writer, const std::vector<BdaeNode>& nodes, Label first) {
    BdaeBuilder& b = writer.builder();
    b.align(8);
    b.bind(first);
    // Two passes keep the 96-byte records adjacent. For two nodes the second record starts at
    // first + 96, and the data of both lies from first + 192 on. Whoever refers to the array
    // stores just its count and start, so nothing may come between the records.
    std::vector<PendingNode> pending;
    pending.reserve(nodes.size());
    for (const BdaeNode& node : nodes) {
        pending.push_back(writeNodeRecord(writer, node));
    }
    for (const PendingNode& p : pending) {
        writeNodeData(writer, p);
    }
}

// A level-of-detail tree record bound at `at` (own node embedded), then its
// level node records and child tree records.
void writeLodTreeRecord(BdaeSceneWriter& writer, const BdaeLodTree& tree, const std::string& file,
                        const std::string& target, Label at) {
    BdaeBuilder& b = writer.builder();
    b.align(8);
    b.bind(at);
    const size_t start = b.size();
    // The two pointers take 16 bytes, so the embedded node lies at offset 16 and ends at 112. Two
    // counts with their rels and a zero word then make 132, which leaves no padding.
    optionalString(b, file);
    if (target.empty()) {
        b.pointer(BdaeBuilder::kNoLabel);
    } else {
        url(b, target);
    }
    // The node's own data is held back until the tree record is finished; writing it here would
    // put it in the middle of the record.
    const PendingNode own = writeNodeRecord(writer, tree.node);
    const Label levels = tree.levelNodes.empty() ? BdaeBuilder::kNoLabel : b.newLabel();
    const Label children = tree.children.empty() ? BdaeBuilder::kNoLabel : b.newLabel();
    b.i32(static_cast<int32_t>(tree.levelNodes.size()));
    b.rel32(levels);
    b.i32(static_cast<int32_t>(tree.children.size()));
    b.rel32(children);
    b.i32(0);
    b.zeros(kLodTreeRecordSize - (b.size() - start));
    writeNodeData(writer, own);
    if (levels != BdaeBuilder::kNoLabel) {
        writeNodeArray(writer, tree.levelNodes, levels);
    }
    if (children != BdaeBuilder::kNoLabel) {
        b.align(8);
        b.bind(children);
        // Child trees are listed like instances, as pairs of kind and rel, and then written by
        // recursion. They are passed empty strings, so the file and target pointers of a child
        // record are null.
        std::vector<Label> records;
        for (size_t i = 0; i < tree.children.size(); ++i) {
            records.push_back(b.newLabel());
            b.i32(static_cast<int32_t>(BdaeInstanceKind::LodTree));
            b.rel32(records.back());
        }
        for (size_t i = 0; i < tree.children.size(); ++i) {
            writeLodTreeRecord(writer, tree.children[i], "", "", records[i]);
        }
    }
}

}  // namespace

void writeVisualScenes(BdaeSceneWriter& writer, const std::vector<BdaeVisualScene>& scenes) {
    BdaeBuilder& b = writer.builder();
    if (scenes.empty()) {
        return;
    }
    b.align(8);
    // Runs parallel to scenes, with kNoLabel for a scene without nodes. The 24-byte scene records
    // must be adjacent, so their node arrays wait until the table is complete.
    std::vector<Label> nodes;
    Label table = BdaeBuilder::kNoLabel;
    for (const BdaeVisualScene& scene : scenes) {
        const Label record = writer.bindRecord(BdaeFamily::VisualScene, scene.id);
        if (table == BdaeBuilder::kNoLabel) {
            table = record;
        }
        nodes.push_back(scene.nodes.empty() ? BdaeBuilder::kNoLabel : b.newLabel());
        optionalString(b, scene.id);
        optionalString(b, scene.name);
        b.i32(static_cast<int32_t>(scene.nodes.size()));
        b.rel32(nodes.back());
    }
    writer.setTable(kBdaeRootVisualScenes, static_cast<uint32_t>(scenes.size()), table);
    for (size_t i = 0; i < scenes.size(); ++i) {
        if (nodes[i] != BdaeBuilder::kNoLabel) {
            writeNodeArray(writer, scenes[i].nodes, nodes[i]);
        }
    }

    // The scene-instance list: one kind-6 entry per scene to build.
    std::vector<const BdaeVisualScene*> built;
    for (const BdaeVisualScene& scene : scenes) {
        if (scene.instantiate) {
            built.push_back(&scene);
        }
    }
    // Scenes that are not instantiated are still in the table above. If none is, the root entry
    // for the instance list is not set here.
    if (built.empty()) {
        return;
    }
    b.align(8);
    // This labels the current position, so it has to come after the alignment and before the first
    // entry.
    const Label list = b.here();
    std::vector<Label> data;
    for (size_t i = 0; i < built.size(); ++i) {
        data.push_back(b.newLabel());
        b.i32(static_cast<int32_t>(BdaeInstanceKind::VisualScene));
        b.rel32(data.back());
    }
    for (size_t i = 0; i < built.size(); ++i) {
        BdaeInstance instance;
        instance.kind = BdaeInstanceKind::VisualScene;
        instance.target = built[i]->id;
        writeInstanceData(writer, instance, data[i]);
    }
    writer.setTable(kBdaeRootSceneInstances, static_cast<uint32_t>(built.size()), list);
}

void writeLights(BdaeSceneWriter& writer, const std::vector<BdaeLight>& lights) {
    BdaeBuilder& b = writer.builder();
    if (lights.empty()) {
        return;
    }
    b.align(8);
    Label table = BdaeBuilder::kNoLabel;
    // Runs parallel to lights. The parameter blocks are written behind the table so that the light
    // records stay adjacent, and a light without parameters has kNoLabel and is passed over there.
    std::vector<Label> blocks;
    for (const BdaeLight& light : lights) {
        const Label record = writer.bindRecord(BdaeFamily::Light, light.id);
        if (table == BdaeBuilder::kNoLabel) {
            table = record;
        }
        blocks.push_back(light.hasParameters ? b.newLabel() : BdaeBuilder::kNoLabel);
        optionalString(b, light.id);
        b.pointer(BdaeBuilder::kNoLabel);
        b.u32(light.kind);
        for (const auto& color : light.colors)
            b.bytes(color.data(), color.size());
        b.f32(light.intensity);
        b.u16(light.extra1);
        b.u8(light.extra2);
        b.u8(light.extra3);
        for (uint32_t word : light.extraWords)
            b.u32(word);
        b.rel32(blocks.back());
    }
    writer.setTable(kBdaeRootLights, static_cast<uint32_t>(lights.size()), table);
    for (size_t i = 0; i < lights.size(); ++i) {
        if (blocks[i] == BdaeBuilder::kNoLabel) {
            continue;
        }
        const BdaeLight& light = lights[i];
        b.bind(blocks[i]);
        for (float v : light.attenuation)
            b.f32(v);
        b.f32(light.innerCone);
        b.f32(light.outerCone);
        b.f32(light.falloff);
        b.f32(light.aspectRatio);
    }
}

void writeCameras(BdaeSceneWriter& writer, const std::vector<BdaeCamera>& cameras) {
    BdaeBuilder& b = writer.builder();
    if (cameras.empty()) {
        return;
    }
    b.align(8);
    Label table = BdaeBuilder::kNoLabel;
    for (const BdaeCamera& camera : cameras) {
        const Label record = writer.bindRecord(BdaeFamily::Camera, camera.id);
        if (table == BdaeBuilder::kNoLabel) {
            table = record;
        }
        optionalString(b, camera.id);
        b.i32(camera.orthographic ? 1 : 0);
        b.f32(camera.fovOrHalfHeight);
        b.f32(camera.aspect);
        b.f32(camera.znear);
        b.f32(camera.zfar);
        for (float v : camera.up)
            b.f32(v);
        for (float v : camera.look)
            b.f32(v);
        // With three floats each in up and look, 52 bytes come before this word, and it moves the
        // target pointer to offset 56, a multiple of 8. The record is then 64 bytes, which keeps
        // the next one aligned as well.
        b.u32(0);
        if (camera.target.empty()) {
            b.pointer(BdaeBuilder::kNoLabel);
        } else {
            url(b, camera.target);
        }
    }
    writer.setTable(kBdaeRootCameras, static_cast<uint32_t>(cameras.size()), table);
}

}  // namespace kqtools
