// A scene for the game culler's tests and benchmark: nodes with any number
// of renderables, each with its own box, culling mode and visibility, that
// log the registrations they are asked for; a city of such boxes in blocks;
// and a camera path recorded over that city.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kqf/thread.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/scene/scene_node.h"
#include "vertix/video/material.h"

namespace culler_test {

using vertix::Ref;
using vertix::core::aabbox3df;
using vertix::core::vector3df;
namespace scene = vertix::scene;

// One registration: the node's id and the renderable index.
using SRegistration = std::pair<int32_t, uint32_t>;

struct SRenderable {
    aabbox3df box;
    uint32_t mode = scene::EAC_FRUSTUM_BOX;
    bool visible = true;
};

class CCullProbe : public scene::ISceneNode {
public:
    CCullProbe(int32_t id, const aabbox3df& box, uint32_t nodeMode, std::vector<SRegistration>* log)
        : ISceneNode(0, vector3df(0.0f, 0.0f, 0.0f), vertix::core::quaternion(),
                     vector3df(1.0f, 1.0f, 1.0f)),
          mBox(box),
          mLog(log) {
        setID(id);
        setNodeMode(nodeMode);
    }

    // The node's own culling mode (the flags' low bits) and box.
    void setNodeMode(uint32_t mode) {
        setFlags((getFlags() & ~scene::ESNF_CULLING_MASK) | (mode & scene::ESNF_CULLING_MASK));
    }
    void addRenderable(const aabbox3df& box, uint32_t mode, bool visible = true) {
        mItems.push_back({box, mode, visible});
    }

    void acceptVisitor(scene::ISceneNodeVisitor& visitor) override {
        if (registersFromVisitor) {
            // As the streamed city does: the whole node, once a frame, from
            // the culler's visit.
            getSceneManager()->addToRenderPass(this, nullptr, nullptr, kWholeNode,
                                               scene::ESNRP_SOLID);
        }
        for (uint32_t i = 0; i < mItems.size(); ++i) {
            visitor.visit(this, i);
        }
    }
    bool registerItem(uint32_t item) override {
        if (!kqf::Thread::IsMainThread()) {
            offFrameThread.fetch_add(1, std::memory_order_relaxed);
        }
        mLog->push_back({getID(), item});
        if (registersInManager) {
            getSceneManager()->addToRenderPass(this, nullptr, nullptr, item, scene::ESNRP_SOLID);
        }
        return true;
    }
    bool isVisible(uint32_t item) const override {
        return ISceneNode::isVisible(0) && (item >= mItems.size() || mItems[item].visible);
    }
    uint32_t getAutomaticCulling(uint32_t item) const override {
        return item < mItems.size() ? mItems[item].mode : 0;
    }
    void getWorldBoundingBox(uint32_t item, aabbox3df& box) override {
        box = item < mItems.size() ? mItems[item].box : mBox;
    }
    const aabbox3df& getWorldBoundingBox() override { return mBox; }
    const aabbox3df& getBoundingBox() const override { return mBox; }
    uint32_t getType() const override { return type; }
    Ref<scene::ISceneNode> clone() override { return nullptr; }

