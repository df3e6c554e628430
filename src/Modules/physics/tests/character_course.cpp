/*
 * Turns the test block's scene into one triangle mesh with surface materials, sends fifty walkers
 * across it and records what they did as text and as a picture. Run reads both settings tables and
 * the scene first, and the builder bakes the node tree into a single collision record. That record
 * becomes the static body and is later drawn from above. In each frame the clock advances, the
 * world steps, and then the controllers update in index order. The tracks gathered there feed the
 * trace, its summary and the coloured lines drawn over the block.
 */
#include "character_course.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "character_controller.h"
#include "kqtools/bdae_source.h"
#include "param_group_set.h"
#include "physics_body.h"
#include "physics_factory.h"
#include "physics_ghost_body.h"
#include "physics_rigid_body.h"
#include "physics_shape.h"
#include "physics_world.h"
#include "settings_manager.h"
#include "vertix/io/memory_read_file.h"
#include "vertix/timer.h"
#include "walking_character.h"

namespace physics_course {
namespace {

constexpr const char* kLaneNames[kLanes] = {"riser30", "riser60", "ramp40", "slope50", "corner"};
// The low y edge of each lane. Walkers start 30 to 170 units above it, so lane 0 has its centres
// between y -570 and -430, and boxes 15 to either side still stay clear of the next lane at -350.
constexpr float kLaneLow[kLanes] = {-600, -350, -100, 150, 400};
// Half extents of a walker's box, so the full size is 30 x 30 x 80 and a centre at z 40 puts the
// bottom at z 0.
constexpr float kHalf[3] = {15, 15, 40};
constexpr float kSpeed = 150;

// --- The test block from its scene source -----------------------------------

struct Transform {
    btTransform frame = btTransform::getIdentity();
    btVector3 scale{1, 1, 1};
    // Children inherit the frame; a scale applies to the node's own meshes.
    btVector3 Apply(const btVector3& p) const { return frame * (p * scale); }
};

// Packs red into the lowest byte, then green, then blue: (64, 160, 48) becomes 0x30A040. The
// colour table and the scene materials must both go through this function, or the lookup between
// them finds nothing.
uint32_t ColourKey(const uint8_t rgb[3]) {
    return uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16;
}

// The material's first colour parameter as bytes; false when it has none.
bool FirstColour(const kqtools::BdaeMaterial& material, uint8_t rgb[3]) {
    // A colour value may arrive as bytes or as integers, and bytes win when both hold three or
    // more entries. A colour parameter with fewer than three of either is passed over and the
    // search goes on. When the result is false, rgb is left unwritten.
    for (const kqtools::BdaeParameter& p : material.parameters) {
        if (p.value.type != kqtools::kBdaeColor)
            continue;
        if (p.value.bytes.size() >= 3) {
            std::memcpy(rgb, p.value.bytes.data(), 3);
            return true;
        }
        if (p.value.ints.size() >= 3) {
            for (int i = 0; i < 3; ++i)
                rgb[i] = uint8_t(p.value.ints[i]);
            return true;
        }
    }
    return false;
}

// Flattens a node tree into one collision record. It holds references, so the scene, the colour
// map and the record must outlive it, and repeated AddNode calls keep appending to the same
// record.
struct Builder {
    const kqtools::BdaeScene& scene;
    const std::map<uint32_t, int32_t>& colours;
    CollisionMeshRecord& record;

    // Returns a slot in record.materialIds, not the material id itself. If the first two surfaces
    // met have ids 2 and 1, the list becomes {2, 1} and the calls return 0 and 1. A surface
    // without a match gets id 0, which takes a slot like the others.
    int32_t MaterialIndex(const std::string& materialId) {
        std::string id = materialId;
        if (!id.empty() && id[0] == '#')
            id.erase(0, 1);
        int32_t material = 0;
        // The loop runs to the end, so if several scene materials share the id, the last one that
        // has a colour decides.
        for (const kqtools::BdaeMaterial& m : scene.materials) {
            uint8_t rgb[3];
            if (m.id == id && FirstColour(m, rgb)) {
                auto found = colours.find(ColourKey(rgb));
                material = found != colours.end() ? found->second : 0;
            }
        }
        auto at = std::find(record.materialIds.begin(), record.materialIds.end(), material);
        if (at != record.materialIds.end())
            return int32_t(at - record.materialIds.begin());
        record.materialIds.push_back(material);
        return int32_t(record.materialIds.size() - 1);
    }

