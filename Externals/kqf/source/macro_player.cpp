#include "kqf/macro_player.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "kqf/console.h"
#include "kqf/file_stream.h"
#include "kqf/file_system.h"
#include "kqf/platform.h"
#include "kqf/thread.h"

namespace kqf {

namespace {

// Macro files are small; a larger one is refused rather than held in memory.
constexpr size_t kMaxScriptBytes = 16u << 20;

// A macro names its files relative to a storage root. Absolute names and ".."
// components would let a macro reach files outside that root, so they are refused.
bool IsContainedPath(std::string_view path) {
    if (path.empty() || path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':')) {
        return false;
    }
    size_t begin = 0;
    while (begin <= path.size()) {
        size_t end = path.find_first_of("/\\", begin);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        if (path.substr(begin, end - begin) == "..") {
            return false;
        }
        begin = end + 1;
    }
    return true;
}

// Why a macro file cannot be opened for reading, in the system's words; empty
// when it can. A folder opens as a stream on this system and reads as nothing,
// so it is refused here before it could pass for an empty macro.
std::string WhyUnreadable(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::strerror(errno);
    }
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
    }
    ::close(fd);
    return error != 0 ? std::strerror(error) : std::string();
}

}  // namespace

struct MacroPlayer::Entry {
    std::string label;
    uint16_t code = 0;
    std::string word;    // commands 93, 95, 96, 98
    int64_t number = 0;  // commands 97, 98 (location), 99
    EventRecord event{};
};

void MacroPlayer::FrameWait::Tick() {
    if (frames != 0) {
        --frames;
    }
}

bool MacroPlayer::TimeWait::IsDone() const {
    // Compared as elapsed time so that a huge duration cannot overflow.
    return !IsActive() || GetMilliseconds() - start > duration;
}

MacroPlayer::MacroPlayer(EventManager* manager, const char* path, bool openNow, int32_t location)
    : mManager(manager), mPath(path ? path : ""), mLocation(location) {
    if (mManager) {
        mManager->AddMacroPlayer(this);
    }
    if (openNow) {
        Open(path, location);
    }
}

MacroPlayer::~MacroPlayer() {
    if (mManager) {
        mManager->RemoveMacroPlayer(this);
    }
    Stop();
}

int32_t MacroPlayer::Open(const char* path, int32_t location) {
    if (mState == kPlaying) {
        Stop();
    }
    mLoaded = true;
    mPath = path ? path : "";
    mLocation = location;
    mScript.str(std::string());
    mScript.clear();
    mOpenError.clear();
    if (!IsContainedPath(mPath)) {
        mOpenError = "the path leaves its storage root";
        Console::Println("[kqf] MacroPlayer: refusing macro path \"%s\"", mPath.c_str());
        return -1;
    }
    FileSystem* fs = FileSystem::GetInstance();
    const std::string file =
        fs ? FileSystem::JoinPaths(fs->GetRootPath(static_cast<uint32_t>(location)), mPath) : mPath;
    // A macro that cannot be read is named with the reason: a functional test
    // that silently plays nothing would pass for one that ran.
    auto fail = [&](std::string reason) {
        mOpenError = std::move(reason);
        Console::Println("[kqf] MacroPlayer: cannot read macro \"%s\": %s", file.c_str(),
                         mOpenError.c_str());
        mScript.str(std::string());
        mScript.clear();
        return -1;
    };
    if (std::string reason = WhyUnreadable(file); !reason.empty()) {
        return fail(std::move(reason));
    }
    FileStream stream;
    if (!stream.Open(file.c_str(), static_cast<uint32_t>(location) | kOpenRead)) {
        return fail("the file stream refused it");
    }
    std::string content;
    char buffer[256];
    for (;;) {
        const int64_t n = stream.Read(buffer, sizeof buffer);
        if (n < 0) {
            return fail("read error");
        }
        if (n == 0) {
            break;
        }
        if (content.size() + static_cast<size_t>(n) > kMaxScriptBytes) {
            return fail("larger than 16 MB");
        }
        content.append(buffer, static_cast<size_t>(n));
    }
    // The stream reads short only when the system failed to read.
    if (static_cast<int64_t>(content.size()) < stream.GetSize()) {
        return fail("read error");
    }
    const int32_t size = static_cast<int32_t>(content.size());
    mScript.str(std::move(content));
    mScript.clear();
    return size;
}

void MacroPlayer::AddListener(ListenerFn fn, void* userData) {
    if (fn) {
        mListeners.push_back({fn, userData});
    }
}

