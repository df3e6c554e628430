/*
 * Answers the platform's web loads over HTTP. The installed hook gets the one shared loader, made
 * on first use, and passes it the request; the loader starts a library request and gives it a
 * polling thread, which builds the response and calls the completion there. A load that cannot
 * start is instead answered on the caller's thread, before the hook returns. Uninstalling takes
 * the loader out of its global and destroys it, which cancels the running loads and joins their
 * threads before the library is terminated.
 */
#include "http_web_loader.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kqf/console.h"
#include "kqwebtools/kqwebtools.h"
#include "kqwebtools/mask.h"
#include "platform/settings.h"
#include "platform/web_view.h"

namespace promo {
namespace {

// The answer's headers the promotion classes read.
constexpr const char* kKeptHeaders[] = {"ETag", "Content-Type", "Location"};

// The match is case-sensitive, and whatever is not listed goes out as a GET, an empty method
// included.
int32_t MethodOf(const std::string& method) {
    if (method == "POST") {
        return kqwebtools::kMethodPost;
    }
    if (method == "HEAD") {
        return kqwebtools::kMethodHead;
    }
    if (method == "PUT") {
        return kqwebtools::kMethodPut;
    }
    if (method == "DELETE") {
        return kqwebtools::kMethodDelete;
    }
    return kqwebtools::kMethodGet;
}

// Owns the library instance and one thread per load. The threads capture no pointer to this
// object, only a connection handle and shared flags, but they use the library, so they must end
// before it does. Start has to succeed before the first Load.
class CHttpWebLoader {
public:
    bool Start() {
        kqwebtools::KqWebTools::CreationSettings settings;
        // The library's own pacing: its thread sleeps while no load runs.
        settings.appName = "VELD2";
        return tools_.Initialize(settings) == 0;
    }

    // Loads cut short here still get their completion, with a "cancelled" error, called from their
    // own threads while this destructor waits.
    ~CHttpWebLoader() {
        std::vector<SLoad> loads;
        {
            // The list is emptied under the lock and joined after it, so the mutex is not held
            // while completions run.
            std::lock_guard<std::mutex> lock(mutex_);
            loads = std::move(loads_);
        }
        // An answer that never ends would hold the join (and the program's
        // exit) for ever: every load still running is cancelled first.
        stopping_->store(true);
        // A std::thread destroyed while still joinable ends the process, so even loads that
        // finished long ago are joined.
        for (SLoad& load : loads) {
            load.thread.join();
        }
        // Comes last because the watching threads use their connections up to their final step.
        tools_.Terminate();
    }

