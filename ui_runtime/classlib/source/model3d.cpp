// Model3D: the private scene, loading, placement and drawing, child models,
// lights, techniques and teardown. The tracks and the package's natives are
// in model3d_package.cpp.
#include "ui/classlib/model3d.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/display/root.h"
#include "ui/render/render_handler.h"
#include "ui/script/as_array.h"
#include "ui/script/host.h"
#include "ui/script/swf_string.h"
#include "vertix/animation/animation_set.h"
#include "vertix/animation/animator_player.h"
#include "vertix/animation/animator_set.h"
#include "vertix/animation/clip_timeline.h"
#include "vertix/collada/binary_resource_file_manager.h"
#include "vertix/collada/collada_database.h"
#include "vertix/collada/collada_scene_node.h"
#include "vertix/collada/root_scene_node.h"
#include "vertix/collada/scene_construction.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/light_scene_node.h"
#include "vertix/scene/scene_culler.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/video/light.h"
#include "vertix/video/material.h"
#include "vertix/video/material_renderer.h"

namespace swf {

namespace {

using vertix::Ref;
namespace scene = vertix::scene;
namespace collada = vertix::collada;
namespace core = vertix::core;

// The model's scene is built with the file's own animators attached.
constexpr uint32_t kModelConstructFlags = collada::kConstructAnimators;
constexpr float kFarPlane = 200000.0f;
constexpr int32_t kPathLimit = 1024;

vertix::video::IVideoDriver* hostDriver() {
    RenderHandler* handler = renderHandler();
    return handler != nullptr ? handler->videoDriver() : nullptr;
}

vertix::io::CFileSystem* hostFileSystem() {
    collada::CBinaryResourceFileManager* files = collada::CBinaryResourceFileManager::getInstance();
    return files != nullptr ? files->getFileSystem() : nullptr;
}

// Movie-supplied paths go through the runtime's file rule: after the
// movie-folder resolution an absolute, drive or scheme path, or one that
// leaves its root, is refused (logged) and the load fails.
bool checkedModelPath(const SwfString& resolved, char (&out)[kPathLimit]) {
    if (cleanHostPath(resolved.c_str(), out, kPathLimit)) {
        return true;
    }
    logError("error: Model3D refuses the path '%s'\n", resolved.c_str());
    return false;
}

// The UI matrices are row-major with the translation in the fourth column;
// the engine stores columns, so the same transform is the transposed array.
core::matrix4 engineMatrix(const Matrix4& m, float scale, float mirrorY) {
    core::matrix4 out;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            out[column * 4 + row] = m.m[row * 4 + column];
        }
    }
    core::matrix4 uniform;
    uniform[0] = scale;
    uniform[5] = scale * mirrorY;
    uniform[10] = scale;
    return out * uniform;
}

Root* rootOf(PlayerContext* context) {
    return context != nullptr ? context->getRoot() : nullptr;
}

}  // namespace

AnimationTrack::~AnimationTrack() {
    // The timelines may outlive the track (the scene still holds the
    // players until it goes): they must not call back into it.
    for (const Ref<collada::CSceneNodeAnimator>& player : players) {
        if (!player) {
            continue;
        }
        auto* timeline =
            dynamic_cast<collada::CClipTimelineController*>(player->getController().get());
        if (timeline != nullptr) {
            timeline->setRangeEndCallback(nullptr, nullptr);
        }
    }
}

Model3D::Model3D(PlayerContext* context) : DisplayObjectContainer(context, nullptr, -1, kClassId) {
    createScene();
}

Model3D::~Model3D() {
    releaseScene();
    if (retiredScene_) {
        retiredScene_->getRootSceneNode()->removeAllNow();
    }
}

void Model3D::releaseReferences() {
    Model3D::unload();
    DisplayObjectContainer::releaseReferences();
}

void Model3D::createScene() {
    sceneManager = Ref<scene::CSceneManager>(new scene::CSceneManager(
        hostDriver(), hostFileSystem(), new scene::CSceneGraphTraversalBasedCuller()));
    modelNode = Ref<scene::ISceneNode>(new scene::CEmptySceneNode(-1));
    mirrorY = 1;
    sceneManager->getRootSceneNode()->addChild(modelNode.get());
    Root* root = rootOf(context());
    const float f = root != nullptr ? root->focalLength() : 0.0f;
    Ref<scene::CCameraSceneNode> eye(
        new scene::CCameraSceneNode(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100)));
    eye->setUpVector(core::vector3df(0, 1, 0));
    eye->setPosition(core::vector3df(0, 0, -f));
    eye->setTarget(core::vector3df(0, 0, 0));
    sceneManager->getRootSceneNode()->addChild(eye.get());
    sceneManager->setCurrentCamera(eye.get());
    camera = eye;
}

