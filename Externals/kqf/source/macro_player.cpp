#include "kqf/macro_player.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "kqf/console.h"
#include "kqf/file_stream.h"
#include "kqf/kqf_file_system.h"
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

// Resolves the links of `file` and checks that it stays inside `root` (whose
// own links are resolved too). Empty when it does, with the resolved path in
// `resolved`. Otherwise the reason: when the file cannot be resolved at all,
// `resolved` stays empty and the reason is the system's; when it leads out of
// the root, `resolved` holds where it leads.
std::string ResolveInside(const std::string& root, const std::string& file, std::string* resolved) {
    resolved->clear();
    char* real = ::realpath(file.c_str(), nullptr);
    if (real == nullptr) {
        return std::strerror(errno);
    }
    *resolved = real;
    std::free(real);
    char* realRoot = ::realpath(root.c_str(), nullptr);
    if (realRoot == nullptr) {
        return "its storage root \"" + root + "\": " + std::strerror(errno);
    }
    std::string top = realRoot;
    std::free(realRoot);
    if (top.empty() || top.back() != '/') {
        top += '/';
    }
    if (resolved->compare(0, top.size(), top) != 0) {
        return "it leads to \"" + *resolved + "\", outside its storage root";
    }
    return {};
}

}  // namespace

struct MacroPlayer::Entry {
    std::string label;
    int32_t line = 0;  // of the script's text, set for a malformed entry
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
    mParseError.clear();
    mParseErrorLine = 0;
    if (!IsContainedPath(mPath)) {
        mOpenError = "the path leaves its storage root";
        Console::Println("[kqf] MacroPlayer: refusing macro path \"%s\"", mPath.c_str());
        return -1;
    }
    FileSystem* fs = FileSystem::GetInstance();
    const std::string root = fs ? fs->GetRootPath(static_cast<uint32_t>(location)) : ".";
    const std::string file = fs ? FileSystem::JoinPaths(root, mPath) : mPath;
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
    // The name stays inside its root only as text: a link on the way may lead
    // anywhere, so the file is checked where its links lead, and read there.
    std::string resolved;
    if (std::string reason = ResolveInside(root, file, &resolved); !reason.empty()) {
        if (resolved.empty()) {
            return fail(std::move(reason));
        }
        mOpenError = std::move(reason);
        Console::Println("[kqf] MacroPlayer: refusing macro \"%s\": %s", file.c_str(),
                         mOpenError.c_str());
        return -1;
    }
    if (std::string reason = WhyUnreadable(resolved); !reason.empty()) {
        return fail(std::move(reason));
    }
    FileStream stream;
    if (!stream.Open(resolved.c_str(), static_cast<uint32_t>(location) | kOpenRead)) {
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
    mParseError.clear();
    mParseErrorLine = 0;
    int32_t total = 0;
    for (;;) {
        ++total;
        Entry entry;
        std::string why;
        const ReadResult result = ReadEntry(entry, &why);
        if (result == ReadResult::kEnd || result == ReadResult::kMalformed) {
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

int32_t MacroPlayer::LineAt(std::streamoff offset) const {
    const std::string& text = mScript.str();
    const size_t end =
        offset < 0 ? text.size() : std::min(text.size(), static_cast<size_t>(offset));
    return 1 + static_cast<int32_t>(std::count(text.begin(), text.begin() + end, '\n'));
}

MacroPlayer::ReadResult MacroPlayer::ReadEntry(Entry& e, std::string* why) {
    // Only whitespace after the last entry is the end; anything else that
    // does not parse is an entry at fault.
    if (!(mScript >> std::ws) || mScript.peek() == std::char_traits<char>::eof()) {
        return ReadResult::kEnd;
    }
    const std::streamoff start = mScript.tellg();
    if (!(mScript >> e.label)) {
        return ReadResult::kEnd;
    }
    auto malformed = [&](const std::string& what) {
        e.line = LineAt(start);
        *why = "entry \"" + e.label + "\": " + what;
        return ReadResult::kMalformed;
    };
    auto badArguments = [&]() {
        return malformed("bad or missing arguments for code " + std::to_string(e.code));
    };
    std::string codeWord;
    if (!(mScript >> codeWord)) {
        return malformed("no code after the label");
    }
    {
        char* end = nullptr;
        errno = 0;
        const unsigned long code = std::strtoul(codeWord.c_str(), &end, 10);
        if (codeWord[0] < '0' || codeWord[0] > '9' || *end != '\0' || errno != 0 ||
            code > 0xFFFFu) {
            return malformed("\"" + codeWord + "\" is no code (0 to 65535)");
        }
        e.code = static_cast<uint16_t>(code);
    }
    switch (e.code) {
        case kCmdTerminate:
        case kCmdRewind:
        case kCmdEndFrame:
            return ReadResult::kCommand;
        case kCmdIgnored:
        case kCmdReport:
        case kCmdWaitNotification:
            return mScript >> e.word ? ReadResult::kCommand : badArguments();
        case kCmdWaitTime:
            return mScript >> e.number ? ReadResult::kCommand : badArguments();
        case kCmdPath: {
            int32_t location = 0;
            if (!(mScript >> location >> e.word)) {
                return badArguments();
            }
            e.number = location;
            return ReadResult::kCommand;
        }
        case kCmdSkipFrames: {
            int32_t frames = 0;
            if (!(mScript >> frames)) {
                return badArguments();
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
        return badArguments();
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
                return badArguments();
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
                return badArguments();
            }
            auto& m = static_cast<MouseEvent&>(event);
            m.device = platform ? platform->GetMouse(device) : nullptr;
            m.button = button;
            m.position = denormalize(x, y);
            m.value = value;
            return m.device ? ReadResult::kEvent : malformed("no mouse " + std::to_string(device));
        }
        case IET_KEY_PRESSED:
        case IET_KEY_RELEASED: {
            int32_t device = 0, keyCode = 0, modifiers = 0;
            uint16_t character = 0;
            if (!(mScript >> device >> character >> keyCode >> modifiers) || device != 0 ||
                !platform) {
                return badArguments();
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
                return badArguments();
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
                return badArguments();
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
            return malformed("code " + std::to_string(e.code) + " has no macro form");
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
            // Also a notification "report.TAG": what counts frames from a
            // moment of the script (a test's pictures) counts from here.
            if (mManager != nullptr) {
                NotificationEvent note{};
                note.type = NOTIFICATION;
                std::snprintf(note.name, sizeof note.name, "report.%s", e.word.c_str());
                mManager->SendEvent(note);
            }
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
        std::string why;
        const ReadResult result = ReadEntry(entry, &why);
        std::printf("%s\n", entry.label.c_str());
        std::fflush(stdout);
        if (result == ReadResult::kMalformed) {
            // A macro that stops at an entry it cannot parse did not run as
            // written: the line is named, and a functional test reports it.
            mParseErrorLine = entry.line;
            mParseError = "line " + std::to_string(entry.line) + ": " + why;
            Console::Println("[kqf] MacroPlayer: macro \"%s\" %s", mPath.c_str(),
                             mParseError.c_str());
            WriteTestReport(
                "macro_error",
                {{"macro", mPath}, {"line", std::to_string(entry.line)}, {"error", why}});
        }
        if (result == ReadResult::kEnd || result == ReadResult::kMalformed) {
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
