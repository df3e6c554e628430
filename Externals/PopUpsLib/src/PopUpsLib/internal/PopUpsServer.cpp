/*
 * Queues asset downloads, then fetches and installs them one after another on a worker thread.
 * DownloadAsset turns an id into a DownloadJob; WorkerLoop claims the oldest waiting one, RunJob
 * fetches and installs it, and the job is then erased, whatever the outcome. The queue, shared by
 * callers and worker, is guarded by jobsMutex_, while ids held back during a show sit in a
 * separate list under pendingMutex_ until FlushPending passes them to DownloadAsset again.
 * Initialize has to come before DownloadAsset, and Stop joins the worker before it frees the jobs.
 */
#include "PopUpsLib/internal/PopUpsServer.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "Nimbra/Nimbra.h"
#include "OnlineLibsUtils/String/String.h"
#include "PlatformBaseInterface/PlatformBase.h"
#include "PopUpsLib/PopUpsLog.h"
#include "PopUpsLib/PopUpsView.h"
#include "PopUpsLib/internal/AssetPackage.h"

namespace popups {
namespace {

constexpr const char* kServerFile = "PopUpsLib/src/PopUpsLib/internal/PopUpsServer";
// How long the idle worker sleeps before it looks at the queue and at
// `running` again.
constexpr auto kWorkerPause = std::chrono::milliseconds(20);

}  // namespace

uint32_t AssetIdHash(const std::string& id) {
    uint32_t hash = 5381;
    for (const char c : id) {
        // Hashing ends at the first NUL, so ids that differ only after one share a hash; IsQueued
        // therefore compares the whole string as well.
        if (c == '\0')
            break;
        // The sum wraps modulo 2^32. For "a" it is 5381 * 33 + 97 = 177670. A byte of 0xE9 counts
        // as -23, which gives 177573 - 23 = 177550; read as unsigned it would give another hash.
        hash =
            hash * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
    }
    return hash;
}

PopUpsServer::PopUpsServer() = default;

// Destroying a std::thread that is still joinable ends the process, so the worker has to be joined
// before the members go.
PopUpsServer::~PopUpsServer() {
    Stop();
}

void PopUpsServer::Initialize(std::weak_ptr<PopUpsServerHost> library,
                              std::weak_ptr<Nimbra> onlineClient,
                              std::weak_ptr<platformbase::PlatformServices> platform,
                              bool startWorker) {
    library_ = std::move(library);
    onlineClient_ = std::move(onlineClient);
    platform_ = std::move(platform);
    initialised_ = true;
    // Set before the thread starts, because WorkerLoop leaves at once when it finds the flag
    // false, as it is after a Stop.
    running_ = true;
    if (startWorker && !worker_)
        worker_ = std::make_unique<std::thread>([this] { WorkerLoop(); });
}

// A job being fetched does not count here, or the wait in WorkerLoop would return at once with
// nothing to claim.
bool PopUpsServer::HasQueuedJob() const {
    for (const std::unique_ptr<DownloadJob>& job : jobs_) {
        if ((job->flags & DownloadJob::kFinished) == 0 && job->workerState == DownloadJob::kQueued)
            return true;
    }
    return false;
}

// Takes jobsMutex_ itself, so the caller must not hold it. A job that is being fetched still
// counts, so asking again during its download adds no second job.
bool PopUpsServer::IsQueued(const std::string& assetId, uint32_t hash) {
    std::lock_guard<std::mutex> lock(jobsMutex_);
    for (const std::unique_ptr<DownloadJob>& job : jobs_) {
        if ((job->flags & DownloadJob::kFinished) == 0 && job->idHash == hash &&
            job->assetId == assetId)
            return true;
    }
    return false;
}

// True means that a new job entered the queue. False covers refusals, an id that is already queued
// and an id held back until the pop-up closes, so a caller cannot tell these apart by the result.
bool PopUpsServer::DownloadAsset(const std::string& assetId) {
    if (!initialised_) {
        POPUPS_LOG(3, kServerFile,
                   "PopUpsServer::DownloadAsset failed because class not initialized");
        return false;
    }
    // The id becomes a folder name: one that could leave the work directory
    // is refused before it reaches the queue.
    if (!IsPlainAssetId(assetId)) {
        POPUPS_LOG(3, kServerFile,
                   "PopUpsServer::DownloadAsset refused an asset id that is not a plain name");
        return false;
    }
    const uint32_t hash = AssetIdHash(assetId);
    if (IsQueued(assetId, hash))
        return false;
    std::shared_ptr<PopUpsServerHost> library = library_.lock();
    if (!library) {
        POPUPS_LOG(3, kServerFile, "PopUp instanced expired");
        return false;
    }
    if (library->IsShowing()) {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        // The list is not searched for duplicates: an id asked for twice during a show is held
        // twice, and IsQueued sorts that out after the flush if the first job is still there.
        pendingAssets_.push_back(assetId);
        return false;
    }
    auto job = std::make_unique<DownloadJob>();
    job->idHash = hash;
    job->assetId = assetId;
    job->workDirectory = library->WorkDirectory();
    library.reset();
    std::lock_guard<std::mutex> lock(jobsMutex_);
    jobs_.push_back(std::move(job));
    jobsAdded_ = true;
    jobQueuedOrStop_.notify_one();
    POPUPS_LOG(1, kServerFile,
               OnlineLibsUtils::Format("PopUpsServer::DownloadAsset {0} added to queue", assetId));
    return true;
}

// The ids are swapped out first because DownloadAsset may lock pendingMutex_ again, which would
// deadlock if it were still held. If a pop-up is showing by then, they land in the emptied member
// list and not in the one being walked.
void PopUpsServer::FlushPending() {
    std::list<std::string> taken;
    {
        std::lock_guard<std::mutex> lock(pendingMutex_);
        taken.swap(pendingAssets_);
    }
    for (const std::string& id : taken)
        DownloadAsset(id);
}

bool PopUpsServer::RemoveAsset(const std::string& assetId) {
    std::shared_ptr<PopUpsServerHost> library = library_.lock();
    if (!library) {
        POPUPS_LOG(3, kServerFile, "PopUp instanced expired");
        return false;
    }
    std::shared_ptr<platformbase::PlatformServices> platform = platform_.lock();
    if (!platform) {
        POPUPS_LOG(3, kServerFile, "platform instanced expired");
        return false;
    }
    // An empty id would make the path the work directory itself plus "/", and the deletion below
    // would be aimed at all the assets.
    if (assetId.empty())
        return false;
    // Only a folder of the work directory itself may go.
    if (!IsPlainAssetId(assetId))
        return false;
    const std::string path = library->WorkDirectory() + assetId + "/";
    // With an error code, exists() reports a failed lookup as false instead of throwing, so
    // nothing is deleted then.
    std::error_code error;
    if (std::filesystem::exists(path, error) && !library->IsShowingAsset(assetId))
        return PopUpsView_DeleteAsset(path.c_str());
    return false;
}

// Waits for a job in progress to end, download included; jobs not yet claimed are dropped. A
// second call finds no worker and an empty queue. Held-back ids are left in their list.
void PopUpsServer::Stop() {
    {
        // Under the queue's lock, so that a worker about to wait sees it.
        std::lock_guard<std::mutex> lock(jobsMutex_);
        running_ = false;
    }
    jobQueuedOrStop_.notify_all();
    if (worker_) {
        // Joined without jobsMutex_, which the worker needs to finish its job; holding it here
        // would deadlock.
        worker_->join();
        worker_.reset();
    }
    std::lock_guard<std::mutex> lock(jobsMutex_);
    // Cleared only after the join, since the worker uses a plain pointer to a job in this queue.
    jobs_.clear();
}

std::list<std::string> PopUpsServer::PendingAssets() {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    return pendingAssets_;
}

size_t PopUpsServer::JobCount() {
    std::lock_guard<std::mutex> lock(jobsMutex_);
    return jobs_.size();
}

// The job stays in the queue, so JobCount still counts it while IsQueued no longer sees it and the
// id can be queued again.
void PopUpsServer::MarkFinishedForTesting(const std::string& assetId) {
    std::lock_guard<std::mutex> lock(jobsMutex_);
    for (std::unique_ptr<DownloadJob>& job : jobs_) {
        if (job->assetId == assetId && (job->flags & DownloadJob::kFinished) == 0) {
            job->flags |= DownloadJob::kFinished;
            return;
        }
    }
}

// True says only that no work is left, not that it succeeded, as failed jobs are finished and
// erased too. With zero or negative `seconds` the answer is false without a look at the queue.
bool PopUpsServer::WaitUntilIdle(double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(seconds));
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> lock(jobsMutex_);
            bool busy = false;
            for (const std::unique_ptr<DownloadJob>& job : jobs_)
                busy = busy || (job->flags & DownloadJob::kFinished) == 0;
            if (!busy)
                return true;
        }
        std::this_thread::sleep_for(kWorkerPause);
    }
    return false;
}

