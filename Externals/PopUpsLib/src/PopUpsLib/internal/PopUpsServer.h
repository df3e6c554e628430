// The pop-up library's download server: requests to fetch an asset become
// jobs in a queue that one worker thread takes in order, fetching the asset
// through the online-services client and installing its package in the
// library's work directory. Requests made while a pop-up is on screen are
// held back until it closes. Owned by the library.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class Nimbra;
namespace platformbase {
class PlatformServices;
}

namespace popups {

// What the server asks of its library.
class PopUpsServerHost {
public:
    virtual ~PopUpsServerHost() = default;
    virtual bool IsShowing() = 0;
    virtual bool IsShowingAsset(const std::string& id) = 0;
    // Ends with "/"; every asset is the folder WorkDirectory() + id.
    virtual std::string WorkDirectory() const = 0;
};

// The id's djb2 hash over its bytes taken as signed chars ("abc" 193485963).
uint32_t AssetIdHash(const std::string& id);

struct DownloadJob {
    enum : int32_t { kQueued = 0, kFetching = 1, kInstalled = 2, kFailed = 3 };
    // Bit 0: the job no longer counts as queued.
    static constexpr int32_t kFinished = 1;

    int32_t workerState = kQueued;
    int32_t flags = 0;
    uint32_t idHash = 0;
    std::string assetId;
    // The library's work directory, taken when the job is queued: the
    // worker holds no reference of the library, whose last one, let go on
    // the worker, would have the library's end join the worker from itself.
    std::string workDirectory;
    // The worker's last error for this job.
    std::string workerText;
};

class PopUpsServer {
public:
    PopUpsServer();
    virtual ~PopUpsServer();
    PopUpsServer(const PopUpsServer&) = delete;
    PopUpsServer& operator=(const PopUpsServer&) = delete;

    // Fills the references, marks the server initialised and starts the
    // worker (none with `startWorker` false, for tests of the queue alone).
    void Initialize(std::weak_ptr<PopUpsServerHost> library, std::weak_ptr<Nimbra> onlineClient,
                    std::weak_ptr<platformbase::PlatformServices> platform,
                    bool startWorker = true);

    bool DownloadAsset(const std::string& assetId);
    void FlushPending();
    bool RemoveAsset(const std::string& assetId);
    void Stop();

    // For the host and tests.
    bool IsInitialized() const { return initialised_; }
    size_t JobCount();
    std::list<std::string> PendingAssets();
    // Marks the first job of the id finished, as the worker does.
    void MarkFinishedForTesting(const std::string& assetId);
    // Waits until no job is queued or fetching (at most `seconds`).
    bool WaitUntilIdle(double seconds);

private:
    bool IsQueued(const std::string& assetId, uint32_t hash);
    // A job the worker has not taken yet; the caller holds jobsMutex_.
    bool HasQueuedJob() const;
    void WorkerLoop();
    void RunJob(DownloadJob& job);

    std::weak_ptr<PopUpsServerHost> library_;
    bool initialised_ = false;
    std::atomic<bool> running_{true};
    bool jobsAdded_ = false;
    // Guarded by its own lock: the game's thread asks for downloads while
    // the view's close on the main thread lets held-back ones go on.
    std::mutex pendingMutex_;
    std::list<std::string> pendingAssets_;
    std::deque<std::unique_ptr<DownloadJob>> jobs_;
    std::mutex jobsMutex_;
    // Signalled under jobsMutex_ when a job is queued and when Stop begins.
    std::condition_variable jobQueuedOrStop_;
    std::unique_ptr<std::thread> worker_;
    std::weak_ptr<Nimbra> onlineClient_;
    std::weak_ptr<platformbase::PlatformServices> platform_;
};

}  // namespace popups
