// Scene-node factories: the scene manager creates nodes by type code or type
// name by asking its factories, the most recently added first.
#pragma once

#include <cstdint>

#include "vertix/ref_counted.h"

namespace vertix::scene {

class ISceneNode;

class INodeFactory : public virtual IRefCounted {
public:
    // The node of that type, adopted by parent when one is given; null when
    // the factory does not make the type.
    virtual Ref<ISceneNode> createNode(uint32_t typeCode, ISceneNode* parent) = 0;
    virtual Ref<ISceneNode> createNodeByName(const char* typeName, ISceneNode* parent) = 0;
    virtual uint32_t getTypeCount() const = 0;
    // "unkn" when the index is out of range.
    virtual uint32_t getTypeCode(uint32_t index) const = 0;
    // Null when the index is out of range.
    virtual const char* getTypeName(uint32_t index) const = 0;
    virtual const char* getTypeNameOfCode(uint32_t typeCode) const = 0;

protected:
    ~INodeFactory() override = default;
};

}  // namespace vertix::scene