    void AddGeometry(const kqtools::BdaeInstance& instance, const Transform& at) {
        std::string target = instance.target;
        if (!target.empty() && target[0] == '#')
            target.erase(0, 1);
        for (const kqtools::BdaeGeometry& geometry : scene.geometries) {
            if (geometry.name != target)
                continue;
            // Positions are the stream with semantic 0 and three components; the last such stream
            // is taken. Without one the method returns before it has touched the record, so no
            // stray indices are left behind.
            const kqtools::BdaeVertexStream* positions = nullptr;
            for (const auto& s : geometry.streams) {
                if (s.semantic == 0 && s.components == 3)
                    positions = &s;
            }
            if (positions == nullptr)
                return;
            // Group indices count from the geometry's own first vertex, so they are shifted by the
            // vertices already stored. With 24 floats in the record the base is 8, and index 2
            // becomes 10. It has to be read before the new vertices are added.
            const int32_t base = int32_t(record.vertices.size() / 3);
            // The bound v + 2 leaves out an incomplete triple at the end. The transform is baked
            // in here, which is why the shape can later be created with a scale of 1.
            for (size_t v = 0; v + 2 < positions->values.size(); v += 3) {
                const btVector3 p = at.Apply(btVector3(
                    positions->values[v], positions->values[v + 1], positions->values[v + 2]));
                record.vertices.insert(record.vertices.end(), {p.x(), p.y(), p.z()});
            }
            for (size_t g = 0; g < geometry.groups.size(); ++g) {
                // Groups and instance materials are paired by position. A skipped group still uses
                // up its number, so the groups after it keep their own material.
                const kqtools::BdaePrimitiveGroup& group = geometry.groups[g];
                if (group.primitive != 0)
                    continue;
                const std::string bound =
                    g < instance.materials.size() ? instance.materials[g].material : std::string();
                const int32_t material = MaterialIndex(bound);
                // Each complete index triple adds three indices, one material slot and one to the
                // count. These must grow together, because DrawBlock finds triangle t at indices t
                // * 3 and its slot at triangleMaterials[t].
                for (size_t i = 0; i + 2 < group.indices.size(); i += 3) {
                    for (int c = 0; c < 3; ++c)
                        record.indices.push_back(base + int32_t(group.indices[i + c]));
                    record.triangleMaterials.push_back(uint8_t(material));
                    ++record.triangleCount;
                }
            }
        }
    }

