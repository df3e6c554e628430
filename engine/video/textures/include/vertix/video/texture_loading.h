// How a texture whose object was made from its file's header gets its pixel
// data: at once on the calling thread, or later on a resource-loading worker
// while a small proxy made of the chain's smallest levels stands in for it.
// A residency policy, asked per texture, picks the road; the default policy
// keeps the fully loaded textures within the texture memory budget.
//
// Uploads from a worker go through the texture's own bind: a worker holding
// one of the App's spare contexts sends the data itself, a worker without one
// hands the bind to a thread that has a context. GPU releases asked for off
// the main thread travel to the main thread as engine tasks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "vertix/io/read_file.h"
#include "vertix/ref_counted.h"
#include "vertix/video/image_reader.h"
#include "vertix/video/texture.h"
#include "vertix/video/texture_memory_budget.h"

namespace kqf {
class Task;
}

namespace vertix::io {
class CFileSystem;
}

namespace vertix::video {

class IVideoDriver;

using ITextureResidencyPolicy = ITextureMemoryPolicy;

// The texture manager's creation flags as the loading road reads them.
enum E_TEXTURE_CREATION_FLAG : uint32_t {
    // Set: the client data is kept once uploaded; clear: it is dropped.
    ETCF_KEEP_CLIENT_DATA = 0x01,
    // Upload a texture that was never bound as soon as its data arrives.
    ETCF_UPLOAD_WHEN_UNBOUND = 0x02,
    // Dynamic usage (3) for the texture's storage.
    ETCF_DYNAMIC_USAGE = 0x10,
    // Generate the mip chain from level 0 where the file asks for mipmaps.
    ETCF_GENERATE_MIPMAPS = 0x20,
    // Open split and multi-texture zip files as such.
    ETCF_TEXTURE_CONTAINERS = 0x40,
    // Read only the header; the data follows on demand.
    ETCF_DEFERRED_DATA = 0x80,
};

// What the loading road keeps per texture, beside the texture's own state:
// its policy and proxy and where its full data stands. Reached through the
// texture's state record; made on first use.
struct STextureResidency {
    // The texture goes: its policy stops counting it.
    ~STextureResidency() {
        if (policy) {
            policy->forgetTexture(owner);
        }
    }

    // The texture whose record this is (only compared, never used).
    const ITexture* owner = nullptr;
    // Guards `policy` and `proxy`; held only briefly.
    std::mutex lock;
    // Held by a loading job while it loads and uploads the texture's data;
    // the main thread only tries it, to copy the sampling state to the proxy.
    std::mutex dataLock;
    Ref<ITextureResidencyPolicy> policy;
    boost::intrusive_ptr<ITexture> proxy;
    // Set while a loading job for the texture is pending (and after it
    // loaded, until the data is unloaded): no second job starts meanwhile.
    std::atomic<bool> loading{false};
    // The full data is resident.
    std::atomic<bool> dataPresent{false};
    // Only the header was read.
    std::atomic<bool> deferredData{false};
    // The creation flags the texture was loaded with.
    std::atomic<uint32_t> creationFlags{0};
    // The frame in which the full data arrived.
    std::atomic<uint32_t> dataFrame{0};
};

// The texture's record, made when it has none; null for a texture without
// state.
std::shared_ptr<STextureResidency> getTextureResidency(ITexture* texture);
// The texture's record, or null when none was made.
std::shared_ptr<STextureResidency> findTextureResidency(const ITexture* texture);

// Answers the policy of each texture; the default provider answers one
// policy for all.
class ITexturePolicyProvider {
public:
    virtual ~ITexturePolicyProvider() = default;
    virtual Ref<ITextureResidencyPolicy> getPolicy(ITexture* texture) = 0;
};

// Shrinks `description` to the `levels` smallest levels of its chain: every
// dimension is shifted right by (chain length - levels), never below 1, then
// by one less at a time while a dimension falls below the format's block.
void shrinkTextureDescription(STextureDescription& description, uint32_t levels);

// Gives the texture no client data and clears its loading flag, then has it
// release its GPU storage: on the calling thread, or, when `asynchronous` and
// the caller is not the main thread, through an engine task on the main
// thread.
void unloadTextureData(ITexture* texture, bool asynchronous);

// Queues a task for the resource-loading workers, waking one; runs it at once
// (deleting it when it deletes itself) while that queue runs tasks inline.
void pushLoadingTask(kqf::Task* task);

class CTextureLoader {
public:
    // `fileSystem` may be null (disk files by name then). The default
    // policy serves every texture unless a provider is set.
    CTextureLoader(IVideoDriver* driver, io::CFileSystem* fileSystem,
                   Ref<ITextureResidencyPolicy> defaultPolicy);
    // Waits until every loading job it made has gone, running queued ones
    // on the calling thread.
    ~CTextureLoader();
    CTextureLoader(const CTextureLoader&) = delete;
    CTextureLoader& operator=(const CTextureLoader&) = delete;

