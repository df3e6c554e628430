// The node factory every scene manager registers first: it knows the
// engine's built-in node types by four-character code and by name, and
// builds the cube and sphere meshes itself. Owned by the scene manager's
// factory list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vertix/io/file_system.h"
#include "vertix/scene/node_factory.h"
#include "vertix/scene/scene_node.h"

namespace vertix::scene {

inline constexpr uint32_t kTypeCube = makeTypeCode('c', 'u', 'b', 'e');
inline constexpr uint32_t kTypeSphere = makeTypeCode('s', 'p', 'h', 'r');
inline constexpr uint32_t kTypeText = makeTypeCode('t', 'e', 'x', 't');
inline constexpr uint32_t kTypeTerrain = makeTypeCode('t', 'e', 'r', 'r');
inline constexpr uint32_t kTypeSkyBox = makeTypeCode('s', 'k', 'y', '_');
inline constexpr uint32_t kTypeShadowVolume = makeTypeCode('s', 'h', 'd', 'w');
inline constexpr uint32_t kTypeBillboard = makeTypeCode('b', 'i', 'l', 'l');

class CBuiltinNodeFactory : public INodeFactory {
public:
    // The manager is not referenced (it owns the factory); the file system is.
    CBuiltinNodeFactory(CSceneManager* manager, io::CFileSystem* fileSystem);

    Ref<ISceneNode> createNode(uint32_t typeCode, ISceneNode* parent) override;
    // Names compare exactly, case included.
    Ref<ISceneNode> createNodeByName(const char* typeName, ISceneNode* parent) override;
    uint32_t getTypeCount() const override { return static_cast<uint32_t>(types_.size()); }
    uint32_t getTypeCode(uint32_t index) const override;
    const char* getTypeName(uint32_t index) const override;
    const char* getTypeNameOfCode(uint32_t typeCode) const override;

protected:
    ~CBuiltinNodeFactory() override = default;

private:
    struct SType {
        uint32_t code;
        std::string name;
    };

    CSceneManager* manager_;
    Ref<io::CFileSystem> fileSystem_;
    std::vector<SType> types_;
};

}  // namespace vertix::scene