    // Walks the tree depth first, composing the parent's frame with the node's own rotation and
    // position. Children get the frame without the scale: under a parent at x 100 with scale 2, an
    // unrotated child at x 10 lands at 110, not 120.
    void AddNode(const kqtools::BdaeNode& node, const btTransform& parent) {
        Transform at;
        at.frame =
            parent * btTransform(btQuaternion(node.rotation[0], node.rotation[1], node.rotation[2],
                                              node.rotation[3]),
                                 btVector3(node.position[0], node.position[1], node.position[2]));
        at.scale.setValue(node.scale[0], node.scale[1], node.scale[2]);
        for (const kqtools::BdaeInstance& instance : node.instances) {
            if (instance.kind == kqtools::BdaeInstanceKind::Geometry)
                AddGeometry(instance, at);
        }
        for (const kqtools::BdaeNode& child : node.children)
            AddNode(child, at.frame);
    }
};

// A settings table read from a file; null when the file cannot be read.
std::unique_ptr<CParamGroupSet> ReadTable(const std::string& path) {
    // Binary mode passes the bytes on unchanged. Null is returned when the file cannot be opened;
    // an empty file still yields a table object.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return nullptr;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
        text.append(buffer, n);
    std::fclose(file);
    auto table = std::make_unique<CParamGroupSet>();
    // The reader is given a pointer into `text`, which is declared earlier in this function and so
    // is destroyed after it.
    vertix::Ref<vertix::io::IReadFile> in(new vertix::io::CMemoryReadFile(
        text.data(), static_cast<int64_t>(text.size()), path.c_str(), false));
    table->LoadFromXml(in.get());
    return table;
}

// Builds the map from packed colour to material number out of the table's named groups. Groups
// without a usable colour or number are skipped, and a table that yields no entry at all counts as
// a failure.
bool ReadColourTable(const std::string& path, std::map<uint32_t, int32_t>& colours) {
    std::unique_ptr<CParamGroupSet> table = ReadTable(path);
    if (!table)
        return false;
    for (const auto& [name, block] : table->Groups()) {
        if (name == "__UNGROUPED__")
            continue;
        const int32_t offset = block.FindOffset(FixedString128("RGB"));
        int32_t id = 0;
        // The order of these tests matters: a negative offset stops before TypeAt is asked, and
        // the type is known to be a three-float vector before twelve bytes are copied from the
        // payload.
        if (offset < 0 || block.TypeAt(offset) != kParamVector3d ||
            !block.GetInt(FixedString128("real"), id)) {
            continue;
        }
        float rgb[3];
        std::memcpy(rgb, block.PayloadAt(offset), sizeof(rgb));
        // The fraction is cut off and the low eight bits are kept, so 127.9 gives 127 and 256
        // gives 0. The key must equal the one made from a scene colour exactly; there is no
        // nearest match.
        const uint8_t bytes[3] = {uint8_t(int(rgb[0]) & 255), uint8_t(int(rgb[1]) & 255),
                                  uint8_t(int(rgb[2]) & 255)};
        // If two groups share a colour, the later one in the table's order replaces the earlier.
        colours[ColourKey(bytes)] = id;
    }
    return !colours.empty();
}

// --- The characters -----------------------------------------------------------


// --- The picture ------------------------------------------------------------

constexpr int kPicture = 400;
// With 400 pixels for 1600 units, one pixel covers 4 x 4 units.
constexpr float kExtent = 800;  // the picture spans -800..800 on x and y

// Sets one opaque pixel from world coordinates, with x to the right and y upwards: (0, 0) falls on
// pixel (200, 200). Points outside the picture are dropped, and that includes x = 800, which would
// be column 400.
void Plot(platform::Image& image, float x, float y, const uint8_t rgb[3]) {
    // Floor rather than a plain cast: x = -801 gives -0.25, which a cast would turn into column 0
    // and draw on the border, while floor gives -1 and the point is dropped.
    const int px = int(std::floor((x + kExtent) * kPicture / (2 * kExtent)));
    const int py = int(std::floor((kExtent - y) * kPicture / (2 * kExtent)));
    if (px < 0 || py < 0 || px >= kPicture || py >= kPicture)
        return;
    uint8_t* p = &image.rgba[(size_t(py) * kPicture + px) * 4];
    p[0] = rgb[0];
    p[1] = rgb[1];
    p[2] = rgb[2];
    p[3] = 255;
}

// Fills the upward faces of the block seen from above, lower faces first,
// brighter the higher they stand; concrete grey, grass green.
void DrawBlock(platform::Image& image, const CollisionMeshRecord& record) {
    struct Face {
        btVector3 c[3];
        float top;
        int32_t material;
    };
    std::vector<Face> faces;
    for (int32_t t = 0; t < record.triangleCount; ++t) {
        Face f;
        for (int k = 0; k < 3; ++k) {
            const int32_t v = record.indices[size_t(t) * 3 + k];
            f.c[k].setValue(record.vertices[size_t(v) * 3], record.vertices[size_t(v) * 3 + 1],
                            record.vertices[size_t(v) * 3 + 2]);
        }
        // The z part of the normal is positive for triangles wound counter-clockwise as seen from
        // above. Undersides and vertical walls are dropped here, and the edge test further down
        // relies on this winding.
        const btVector3 n = (f.c[1] - f.c[0]).cross(f.c[2] - f.c[0]);
        if (n.z() <= 0)
            continue;
        f.top = std::max({f.c[0].z(), f.c[1].z(), f.c[2].z()});
        // Two lookups: the triangle holds a slot, and the slot leads to the material id.
        f.material = record.materialIds[record.triangleMaterials[size_t(t)]];
        faces.push_back(f);
    }
    // Higher faces are painted over lower ones. Faces with equal tops keep their order in the
    // record, so where they overlap the result is the same on each run, which the comparison with
    // the golden picture needs.
    std::stable_sort(faces.begin(), faces.end(),
                     [](const Face& a, const Face& b) { return a.top < b.top; });
    const float cell = 2 * kExtent / kPicture;
    for (const Face& f : faces) {
        const uint8_t base[3] = {uint8_t(f.material == 2 ? 64 : 128),
                                 uint8_t(f.material == 2 ? 160 : 128),
                                 uint8_t(f.material == 2 ? 48 : 128)};
        // Brightness rises with the face's highest corner: 0.45 at z 0 or below, 0.725 at 150 and
        // 1 from 300 up. Grey 128 at height 150 is therefore stored as 92.
        const float light = 0.45f + 0.55f * std::clamp(f.top / 300.0f, 0.0f, 1.0f);
        const uint8_t rgb[3] = {uint8_t(base[0] * light), uint8_t(base[1] * light),
                                uint8_t(base[2] * light)};
        const float x0 = std::min({f.c[0].x(), f.c[1].x(), f.c[2].x()});
        const float x1 = std::max({f.c[0].x(), f.c[1].x(), f.c[2].x()});
        const float y0 = std::min({f.c[0].y(), f.c[1].y(), f.c[2].y()});
        const float y1 = std::max({f.c[0].y(), f.c[1].y(), f.c[2].y()});
        // Samples lie at pixel centres. For y0 = -5 and a cell of 4 the first sample is -8 + 2 =
        // -6, slightly outside the face; the edge test rejects such samples.
        for (float y = std::floor(y0 / cell) * cell + cell / 2; y <= y1; y += cell) {
            for (float x = std::floor(x0 / cell) * cell + cell / 2; x <= x1; x += cell) {
                // Inside when on the same side of all three edges (seen from above).
                bool inside = true;
                for (int k = 0; k < 3 && inside; ++k) {
                    const btVector3& a = f.c[k];
                    const btVector3& b = f.c[(k + 1) % 3];
                    // Zero counts as inside, so a centre exactly on an edge shared by two
                    // triangles is not left unpainted.
                    inside = (b.x() - a.x()) * (y - a.y()) - (b.y() - a.y()) * (x - a.x()) >= 0;
                }
                if (inside)
                    Plot(image, x, y, rgb);
            }
        }
    }
}

// Draws each path as closely spaced dots in its lane's colour. Later tracks cover earlier ones
// where they cross.
void DrawTracks(platform::Image& image, const std::vector<Track>& tracks) {
    static const uint8_t kLaneColours[kLanes][3] = {
        {230, 40, 40}, {255, 150, 0}, {250, 240, 60}, {40, 220, 230}, {230, 60, 230}};
    for (const Track& track : tracks) {
        for (size_t i = 1; i < track.positions.size(); ++i) {
            const auto& a = track.positions[i - 1];
            const auto& b = track.positions[i];
            // Dots are less than 2 units apart, under the 4 units of a pixel, so lines have no
            // gaps. A frame's walk of 4.95 units gives 3 steps. The added 1 keeps the division
            // below valid when a walker has not moved.
            const int steps = 1 + int(std::hypot(b[0] - a[0], b[1] - a[1]) / 2);
            for (int s = 0; s <= steps; ++s) {
                const float u = float(s) / float(steps);
                Plot(image, a[0] + (b[0] - a[0]) * u, a[1] + (b[1] - a[1]) * u,
                     kLaneColours[track.lane]);
            }
        }
    }
}

// The attribute lets the compiler check the arguments from the third on against the format string.
void Append(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& text, const char* format, ...) {
    // One call adds at most 255 characters; vsnprintf cuts off the rest, including a newline at
    // the end.
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    text += line;
}

// Rounded to whole units, with no negative zero: the trace compares as text.
int Whole(float v) {
    // Halves round away from zero: 70.5 becomes 71, and -0.4 becomes plain 0.
    return int(std::lround(v));
}

}  // namespace

// The failure returns come before the result is touched. The tracks and the picture's pixels are
// replaced, but the trace is appended to, so the caller should pass a fresh Result.
bool Run(const std::string& sceneSource, const std::string& settingsFolder, Result& result,
         std::string* error) {
    const std::string materialsFile = settingsFolder + "/bullet_materials.xml";
    std::unique_ptr<CParamGroupSet> iterations = ReadTable(settingsFolder + "/PhyIters.xml");
    if (!iterations) {
        if (error)
            *error = "cannot read " + settingsFolder + "/PhyIters.xml";
        return false;
    }
    // The controllers read their iterations from the game's settings, as
    // the game does: the demo's own table.
    CSettingsManager settings;
    // The manager is a local declared before the characters, so it outlives the controllers. The
    // table is moved in, and `iterations` is null from here on.
    settings.AdoptTable("PhyIters", std::move(iterations));
    std::map<uint32_t, int32_t> colours;
    if (!ReadColourTable(materialsFile, colours)) {
        if (error)
            *error = "cannot read the materials table " + materialsFile;
        return false;
    }
    kqtools::BdaeScene scene;
    if (!kqtools::readBdaeSourceFile(sceneSource, scene, error))
        return false;
    // The builder loop below reads visualScenes[0], so an empty list has to be refused first.
    if (scene.visualScenes.empty()) {
        if (error)
            *error = sceneSource + " holds no visual scene";
        return false;
    }
    CollisionMeshRecord record;
    record.name = "testblock";
    Builder builder{scene, colours, record};
    for (const kqtools::BdaeNode& node : scene.visualScenes[0].nodes) {
        builder.AddNode(node, btTransform::getIdentity());
    }

    CPhysicsFactory factory;
    CPhysicsWorld* world = factory.GetWorld();
    // The game moves its characters itself: no gravity, one step a frame.
    world->SetGravity({0, 0, 0});
    world->SetMaxSubSteps(0);
    // The block goes in with scale 1 because node scales are already in the vertices. The record
    // is kept, as the picture is drawn from it after the run.
    CPhysicsRigidBody* block = factory.CreateRigidBody(factory.CreateShape(record, {1, 1, 1}));
    world->AddBody(block);

    // Takes full sizes, hence the doubling of the half extents. All characters share this one box
    // shape.
    CPhysicsShape* box = factory.CreateShape(0, 0, 2 * kHalf[0], 2 * kHalf[1], 2 * kHalf[2]);
    // The controller keeps working with the walker it was built from, so the walker sits on the
    // heap and its address survives when this struct is moved into the vector. The controller is
    // declared last and is thus destroyed before the walker. The body is a plain pointer that goes
    // back to the factory at the end.
    struct Character {
        std::unique_ptr<CWalkingCharacter> walker;
        CPhysicsGhostBody* body;
        std::unique_ptr<CCharacterController> controller;
    };
    std::vector<Character> characters;
    result.tracks.assign(kCharacters, Track());
    for (int k = 0; k < kCharacters; ++k) {
        // Ten characters to a lane, in two rows of five. Character 37 is in lane 3, row 1, column
        // 2 and starts at x -380, y 250.
        const int lane = k / 10, row = (k % 10) / 5, column = k % 5;
        // The corner's walkers start nearer: they walk it diagonally.
        const float x = (lane == kLanes - 1 ? 100.0f : -300.0f) - 80.0f * row;
        const float y = kLaneLow[lane] + 30.0f + 35.0f * column;
        Character c;
        c.walker = std::make_unique<CWalkingCharacter>(kHalf[2]);
        // The factors 0.8 and 0.6 keep the diagonal speed at 150: (120, 90) has that length.
        c.walker->velocity = lane == kLanes - 1 ? btVector3(kSpeed * 0.8f, kSpeed * 0.6f, 0)
                                                : btVector3(kSpeed, 0, 0);
        c.body = factory.CreateGhostBody(box);
        // The box starts with its bottom at z 0.5.
        c.body->SetPosition({x, y, kHalf[2] + 0.5f});
        c.body->SetCollisionFilter(2, 1);
        world->AddBody(c.body);
        c.walker->world = world;
        c.walker->body = c.body;
        c.controller =
            std::make_unique<CCharacterController>(c.walker.get(), c.body->GetGhostObject());
        result.tracks[k].lane = lane;
        // The start goes in before the first frame, so a finished track holds 181 positions, one
        // more than kFrames.
        result.tracks[k].positions.push_back({x, y, kHalf[2] + 0.5f});
        characters.push_back(std::move(c));
    }

    std::string& trace = result.trace;
    Append(trace, "# %d characters on the test block, %d frames of %u ms\n", kCharacters, kFrames,
           kFrameMs);
    // The framework clock drives the run: each frame advances it by one
    // frame time, and the controllers see the time that passed.
    vertix::CTimer::setTime(0);
    uint64_t last = vertix::CTimer::getTime();
    for (int frame = 1; frame <= kFrames; ++frame) {
        vertix::CTimer::setTime(last + kFrameMs);
        const uint64_t now = vertix::CTimer::getTime();
        const uint32_t elapsed = uint32_t(now - last);
        const float dt = float(elapsed) / 1000.0f;
        last = now;
        // The world steps once, before the controllers of this frame run. Changing this order
        // would change the contacts they work with, and so the golden trace.
        world->Step(elapsed);
        btCollisionWorld* collision = world->GetDynamicsWorld();
        for (int k = 0; k < kCharacters; ++k) {
            Character& c = characters[k];
            Track& track = result.tracks[k];
            c.walker->dt = dt;
            c.controller->updateAction(collision, dt);
            const btVector3 p = c.body->GetGhostObject()->getWorldTransform().getOrigin();
            track.positions.push_back({p.x(), p.y(), p.z()});
            // Taken from positions after an update; the starting height does not count.
            track.maxZ = std::max(track.maxZ, float(p.z()));
            const CharacterContactReport& r = c.walker->report;
            // Counts frames with a side contact, not separate walls. The normal of the last such
            // frame stays when later frames have none.
            if (r.sideHit) {
                ++track.sideHits;
                track.lastSideNormal = {r.sideNormal.x(), r.sideNormal.y(), r.sideNormal.z()};
            }
            // Judged after the update, once a frame: each frame in which the hold reads 1 adds one
            // step up.
            if (c.controller->RecoveryHold() == 1)
                ++track.stepUps;
            if (r.groundHit && std::find(track.groundMaterials.begin(), track.groundMaterials.end(),
                                         r.groundMaterial) == track.groundMaterials.end()) {
                track.groundMaterials.push_back(r.groundMaterial);
            }
        }
        // Thirty frames are 0.99 s, so 180 frames give six blocks, from "t 0.99" to "t 5.94".
        if (frame % 30 == 0) {
            Append(trace, "t %.2f\n", frame * kFrameMs / 1000.0);
            for (int k = 0; k < kCharacters; ++k) {
                const auto& p = result.tracks[k].positions.back();
                const CharacterContactReport& r = characters[k].walker->report;
                // The last number depends on the word before it: milliseconds in the air after
                // "air", the material id after "ground". A line looks like "c07 -52 -500 41 ground
                // 1".
                Append(trace, "c%02d %d %d %d %s%d\n", k, Whole(p[0]), Whole(p[1]), Whole(p[2]),
                       r.falling ? "air " : "ground ", r.falling ? r.airTimeMs : r.groundMaterial);
            }
        }
    }
    Append(trace, "summary\n");
    for (int k = 0; k < kCharacters; ++k) {
        const Track& t = result.tracks[k];
        std::string materials;
        for (int32_t m : t.groundMaterials)
            materials += (materials.empty() ? "" : ",") + std::to_string(m);
        // Small parts of the normal are set to zero first; otherwise -0.003 would print as "-0.00"
        // and a tiny change of sign would alter the text.
        Append(trace, "c%02d %s top %d steps %d side %d normal %.2f %.2f %.2f ground %s\n", k,
               kLaneNames[t.lane], Whole(t.maxZ), t.stepUps, t.sideHits,
               std::fabs(t.lastSideNormal[0]) < 0.005f ? 0.0f : t.lastSideNormal[0],
               std::fabs(t.lastSideNormal[1]) < 0.005f ? 0.0f : t.lastSideNormal[1],
               std::fabs(t.lastSideNormal[2]) < 0.005f ? 0.0f : t.lastSideNormal[2],
               materials.c_str());
    }

    // Each ghost leaves the world before the factory destroys it, so the world is not left holding
    // a destroyed body.
    for (Character& c : characters) {
        world->RemoveBody(c.body);
        factory.DestroyGhostBody(c.body);
    }
    world->RemoveBody(block);

    platform::Image& picture = result.picture;
    picture.width = kPicture;
    picture.height = kPicture;
    picture.rgba.assign(size_t(kPicture) * kPicture * 4, 0);
    for (size_t i = 0; i < picture.rgba.size(); i += 4) {
        picture.rgba[i] = 24;
        picture.rgba[i + 1] = 28;
        picture.rgba[i + 2] = 36;
        picture.rgba[i + 3] = 255;
    }
    // The tracks go on last, or the block's faces would cover them.
    DrawBlock(picture, record);
    DrawTracks(picture, result.tracks);
    return true;
}

}  // namespace physics_course
