#include "ui/player/player.h"

#include <cstring>

#include "ui/script_objects/as_object.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

// Follows names separated by "/" or "." from a clip; null when a step fails.
Character* follow(Character* from, const char* path) {
    Character* at = from;
    const char* p = path;
    while (*p != '\0' && at != nullptr) {
        const char* start = p;
        while (*p != '\0' && *p != '/' && *p != '.') {
            ++p;
        }
        const int32_t n = static_cast<int32_t>(p - start);
        if (*p != '\0') {
            ++p;
        }
        if (n == 0) {
            continue;
        }
        if (!at->is(2)) {
            return nullptr;
        }
        at = static_cast<sprite*>(at)->findChildByName(SwfString(start, n));
    }
    return at;
}

// Breadth-first search for a clip named by the first step of the path, then
// the rest of the path from it.
Character* search(Character* under, const char* path) {
    const char* rest = path;
    while (*rest != '\0' && *rest != '/' && *rest != '.') {
        ++rest;
    }
    const SwfString first(path, static_cast<int32_t>(rest - path));
    if (first.empty()) {
        return nullptr;
    }
    SwfArray<Character*> queue;
    queue.push_back(under);
    for (int32_t i = 0; i < queue.size(); ++i) {
        Character* c = queue[i];
        if (c != under && swfStricmp(c->name().c_str(), first.c_str()) == 0) {
            if (Character* found = follow(c, rest)) {
                return found;
            }
        }
        if (c->is(2)) {
            for (Character* child : static_cast<sprite*>(c)->displayList()) {
                queue.push_back(child);
            }
        }
    }
    return nullptr;
}

sprite* rootOf(Character* c) {
    while (Character* p = c->parent()) {
        c = p;
    }
    return c->is(2) ? static_cast<sprite*>(c) : nullptr;
}

}  // namespace

Player::~Player() {
    current_.reset();
    movieRoots_.clear();
    for (sprite* root : roots_) {
        root->dropRef();
    }
    roots_.clear();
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
        player->fsCommand(command, arguments);
    });
    context->installGlobals();
    return context;
}

void Player::fsCommand(const char* command, const char* arguments) {
    if (listener_ != nullptr) {
        listener_->onFsCommand(command ? command : "", arguments ? arguments : "");
    }
}

void Player::classInitialised(ASObject* cls) {
    if (listener_ != nullptr && cls != nullptr) {
        listener_->onClassInitialised(cls);
    }
}

void Player::addRoot(sprite* root) {
    root->addRef();
    roots_.push_back(root);
}

Character* Player::findCharacter(const char* path, Character* start) {
    if (path == nullptr || path[0] == '\0') {
        return nullptr;
    }
    if (start != nullptr && path[0] != '/') {
        if (Character* found = follow(start, path)) {
            return found;
        }
    }
    SwfArray<sprite*> roots;
    if (start != nullptr) {
        if (sprite* r = rootOf(start)) {
            roots.push_back(r);
        }
    }
    for (sprite* r : roots_) {
        roots.push_back(r);
    }
    for (sprite* root : roots) {
        if (Character* found = follow(root, path)) {
            return found;
        }
    }
    if (start != nullptr) {
        if (Character* found = search(start, path)) {
            return found;
        }
    }
    for (sprite* root : roots) {
        if (Character* found = search(root, path)) {
            return found;
        }
    }
    return nullptr;
}

void Player::setFocus(Character* target, int32_t, bool notify) {
    RefPtr<Character> old(focus());
    if (old.get() == target) {
        return;
    }
    focus_ = target;
    RefPtr<Character> keep(target);
    if (notify) {
        if (old) {
            old->onFocusOut();
        }
        if (target != nullptr) {
            target->onFocusIn();
        }
    }
}

}  // namespace swf
