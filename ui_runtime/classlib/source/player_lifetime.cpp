// The player's lifetime as the game drives it: load, advance (with the
// deferred clicks of buttons whose release animation ran out), display,
// unload; and the game's reach into a loaded movie: clips by filter, text
// refresh and bitmap replacement.
#include <cstring>

#include "ui/display/as_environment.h"
#include "ui/movie/bitmap_definition.h"
#include "ui/movie/movie_definition.h"
#include "ui/player/player.h"
#include "ui/render/bitmap_info.h"
#include "ui/render/render_handler.h"
#include "ui/script/character_handle.h"
#include "ui/script/timeline.h"
#include "ui/script_objects/builtin_registry.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

// "forceFlashInputBehavior" (on): switches the calling movie's player to
// plain Flash input and back; another number of arguments does nothing.
void forceFlashInputBehavior(FunctionCall& call) {
    if (call.argumentCount != 1 || call.environment == nullptr) {
        return;
    }
    PlayerContext* context = call.environment->context();
    if (context != nullptr && context->player() != nullptr) {
        context->player()->setFlashInputBehavior(call.arg(0).toBool());
    }
}

void collectCharacters(SwfArray<CharacterHandle>& out, Character* at, const char* pattern,
                       int32_t filter) {
    const bool isSprite = at->is(2);
    if (((filter & 0x01) != 0 && !at->visible) || ((filter & 0x08) != 0 && !isSprite) ||
        ((filter & 0x02) != 0 && isSprite && static_cast<sprite*>(at)->enabled == 0)) {
        return;
    }
    bool add = true;
    const char* name = at->name().c_str();
    if (pattern != nullptr) {
        add = (filter & 0x40) != 0 ? std::strcmp(name, pattern) == 0
                                   : std::strstr(name, pattern) != nullptr;
    }
    if ((filter & 0x04) != 0 && name[0] == '\0') {
        add = false;
    }
    if (add) {
        out.push_back(CharacterHandle(at));
    }
    if (isSprite) {
        // A snapshot: handles keep nothing alive, the list may not change
        // while it is walked, but a child's reference keeps it for the visit.
        SwfArray<RefPtr<Character>> children;
        for (Character* child : static_cast<sprite*>(at)->displayList()) {
            children.push_back(RefPtr<Character>(child));
        }
        for (RefPtr<Character>& child : children) {
            collectCharacters(out, child.get(), pattern, filter);
        }
    }
}

}  // namespace

Root* Player::load(const char* fileName, RuntimeContext* runtime) {
    registerNativeFunction("forceFlashInputBehavior", forceFlashInputBehavior);
    // A load after an unload inside the same advance (a listener switching
    // screens) replaces the movie: the unload waiting for the advance's end
    // would take the new one too.
    unloadDeferred_ = false;
    // The pointers' characters belong to the movie loaded before, if any.
    for (PointerSlot& slot : slots_) {
        slot = PointerSlot();
    }
    current_.reset();
    path_ = SwfString(fileName != nullptr ? fileName : "");
    PlayerContext* context = createContext(runtime);
    if (fileName != nullptr) {
        const char* slash = std::strrchr(fileName, '/');
        const char* backslash = std::strrchr(fileName, '\\');
        const char* last = slash > backslash ? slash : backslash;
        if (last != nullptr) {
            context->setWorkingDirectory(
                SwfString(fileName, static_cast<int32_t>(last - fileName + 1)));
        }
    }
    Root* root = createMovie(context, fileName);
    if (root == nullptr) {
        return nullptr;
    }
    current_ = root;
    root->dropRef();  // the player keeps it (twice: as its current root too)
    return root;
}

void Player::unload() {
    if (advancing_ > 0) {
        // Freeing the contexts under the running frame script would stop it
        // where it stands and leave what it made unreachable.
        unloadDeferred_ = true;
        return;
    }
    unloadDeferred_ = false;
    if (RenderHandler* handler = renderHandler()) {
        // Queued batches may still point at the movie's bitmaps.
        handler->flush();
    }
    current_.reset();
    dropContexts();
    path_ = SwfString();
}

