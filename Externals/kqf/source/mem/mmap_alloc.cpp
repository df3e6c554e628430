#include "kqf/mmap_alloc.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "kqf/file_stream.h"
#include "kqf/kqf_file_system.h"
#include "kqf/memory.h"
#include "mspace.h"
#include "platform/bundle.h"

namespace kqf {
namespace {

constexpr int kTableEntries = 20;
// The region file: write and create, in the temporary-folder root.
constexpr uint32_t kRegionFileFlags = kOpenWrite | kOpenCreate | RootFlags(kRootTemporary);

int32_t StatvfsFreeMB() {
    struct statvfs st {};
    if (::statvfs(platform::TemporaryPath().c_str(), &st) != 0) {
        return 0;
    }
    const uint64_t bytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    const uint64_t mb = bytes >> 20;
    return mb > INT32_MAX ? INT32_MAX : static_cast<int32_t>(mb);
}

std::atomic<MMapAlloc::FreeDiskSpaceFn> g_freeDiskSource{&StatvfsFreeMB};
std::atomic<MMapAlloc*> g_instance{nullptr};

void* BackendAlloc(uint64_t size) {
    return MMapAlloc::GetInstance()->Alloc(size);
}
bool BackendFree(void* block) {
    MMapAlloc* pool = g_instance.load(std::memory_order_acquire);
    return pool != nullptr && pool->Free(block);
}
const MemPoolBackend kBackend{&BackendAlloc, &BackendFree};

}  // namespace

const MemPoolBackend& DefaultMemPoolBackend() {
    return kBackend;
}

int32_t GetFreeDiskSpaceMB() {
    return g_freeDiskSource.load()();
}

void MMapAlloc::SetFreeDiskSpaceSource(FreeDiskSpaceFn source) {
    g_freeDiskSource.store(source != nullptr ? source : &StatvfsFreeMB);
}

MMapAlloc::MMapAlloc() : mutex_(Mutex::kNormal) {
    // Straight from the system heap, so the front never recurses into itself.
    descriptors_ = static_cast<int32_t*>(std::calloc(kTableEntries, sizeof(int32_t)));
    bases_ = static_cast<uint8_t**>(std::calloc(kTableEntries, sizeof(uint8_t*)));
    spaces_ = static_cast<mem::Mspace**>(std::calloc(kTableEntries, sizeof(mem::Mspace*)));
    SetMemPoolAlive(true);
}

MMapAlloc::~MMapAlloc() {
    // The mappings stay until the process ends. Only the process-wide pool
    // owns the front's switch, and it is never destroyed (see GetInstance).
    if (g_instance.load() == this) {
        SetMemPoolAlive(false);
    }
    std::free(descriptors_);
    std::free(bases_);
    std::free(spaces_);
}

MMapAlloc* MMapAlloc::GetInstance() {
    // The pool lives as long as the process. Were it destroyed by the exit
    // handlers, a pool block released by a later destructor would reach
    // free(), which aborts on memory it did not hand out.
    static MMapAlloc* pool = [] {
        auto* instance = new MMapAlloc;
        g_instance.store(instance, std::memory_order_release);
        return instance;
    }();
    return pool;
}

void* MMapAlloc::Alloc(uint64_t size) {
    ScopedLock<Mutex> lock(mutex_);
    if (size >= kRegionSize) {
        return nullptr;
    }
    const int32_t count = regionCount_.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < count; ++i) {
        if (void* block = spaces_[i]->Malloc(size)) {
            return block;
        }
    }
    if (count < kMaxRegions) {
        if (mem::Mspace* space = AddRegion()) {
            return space->Malloc(size);
        }
    }
    return nullptr;
}

mem::Mspace* MMapAlloc::AddRegion() {
    if (GetFreeDiskSpaceMB() < kMinFreeDiskMB) {
        return nullptr;
    }
    const int32_t index = regionCount_.load(std::memory_order_relaxed);
    fileIndex_ = index;
    char name[32];
    std::snprintf(name, sizeof name, "MMapAlloc.dump%d", fileIndex_);

    std::string path;
    {
        FileStream probe;
        if (!probe.Open(name, kRegionFileFlags)) {
            return nullptr;
        }
        path = probe.GetPath();
    }
    // A file of that name left by an earlier run, or put there by anyone
    // else, is not trusted: it is removed and created anew, never followed
    // through a link, and carries no execute bits.
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return nullptr;
    }
    if (::ftruncate(fd, static_cast<off_t>(kRegionSize)) != 0) {
        ::close(fd);
        return nullptr;
    }
    mappedMegabytes_ += 64;
    void* base = ::mmap(nullptr, kRegionSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    mem::Mspace* space = mem::Mspace::CreateWithBase(base, kSpaceCapacity);
    descriptors_[index] = fd;
    bases_[index] = static_cast<uint8_t*>(base);
    spaces_[index] = space;
    // Published last: Free reads the tables without the lock.
    regionCount_.store(index + 1, std::memory_order_release);
    return space;
}

bool MMapAlloc::Free(void* block) {
    if (block == nullptr) {
        return false;
    }
    const auto* p = static_cast<const uint8_t*>(block);
    const int32_t count = regionCount_.load(std::memory_order_acquire);
    for (int32_t i = 0; i < count; ++i) {
        if (p >= bases_[i] && p < bases_[i] + kRegionSize) {
            ScopedLock<Mutex> lock(mutex_);
            spaces_[i]->Free(block);
            return true;
        }
    }
    return false;
}

void MMapAlloc::Lock() {
    lockCount_.fetch_add(1);
}

void MMapAlloc::Unlock() {
    int32_t v = lockCount_.load();
    while (v > 0 && !lockCount_.compare_exchange_weak(v, v - 1)) {
    }
}

}  // namespace kqf
