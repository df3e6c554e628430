/*
 * Loads image files into textures and keeps a residency record per texture that says whether its
 * data is present, being loaded, or covered by a small proxy. loadTexture reads the header,
 * consults the residency policy and then loads at once or sets up a proxy, with a background job
 * if the policy wants one. getTextureForRendering later picks the texture or its proxy and starts
 * a job when the data is absent. Jobs and callers meet only in the record: atomic flags tell the
 * state, lock guards the policy and proxy, and dataLock guards the data while a job writes it. The
 * loader must outlive its jobs, so its destructor waits for them.
 */
#include "vertix/video/texture_loading.h"

#include <algorithm>
#include <bit>

#include "kqf/task.h"
#include "kqf/task_manager.h"
#include "kqf/thread.h"
#include "vertix/io/file_system.h"
#include "vertix/logger.h"
#include "vertix/task_threads.h"
#include "vertix/timer.h"
#include "vertix/video/pixel_format_desc.h"
#include "vertix/video/video_driver.h"

namespace vertix::video {

namespace {

// The records hang off the textures' state; making one must not race with
// another thread making or reading it.
std::mutex s_textureResidencyLock;

// The descriptor a header is read into: what the file does not fix.
STextureDescription loadingHeaderDescription(uint32_t creationFlags) {
    STextureDescription d;
    d.type = ETT_2D;
    d.pixelFormat = EPF_A8R8G8B8;
    d.layout = ETL_LINEAR;
    d.usage = (creationFlags & ETCF_DYNAMIC_USAGE) != 0 ? 3 : 0;
    d.width = d.height = d.depth = 1;
    d.mipmaps = 0;
    return d;
}

// Clearing the lowest set bit leaves nothing for a power of two: 64 & 63 is 0, but 96 & 95 is 64.
// Zero would pass that test too and is excluded first.
bool isPow2Extent(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// The header read from the file's start; false when the reader refuses it.
bool readHeaderAt0(IImageReader* reader, io::IReadFile* file, STextureDescription& description) {
    return file->seek(0) && reader->readHeader(file, description);
}

// Readers are always given the file's own header: the texture's size tells
// them which of the file's levels it keeps (a proxy or a reduced chain skips
// the largest).
bool loadDataAt0(IImageReader* reader, io::IReadFile* file, const STextureDescription& description,
                 ITexture* texture) {
    // The header has been read from the same file just before, so the position has to go back to
    // the start.
    return file->seek(0) && reader->loadData(file, description, texture);
}

// Returns a counted copy taken under the lock, so the policy stays alive for the caller even if
// loadTexture replaces it in the record meanwhile.
Ref<ITextureResidencyPolicy> residencyPolicyOf(STextureResidency& residency) {
    std::lock_guard<std::mutex> guard(residency.lock);
    return residency.policy;
}

// Releases a texture's GPU storage on the thread that runs the task.
class CTextureReleaseJob : public kqf::TaskFunctor {
public:
    explicit CTextureReleaseJob(ITexture* texture) : texture_(texture) {}
    void Invoke() override { releaseStorage(texture_.get()); }

    // Static so that unloadTextureData can do the same work directly, without making a job.
    static void releaseStorage(ITexture* texture) {
        texture->unbind(4, 0);
        // Looks the record up without creating one: a texture that has none has no flag to clear.
        if (auto residency = findTextureResidency(texture)) {
            residency->dataPresent.store(false, std::memory_order_release);
        }
    }

private:
    // Keeps the texture alive until the posted task has run, even if everyone else has let go of
    // it.
    boost::intrusive_ptr<ITexture> texture_;
};

}  // namespace

// One texture's full data, loaded on a resource-loading worker (or inline).
// Holds the texture, and the file and reader when it was given them, until
// it is destroyed.
class CTextureLoadingJob : public kqf::TaskFunctor {
public:
    CTextureLoadingJob(CTextureLoader* loader, ITexture* texture, Ref<io::IReadFile> file,
                       Ref<IImageReader> reader, uint32_t creationFlags)
        : loader_(loader),
          texture_(texture),
          file_(std::move(file)),
          reader_(std::move(reader)),
          dropClientData_((creationFlags & ETCF_KEEP_CLIENT_DATA) == 0),
          uploadWhenUnbound_((creationFlags & ETCF_UPLOAD_WHEN_UNBOUND) != 0) {
        // Counted on construction rather than in Invoke, so the loader's destructor also waits for
        // jobs that are still queued.
        loader_->pendingJobs_.fetch_add(1, std::memory_order_acq_rel);
    }
    ~CTextureLoadingJob() override {
        // The references go before the loader may: it waits for this count.
        texture_.reset();
        file_.reset();
        reader_.reset();
        // This must be the last use of the loader: once the count reaches zero, its destructor may
        // finish on another thread.
        loader_->pendingJobs_.fetch_sub(1, std::memory_order_acq_rel);
    }