    // Where sources are reopened (null: disk files by name). Set it while no
    // loading job runs.
    void setFileSystem(io::CFileSystem* fileSystem) { fileSystem_ = fileSystem; }
    io::CFileSystem* getFileSystem() const { return fileSystem_; }
    // The readers in the order they are asked.
    void setReaders(std::vector<Ref<IImageReader>> readers) { readers_ = std::move(readers); }
    // Null returns to the default policy. The provider must outlive the loader.
    void setPolicyProvider(ITexturePolicyProvider* provider) { provider_ = provider; }
    // Loads mipmapped textures one level smaller (the manager's reduce flag).
    void setReduce(bool reduce) { reduce_ = reduce; }
    // While on (the default) a load takes the deferred path its policy asks
    // for (a proxy, a held load, a background job); off, every load reads
    // the whole data at once.
    void setDeferredLoading(bool on) { deferredLoading_.store(on, std::memory_order_relaxed); }
    bool isDeferredLoading() const { return deferredLoading_.load(std::memory_order_relaxed); }
    // Raised while textures whose data was given back are loaded again:
    // their storage is made anew from the whole data, never from a proxy.
    void setReloading(bool on) { reloading_.store(on, std::memory_order_relaxed); }
    bool isReloading() const { return reloading_.load(std::memory_order_relaxed); }
    ITextureResidencyPolicy* getDefaultPolicy() const { return defaultPolicy_.get(); }

    // Loads the data of a texture made from `file`'s header, or schedules it
    // as the texture's policy asks. `offset` is where the file's bytes lie in
    // the file named `fileName`, for reopening later. Without a file, the
    // recorded source is reopened. True on success.
    bool loadTexture(ITexture* texture, io::IReadFile* file, const char* fileName, int64_t offset,
                     uint32_t creationFlags);
    // Reopens the source and loads the whole data into the texture now.
    bool reloadTextureDirectly(ITexture* texture);
    // Reopens the source and runs loadTexture with the recorded name and
    // offset and the texture's creation flags.
    bool reloadTexture(ITexture* texture);
    // The recorded source: the named file, or the recorded window of it
    // when the offset is positive. Empty when it does not open.
    Ref<io::IReadFile> openTextureSource(ITexture* texture);
    // What the driver binds for the texture: the texture once its data is
    // present, else its proxy (scheduling the full data's load).
    boost::intrusive_ptr<ITexture> getTextureForRendering(ITexture* texture);

    // The first reader that knows the file by signature, then by extension
    // (the position is put back after each question); null when none does.
    IImageReader* pickReader(io::IReadFile* file) const;

    // The number of loading jobs made so far (the first bind's scheduling
    // can be watched through it).
    uint32_t getJobCount() const { return jobCount_.load(std::memory_order_relaxed); }

private:
    friend class CTextureLoadingJob;

    Ref<ITextureResidencyPolicy> policyFor(ITexture* texture);
    // Makes the proxy of a texture from the file's header: the chain's
    // smallest levels, loaded and uploaded. False after a logged failure.
    bool buildProxy(ITexture* texture, STextureResidency& residency, io::IReadFile* file,
                    IImageReader* reader, const STextureDescription& header, const char* key,
                    uint32_t levels, uint32_t creationFlags);
    void scheduleJob(ITexture* texture, Ref<io::IReadFile> file, Ref<IImageReader> reader,
                     uint32_t creationFlags);

    IVideoDriver* driver_;
    io::CFileSystem* fileSystem_;
    Ref<ITextureResidencyPolicy> defaultPolicy_;
    ITexturePolicyProvider* provider_ = nullptr;
    std::vector<Ref<IImageReader>> readers_;
    bool reduce_ = false;
    std::atomic<bool> deferredLoading_{true};
    std::atomic<bool> reloading_{false};
    std::atomic<uint32_t> jobCount_{0};
    std::atomic<int32_t> pendingJobs_{0};
};

// The upload a loaded texture gets: when it is bound, holds client data and
// `ETCF_KEEP_CLIENT_DATA` is clear, or when it was never bound and
// `ETCF_UPLOAD_WHEN_UNBOUND` is set, it is bound (uploaded) now, dropping its
// client data unless `ETCF_KEEP_CLIENT_DATA` is set.
void uploadLoadedTexture(ITexture* texture, uint32_t creationFlags);

}  // namespace vertix::video