SwfString Model3D::resolvePath(const char* path) const {
    if (path[0] == '/' || (path[0] != '\0' && path[1] == ':')) {
        return SwfString(path);
    }
    PlayerContext* ctx = context();
    SwfString out = ctx != nullptr ? ctx->getWorkingDirectory() : SwfString();
    out.append(path, static_cast<int32_t>(std::char_traits<char>::length(path)));
    return out;
}

void Model3D::load(const SwfString& path, ASObject* animations) {
    RefPtr<Model3D> keep(this);
    unload();
    createScene();
    char file[kPathLimit];
    if (!checkedModelPath(resolvePath(path.c_str()), file)) {
        return;
    }
    Ref<collada::CRootSceneNode> tree;
    {
        collada::CColladaDatabase database(file);
        tree = collada::constructScene(database, hostDriver(), kModelConstructFlags);
    }
    if (!tree) {
        return;
    }
    // The placeholder stays in the scene as an empty child.
    modelNode = tree;
    // The movie's Y axis points down: the model is mirrored in Y. The
    // engine's relative transformation replaces a node's scale, so the
    // placement below carries the mirror on from then on.
    modelNode->setScale(core::vector3df(1, -1, 1));
    mirrorY = -1;
    animationSet = Ref<collada::CAnimationSet>(new collada::CAnimationSet());
    if (animations != nullptr && animations->is(ASArray::kClassId)) {
        auto* list = static_cast<ASArray*>(animations);
        for (int32_t i = 0; i < list->length(); ++i) {
            const ASValue& element = list->element(i);
            const char* name = element.isString() ? element.getString() : "";
            char library[kPathLimit];
            if (checkedModelPath(resolvePath(name), library)) {
                animationSet->addAnimationLibrary(library);
            }
        }
        animationSet->buildTracks();
        animatorSet = Ref<collada::CSceneNodeAnimatorSet>(new collada::CSceneNodeAnimatorSet());
        addTrack();
        modelNode->addAnimator(animatorSet.get());
    } else {
        addOwnAnimatorTracks();
    }
    sceneManager->getRootSceneNode()->addChild(modelNode.get());
}

void Model3D::unload() {
    RefPtr<Model3D> keep(this);
    releaseScene();
}

// Without a self reference: the destructor runs it too.
void Model3D::releaseScene() {
    if (Model3D* parent = parentModel.get()) {
        parent->removeChildNode(this);
    }
    lights.clear();
    tracks.clear();
    animatorSet.reset();
    animationSet.reset();
    modelNode.reset();
    camera.reset();
    if (sceneManager) {
        Ref<scene::CSceneManager> old = sceneManager;
        sceneManager.reset();
        if (animating_) {
            retiredScene_ = old;
        } else {
            // The scene's nodes must not outlive their manager linked to it.
            old->getRootSceneNode()->removeAllNow();
        }
    }
}

void Model3D::pruneChildModels() {
    for (int32_t i = 0; i < childModels.size();) {
        if (childModels[i].get() == nullptr) {
            childModels.remove(i);
        } else {
            ++i;
        }
    }
}

void Model3D::removeChildNode(Model3D* child) {
    if (child == nullptr || child->parentModel.get() != this) {
        return;
    }
    for (int32_t i = 0; i < childModels.size();) {
        Model3D* entry = childModels[i].get();
        if (entry == nullptr || entry == child) {
            childModels.remove(i);
        } else {
            ++i;
        }
    }
    child->parentModel.reset();
    if (modelNode && child->modelNode) {
        modelNode->removeChild(child->modelNode.get(), true);
    }
}

namespace {

// Levels of attached models under `top`, `top` counted, walked with a list of
// its own.
int32_t modelLevels(Model3D* top) {
    SwfArray<std::pair<Model3D*, int32_t>> pending;
    pending.push_back({top, 1});
    int32_t deepest = 0;
    while (!pending.empty()) {
        const std::pair<Model3D*, int32_t> at = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, at.second);
        if (at.second > Model3D::kMaxNesting) {
            break;
        }
        for (WeakPtr<Model3D>& child : at.first->childModels) {
            if (Model3D* c = child.get()) {
                pending.push_back({c, at.second + 1});
            }
        }
    }
    return deepest;
}

}  // namespace