    // Calls `done` once on either path: at once when the request cannot start, otherwise later
    // from the watching thread, so a completion must cope with both.
    void Load(const platform::WebRequest& request,
              std::function<void(platform::WebResponse)> done) {
        kqwebtools::UrlConnection::CreationSettings settings;
        // Whole seconds from 1 to 600, rounded up: 0.2 gives 1, 15.5 gives 16 and 5000 gives 600.
        // A NaN gives 600, since fmin returns its other operand.
        const int32_t seconds = static_cast<int32_t>(
            std::ceil(std::fmax(1.0, std::fmin(request.timeoutSeconds, 600.0))));
        settings.connectTimeoutS = seconds;
        settings.inactivityTimeoutS = seconds;
        settings.caFile = platform::GetSetting("http.caFile", "");
        settings.freshConnect = request.ignoreLocalCache;
        kqwebtools::UrlConnection connection = tools_.CreateUrlConnection(settings);
        kqwebtools::UrlRequest http = tools_.CreateUrlRequest();
        http.SetUrl(request.url);
        http.SetMethod(MethodOf(request.method));
        if (!request.body.empty()) {
            http.SetData(request.body);
        }
        for (const auto& [name, value] : request.headers) {
            http.AddHeader(name, value);
        }
        if (connection.StartRequest(http) != 0) {
            platform::WebResponse failed;
            failed.error = "the request could not start";
            done(std::move(failed));
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // Threads of loads that have ended are joined as new ones start.
        for (auto it = loads_.begin(); it != loads_.end();) {
            if (it->ended->load()) {
                it->thread.join();
                it = loads_.erase(it);
            } else {
                ++it;
            }
        }
        auto ended = std::make_shared<std::atomic<bool>>(false);
        // The request's time-out bounds the whole load too: the connection's
        // limits alone let an answer that keeps dripping, or a chain of
        // redirects, run for ever.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        // Copies or shared pointers carry all the thread needs, so it stays valid after Load has
        // returned and the request is gone.
        std::thread watch([connection, ended, deadline, seconds, stopping = stopping_,
                           url = request.url, done = std::move(done)]() mutable {
            const char* cut = nullptr;
            // The first reason to cut is kept and also prevents a second cancel. The loop goes on
            // after cancelling, because the result may be read only once the connection has
            // stopped running.
            while (connection.IsRunning()) {
                if (cut == nullptr && stopping->load()) {
                    cut = "cancelled: the loader is shutting down";
                    connection.CancelRequest();
                } else if (cut == nullptr && std::chrono::steady_clock::now() >= deadline) {
                    cut = "timed out";
                    connection.CancelRequest();
                }
                kqwebtools::Sleep(2);
            }
            platform::WebResponse response;
            // Tested before the library's error, so a load cut here reports its own reason, for
            // example "was timed out after 15 s". It counts as failed even if the answer was
            // completed just before the cancel.
            if (cut != nullptr) {
                response.error =
                    std::string("the load of ") + kqwebtools::MaskSecrets(url) + " was " + cut +
                    (stopping->load() ? "" : " after " + std::to_string(seconds) + " s");
                kqf::Console::Println("[promo] %s", response.error.c_str());
            } else if (const int32_t error = connection.GetLastError(); error != 0) {
                response.error = "HTTP library error " + std::to_string(error);
            } else {
                kqwebtools::UrlResponse answer = connection.GetUrlResponse();
                // A status such as 404 is an answer, not an error: it is passed on with its body
                // and `error` stays unset.
                response.status = static_cast<int32_t>(answer.GetResponseCode());
                for (const char* name : kKeptHeaders) {
                    if (const char* value = answer.GetHeaderField(name)) {
                        response.headers.emplace_back(name, value);
                    }
                }
                answer.GetDataAsString(response.body);
            }
            done(std::move(response));
            // Set after the completion has returned, so a later Load that sees it joins a thread
            // with nothing left to do and hardly waits under the mutex.
            ended->store(true);
        });
        loads_.push_back(SLoad{std::move(watch), std::move(ended)});
    }

private:
    struct SLoad {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };

    kqwebtools::KqWebTools tools_;
    // Goes from false to true once, in the destructor, and is never cleared: a new loader brings
    // its own flag.
    std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
    std::mutex mutex_;
    std::vector<SLoad> loads_;
};

// Guards the two globals below, not the loads themselves.
std::mutex gLoaderMutex;
std::unique_ptr<CHttpWebLoader> gLoader;
// Keeps a failed start from being tried again for each page; uninstalling clears it.
bool gLoaderFailed = false;

// Registered once per process, even if a load after an uninstall makes a second loader. With no
// loader left it just clears the hook again.
void TearDownAtExit() {
    UninstallHttpWebLoader();
}

// The library starts with the first load: a run that loads no page pays
// nothing for it.
CHttpWebLoader* Loader() {
    // The pointer is used after this lock is released, so it is good only until
    // UninstallHttpWebLoader runs.
    std::lock_guard<std::mutex> lock(gLoaderMutex);
    if (!gLoader && !gLoaderFailed) {
        gLoader = std::make_unique<CHttpWebLoader>();
        if (!gLoader->Start()) {
            kqf::Console::Println("[promo] the HTTP library did not start: web pages cannot load");
            gLoader.reset();
            gLoaderFailed = true;
        } else {
            // The loads still running at exit are cancelled and their
            // connections freed while the library's own statics, made by
            // this start, still live: the exit runs this before it
            // destroys them.
            static const bool registered = std::atexit(&TearDownAtExit) == 0;
            (void)registered;
        }
    }
    return gLoader.get();
}

}  // namespace

void InstallHttpWebLoader() {
    platform::SetWebLoadHook(
        [](const platform::WebRequest& request, std::function<void(platform::WebResponse)> done) {
            if (CHttpWebLoader* loader = Loader()) {
                loader->Load(request, std::move(done));
                return;
            }
            platform::WebResponse failed;
            failed.error = "no HTTP library";
            done(std::move(failed));
        });
}

// The hook goes first, so no new load can reach a loader that is being destroyed. The local
// pointer outlives the locked block, which puts the destructor and its joins after the mutex is
// released.
void UninstallHttpWebLoader() {
    platform::SetWebLoadHook(nullptr);
    std::unique_ptr<CHttpWebLoader> loader;
    {
        std::lock_guard<std::mutex> lock(gLoaderMutex);
        loader = std::move(gLoader);
        gLoaderFailed = false;
    }
}

}  // namespace promo
