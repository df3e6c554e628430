// Test doubles for the geometry code: a buffer over host memory that counts
// what the driver side would have been asked, a material with a table of
// parameter values, and a scene node with a settable transformation.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "vertix/scene/scene_node.h"
#include "vertix/video/buffer.h"
#include "vertix/video/material_renderer.h"
#include "vertix/video/vertex_streams.h"

namespace vertix::test {

// The driver hooks do nothing beyond counting, so what a test reads or writes is the client memory
// given to the base class. The constructor is protected: tests go through create, or derive from
// this class as the buffer count test does.
class HostBuffer : public video::IBuffer {
public:
    static Ref<HostBuffer> create(uint32_t size, video::E_BUFFER_TYPE type = video::EBT_VERTEX) {
        SDescription description;
        description.type = type;
        description.size = size;
        // A size of 0 still allocates one byte, so bytes() has an array to point to. The trailing
        // parentheses zero the memory, which lets tests rely on untouched bytes being 0.
        description.clientData = new uint8_t[size == 0 ? 1 : size]();
        description.ownsData = true;
        return Ref<HostBuffer>(new HostBuffer(description));
    }

    uint8_t* bytes() { return static_cast<uint8_t*>(getClientData()); }
    template <typename T>
    T at(size_t byteOffset) {
        // Copying bytes allows offsets that are not aligned for T, such as a float at offset 2. T
        // must be trivially copyable, and the caller keeps byteOffset plus the size of T within
        // the buffer.
        T value;
        std::memcpy(&value, bytes() + byteOffset, sizeof value);
        return value;
    }
    template <typename T>
    void put(size_t byteOffset, T value) {
        std::memcpy(bytes() + byteOffset, &value, sizeof value);
    }

    // Counts calls that reach mapImpl, not calls to map.
    int maps = 0;

protected:
    explicit HostBuffer(const SDescription& description) : IBuffer(nullptr, description) {}
    void* mapImpl(video::E_BUFFER_MAP_ACCESS, uint32_t, uint32_t, uint32_t) override {
        ++maps;
        return nullptr;
    }
    void unmapImpl() override {}
    void setSubDataImpl(uint32_t, uint32_t, const void*, uint32_t, uint32_t) override {}
};

using ParameterValue =
    std::variant<core::vector2d<float>, core::vector3d<float>, core::vector4d<float>,
                 core::CMatrix3<float>, core::CMatrix4<float>,
                 boost::intrusive_ptr<video::ITexture>, video::SColor>;

// A value is found by its id and its exact type. The overloads differ only in the type of out,
// from which read deduces the alternative to look for.
class TableMaterial : public video::detail::IMaterialParameterReader {
public:
    explicit TableMaterial(const video::CMaterialRenderer* renderer = nullptr)
        : renderer_(renderer) {}

    // Tests fill this directly. Each id holds one value, so storing another type under the same id
    // replaces the first.
    std::map<uint16_t, ParameterValue> values;

    bool getParameter(uint16_t id, uint32_t i, core::vector2d<float>& out) const override {
        return read(id, i, out);
    }
    bool getParameter(uint16_t id, uint32_t i, core::vector3d<float>& out) const override {
        return read(id, i, out);
    }
    bool getParameter(uint16_t id, uint32_t i, core::vector4d<float>& out) const override {
        return read(id, i, out);
    }
    bool getParameter(uint16_t id, uint32_t i, core::CMatrix3<float>& out) const override {
        return read(id, i, out);
    }
    bool getParameter(uint16_t id, uint32_t i, core::CMatrix4<float>& out) const override {
        return read(id, i, out);
    }
    bool getParameter(uint16_t id, uint32_t i,
                      boost::intrusive_ptr<video::ITexture>& out) const override {
        return read(id, i, out);
    }
    bool getParameter(uint16_t id, uint32_t i, video::SColor& out) const override {
        return read(id, i, out);
    }
    const video::CMaterialRenderer* getMaterialRenderer() const override { return renderer_; }
    void setRenderer(const video::CMaterialRenderer* renderer) { renderer_ = renderer; }

private:
    template <typename T>
    bool read(uint16_t id, uint32_t index, T& out) const {
        auto it = values.find(id);
        // Only element 0 exists, and nothing is converted: a stored vector3d is not found when a
        // vector4d is asked for. The end test must come before the iterator is used. On failure
        // out keeps its old value.
        if (index != 0 || it == values.end() || !std::holds_alternative<T>(it->second)) {
            return false;
        }
        out = std::get<T>(it->second);
        return true;
    }

    // A plain pointer that holds no reference, so the renderer must outlive its use through this
    // material. It may be null.
    const video::CMaterialRenderer* renderer_;
};

class PlacedNode : public scene::ISceneNode {
public:
    // The matrix goes only into the absolute transformation; the base class still gets a zero
    // position and unit scale.
    explicit PlacedNode(const core::CMatrix4<float>& m)
        : scene::ISceneNode(0, core::vector3d<float>(0.0f, 0.0f, 0.0f), core::quaternion(),
                            core::vector3d<float>(1.0f, 1.0f, 1.0f)) {
        absoluteTransformation_ = m;
    }
    // The box is default-constructed and never changed, so it does not follow the matrix.
    const core::aabbox3d<float>& getBoundingBox() const override { return box_; }
    // Cloning yields null, so this node does not suit tests that copy a scene.
    Ref<scene::ISceneNode> clone() override { return nullptr; }

private:
    core::aabbox3d<float> box_;
};

}  // namespace vertix::test