void Player::advance(int32_t milliseconds, bool fixedStep) {
    // Made before the root's reference, so that a deferred unload runs after
    // the advance let go of the root, as an unload outside it would. The
    // player holds itself meanwhile: a listener may drop its last holder.
    struct Advancing {
        explicit Advancing(Player* p) : player(p), held(p->refCount() > 0) {
            if (held) {
                player->addRef();
            }
            ++player->advancing_;
        }
        ~Advancing() {
            if (--player->advancing_ == 0 && player->unloadDeferred_) {
                player->unload();
            }
            if (held) {
                player->dropRef();
            }
        }
        Player* player;
        bool held;
    } advancing(this);
    RefPtr<Root> root = current_;
    if (!root) {
        return;
    }
    advanceRoot(root.get(), static_cast<float>(milliseconds) / 1000.0f, fixedStep);
    if ((flags_ & kPlainFlashInput) != 0) {
        return;
    }
    // A button's "released" or "clicked" animation runs out before its
    // click is reported.
    for (int32_t i = 0; i < kPointerCount; ++i) {
        RefPtr<Character> pending = slots_[i].pendingClick;
        if (pending && pending->getPlayState() == 1) {
            PointerEvent event;
            event.type = kPointerClicked;
            event.target = pending.get();
            event.pointerIndex = i;
            dispatchMouseEvent(event);
            if (slots_[i].pendingClick.get() == pending.get()) {
                slots_[i].pendingClick.reset();
            }
        }
    }
}

void Player::display(int32_t option) {
    RefPtr<Root> root = current_;
    if (!root) {
        return;
    }
    sprite* movie = root->getRootMovie();
    if (movie == nullptr || movie->visible == 0) {
        return;
    }
    RefPtr<Character> keep(movie);
    // A movie shown before it ever advanced plays its first frame now.
    if (root->firstAdvanceDone == 0) {
        advanceRoot(root.get(), 1.0f);
    }
    RenderHandler* handler = renderHandler();
    if (handler != nullptr) {
        handler->displayOption = option;
    }
    root->display();
    if (handler != nullptr) {
        handler->displayOption = 0;
    }
}

void Player::setFlashInputBehavior(bool on) {
    if (on) {
        if (flags_ != kPlainFlashInput) {
            savedFlags_ = flags_;
            flags_ = kPlainFlashInput;
        }
    } else if (savedFlags_ != 0) {
        flags_ = savedFlags_;
    }
}

CharacterHandle Player::getRootHandle() {
    return CharacterHandle(getRootClip());
}

CharacterHandle Player::findCharacterHandle(const char* path, CharacterHandle& start) {
    return CharacterHandle(findCharacter(path, start.getCharacter()));
}

int32_t Player::findCharacters(SwfArray<CharacterHandle>& out, CharacterHandle& start,
                               const char* pattern, int32_t filter) {
    out.clear();
    if (Character* at = start.getCharacter()) {
        RefPtr<Character> keep(at);
        collectCharacters(out, at, pattern, filter);
    }
    return out.size();
}

int32_t Player::refreshTextFields(CharacterHandle& start) {
    CharacterHandle from(start.getCharacter() != nullptr ? start.getCharacter() : getRootClip());
    SwfArray<CharacterHandle> all;
    findCharacters(all, from, nullptr, 16);
    for (CharacterHandle& handle : all) {
        handle.refreshText();
    }
    return 1;
}

void Player::replaceBitmap(const char* name, vertix::video::ITexture* texture,
                           const int32_t* size) {
    sprite* root = getRootClip();
    if (name == nullptr || root == nullptr || root->definition() == nullptr ||
        root->definition()->asMovieDefImpl() == nullptr) {
        return;
    }
    const SwfString key(name);
    // Every movie this player's contexts read (the root's and the ones its
    // scripts loaded or imported) shows the new picture.
    for (PlayerContext* context : contexts_) {
        SwfArray<RefPtr<CharacterDefinition>> movies;
        context->getLibrary().forEach(
            [&](const SwfString&, RefPtr<CharacterDefinition>& definition) {
                movies.push_back(definition);
            });
        for (RefPtr<CharacterDefinition>& definition : movies) {
            MovieDefImpl* movie =
                definition && definition->definitionKind() == CharacterDefinition::kSprite
                    ? static_cast<SpriteDefinition*>(definition.get())->asMovieDefImpl()
                    : nullptr;
            MovieDefImpl::ExportKind kind;
            if (movie == nullptr || !movie->exportKind(key, &kind) ||
                kind != MovieDefImpl::kExportBitmap) {
                continue;
            }
            BitmapDefinition* bitmap = movie->getBitmapDef(movie->exportId(key));
            BitmapInfo* info = bitmap != nullptr ? bitmap->bitmapInfo() : nullptr;
            if (info == nullptr) {
                continue;
            }
            if (size != nullptr) {
                info->width = size[0];
                info->height = size[1];
            }
            info->setTexture(texture);
        }
    }
}

}  // namespace swf