void PopUpsServer::WorkerLoop() {
    while (running_) {
        DownloadJob* next = nullptr;
        {
            std::lock_guard<std::mutex> lock(jobsMutex_);
            for (std::unique_ptr<DownloadJob>& job : jobs_) {
                if ((job->flags & DownloadJob::kFinished) == 0 &&
                    job->workerState == DownloadJob::kQueued) {
                    job->workerState = DownloadJob::kFetching;
                    next = job.get();
                    break;
                }
            }
        }
        if (next == nullptr) {
            // An idle worker sleeps until a job is queued or the server stops.
            std::unique_lock<std::mutex> lock(jobsMutex_);
            // The condition is checked under the lock before sleeping, so a job queued since the
            // scan above is not missed, and a spurious wake-up just sleeps again.
            jobQueuedOrStop_.wait(lock, [this] { return !running_ || HasQueuedJob(); });
            continue;
        }
        // The job stays in the queue while it runs: only this thread frees
        // jobs before Stop, and Stop joins it first.
        RunJob(*next);
        std::lock_guard<std::mutex> lock(jobsMutex_);
        next->flags |= DownloadJob::kFinished;
        // Looked up by pointer because pushes during the run invalidate deque iterators, while the
        // job behind its unique_ptr keeps its address.
        for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
            if (it->get() == next) {
                jobs_.erase(it);
                break;
            }
        }
    }
}

