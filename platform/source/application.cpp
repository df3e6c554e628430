#include "platform/application.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "platform/notification_center.h"
#include "platform/run_loop.h"
#include "platform/settings.h"

namespace platform {
namespace {

std::mutex g_registryMutex;
std::map<std::string, DelegateFactory>& Registry() {
    static auto* registry = new std::map<std::string, DelegateFactory>();
    return *registry;
}

volatile std::sig_atomic_t g_signalled = 0;
// The write end of the pipe that wakes the signal watcher; -1 outside
// RunUntilExit.
volatile std::sig_atomic_t g_signalPipe = -1;
void OnTerminationSignal(int) {
    g_signalled = 1;
    const int fd = g_signalPipe;
    if (fd >= 0) {
        const int saved = errno;
        const char byte = 1;
        // Async-signal-safe; a full pipe already holds a wake-up.
        (void)!::write(fd, &byte, 1);
        errno = saved;
    }
}

// Wakes the main loop once a termination signal has come, so that the loop
// can wait for its sources without a bound of its own: an idle program (in
// the background, say) then sleeps until something is due. Ends when the
// pipe's write end is closed.
void WatchSignals(int readEnd) {
    char byte = 0;
    for (;;) {
        const ssize_t got = ::read(readEnd, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR)) {
            break;
        }
        if (got > 0) {
            RunLoop::Main().Perform([] {});
        }
    }
    ::close(readEnd);
}

std::mutex g_urlMutex;
std::vector<std::string> g_openedUrls;

int32_t OrientationFromName(const std::string& name) {
    if (name == "UIInterfaceOrientationPortrait")
        return kInterfaceOrientationPortrait;
    if (name == "UIInterfaceOrientationPortraitUpsideDown") {
        return kInterfaceOrientationPortraitUpsideDown;
    }
    if (name == "UIInterfaceOrientationLandscapeLeft")
        return kInterfaceOrientationLandscapeLeft;
    if (name == "UIInterfaceOrientationLandscapeRight")
        return kInterfaceOrientationLandscapeRight;
    return kInterfaceOrientationUnknown;
}

// An application starts in the first orientation its bundle lists.
int32_t LaunchOrientation() {
    for (const std::string& name : InfoArray("UISupportedInterfaceOrientations")) {
        int32_t orientation = OrientationFromName(name);
        if (orientation != kInterfaceOrientationUnknown) {
            return orientation;
        }
    }
    return kInterfaceOrientationPortrait;
}

}  // namespace

void RegisterDelegateClass(const std::string& name, DelegateFactory factory) {
    std::lock_guard<std::mutex> lock(g_registryMutex);
    Registry()[name] = std::move(factory);
}

int ApplicationMain(int argc, char** argv, const char* delegateClassName) {
    DelegateFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        auto it = Registry().find(delegateClassName != nullptr ? delegateClassName : "");
        if (it != Registry().end()) {
            factory = it->second;
        }
    }
    if (!factory) {
        std::fprintf(stderr, "[platform] unknown application delegate class \"%s\"\n",
                     delegateClassName != nullptr ? delegateClassName : "(null)");
        return 1;
    }
    std::unique_ptr<ApplicationDelegate> delegate = factory();
    if (!delegate) {
        return 1;
    }
    Application& app = Application::Shared();
    app.SetArguments(argc, argv);
    if (!app.Launch(delegate.get())) {
        app.Terminate();
        return 1;
    }
    app.RunUntilExit();
    return 0;
}

Application::Application() : statusBarOrientation_(LaunchOrientation()) {}

Application& Application::Shared() {
    static Application* app = new Application();
    return *app;
}

bool Application::Launch(ApplicationDelegate* delegate) {
    delegate_ = delegate;
    frames_ = 0;
    exitRequested_ = false;
    g_signalled = 0;
    int64_t limit = GetSettingInt("app.frames", 0, 0, INT64_MAX);
    frameLimit_ = limit > 0 ? static_cast<uint64_t>(limit) : 0;
    statusBarOrientation_ = LaunchOrientation();
    state_ = State::kInactive;
    if (delegate_ == nullptr || !delegate_->DidFinishLaunching()) {
        return false;
    }
    Inject(Event::kBecomeActive);
    return true;
}

void Application::RunUntilExit() {
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction oldInt {};
    struct sigaction oldTerm {};
    ::sigaction(SIGINT, &action, &oldInt);
    ::sigaction(SIGTERM, &action, &oldTerm);
    int ends[2] = {-1, -1};
    std::thread watcher;
    if (::pipe2(ends, O_CLOEXEC) == 0) {
        g_signalPipe = ends[1];
        watcher = std::thread(WatchSignals, ends[0]);
    }
    RunLoop& loop = RunLoop::Main();
    while (!ExitRequested()) {
        // Without the watcher, a bounded wait, so that a signal is seen even
        // when nothing else wakes the loop.
        loop.RunOnce(watcher.joinable() ? 3600.0 : 0.05);
    }
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGTERM, &oldTerm, nullptr);
    if (watcher.joinable()) {
        g_signalPipe = -1;
        ::close(ends[1]);
        watcher.join();
    }
    Terminate();
}