    void Invoke() override;

private:
    // Clearing the flag lets a later getTextureForRendering schedule a new job; dataPresent is
    // left as it was, so the proxy goes on being used.
    void fail(STextureResidency& residency) {
        residency.loading.store(false, std::memory_order_release);
    }

    // Not counted; it stays valid because the loader's destructor waits until pendingJobs_ is
    // zero.
    CTextureLoader* loader_;
    boost::intrusive_ptr<ITexture> texture_;
    // Empty when the job comes from getTextureForRendering; Invoke then opens the source and picks
    // the reader itself, on the thread that runs the job.
    Ref<io::IReadFile> file_;
    Ref<IImageReader> reader_;
    bool dropClientData_;
    bool uploadWhenUnbound_;
};

// Runs the load in a fixed order: memory from the policy, the source, the reader, the header, then
// the data under dataLock. Every failure after the record is found clears the loading flag, and
// only a complete load sets dataPresent.
void CTextureLoadingJob::Invoke() {
    ITexture* texture = texture_.get();
    std::shared_ptr<STextureResidency> residency = getTextureResidency(texture);
    if (!residency) {
        return;
    }
    const char* sourceName = texture->getState().source.c_str();
    Ref<ITextureResidencyPolicy> policy = residencyPolicyOf(*residency);
    if (policy) {
        const uint32_t size = CTextureMemoryBudget::getCountedSize(texture);
        // Room is sought before any file is opened, so a refusal costs no reading. addTexture is
        // not called when freeMemory fails.
        if (!policy->freeMemory(size) || !policy->addTexture(texture)) {
            logf(ELL_DEBUG, "- TASK: not enough memory to load texture: %s", sourceName);
            fail(*residency);
            return;
        }
    }
    Ref<io::IReadFile> file = file_ ? file_ : loader_->openTextureSource(texture);
    if (!file) {
        logf(ELL_ERROR, "loading %s: could not open the texture's source", sourceName);
        fail(*residency);
        return;
    }
    IImageReader* reader = reader_ ? reader_.get() : loader_->pickReader(file.get());
    if (reader == nullptr) {
        logf(ELL_ERROR, "loading %s: no available loader", file->getFileName());
        fail(*residency);
        return;
    }
    STextureDescription header =
        loadingHeaderDescription(residency->creationFlags.load(std::memory_order_relaxed));
    // The header is read again even if loadTexture already did so, because the job is handed the
    // file and reader but not the description.
    if (!readHeaderAt0(reader, file.get(), header)) {
        logf(ELL_ERROR, "loading %s: corrupt header", file->getFileName());
        fail(*residency);
        return;
    }
    logf(ELL_DEBUG, "- TASK: loading texture: %s", file->getFileName());
    // Loading and uploading may rewrite the texture's sampler words, which
    // the main thread copies to the proxy meanwhile.
    std::lock_guard<std::mutex> guard(residency->dataLock);
    if (!loadDataAt0(reader, file.get(), header, texture)) {
        logf(ELL_ERROR, "loading %s: failed to load data", file->getFileName());
        residency->loading.store(false, std::memory_order_release);
        return;
    }
    residency->dataFrame.store(CTimer::getFrameCount(), std::memory_order_relaxed);
    const ITexture::SState& s = texture->getState();
    const bool bound = texture->isBound();
    // A bound texture is bound again only when it holds client data marked dirty; an unbound one
    // is uploaded only if the creation flags asked for it. Otherwise the loaded data stays where
    // the reader put it.
    if ((bound && s.clientData != nullptr && (s.dirtyFlags & ETD_DATA) != 0) ||
        (!bound && uploadWhenUnbound_)) {
        texture->bind(dropClientData_ ? uint32_t(ETBF_DROP_CLIENT_DATA) : 0u, 0);
    }
    // Stored last, with release order: a thread that reads true with acquire also sees the data
    // written above. The loading flag stays set after a success, until unloadTextureData clears
    // it.
    residency->dataPresent.store(true, std::memory_order_release);
}

// ---------------------------------------------------------------------------

std::shared_ptr<STextureResidency> getTextureResidency(ITexture* texture) {
    if (texture == nullptr || !texture->hasState()) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(s_textureResidencyLock);
    // A reference into the texture's state, so the assignment below stores the new record there.
    // Check and creation share one lock, so two threads asking at once get the same record.
    std::shared_ptr<STextureResidency>& record = texture->getState().residency;
    if (!record) {
        record = std::make_shared<STextureResidency>();
        record->owner = texture;
    }
    return record;
}

// Unlike getTextureResidency this never creates a record; null means the texture has no state or
// was never given one.
std::shared_ptr<STextureResidency> findTextureResidency(const ITexture* texture) {
    if (texture == nullptr || !texture->hasState()) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(s_textureResidencyLock);
    return texture->getState().residency;
}

// Reduces the extents so that about the given number of smallest mipmap levels remains. Asking for
// 3 levels of a 256x64 image gives 4x1 for a format with 1x1 blocks. With 4x4 blocks the size
// grows back to 16x4, the first that covers a block on every axis. Only the extents change, not
// the mipmaps field.
void shrinkTextureDescription(STextureDescription& d, uint32_t levels) {
    const uint32_t largest = std::max({d.width, d.height, d.depth, 1u});
    // The full chain length of the largest side: 256 has 23 leading zero bits, so the chain is 1 +
    // 8 = 9 levels. The 1u above keeps the logarithm defined for an all-zero size.
    const uint32_t chain = 1 + (31 - std::countl_zero(largest));
    if (levels == 0 || levels >= chain) {
        return;
    }
    const SPixelFormatDesc& format = pixel_format::getDesc(d.pixelFormat);
    const uint32_t block[3] = {format.BlockWidth, format.BlockHeight, format.BlockDepth};
    const uint32_t original[3] = {d.width, d.height, d.depth};
    uint32_t size[3];
    // The shift starts at 1 or more, since levels is below chain here, and the loop ends at 0 at
    // the latest, so the unsigned count cannot wrap.
    for (uint32_t shift = chain - levels;; --shift) {
        bool fits = true;
        for (int axis = 0; axis < 3; ++axis) {
            // Short sides run out first: 64 >> 7 is 0 and is raised to 1.
            size[axis] = std::max(original[axis] >> shift, 1u);
            fits = fits && size[axis] >= block[axis];
        }
        if (fits || shift == 0) {
            break;
        }
    }
    d.width = size[0];
    d.height = size[1];
    d.depth = size[2];
}

// Uploads by binding. A bound texture is bound again only if it has client data that may be
// dropped; an unbound one only with ETCF_UPLOAD_WHEN_UNBOUND. In all other cases nothing happens.
void uploadLoadedTexture(ITexture* texture, uint32_t creationFlags) {
    const bool drop = (creationFlags & ETCF_KEEP_CLIENT_DATA) == 0;
    const bool bound = texture->isBound();
    if ((bound && texture->getState().clientData != nullptr && drop) ||
        (!bound && (creationFlags & ETCF_UPLOAD_WHEN_UNBOUND) != 0)) {
        texture->bind(drop ? uint32_t(ETBF_DROP_CLIENT_DATA) : 0u, 0);
    }
}

void unloadTextureData(ITexture* texture, bool asynchronous) {
    if (texture == nullptr || !texture->hasState()) {
        return;
    }
    texture->setData(nullptr, true, false);
    std::shared_ptr<STextureResidency> residency = getTextureResidency(texture);
    // With the flag cleared, the next getTextureForRendering may schedule a fresh load.
    residency->loading.store(false, std::memory_order_release);
    // Without client data the texture has nothing to show until it is
    // loaded again, whenever its GPU copy goes.
    residency->dataPresent.store(false, std::memory_order_release);
    // Only a caller off the main thread that asked for it gets the release posted as a task;
    // otherwise the storage is released before this returns.
    if (asynchronous && !kqf::Thread::IsMainThread()) {
        PostEngineTask(new kqf::Task(true, new CTextureReleaseJob(texture)), true);
    } else {
        CTextureReleaseJob::releaseStorage(texture);
    }
}

// Uses the queue that the loader's destructor drains, so a job pushed here can also be run there.
void pushLoadingTask(kqf::Task* task) {
    if (task != nullptr) {
        kqf::TaskManager::GetInstance<RESOURCE_LOADING_TASK>()->PushTask(task, true);
    }
}

// ---------------------------------------------------------------------------

CTextureLoader::CTextureLoader(IVideoDriver* driver, io::CFileSystem* fileSystem,
                               Ref<ITextureResidencyPolicy> defaultPolicy)
    : driver_(driver), fileSystem_(fileSystem), defaultPolicy_(std::move(defaultPolicy)) {}

CTextureLoader::~CTextureLoader() {
    // Jobs use the loader's readers and file system: the ones still queued
    // run here when no worker takes them.
    kqf::TaskManager* queue = kqf::TaskManager::GetInstance<RESOURCE_LOADING_TASK>();
    while (pendingJobs_.load(std::memory_order_acquire) != 0) {
        // False means there was nothing to run here, so the remaining jobs are in other hands; the
        // sleep avoids spinning until they are destroyed.
        if (!queue->RunOne()) {
            kqf::Thread::Sleep(1);
        }
    }
}

// A provider, once set, replaces the default entirely. The result may be null, and callers test
// for it.
Ref<ITextureResidencyPolicy> CTextureLoader::policyFor(ITexture* texture) {
    if (provider_ != nullptr) {
        return provider_->getPolicy(texture);
    }
    return defaultPolicy_;
}

// Content goes before name: all readers are tried by signature first, and the extension counts
// only if none of them knows the file. The returned pointer is borrowed from readers_, and null
// means no reader fits.
IImageReader* CTextureLoader::pickReader(io::IReadFile* file) const {
    if (file == nullptr) {
        return nullptr;
    }
    const int64_t start = file->getPos();
    for (const Ref<IImageReader>& reader : readers_) {
        const bool known = reader->acceptsSignature(file);
        // Each reader must probe from the same position, and the caller gets the file back where
        // it was.
        file->seek(start);
        if (known) {
            return reader.get();
        }
    }
    for (const Ref<IImageReader>& reader : readers_) {
        if (reader->acceptsExtension(file->getFileName())) {
            return reader.get();
        }
    }
    return nullptr;
}

// Reopens a texture from the name, offset and size that setSourceInfo recorded. With offset 162
// and size 5000 the result is a window of 5000 bytes whose own position 0 is byte 162 of the outer
// file.
Ref<io::IReadFile> CTextureLoader::openTextureSource(ITexture* texture) {
    if (texture == nullptr || !texture->hasState()) {
        return {};
    }
    const ITexture::SState& s = texture->getState();
    Ref<io::IReadFile> file = fileSystem_ != nullptr
                                  ? fileSystem_->createAndOpenFile(s.source.c_str())
                                  : io::createReadFile(s.source.c_str());
    // An offset of zero or less means the file is the texture itself. A failed open is passed back
    // here as an empty reference.
    if (!file || s.sourceValue0 <= 0) {
        return file;
    }
    if (!file->seek(s.sourceValue0)) {
        return {};
    }
    return io::createSubRangeReadFile(texture->getName().c_str(), file.get(), s.sourceValue1);
}

// Creates a reduced texture, records it in the residency and fills it from the file on the calling
// thread. False means there is no driver, the texture could not be created, or its data failed to
// load.
bool CTextureLoader::buildProxy(ITexture* texture, STextureResidency& residency,
                                io::IReadFile* file, IImageReader* reader,
                                const STextureDescription& header, const char* key, uint32_t levels,
                                uint32_t creationFlags) {
    STextureDescription small = header;
    shrinkTextureDescription(small, levels);
    boost::intrusive_ptr<ITexture> proxy =
        driver_ != nullptr ? driver_->createTexture(key, small) : nullptr;
    if (!proxy) {
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(residency.lock);
        residency.proxy = proxy;
    }
    // Receives the full header, not the shrunken copy; the proxy's own size tells the reader which
    // levels to skip.
    if (!loadDataAt0(reader, file, header, proxy.get())) {
        logf(ELL_ERROR, "loading %s: failed to load data", file->getFileName());
        return false;
    }
    uploadLoadedTexture(proxy.get(), creationFlags);
    (void)texture;
    return true;
}

void CTextureLoader::scheduleJob(ITexture* texture, Ref<io::IReadFile> file,
                                 Ref<IImageReader> reader, uint32_t creationFlags) {
    std::shared_ptr<STextureResidency> residency = getTextureResidency(texture);
    // The flag is taken before the job exists: two binds racing here make
    // one job.
    if (residency->loading.exchange(true, std::memory_order_acq_rel)) {
        return;
    }
    logf(ELL_DEBUG, "- TASK: creating loading task for texture: %s",
         texture->getState().source.c_str());
    // Counts the jobs made and is not lowered when they end, unlike pendingJobs_.
    jobCount_.fetch_add(1, std::memory_order_relaxed);
    kqf::Task* task = new kqf::Task(true, new CTextureLoadingJob(this, texture, std::move(file),
                                                                 std::move(reader), creationFlags));
    task->JoinCurrentGroup();
    // The main thread hands the load to the queue and moves on. Any other thread runs it on the
    // spot, so the job is finished and deleted when this returns.
    if (kqf::Thread::IsMainThread()) {
        pushLoadingTask(task);
    } else {
        task->Execute();
        delete task;
    }
}

// Loads a texture from the given file, or from its recorded source when file is null. True means
// either that the data is in the texture or that a proxy covers it for now; false means neither
// was achieved.
bool CTextureLoader::loadTexture(ITexture* texture, io::IReadFile* file, const char* fileName,
                                 int64_t offset, uint32_t creationFlags) {
    if (texture == nullptr || !texture->hasState()) {
        return false;
    }
    std::shared_ptr<STextureResidency> residency = getTextureResidency(texture);
    // Stored before anything else, because jobs, reloads and proxy building take the flags from
    // the record.
    residency->creationFlags.store(creationFlags, std::memory_order_relaxed);
    Ref<io::IReadFile> source(file);
    if (source) {
        source->seek(0);
        // Recording the size with the offset lets openTextureSource cut out the same window later.
        texture->setSourceInfo(fileName, offset, source->getSize());
    } else {
        source = openTextureSource(texture);
        if (!source) {
            logf(ELL_ERROR, "loading %s: could not open the texture's source",
                 texture->getState().source.c_str());
            return false;
        }
    }
    Ref<IImageReader> reader(pickReader(source.get()));
    if (!reader) {
        logf(ELL_ERROR, "loading %s: no available loader", source->getFileName());
        return false;
    }
    STextureDescription header = loadingHeaderDescription(creationFlags);
    if (!readHeaderAt0(reader.get(), source.get(), header)) {
        logf(ELL_ERROR, "loading %s: corrupt header", source->getFileName());
        return false;
    }
    // Textures of this layout are loaded straight into place and return before the policy, size
    // reduction and proxy steps.
    if (header.layout == ETL_PSP2_RAW) {
        if (!loadDataAt0(reader.get(), source.get(), header, texture)) {
            logf(ELL_ERROR, "loading %s: failed to load data", source->getFileName());
            return false;
        }
        {
            std::lock_guard<std::mutex> guard(residency->lock);
            residency->proxy.reset();
        }
        residency->dataFrame.store(CTimer::getFrameCount(), std::memory_order_relaxed);
        residency->dataPresent.store(true, std::memory_order_release);
        return true;
    }

    Ref<ITextureResidencyPolicy> policy = policyFor(texture);
    {
        std::lock_guard<std::mutex> guard(residency->lock);
        // Jobs and getTextureForRendering read the policy from the record, so it has to be there
        // before any job is scheduled below.
        residency->policy = policy;
    }
    const bool mip = header.mipmaps != 0;
    const bool chainFixed = policy && policy->isChainFixed(texture);
    bool generate = mip && (creationFlags & ETCF_GENERATE_MIPMAPS) != 0 && !chainFixed;
    const uint32_t skipped = policy ? policy->getLevelsToSkip(texture) : 0;
    STextureDescription full = header;
    if (mip && (chainFixed || skipped > 0 || reduce_)) {
        uint32_t count = 0;
        // Counts the levels of the shorter side: 256x256 gives 9. The test against zero ends the
        // loop if the shift runs past the top bit.
        for (uint32_t size = 1; size <= std::min(header.width, header.height) && size != 0;
             size <<= 1) {
            ++count;
        }
        // For 256x256 with 2 levels skipped, 9 - 2 = 7 levels remain and the texture becomes
        // 64x64. Skipping as many as there are, or more, still keeps one.
        shrinkTextureDescription(full, skipped >= count ? 1 : count - skipped);
        if (driver_ == nullptr || !driver_->resetTexture(texture, full)) {
            logf(ELL_ERROR, "loading %s: corrupt header", source->getFileName());
            return false;
        }
        generate = true;
    }
    texture->setData(nullptr, true, generate);
    residency->deferredData.store(false, std::memory_order_relaxed);

    // When loading is not deferred, or during a reload, the three values below are all false, and
    // the code falls through to the immediate load.
    const bool deferred = isDeferredLoading() && !isReloading();
    const bool wantsProxy = deferred && policy && policy->wantsProxy(texture);
    const bool held = deferred && policy && policy->isLoadingHeld(texture);
    bool proxied = false;
    if (wantsProxy) {
        // A shared proxy is preferred because it needs no reading of the file.
        if (boost::intrusive_ptr<ITexture> shared = policy->getSharedProxy(texture)) {
            std::lock_guard<std::mutex> guard(residency->lock);
            residency->proxy = shared;
            proxied = true;
        } else if (generate && mip && isPow2Extent(header.width) && isPow2Extent(header.height)) {
            // Reached only for mipmapped images with both sides a power of two; any other image
            // leaves proxied false and is settled by the next branch.
            if (!buildProxy(texture, *residency, source.get(), reader.get(), header,
                            texture->getState().source.c_str(), policy->getProxyLevelCount(texture),
                            creationFlags)) {
                return false;
            }
            proxied = true;
        }
    }
    if (!proxied) {
        // Without a proxy the full data is loaded now, unless the image has mipmaps and the policy
        // holds its loading back; then a proxy is built for it instead.
        if (!mip || !held) {
            {
                std::lock_guard<std::mutex> guard(residency->lock);
                // The texture is about to show its own data, so a proxy from an earlier load is
                // let go.
                residency->proxy.reset();
            }
            if (!loadDataAt0(reader.get(), source.get(), header, texture)) {
                logf(ELL_ERROR, "loading %s: failed to load data", source->getFileName());
                return false;
            }
            residency->dataFrame.store(CTimer::getFrameCount(), std::memory_order_relaxed);
            residency->dataPresent.store(true, std::memory_order_release);
            uploadLoadedTexture(texture, creationFlags);
            return true;
        }
        if (!buildProxy(texture, *residency, source.get(), reader.get(), header,
                        texture->getState().source.c_str(),
                        policy ? policy->getProxyLevelCount(texture) : 2, creationFlags)) {
            return false;
        }
    }
    // Reached only with a proxy in place. A held texture gets no job here; getTextureForRendering
    // schedules one once the policy stops holding it. The open file and reader go along, so the
    // job need not find them again.
    if (!held && deferred && policy && policy->wantsBackgroundLoading(texture)) {
        scheduleJob(texture, source, reader, creationFlags);
    }
    return true;
}

// Reads the data again into the texture as it stands, on the calling thread: no policy is asked,
// and neither size nor proxy changes. Unlike loadTexture it does not upload afterwards.
bool CTextureLoader::reloadTextureDirectly(ITexture* texture) {
    Ref<io::IReadFile> file = openTextureSource(texture);
    if (!file) {
        return false;
    }
    IImageReader* reader = pickReader(file.get());
    if (reader == nullptr) {
        logf(ELL_ERROR, "loading %s: no available loader", file->getFileName());
        return false;
    }
    // Not null here: a texture without state would already have failed to open its source.
    std::shared_ptr<STextureResidency> residency = getTextureResidency(texture);
    STextureDescription header =
        loadingHeaderDescription(residency->creationFlags.load(std::memory_order_relaxed));
    if (!readHeaderAt0(reader, file.get(), header)) {
        logf(ELL_ERROR, "loading %s: corrupt header", file->getFileName());
        return false;
    }
    if (!loadDataAt0(reader, file.get(), header, texture)) {
        logf(ELL_ERROR, "loading %s: failed to load data", file->getFileName());
        return false;
    }
    residency->dataFrame.store(CTimer::getFrameCount(), std::memory_order_relaxed);
    residency->dataPresent.store(true, std::memory_order_release);
    return true;
}

// Runs the whole of loadTexture again, policy and size reduction included, with the flags kept
// from the last load.
bool CTextureLoader::reloadTexture(ITexture* texture) {
    Ref<io::IReadFile> file = openTextureSource(texture);
    if (!file) {
        return false;
    }
    // The recorded name and offset stay what they were: the window opened
    // here is read from its own start.
    const std::string name = texture->getState().source;
    // Name and offset are copied out because loadTexture writes them back through setSourceInfo; a
    // pointer into the state's own string could change under it.
    const int64_t offset = texture->getState().sourceValue0;
    std::shared_ptr<STextureResidency> residency = getTextureResidency(texture);
    return loadTexture(texture, file.get(), name.c_str(), offset,
                       residency->creationFlags.load(std::memory_order_relaxed));
}

// Chooses what to draw: the texture itself once its data is present, or when it has no record or
// no policy, and otherwise a proxy. A missing load is started on the way, and each failure to get
// a proxy falls back to the texture.
boost::intrusive_ptr<ITexture> CTextureLoader::getTextureForRendering(ITexture* texture) {
    boost::intrusive_ptr<ITexture> self(texture);
    std::shared_ptr<STextureResidency> residency = findTextureResidency(texture);
    if (!residency || residency->dataPresent.load(std::memory_order_acquire)) {
        return self;
    }
    Ref<ITextureResidencyPolicy> policy = residencyPolicyOf(*residency);
    if (!policy) {
        return self;
    }
    const uint32_t flags = residency->creationFlags.load(std::memory_order_relaxed);
    // This check only spares needless calls; the exchange in scheduleJob is what settles a race
    // between two binds.
    if (!policy->isLoadingHeld(texture) && !residency->loading.load(std::memory_order_acquire)) {
        // With no file or reader passed, the job opens the source itself, which keeps that work
        // off the main thread when the job is queued.
        scheduleJob(texture, nullptr, nullptr, flags);
    }

    boost::intrusive_ptr<ITexture> proxy;
    {
        std::lock_guard<std::mutex> guard(residency->lock);
        proxy = residency->proxy;
    }
    // A proxy that was recorded but is no longer bound is no use for drawing, so it is built anew
    // like a missing one.
    if (!proxy || !proxy->isBound()) {
        // Only a mipmapped power-of-two texture has a chain whose smallest
        // levels can stand in for it; any other shows as it is until its job
        // has loaded it.
        if (texture->getLevelCount() < 2 || !isPow2Extent(texture->getWidth()) ||
            !isPow2Extent(texture->getHeight())) {
            return self;
        }
        Ref<io::IReadFile> file = openTextureSource(texture);
        IImageReader* reader = file ? pickReader(file.get()) : nullptr;
        if (reader == nullptr) {
            return self;
        }
        STextureDescription header = loadingHeaderDescription(flags);
        if (!readHeaderAt0(reader, file.get(), header)) {
            logf(ELL_ERROR, "loading %s: corrupt header", file->getFileName());
            return self;
        }
        if (!buildProxy(texture, *residency, file.get(), reader, header, texture->getName().c_str(),
                        policy->getProxyLevelCount(texture), flags)) {
            return self;
        }
        // buildProxy leaves its result in the record, so it is fetched from there under the same
        // lock.
        std::lock_guard<std::mutex> guard(residency->lock);
        proxy = residency->proxy;
    }
    // The proxy samples as the texture does, except for a mipmap filter
    // whose levels it lacks. While a job is loading the texture the copy
    // waits for a later bind: the main thread never waits for a load.
    std::unique_lock<std::mutex> guard(residency->dataLock, std::try_to_lock);
    // The proxy is still usable; it just keeps the sampling state it already had.
    if (!guard.owns_lock()) {
        return proxy;
    }
    // Read before the copy, which overwrites it. A proxy with one level whose texture uses a
    // mipmap filter gets this value back.
    const uint32_t proxyMinFilter = proxy->getMinFilter();
    proxy->copySamplingState(*texture);
    if (isMipmapFilter(texture->getMinFilter()) && proxy->getLevelCount() < 2) {
        proxy->setMinFilter(proxyMinFilter);
    }
    // Raises a copied value below 1, such as 0, to the smallest the proxy is given.
    if (proxy->getAnisotropy() < 1.0f) {
        proxy->setAnisotropy(1.0f);
    }
    return proxy;
}

}  // namespace vertix::video
