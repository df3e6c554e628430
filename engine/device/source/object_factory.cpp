/*
 * Keeps one current object factory for the process and sends creation requests to it. Constructing
 * a factory makes it current; destroying it withdraws it if it still is. Code in lower libraries
 * holds plain function pointers, which look up the current factory on each call and forward to its
 * create methods. With no factory installed, getObjectFactory() installs a default one.
 */
#include "vertix/object_factory.h"

#include <atomic>

#include "vertix/animation/clip_timeline.h"
#include "vertix/collada/collada_skin_technique.h"
#include "vertix/gui/gui_environment.h"
#include "vertix/io/file_system.h"
#include "vertix/scene/scene_manager.h"

namespace vertix {

namespace {
std::atomic<CObjectFactory*> g_current{nullptr};

// Skinned meshes live in a library below this one: they reach the current
// factory through these.
Ref<collada::ISkinTechnique> hardwareSkinTechnique(const collada::CSkinView* skin,
                                                   collada::SSkinBinding* binding) {
    return getObjectFactory()->createHardwareSkinTechnique(skin, binding);
}

Ref<collada::ISkinTechnique> softwareSkinTechnique(const collada::CSkinView* skin,
                                                   collada::SSkinBinding* binding) {
    return getObjectFactory()->createSoftwareSkinTechnique(skin, binding);
}

// Animators live in a library below this one as well.
Ref<collada::CClipTimelineController> timelineController() {
    return getObjectFactory()->createTimelineController();
}
}  // namespace

CObjectFactory::CObjectFactory() {
    g_current.store(this, std::memory_order_release);
    // The registered functions are not tied to this object. They ask for the current factory when
    // called, so they need no change when another factory takes over.
    collada::setSkinTechniqueCreators(&hardwareSkinTechnique, &softwareSkinTechnique);
    collada::setTimelineControllerCreator(&timelineController);
}

CObjectFactory::~CObjectFactory() {
    CObjectFactory* self = this;
    // Clears the pointer only while it still names this factory. If A is made and then B,
    // destroying A leaves B current. The exchange writes to its first argument on failure, hence
    // the local copy of this.
    g_current.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

Ref<io::CFileSystem> CObjectFactory::createFileSystem(kqf::FileSystem* frameworkFileSystem) {
    return io::createFileSystem(frameworkFileSystem);
}

Ref<scene::CSceneManager> CObjectFactory::createSceneManager(video::IVideoDriver* driver,
                                                             io::CFileSystem* fileSystem) {
    Ref<scene::ISceneCuller> culler(new scene::CSceneGraphTraversalBasedCuller());
    // The culler goes over as a bare pointer and the local reference ends on return, so it lives
    // on only through a reference the manager takes.
    return Ref<scene::CSceneManager>(new scene::CSceneManager(driver, fileSystem, culler.get()));
}

Ref<CGUIEnvironment> CObjectFactory::createGUIEnvironment(io::CFileSystem* fileSystem,
                                                          video::IVideoDriver* driver,
                                                          IOSOperator* systemInfo) {
    return Ref<CGUIEnvironment>(new CGUIEnvironment(fileSystem, driver, systemInfo));
}

Ref<collada::ISkinTechnique> CObjectFactory::createSoftwareSkinTechnique(
    const collada::CSkinView* skin, collada::SSkinBinding* binding) {
    return collada::createSoftwareSkinTechnique(skin, binding);
}

Ref<collada::ISkinTechnique> CObjectFactory::createHardwareSkinTechnique(
    const collada::CSkinView* skin, collada::SSkinBinding* binding) {
    return collada::createHardwareSkinTechnique(skin, binding);
}

Ref<collada::CClipTimelineController> CObjectFactory::createTimelineController() {
    return Ref<collada::CClipTimelineController>(new collada::CClipTimelineController());
}

CObjectFactory* getObjectFactory() {
    if (CObjectFactory* current = g_current.load(std::memory_order_acquire)) {
        return current;
    }
    // Constructed once, thread-safely; its constructor makes it current.
    static CObjectFactory engineFactory;
    CObjectFactory* expected = nullptr;
    // On the first call the constructor has already stored the pointer and this exchange does
    // nothing. It matters later: when another factory took over and was destroyed, the pointer is
    // null again and the existing default has to be put back. A factory installed meanwhile by
    // another thread is kept.
    g_current.compare_exchange_strong(expected, &engineFactory, std::memory_order_acq_rel);
    return g_current.load(std::memory_order_acquire);
}

}  // namespace vertix
