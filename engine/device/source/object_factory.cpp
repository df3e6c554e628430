#include "vertix/object_factory.h"

#include <atomic>

#include "vertix/gui/gui_environment.h"
#include "vertix/io/file_system.h"
#include "vertix/scene/scene_manager.h"

namespace vertix {

namespace {
std::atomic<CObjectFactory*> g_current{nullptr};
}

CObjectFactory::CObjectFactory() {
    g_current.store(this, std::memory_order_release);
}

CObjectFactory::~CObjectFactory() {
    CObjectFactory* self = this;
    g_current.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

Ref<io::CFileSystem> CObjectFactory::createFileSystem(kqf::FileSystem* frameworkFileSystem) {
    return io::createFileSystem(frameworkFileSystem);
}

Ref<scene::CSceneManager> CObjectFactory::createSceneManager(video::IVideoDriver* driver,
                                                             io::CFileSystem* fileSystem) {
    Ref<scene::ISceneCuller> culler(new scene::CSceneGraphTraversalBasedCuller());
    return Ref<scene::CSceneManager>(new scene::CSceneManager(driver, fileSystem, culler.get()));
}

Ref<CGUIEnvironment> CObjectFactory::createGUIEnvironment(io::CFileSystem* fileSystem,
                                                          video::IVideoDriver* driver,
                                                          IOSOperator* systemInfo) {
    return Ref<CGUIEnvironment>(new CGUIEnvironment(fileSystem, driver, systemInfo));
}

CObjectFactory* getObjectFactory() {
    if (CObjectFactory* current = g_current.load(std::memory_order_acquire)) {
        return current;
    }
    // Constructed once, thread-safely; its constructor makes it current.
    static CObjectFactory engineFactory;
    CObjectFactory* expected = nullptr;
    g_current.compare_exchange_strong(expected, &engineFactory, std::memory_order_acq_rel);
    return g_current.load(std::memory_order_acquire);
}

}  // namespace vertix
