/*
 * Connects a menu's movie script, its input and its place among the open screens to the game. A
 * script's FScommand call becomes an event handed to the state machine's current state, and from
 * there a call to OnCommand. Input goes to the system popups first and then to the movie. Opening,
 * replacing and leaving a menu first updates a shared trail of menus, then reports the change of
 * screen, and last asks the state machine to make it. A menu hears framework events from OnEnter
 * or OnResume until OnPause, OnExit or its destruction.
 */
#include "menu_base.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "state_machine.h"
#include "swf_host.h"
#include "swf_movie.h"
#include "swf_screen.h"
#include "system_popups.h"
#include "text_manager.h"
#include "ui/display/as_environment.h"
#include "ui/player/player.h"
#include "ui/script_objects/as_value.h"
#include "ui/script_objects/builtin_registry.h"
#include "vertix/logger.h"

namespace {

// Stays negative until FSCommandEvent::Type() has managed to register the event.
int32_t gFSCommandType = -1;
CMenuBase::StoreStateReporter gReporter = nullptr;
kqf::EventManager* gEvents = nullptr;
CMenuBase::StoreStateReporter gGameReporter = nullptr;
kqf::EventManager* (*gGameEvents)() = nullptr;

// A reporter set through SetStoreStateReporter takes precedence over the one from SetGameHooks;
// with neither, the change goes unreported.
void Report(int32_t from, int32_t to, bool flag) {
    if (gReporter != nullptr) {
        gReporter(from, to, flag);
        return;
    }
    if (gGameReporter != nullptr) {
        gGameReporter(from, to, flag);
    }
}

// The game's hook is called on each use and its answer is not stored, so the manager may appear
// after SetGameHooks. The result can be null.
kqf::EventManager* Events() {
    if (gEvents != nullptr) {
        return gEvents;
    }
    return gGameEvents != nullptr ? gGameEvents() : nullptr;
}

// A script value as text: only the string kinds count; anything else is
// absent.
const char* TextArgument(swf::FunctionCall& call, int32_t index) {
    if (index >= call.argumentCount) {
        return nullptr;
    }
    const swf::ASValue& value = call.arg(index);
    return value.isString() ? value.getString() : nullptr;
}

// One level of the EnableOnly tree: the child names in the order first met.
struct PathNode {
    // Nodes are held by pointer, so what Child returns stays valid when this vector grows.
    std::vector<std::pair<std::string, std::unique_ptr<PathNode>>> children;
    PathNode* Child(const std::string& name) {
        for (auto& [childName, node] : children) {
            if (childName == name) {
                return node.get();
            }
        }
        children.emplace_back(name, std::make_unique<PathNode>());
        return children.back().second.get();
    }
    bool Has(const char* name) const {
        for (const auto& entry : children) {
            if (entry.first == name) {
                return true;
            }
        }
        return false;
    }
};

// Follows only the named branches. A node without children ends a path, so its clip and everything
// below it are left alone. For the paths "a.b" and "c", the siblings of a and c are disabled, then
// inside a everything but b.
void DisableOutside(const PathNode& node, swf::CharacterHandle& clip) {
    swf::SwfArray<swf::CharacterHandle> clips;
    clip.getChildren(clips);
    for (const auto& [name, child] : node.children) {
        if (child->children.empty()) {
            continue;
        }
        for (int32_t i = 0; i < static_cast<int32_t>(clips.size()); ++i) {
            if (std::strcmp(clips[i].getName().c_str(), name.c_str()) == 0) {
                DisableOutside(*child, clips[i]);
                // Only the first clip of a name is entered; later ones of the same name are kept
                // enabled by the loop below, with their insides untouched.
                break;
            }
        }
    }
    // An empty node matches no name, so going on would disable every child.
    if (node.children.empty()) {
        return;
    }
    for (int32_t i = 0; i < static_cast<int32_t>(clips.size()); ++i) {
        if (!node.Has(clips[i].getName().c_str())) {
            clips[i].setEnabled(0);
        }
    }
}

}  // namespace

// Answers -1 while there is no event manager or registration fails, and tries again on the next
// call.
int32_t FSCommandEvent::Type() {
    if (gFSCommandType < 0) {
        if (kqf::EventManager* events = Events()) {
            int32_t id = -1;
            if (events->RegisterUserEventType(id, "FSCommandEvent", sizeof(FSCommandEvent))) {
                gFSCommandType = id;
            }
        }
    }
    return gFSCommandType;
}

