#include "KQSocialLib/KQWTManager.h"

#include <mutex>

namespace sociallib {

namespace {
std::mutex gWtLock;
KQWTManager* gWtInstance = nullptr;
}  // namespace

KQWTManager* KQWTManager::GetInstance() {
    std::lock_guard<std::mutex> lock(gWtLock);
    if (gWtInstance == nullptr)
        gWtInstance = new KQWTManager();
    return gWtInstance;
}

void KQWTManager::DestroyInstance() {
    std::lock_guard<std::mutex> lock(gWtLock);
    delete gWtInstance;
    gWtInstance = nullptr;
}

}  // namespace sociallib