void MacroPlayer::Notify(int32_t code) {
    // A listener may add another; index so that the loop survives growth.
    for (size_t i = 0; i < mListeners.size(); ++i) {
        mListeners[i].fn(this, code, 0, mListeners[i].userData);
    }
}

void MacroPlayer::DropWait() {
    if (mCurrentWait) {
        mCurrentWait->Reset();
        mCurrentWait = nullptr;
    }
}

void MacroPlayer::Start() {
    if (mState != kIdle) {
        return;
    }
    mState = kPlaying;
    mScript.clear();
    mScript.seekg(0);
    mLineCount = 0;
    DropWait();

    // Count the read attempts a full playback makes, the final one that finds
    // the end included, so that lineCount meets totalLines exactly at the end.
    int32_t total = 0;
    for (;;) {
        ++total;
        Entry entry;
        if (ReadEntry(entry) == ReadResult::kEnd) {
            break;
        }
    }
    mTotalLines = total;
    mScript.clear();
    mScript.seekg(0);

    if (mManager) {
        mManager->AddEventReceiver(this, 300);
    }
    Notify(kStarted);
}

void MacroPlayer::Stop() {
    if (mState == kPlaying) {
        mState = kIdle;
        Notify(kStopped);
        DropWait();
    }
    if (mManager) {
        mManager->RemoveEventReceiver(this);
    }
}

MacroPlayer::ReadResult MacroPlayer::ReadEntry(Entry& e) {
    if (!(mScript >> e.label) || !(mScript >> e.code)) {
        return ReadResult::kEnd;
    }
    switch (e.code) {
        case kCmdTerminate:
        case kCmdRewind:
        case kCmdEndFrame:
            return ReadResult::kCommand;
        case kCmdIgnored:
        case kCmdReport:
        case kCmdWaitNotification:
            return mScript >> e.word ? ReadResult::kCommand : ReadResult::kEnd;
        case kCmdWaitTime:
            return mScript >> e.number ? ReadResult::kCommand : ReadResult::kEnd;
        case kCmdPath: {
            int32_t location = 0;
            if (!(mScript >> location >> e.word)) {
                return ReadResult::kEnd;
            }
            e.number = location;
            return ReadResult::kCommand;
        }
        case kCmdSkipFrames: {
            int32_t frames = 0;
            if (!(mScript >> frames)) {
                return ReadResult::kEnd;
            }
            e.number = frames;
            return ReadResult::kCommand;
        }
        default:
            break;
    }

    // An event: origin and flags are recorded in macros but not applied.
    std::string origin;
    int64_t flags = 0;
    if (!(mScript >> origin >> flags)) {
        return ReadResult::kEnd;
    }
    CoreEvent& event = e.event.event();
    event.type = e.code;
    if (e.code >= kFirstUserEventType) {
        return ReadResult::kEvent;
    }
    Platform* platform = GetPlatform();
    EventContext* context = mManager ? mManager->GetContext() : nullptr;
    auto denormalize = [context](float x, float y) -> uint32_t {
        return context ? context->DenormalizePoint(x, y) : 0;
    };
    // Device indexes name the platform's devices; an entry naming none is
    // malformed, since its event would reach no device.
    switch (e.code) {
        case AET_ORIENTATION:
        case AET_SYSTEM: {
            int32_t value = 0;
            if (!(mScript >> value)) {
                return ReadResult::kEnd;
            }
            if (e.code == AET_ORIENTATION) {
                static_cast<OrientationEvent&>(event).orientation = value;
            } else {
                static_cast<SystemEvent&>(event).code = value;
            }
            return ReadResult::kEvent;
        }
        case IET_MOUSE_BTN_DOWN:
        case IET_MOUSE_BTN_UP:
        case IET_MOUSE_MOVED:
        case IET_MOUSE_WHEEL: {
            int32_t device = 0, button = 0;
            float x = 0, y = 0, value = 0;
            if (!(mScript >> device >> button >> x >> y >> value)) {
                return ReadResult::kEnd;
            }
            auto& m = static_cast<MouseEvent&>(event);
            m.device = platform ? platform->GetMouse(device) : nullptr;
            m.button = button;
            m.position = denormalize(x, y);
            m.value = value;
            return m.device ? ReadResult::kEvent : ReadResult::kEnd;
        }
        case IET_KEY_PRESSED:
        case IET_KEY_RELEASED: {
            int32_t device = 0, keyCode = 0, modifiers = 0;
            uint16_t character = 0;
            if (!(mScript >> device >> character >> keyCode >> modifiers) || device != 0 ||
                !platform) {
                return ReadResult::kEnd;
            }
            auto& k = static_cast<KeyEvent&>(event);
            k.device = platform->GetKeyboard();
            k.character = character;
            k.keyCode = keyCode;
            k.modifiers = modifiers;
            return ReadResult::kEvent;
        }
        case IET_GAMEPAD_SENSOR_STICK_CHANGED:
        case IET_GAMEPAD_SENSOR_ACCELEROMETER_CHANGED:
        case IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED: {
            int32_t device = 0, index = 0;
            float x = 0, y = 0, z = 0;
            if (!(mScript >> device >> index >> x >> y >> z) || device != 0 || !platform) {
                return ReadResult::kEnd;
            }
            auto& s = static_cast<GamepadSensorEvent&>(event);
            s.device = platform->GetTouchController();
            s.index = index;
            s.x = x;
            s.y = y;
            s.z = z;
            return ReadResult::kEvent;
        }
        case IET_TOUCHPAD_BEGAN:
        case IET_TOUCHPAD_MOVED:
        case IET_TOUCHPAD_ENDED: {
            int32_t device = 0, index = 0;
            int64_t touchId = 0;
            float x = 0, y = 0;
            if (!(mScript >> device >> index >> touchId >> x >> y) || device != 0 || !platform) {
                return ReadResult::kEnd;
            }
            auto& t = static_cast<TouchEvent&>(event);
            t.device = platform->GetTouchController();
            t.index = index;
            t.touchId = touchId;
            t.position = denormalize(x, y);
            return ReadResult::kEvent;
        }
        default:
            // The other built-in types have no macro form: the rest of the
            // script cannot be parsed past them.
            Console::Println("[kqf] MacroPlayer: unsupported entry code %d", e.code);
            return ReadResult::kEnd;
    }
}

