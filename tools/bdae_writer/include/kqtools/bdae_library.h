// Writers of the root-directory tables that tie a scene file to others: the
// external files whose scenes it includes, the bindings that attach their
// nodes to this scene's nodes, and the node links registered at load.
//
// Layouts (offsets in bytes; texts are 8-byte pointer fields):
//   external file (8): pointer to a path relative to this file's directory.
//   binding (16): +0 UID of a node of this file's scene, +8 UID of the node of
//     an including scene it is attached to.
//   node link (16): +0 "#" + first node name, +8 s32 entry count, +12 rel to
//     the entries; entry (16): +0 "#" + second node name, +8 f32 value, +12
//     s32 flag.
// The animation-block table and the clip library stay empty: nothing writes
// animations yet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kqtools/bdae_scene_writer.h"

namespace kqtools {

// Root-directory tables.
constexpr uint32_t kBdaeRootExternalFiles = 0xD4;
constexpr uint32_t kBdaeRootBindings = 0xDC;
constexpr uint32_t kBdaeRootNodeLinks = 0xFC;

// Record sizes.
constexpr uint32_t kBdaeExternalFileSize = 8;
constexpr uint32_t kBdaeBindingSize = 16;
constexpr uint32_t kBdaeNodeLinkSize = 16;
constexpr uint32_t kBdaeNodeLinkEntrySize = 16;

struct BdaeNodeBinding {
    // UID of the node of this file's scene.
    std::string node;
    // UID of the node of the including scene it hangs under.
    std::string target;
};

struct BdaeNodeLinkEntry {
    // The second node, by name (no '#').
    std::string node;
    float value = 0.0f;
    bool flag = false;
};

struct BdaeNodeLink {
    // The first node, by name (no '#').
    std::string node;
    std::vector<BdaeNodeLinkEntry> entries;
};

// Everything of this family a scene source says.
struct BdaeLibrary {
    std::vector<std::string> externalFiles;
    std::vector<BdaeNodeBinding> bindings;
    std::vector<BdaeNodeLink> nodeLinks;
};

void writeExternalFiles(BdaeSceneWriter& writer, const std::vector<std::string>& paths);
void writeBindings(BdaeSceneWriter& writer, const std::vector<BdaeNodeBinding>& bindings);
void writeNodeLinks(BdaeSceneWriter& writer, const std::vector<BdaeNodeLink>& links);
// The three above; an empty list leaves its table empty.
void writeLibrary(BdaeSceneWriter& writer, const BdaeLibrary& library);

}  // namespace kqtools