    uint32_t type = scene::makeTypeCode('c', 'p', 'r', 'b');
    // Registered items go into the scene manager's lists as well.
    bool registersInManager = false;
    // The visit registers the node itself first (data kWholeNode).
    bool registersFromVisitor = false;
    static constexpr uint64_t kWholeNode = ~uint64_t{0};
    // Registrations asked for on a thread other than the frame thread.
    static inline std::atomic<int32_t> offFrameThread{0};

private:
    aabbox3df mBox;
    std::vector<SRenderable> mItems;
    std::vector<SRegistration>* mLog;
};

inline Ref<CCullProbe> addProbe(scene::ISceneNode* parent, int32_t id, const aabbox3df& box,
                                uint32_t nodeMode, std::vector<SRegistration>* log) {
    Ref<CCullProbe> node(new CCullProbe(id, box, nodeMode, log));
    node->addRenderable(box, scene::EAC_FRUSTUM_BOX);
    parent->addChild(node.get());
    return node;
}

// How a city's boxes sit in the graph: one node each (with one renderable,
// the box itself) under their block's group node, or as the renderables of
// one node per block, as the streamed city presents its objects.
enum class ECityLayout { BoxNodes, BlockRenderables };

// A city of `count` boxes on the X-Y ground plane (z up), in blocks of 64:
// each block a node (culling mode `blockMode`) with the union of its boxes,
// and every box, in mode 2, either a child node of it with one renderable or
// one of its renderables. Heights vary so that some boxes are large.
inline void buildCity(scene::ISceneNode* root, int32_t count, std::vector<SRegistration>* log,
                      std::vector<aabbox3df>* boxes = nullptr, uint32_t blockMode = scene::EAC_BOX,
                      ECityLayout layout = ECityLayout::BoxNodes,
                      std::vector<Ref<CCullProbe>>* probes = nullptr) {
    constexpr int32_t kPerBlock = 64;
    constexpr float kSpacing = 40.0f;
    const int32_t blocks = (count + kPerBlock - 1) / kPerBlock;
    int32_t blocksPerRow = 1;
    while (blocksPerRow * blocksPerRow < blocks) {
        ++blocksPerRow;
    }
    int32_t id = 1;
    for (int32_t first = 0; first < count; first += kPerBlock) {
        const int32_t block = first / kPerBlock;
        const float bx = static_cast<float>(block % blocksPerRow) * 8.0f * kSpacing * 1.25f;
        const float by = static_cast<float>(block / blocksPerRow) * 8.0f * kSpacing * 1.25f;
        std::vector<aabbox3df> members;
        for (int32_t i = 0; i < kPerBlock && first + i < count; ++i) {
            const float x = bx + static_cast<float>(i % 8) * kSpacing;
            const float y = by + static_cast<float>(i / 8) * kSpacing;
            const float h = 10.0f + static_cast<float>((first + i) * 37 % 11) * 15.0f;
            members.emplace_back(x, y, 0.0f, x + 20.0f, y + 20.0f, h);
        }
        aabbox3df all = members.front();
        for (const aabbox3df& b : members) {
            all.addInternalBox(b);
        }
        Ref<CCullProbe> group(new CCullProbe(-block - 1, all, blockMode, log));
        root->addChild(group.get());
        if (probes != nullptr) {
            probes->push_back(group);
        }
        for (const aabbox3df& b : members) {
            if (layout == ECityLayout::BoxNodes) {
                Ref<CCullProbe> box = addProbe(group.get(), id++, b, scene::EAC_FRUSTUM_BOX, log);
                if (probes != nullptr) {
                    probes->push_back(box);
                }
            } else {
                group->addRenderable(b, scene::EAC_FRUSTUM_BOX);
            }
            if (boxes != nullptr) {
                boxes->push_back(b);
            }
        }
    }
}

// A camera path over the city: position and target, z up.
struct SCameraStep {
    vector3df position;
    vector3df target;
};

inline std::vector<SCameraStep> recordedCameraPath(int32_t steps) {
    std::vector<SCameraStep> path;
    for (int32_t i = 0; i < steps; ++i) {
        const float t = static_cast<float>(i);
        const vector3df at(200.0f + t * 90.0f, 300.0f + t * 55.0f, 60.0f + (i % 5) * 40.0f);
        const vector3df look(at.x + 400.0f * ((i % 3) - 1), at.y + 500.0f, 20.0f);
        path.push_back({at, look});
    }
    return path;
}

inline Ref<scene::CCameraSceneNode> makeCamera(scene::CSceneManager& manager) {
    Ref<scene::CCameraSceneNode> camera(new scene::CCameraSceneNode(-1, vector3df(0.0f, 0.0f, 0.0f),
                                                                    vector3df(0.0f, 0.0f, 100.0f)));
    manager.setCurrentCamera(camera.get());
    camera->updateView();
    return camera;
}

inline void placeCamera(scene::CCameraSceneNode& camera, const SCameraStep& step) {
    camera.setPosition(step.position);
    camera.setTarget(step.target);
    camera.setUpVector(vector3df(0.0f, 0.0f, 1.0f));
    camera.recomputeAbsoluteTransform(false, true);
    camera.updateView();
}

}  // namespace culler_test