void MacroPlayer::RunCommand(const Entry& e) {
    switch (e.code) {
        case kCmdTerminate:
            WriteTestTerminate();
            break;
        case kCmdRewind:
            mScript.clear();
            mScript.seekg(0);
            mLineCount = 0;
            break;
        case kCmdReport:
            WriteTestReport(e.word.c_str());
            break;
        case kCmdWaitNotification:
            mNotificationWait.name = e.word;
            mNotificationWait.received = false;
            mCurrentWait = &mNotificationWait;
            break;
        case kCmdWaitTime:
            mTimeWait.start = GetMilliseconds();
            mTimeWait.duration = e.number;
            mCurrentWait = &mTimeWait;
            break;
        case kCmdPath: {
            std::string path;
            FileSystem* fs = FileSystem::GetInstance();
            if (fs && IsContainedPath(e.word)) {
                path = fs->GetRootPath(static_cast<uint32_t>(e.number)) + "/" + e.word;
            }
            if (IsFunctionalTest() && !path.empty()) {
                GetTestHook().OnPath(path.c_str());
            }
            break;
        }
        case kCmdSkipFrames:
            // A negative count would never count down to zero.
            mFrameWait.frames = e.number > 0 ? static_cast<int32_t>(e.number) : 0;
            mCurrentWait = &mFrameWait;
            break;
        default:  // 93 and 94 only end the frame's reading
            break;
    }
}

void MacroPlayer::Update() {
    if (mState != kPlaying) {
        return;
    }
    if (mCurrentWait) {
        if (mCurrentWait->IsActive()) {
            mCurrentWait->Tick();
            if (mCurrentWait->IsDone()) {
                DropWait();
            }
            return;
        }
        DropWait();
    }
    for (;;) {
        ++mLineCount;
        Entry entry;
        const ReadResult result = ReadEntry(entry);
        std::printf("%s\n", entry.label.c_str());
        std::fflush(stdout);
        if (result == ReadResult::kEnd) {
            Notify(kFinished);
            Stop();
            return;
        }
        if (result == ReadResult::kCommand) {
            RunCommand(entry);
            return;
        }
        if (mManager) {
            mManager->SendEvent(entry.event.event());
        }
        if (mState != kPlaying) {
            return;  // a receiver stopped the player
        }
    }
}

bool MacroPlayer::OnEvent(CoreEvent& event) {
    if (mState == kPlaying && event.type == NOTIFICATION && mNotificationWait.IsActive()) {
        const auto& n = static_cast<const NotificationEvent&>(event);
        const std::string_view name(n.name, strnlen(n.name, sizeof n.name));
        if (name == mNotificationWait.name) {
            mNotificationWait.received = true;
        }
    }
    return false;
}

}  // namespace kqf