// The event borrows both pointers, so the texts must outlive its handling. Null becomes an empty
// string.
FSCommandEvent FSCommandEvent::Make(const char* command, const char* argument) {
    FSCommandEvent event{};
    // An unregistered type of -1 would turn into 65535 here, which is why FScommandCallback checks
    // Type() before building an event.
    event.type = static_cast<uint16_t>(Type());
    event.flags = 0;
    event.command = command != nullptr ? command : "";
    event.argument = argument != nullptr ? argument : "";
    return event;
}

void FScommandCallback(swf::FunctionCall& call) {
    const char* command = TextArgument(call, 0);
    // A command that is not text names nothing the game could do.
    if (command == nullptr) {
        return;
    }
    const char* argument = call.argumentCount >= 2 ? TextArgument(call, 1) : nullptr;
    CGameState* state = CStateMachine::GetGlobal().GetCurrentState();
    if (state == nullptr || FSCommandEvent::Type() < 0) {
        return;
    }
    FSCommandEvent event = FSCommandEvent::Make(command, argument);
    // Handled directly and before the script call returns, so the borrowed texts are still valid.
    state->OnEvent(event);
}

// Accepts the movie's LOGcommand calls and drops both texts.
void LOGcommandCallback(swf::FunctionCall& call) {
    (void)TextArgument(call, 0);
    (void)TextArgument(call, 1);
}

CMenuBase::CMenuBase() {
    // The popups outlive every menu: the first menu makes them and nothing
    // destroys them.
    if (CSystemPopupManager::GetInstance() == nullptr) {
        new CSystemPopupManager();
        CSystemPopupManager::RegisterCallback();
    }
}

// Removes every trail entry for this menu, so later screen changes cannot reach a deleted object.
// The receiver is removed here too, in case OnExit never ran.
CMenuBase::~CMenuBase() {
    std::erase(ScreenTrail(), this);
    if (kqf::EventManager* events = Events()) {
        events->RemoveEventReceiver(this);
    }
}

// The last entry is the menu on top. Entries can be null, because ChangeScreen and PushScreen
// store whatever they are given.
std::vector<CMenuBase*>& CMenuBase::ScreenTrail() {
    static std::vector<CMenuBase*> trail;
    return trail;
}

void CMenuBase::SetStoreStateReporter(StoreStateReporter reporter) {
    gReporter = reporter;
}

void CMenuBase::SetEventManager(kqf::EventManager* events) {
    gEvents = events;
}

void CMenuBase::SetGameHooks(StoreStateReporter reporter, kqf::EventManager* (*events)()) {
    gGameReporter = reporter;
    gGameEvents = events;
}

// Null before a screen is set and again after OnExit, so callers have to test it.
CSwfMovie* CMenuBase::GetMovie() const {
    return mScreen != nullptr ? mScreen->GetMovie() : nullptr;
}

int32_t CMenuBase::OnEnter() {
    swf::registerNativeFunction("FScommand", FScommandCallback);
    swf::registerNativeFunction("LOGcommand", LOGcommandCallback);
    if (kqf::EventManager* events = Events()) {
        events->AddEventReceiver(this, kEventPriority);
    }
    return 1;
}

// Every path answers false, even when a popup took the input. While the cooldown runs, movie
// commands are dropped along with keys and touches.
bool CMenuBase::OnEvent(kqf::CoreEvent& event) {
    if (mInputCooldown > 0) {
        return false;
    }
    // The type is registered by the first command built, not by looking:
    // registering here would hand out a user event id at whatever event a
    // menu happens to hear first.
    if (gFSCommandType >= 0 && event.type == gFSCommandType) {
        const FSCommandEvent command = static_cast<FSCommandEvent&>(event);
        OnCommand(command.command, command.argument);
        return false;
    }
    switch (event.type) {
        case kqf::IET_KEY_PRESSED:
        case kqf::IET_TOUCHPAD_BEGAN:
        case kqf::IET_TOUCHPAD_MOVED:
        case kqf::IET_TOUCHPAD_ENDED: {
            CSystemPopupManager* popups = CSystemPopupManager::GetInstance();
            // Input taken by a popup must not also reach the movie beneath it.
            if (popups != nullptr && popups->HandleInput(event)) {
                return false;
            }
            if (CSwfMovie* movie = GetMovie()) {
                movie->HandleInput(event);
            }
            return false;
        }
        default:
            return false;
    }
}

