#include "vertix/collada/binary_resource_file_manager.h"

#include <atomic>

namespace vertix::collada {

namespace {
std::atomic<CBinaryResourceFileManager*> g_instance{nullptr};
}

CBinaryResourceFileManager::CBinaryResourceFileManager(IDevice* device) : device_(device) {
    g_instance.store(this, std::memory_order_release);
}

CBinaryResourceFileManager::~CBinaryResourceFileManager() {
    // A newer manager may have replaced this one; leave it in place.
    CBinaryResourceFileManager* self = this;
    g_instance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

CBinaryResourceFileManager* CBinaryResourceFileManager::getInstance() {
    return g_instance.load(std::memory_order_acquire);
}

}  // namespace vertix::collada