void Application::Terminate() {
    ApplicationDelegate* delegate = delegate_;
    if (delegate != nullptr && state_ != State::kNotRunning) {
        state_ = State::kNotRunning;
        delegate->WillTerminate();
    }
    state_ = State::kNotRunning;
    delegate_ = nullptr;
}

void Application::Inject(Event event) {
    RunLoop::Main().Perform([this, event] { Deliver(event); });
}

void Application::InjectOpenedURL(const std::string& url, const std::string& sourceApplication,
                                  std::function<void(bool)> answered) {
    RunLoop::Main().Perform([this, url, sourceApplication, answered] {
        ApplicationDelegate* delegate = delegate_;
        const bool running = delegate != nullptr && state_.load() != State::kNotRunning;
        const bool taken = running && delegate->OpenURL(url, sourceApplication);
        if (answered) {
            answered(taken);
        }
    });
}

void Application::SendToBackground() {
    Inject(Event::kResignActive);
    Inject(Event::kEnterBackground);
}

void Application::BringToForeground() {
    Inject(Event::kEnterForeground);
    Inject(Event::kBecomeActive);
}

void Application::Deliver(Event event) {
    ApplicationDelegate* delegate = delegate_;
    if (delegate == nullptr) {
        return;
    }
    State state = state_.load();
    switch (event) {
        case Event::kBecomeActive:
            if (state == State::kInactive) {
                state_ = State::kActive;
                delegate->DidBecomeActive();
            }
            break;
        case Event::kResignActive:
            if (state == State::kActive) {
                state_ = State::kInactive;
                delegate->WillResignActive();
            }
            break;
        case Event::kEnterBackground:
            if (state == State::kInactive) {
                state_ = State::kBackground;
                delegate->DidEnterBackground();
                NotificationCenter::Default().Post(kApplicationDidEnterBackground, this);
            }
            break;
        case Event::kEnterForeground:
            if (state == State::kBackground) {
                state_ = State::kInactive;
                NotificationCenter::Default().Post(kApplicationWillEnterForeground, this);
                delegate->WillEnterForeground();
            }
            break;
        case Event::kMemoryWarning:
            if (state != State::kNotRunning) {
                delegate->DidReceiveMemoryWarning();
            }
            break;
    }
}

void Application::FrameDone() {
    uint64_t count = ++frames_;
    uint64_t limit = frameLimit_.load();
    if (limit != 0 && count >= limit) {
        RunLoop::Main().Perform([] {});  // wakes the loop so that it sees the end
    }
}

void Application::SetFrameLimit(uint64_t frames) {
    frameLimit_ = frames;
}

void Application::RequestExit() {
    exitRequested_ = true;
    RunLoop::Main().Perform([] {});
}

bool Application::ExitRequested() const {
    uint64_t limit = frameLimit_.load();
    return exitRequested_.load() || g_signalled != 0 || (limit != 0 && frames_.load() >= limit);
}

void Application::SetStatusBarOrientation(int32_t orientation, bool /*animated*/) {
    if (orientation >= kInterfaceOrientationPortrait &&
        orientation <= kInterfaceOrientationLandscapeLeft) {
        const int32_t before = statusBarOrientation_.exchange(orientation);
        // Turning between portrait and landscape changes the bar's frame.
        const bool wasPortrait = before <= kInterfaceOrientationPortraitUpsideDown;
        const bool isPortrait = orientation <= kInterfaceOrientationPortraitUpsideDown;
        if (wasPortrait != isPortrait) {
            NotificationCenter::Default().Post(kStatusBarFrameDidChange, this);
        }
    }
}

uint32_t Application::BundleOrientationMask() {
    uint32_t mask = 0;
    for (const std::string& name : InfoArray("UISupportedInterfaceOrientations")) {
        int32_t orientation = OrientationFromName(name);
        if (orientation != kInterfaceOrientationUnknown) {
            mask |= InterfaceOrientationMask(orientation);
        }
    }
    if (mask == 0) {
        for (int32_t o = kInterfaceOrientationPortrait; o <= kInterfaceOrientationLandscapeLeft;
             ++o) {
            mask |= InterfaceOrientationMask(o);
        }
    }
    return mask;
}

bool Application::OpenURL(const std::string& url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_urlMutex);
    g_openedUrls.push_back(url);
    return true;
}

std::vector<std::string> Application::OpenedURLs() const {
    std::lock_guard<std::mutex> lock(g_urlMutex);
    return g_openedUrls;
}

void Application::ClearOpenedURLs() {
    std::lock_guard<std::mutex> lock(g_urlMutex);
    g_openedUrls.clear();
}

}  // namespace platform