void CMenuBase::Update(int32_t deltaMs) {
    if (mScreen != nullptr) {
        mScreen->Update(deltaMs);
    }
    // A player without a root is a movie that was asked for and did not load.
    if (!mMovieMissingHandled) {
        CSwfMovie* movie = GetMovie();
        if (movie != nullptr && movie->GetPlayer() != nullptr && !movie->GetPlayer()->hasRoot()) {
            // Set before the call below, so leaving is tried only once.
            mMovieMissingHandled = true;
            vertix::logf(vertix::ELL_ERROR, "menu movie %s did not load; the menu leaves",
                         movie->GetFileName().c_str());
            OnMovieMissing();
            // OnMovieMissing may have popped this menu, so no member is touched after it.
            return;
        }
    }
    mRunningTime += deltaMs;
    if (CSystemPopupManager* popups = CSystemPopupManager::GetInstance()) {
        popups->Update(deltaMs);
    }
    // Falls by a fixed 30 per update, whatever deltaMs is. A cooldown of 100 goes 70, 40, 10, -20,
    // so input is blocked for four updates.
    if (mInputCooldown >= 1) {
        mInputCooldown -= 30;
    }
}

void CMenuBase::Render() {
    if (mScreen != nullptr) {
        mScreen->Render();
    }
}

void CMenuBase::OnPause() {
    if (kqf::EventManager* events = Events()) {
        events->RemoveEventReceiver(this);
    }
    mPaused = true;
}

void CMenuBase::OnResume() {
    ClearCovered();
    if (CSwfMovie* movie = GetMovie()) {
        movie->ResetInput();
    }
    if (kqf::EventManager* events = Events()) {
        events->AddEventReceiver(this, kEventPriority);
    }
    mPaused = false;
}

// The menu owns its screen. Clearing the pointer lets GetMovie, Update, Render and a second OnExit
// find nothing to work on.
void CMenuBase::OnExit() {
    if (kqf::EventManager* events = Events()) {
        events->RemoveEventReceiver(this);
    }
    if (mScreen != nullptr) {
        mScreen->Unload();
        delete mScreen;
        mScreen = nullptr;
    }
}

void CMenuBase::OnCommand(const char* command, const char* argument) {
    if (mInputCooldown > 0 || command == nullptr ||
        std::strcmp(command, "transFormatNumber") != 0) {
        return;
    }
    // "clip.path|number": without the '|' there is no number to write.
    const std::string text = argument != nullptr ? argument : "";
    const size_t bar = text.find('|');
    if (bar == std::string::npos) {
        return;
    }
    const std::string path = text.substr(0, bar);
    // A second bar ends the number. In "igm.coins|1234|x" the bars are at 9 and 14, so four
    // characters from index 10 give "1234"; without a second bar the rest of the text is taken.
    const size_t end = text.find('|', bar + 1);
    const std::string digits = text.substr(bar + 1, end == std::string::npos ? end : end - bar - 1);
    // An empty or non-numeric part reads as 0.
    const int32_t number = std::atoi(digits.c_str());
    CSwfMovie* movie = GetMovie();
    if (movie == nullptr) {
        return;
    }
    swf::CharacterHandle clip = movie->FindCharacter(path.c_str());
    // Room enough for the longest plain number, "-2147483648", which needs 12 bytes with its end.
    char formatted[32] = {};
    if (const CTextManager* texts = CTextManager::GetInstance()) {
        texts->FormatNumber(formatted, sizeof(formatted), 0, static_cast<float>(number));
    } else {
        std::snprintf(formatted, sizeof(formatted), "%d", number);
    }
    std::string shown = formatted;
    // Marks the number as left-to-right, so its sign and separators keep their order within
    // right-to-left text.
    if (IsRightToLeftLanguage()) {
        shown = "<span dir='ltr'>" + shown + "</span>";
    }
    clip.setText(shown.c_str());
}