void Model3D::addChildNode(Model3D* child) {
    if (child == nullptr || child == this) {
        return;
    }
    // Attached under its own descendant, a model would close a circle that
    // every walk of the scene would follow for ever.
    int32_t above = 0;
    for (Model3D* m = this; m != nullptr; m = m->parentModel.get()) {
        if (m == child) {
            logError("error: addChildNode of a model under its own descendant\n");
            return;
        }
        ++above;
    }
    if (above + modelLevels(child) > kMaxNesting) {
        logError("error: 3D models nest more than %d deep\n", kMaxNesting);
        return;
    }
    RefPtr<Model3D> keep(child);
    removeChildNode(child);
    if (Model3D* other = child->parentModel.get()) {
        other->removeChildNode(child);
    }
    childModels.push_back(WeakPtr<Model3D>(child));
    child->parentModel = this;
    if (modelNode && child->modelNode) {
        modelNode->addChild(child->modelNode.get(), true);
    }
}

void Model3D::placeModel(const Matrix4& placement) {
    if (modelNode) {
        modelNode->setRelativeMatrix(engineMatrix(placement, scale, mirrorY));
    }
}

void Model3D::updateChildTransforms() {
    pruneChildModels();
    for (int32_t i = 0; i < childModels.size(); ++i) {
        Model3D* child = childModels[i].get();
        child->placeModel(child->getLocalMatrix3D());
        child->updateChildTransforms();
    }
}

void Model3D::display() {
    // A model attached below a live parent is drawn by the parent's scene.
    if (parentModel.get() != nullptr) {
        return;
    }
    DisplayObjectContainer::display();
    // Without a video driver (a runtime that draws nothing) there is no
    // scene to draw.
    if (!sceneManager || sceneManager->getVideoDriver() == nullptr) {
        return;
    }
    Root* root = rootOf(context());
    const float width = root != nullptr ? float(root->stageWidth) : 0.0f;
    const float height = root != nullptr ? float(root->stageHeight) : 0.0f;
    const float focal = root != nullptr ? root->focalLength() : 0.0f;
    // Without a stage or a focal length the projection divides by zero.
    if (!(width > 0 && height > 0 && focal > 0)) {
        return;
    }
    RefPtr<Model3D> keep(this);
    RenderHandler* handler = renderHandler();
    if (handler != nullptr) {
        handler->beginNativeDraw();
    }
    Matrix4 centre;
    centre.translate(-width / 2, -height / 2, 0);
    placeModel(centre * getConcatenated3DMatrix());
    updateChildTransforms();
    sceneManager->getRootSceneNode()->recomputeAbsoluteTransform(true, true);

    const double halfAngle = double(root->fieldOfView()) * 3.14159265358979323846 / 360.0;
    const float c = float(std::cos(halfAngle));
    const float k = 0.5f * c / focal;
    core::matrix4 projection;
    for (int i = 0; i < 16; ++i) {
        projection[i] = 0;
    }
    projection[0] = 2 * c / (-2 * k * width);
    projection[5] = 2 * c / (-2 * k * height);
    projection[10] = (c + kFarPlane) / (c - kFarPlane);
    projection[11] = -1;
    projection[14] = 2 * c * kFarPlane / (c - kFarPlane);
    camera->setProjectionMatrix(projection, false);
    sceneManager->drawFrame(static_cast<scene::ISceneNode*>(nullptr), false, true);
    if (handler != nullptr) {
        handler->endNativeDraw();
    }
}

vertix::scene::CLightSceneNode* Model3D::lightAt(int32_t index) const {
    return index >= 0 && index < lights.size() ? lights[index].get() : nullptr;
}

int32_t Model3D::addLight() {
    Ref<scene::CLightSceneNode> light(new scene::CLightSceneNode());
    lights.push_back(light);
    // The engine's default ambient is black; a movie's model is lit evenly.
    light->getLight()->ambient = vertix::video::SColorf(1, 1, 1, 1);
    light->setAutomaticCulling(0, 0);
    if (modelNode) {
        modelNode->addChild(light.get());
    }
    return lights.size() - 1;
}

void Model3D::setTechnique(const char* name) {
    if (!modelNode || modelNode->getType() != collada::kTypeColladaRoot) {
        return;
    }
    for (uint32_t i = 0;; ++i) {
        Ref<vertix::video::CMaterial> material = modelNode->getMaterial(i);
        if (!material) {
            break;
        }
        vertix::video::CMaterialRenderer* renderer = material->getRenderer();
        if (renderer == nullptr) {
            continue;
        }
        const uint8_t technique = renderer->getTechniqueIndex(name);
        if (technique != 255) {
            material->setTechnique(technique);
        }
    }
}

}  // namespace swf
