#include "ui/player/player.h"

#include <cstring>

#include "ui/script_objects/as_object.h"
#include "ui/script_objects/as_value.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

// Reads one name of a path: up to the next '/' or '.', where ".." belongs to
// the name rather than separating two.
const char* pathName(const char* p, const char** end) {
    const char* start = p;
    while (*p != '\0' && *p != '/') {
        if (*p == '.') {
            if (p[1] != '.') {
                break;
            }
            p += 2;
            continue;
        }
        ++p;
    }
    *end = p;
    return start;
}

// Member lookup along a path from a display object: every name must give an
// object; the result counts only when it is a display object.
Character* followMembers(Character* from, const char* path) {
    if (from == nullptr) {
        return nullptr;
    }
    RefPtr<ASObject> at(from);
    const char* p = path;
    if (*p == '/') {
        Character* top = from;
        while (Character* parent = top->parent()) {
            top = parent;
        }
        at = top;
        ++p;
    }
    while (*p != '\0') {
        const char* end = nullptr;
        const char* name = pathName(p, &end);
        if (end > name) {
            ASValue value;
            if (!at->getMember(SwfString(name, static_cast<int32_t>(end - name)), value) ||
                value.getObject() == nullptr || value.type() != ASValue::kObject) {
                return nullptr;
            }
            at = value.getObject();
        }
        p = *end != '\0' ? end + 1 : end;
    }
    return at->is(1) ? static_cast<Character*>(at.get()) : nullptr;
}

}  // namespace

Player::~Player() {
    current_.reset();
    dropContexts();
}

void Player::dropContexts() {
    for (PointerSlot& slot : slots_) {
        slot.focus.reset();
        slot.hover.reset();
        slot.capture.reset();
        slot.pendingClick.reset();
        slot.pressTarget.reset();
    }
    movieRoots_.clear();
    for (sprite* root : roots_) {
        root->dropRef();
    }
    roots_.clear();
    searchQueue_.clear();
    for (PlayerContext* context : contexts_) {
        // Script objects hold the context (and may hold each other): they
        // let go first.
        context->releaseScriptObjects();
        context->setPlayer(nullptr);
        context->dropRef();
    }
    contexts_.clear();
}

PlayerContext* Player::createContext(RuntimeContext* runtime) {
    PlayerContext* context = new PlayerContext(this, runtime);
    context->addRef();
    contexts_.push_back(context);
    setFsCommandSink([](Player* player, const char* command, const char* arguments) {
        player->onFSCommand(command, arguments);
    });
    context->installGlobals();
    return context;
}

void Player::onFSCommand(const char* command, const char* arguments) {
    listener_->onFSCommand(command ? command : "", arguments ? arguments : "");
}

void Player::classInitialised(ASObject* cls) {
    if (cls != nullptr) {
        listener_->onClassInitialised(cls);
    }
}

void Player::addRoot(sprite* root) {
    root->addRef();
    roots_.push_back(root);
}

const float* Player::getPointerPosition(int32_t slot) const {
    return slot >= 0 && slot < kPointerCount ? &slots_[slot].lastX : nullptr;
}

// Breadth search by instance names: each queued pair is a character and
// the rest of the path it still has to match. A character whose name is the
// rest's first name matches it (the last name: the answer); children carry
// on with what is left, so names may skip levels. The queue's storage is
// the player's, kept from one search to the next.
Character* Player::breadthSearch(Character* start, const char* path) {
    SwfArray<SearchEntry>& queue = searchQueue_;
    queue.resize(0);
    queue.push_back(SearchEntry{start, path});
    for (int32_t i = 0; i < queue.size(); ++i) {
        const SearchEntry entry = queue[i];
        const char* end = entry.rest;
        while (*end != '\0' && *end != '.') {
            ++end;
        }
        const int32_t length = static_cast<int32_t>(end - entry.rest);
        const SwfString& name = entry.character->name();
        const char* rest = entry.rest;
        if (name.length() == length && std::memcmp(name.c_str(), entry.rest, length) == 0) {
            if (*end == '\0') {
                queue.resize(0);
                return entry.character;
            }
            rest = end + 1;
        }
        if (entry.character->is(2)) {
            for (Character* child : static_cast<sprite*>(entry.character)->displayList()) {
                queue.push_back(SearchEntry{child, rest});
            }
        }
    }
    queue.resize(0);
    return nullptr;
}

void Player::clearFocus(Character* character) {
    for (PointerSlot& slot : slots_) {
        if (character != nullptr && slot.focus.get() == character) {
            slot.focus.reset();
        }
    }
}

Character* Player::findCharacter(const char* path, Character* start) {
    if (path == nullptr || path[0] == '\0') {
        return nullptr;
    }
    // The player's root clip; a player that only has roots added by hand
    // uses the first of them.
    Character* root = getRootClip();
    if (root == nullptr && !roots_.empty()) {
        root = roots_[0];
    }
    RefPtr<Character> keepStart(start);
    RefPtr<Character> keepRoot(root);
    if (start != nullptr) {
        if (Character* found = followMembers(start, path)) {
            return found;
        }
    }
    if (Character* found = followMembers(root, path)) {
        return found;
    }
    if (start != nullptr) {
        if (Character* found = breadthSearch(start, path)) {
            return found;
        }
    }
    return root != nullptr ? breadthSearch(root, path) : nullptr;
}

}  // namespace swf