// Replaces the top of the trail and reports exactly one change. Going from a menu of type 2 to one
// of type 6 reports (2, 6, false) when neither has an entry override. A positive override replaces
// that report, the outgoing menu's being considered first.
void CMenuBase::ChangeScreen(CMenuBase* next, bool deleteCurrent) {
    std::vector<CMenuBase*>& trail = ScreenTrail();
    int32_t from = -1;
    int32_t outgoing = -1;
    if (!trail.empty()) {
        CMenuBase* current = trail.back();
        trail.pop_back();
        if (current != nullptr) {
            from = current->mScreenType;
            if (current->mEntryOverride > 0) {
                outgoing = current->mEntryOverride;
                // Used up here even if it is one of the two store locations, which are not
                // reported below.
                current->mEntryOverride = -1;
            }
        }
        // With an empty trail, next keeps the mEnteredFromType it already had.
        if (next != nullptr) {
            next->mEnteredFromType = from;
        }
    }
    trail.push_back(next);
    if (outgoing > 0 && outgoing != kStoreLocationA && outgoing != kStoreLocationB) {
        Report(-1, outgoing, true);
    } else if (next != nullptr && next->mEntryOverride > 0) {
        Report(next->mEntryOverride, -1, true);
        next->mEntryOverride = -1;
    } else {
        Report(from, next != nullptr ? next->mScreenType : -1, false);
    }
    // Comes last because the current menu may be deleted by this call.
    CStateMachine::GetGlobal().ChangeState(next, deleteCurrent);
}

void CMenuBase::PushScreen(CMenuBase* next) {
    std::vector<CMenuBase*>& trail = ScreenTrail();
    int32_t from = -1;
    if (!trail.empty()) {
        from = trail.back() != nullptr ? trail.back()->mScreenType : -1;
        if (next != nullptr) {
            next->mEnteredFromType = from;
        }
    }
    trail.push_back(next);
    // Unlike in ChangeScreen, the override is kept, so PopScreen can report the way out: an
    // override N gives (N, -1, true) here and, unless N is a store location, (-1, N, true) on
    // leaving.
    if (next != nullptr && next->mEntryOverride > 0) {
        Report(next->mEntryOverride, -1, true);
    } else {
        Report(from, next != nullptr ? next->mScreenType : -1, false);
    }
    CStateMachine::GetGlobal().PushState(next);
}

void CMenuBase::OnMovieMissing() {
    const std::vector<CMenuBase*>& trail = ScreenTrail();
    // Leaves only when this menu is on top with another entry below it; the last menu stays, even
    // without its movie.
    if (trail.size() >= 2 && trail.back() == this) {
        PopScreen();
    }
}

void CMenuBase::PopScreen() {
    std::vector<CMenuBase*>& trail = ScreenTrail();
    if (!trail.empty()) {
        CMenuBase* leaving = trail.back();
        trail.pop_back();
        const int32_t a = leaving != nullptr ? leaving->mScreenType : -1;
        const int32_t b = leaving != nullptr ? leaving->mEntryOverride : -1;
        if (leaving != nullptr) {
            leaving->mEntryOverride = -1;
        }
        // Nothing is reported when no menu lies below.
        if (!trail.empty() && trail.back() != nullptr) {
            CMenuBase* below = trail.back();
            below->mEnteredFromType = a;
            if (b <= 0 || b == kStoreLocationA || b == kStoreLocationB) {
                Report(a, below->mScreenType, false);
            } else {
                Report(-1, b, true);
            }
        }
    }
    // Runs even when the trail was empty.
    CStateMachine::GetGlobal().PopState();
}

void CMenuBase::ResetScreenInput() {
    if (CSwfMovie* movie = GetMovie()) {
        movie->ResetInput();
    }
}

// Only disables clips and never enables any, so clips disabled by an earlier call stay so until
// something like EnableTree enables them. An empty list changes nothing.
void CMenuBase::EnableOnly(const std::vector<std::string>& paths) {
    CSwfMovie* movie = GetMovie();
    if (paths.empty() || movie == nullptr || movie->GetPlayer() == nullptr) {
        return;
    }
    // Paths with a common start share nodes: "a.b" and "a.c" give one node a with the children b
    // and c.
    PathNode root;
    for (const std::string& path : paths) {
        PathNode* node = &root;
        size_t start = 0;
        // Equality admits an empty last part: for "a." start reaches 2, the size, and a child with
        // an empty name is added under a.
        while (start <= path.size()) {
            const size_t dot = path.find('.', start);
            const std::string part =
                path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            node = node->Child(part);
            if (dot == std::string::npos) {
                break;
            }
            start = dot + 1;
        }
    }
    swf::CharacterHandle rootClip(movie->GetPlayer()->getRootClip());
    DisableOutside(root, rootClip);
}

// Enables the whole subtree, children before the clip itself, without regard to which clips were
// disabled before.
void CMenuBase::EnableTree(swf::CharacterHandle& clip) {
    swf::SwfArray<swf::CharacterHandle> children;
    clip.getChildren(children);
    for (int32_t i = 0; i < static_cast<int32_t>(children.size()); ++i) {
        EnableTree(children[i]);
    }
    clip.setEnabled(1);
}