// Leaves the job as kInstalled or kFailed; WorkerLoop sets kFinished afterwards in both cases.
void PopUpsServer::RunJob(DownloadJob& job) {
    std::shared_ptr<Nimbra> client = onlineClient_.lock();
    if (!client) {
        job.workerState = DownloadJob::kFailed;
        POPUPS_LOG(3, kServerFile, "Nimbra instanced expired");
        return;
    }
    const std::string& workDirectory = job.workDirectory;
    void* data = nullptr;
    int32_t size = 0;
    const int32_t status =
        client->Assets().GetAsset(job.assetId, &data, &size, -1, -1, false, {}, nullptr);
    // Installing does not need the client, so its reference is held for the download alone.
    client.reset();
    std::string bytes;
    // A negative size must not reach the cast to size_t, where it would become a huge length.
    if (data != nullptr && size > 0)
        bytes.assign(static_cast<const char*>(data), static_cast<size_t>(size));
    // Freed before the status is looked at, so the failure path releases the buffer too; free()
    // accepts null.
    std::free(data);
    if (status != 0) {
        job.workerState = DownloadJob::kFailed;
        job.workerText = OnlineLibsUtils::Format("status {0}", status);
        POPUPS_LOG(3, kServerFile,
                   OnlineLibsUtils::Format("PopUpsServer download of asset {0} failed with {1}",
                                           job.assetId, status));
        return;
    }
    std::string error;
    if (!InstallAssetPackage(bytes, workDirectory, job.assetId, error)) {
        job.workerState = DownloadJob::kFailed;
        job.workerText = error;
        POPUPS_LOG(3, kServerFile,
                   OnlineLibsUtils::Format("PopUpsServer refused the package of asset {0}: {1}",
                                           job.assetId, error));
        return;
    }
    job.workerState = DownloadJob::kInstalled;
    POPUPS_LOG(1, kServerFile,
               OnlineLibsUtils::Format("PopUpsServer installed asset {0}", job.assetId));
}

}  // namespace popups
