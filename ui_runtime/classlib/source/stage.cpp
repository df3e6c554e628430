/*
 * Implements the stage object of ActionScript 3 movies: a sprite with an empty one-frame
 * definition that sits above the movie's root clip. Starting a movie makes the stage through the
 * class registry and stores it in the player context before the entry scripts run; attaching the
 * root later takes it from there and adds the movie as its child. Member reads and writes for
 * size, scale mode, alignment and focus are turned into calls on the Root and the Player, and
 * other members mostly fall through to the sprite.
 */
#include "ui/classlib/stage.h"

#include <cstring>

#include "ui/movie/sprite_definition.h"
#include "ui/player/player.h"
#include "ui/script/as3_runtime.h"
#include "ui/script_objects/standard_members.h"

namespace swf {

namespace {

SpriteDefinition* emptyStageDefinition(PlayerContext* context) {
    SpriteDefinition* definition = new SpriteDefinition();
    definition->setContext(context, nullptr);
    definition->setFrameCount(1);
    return definition;
}

Root* stageRoot(ASObject* stage) {
    PlayerContext* context = stage->context();
    return context != nullptr ? context->getRoot() : nullptr;
}

}  // namespace

const SwfString& stageInstanceName() {
    // Built on the first call and kept until the process ends, so callers may hold on to the
    // reference.
    static const SwfString name("stage");
    return name;
}

const SwfString& rootInstanceName() {
    static const SwfString name("root1");
    return name;
}

StageSprite::StageSprite(PlayerContext* context)
    : sprite(context, nullptr, -1, RefPtr<SpriteDefinition>(emptyStageDefinition(context)).get()) {
    setDepth(0);
    setName(stageInstanceName());
    onStage = 1;
}

// Searches for capital letters anywhere in the text, so their order does not matter: "TL" and "LT"
// both give kAlignTop | kAlignLeft. B wins over T and L over R, so "TB" gives kAlignBottom alone.
// Null, empty or unmatched text gives 0.
int32_t stageAlignFlags(const char* text) {
    if (text == nullptr || text[0] == '\0') {
        return 0;
    }
    int32_t flags = 0;
    if (std::strchr(text, 'B') != nullptr) {
        flags = Root::kAlignBottom;
    } else if (std::strchr(text, 'T') != nullptr) {
        flags = Root::kAlignTop;
    }
    if (std::strchr(text, 'L') != nullptr) {
        flags |= Root::kAlignLeft;
    } else if (std::strchr(text, 'R') != nullptr) {
        flags |= Root::kAlignRight;
    }
    return flags;
}

const char* stageScaleModeName(int32_t scaleMode) {
    switch (scaleMode) {
        case Root::kNoBorder:
            return "NO_BORDER";
        case Root::kShowAll:
            return "SHOW_ALL";
        default:
            return "EXACT_FIT";
    }
}

bool StageSprite::getStandardMember(int32_t id, ASValue& out) {
    Root* root = stageRoot(this);
    switch (id) {
        case kMemberStageWidth:
        case kMemberStageHeight:
        case kMemberWidth:
        case kMemberHeight: {
            if (root == nullptr) {
                return false;
            }
            const bool wide = id == kMemberStageWidth || id == kMemberWidth;
            // Only the two stage members follow the window, and only without scaling. With a 800
            // by 600 stage in a 1024 by 768 viewport under kNoScale, stageWidth reads 1024 while
            // width still reads 800.
            const bool viewport = root->scaleMode() == Root::kNoScale &&
                                  (id == kMemberStageWidth || id == kMemberStageHeight);
            if (viewport) {
                out.setNumber(wide ? root->viewport().width : root->viewport().height);
            } else {
                out.setNumber(wide ? root->stageWidth : root->stageHeight);
            }
            return true;
        }
        case kMemberScaleMode:
            if (root == nullptr) {
                return false;
            }
            out.setString(stageScaleModeName(root->scaleMode()));
            return true;
        case kMemberFocus: {
            PlayerContext* c = context();
            Player* player = c != nullptr ? c->player() : nullptr;
            // With no player or no focused character the answer is a null object, and the member
            // still counts as found.
            Character* focus = player != nullptr ? player->focus() : nullptr;
            if (focus != nullptr) {
                out.setObject(focus);
            } else {
                out.setObject(nullptr);
            }
            return true;
        }
        case kMemberAlign:
            return false;
        default:
            return sprite::getStandardMember(id, out);
    }
}

bool StageSprite::setStandardMember(int32_t id, const ASValue& value) {
    switch (id) {
        case kMemberFocus: {
            PlayerContext* c = context();
            Player* player = c != nullptr ? c->player() : nullptr;
            if (player == nullptr) {
                return true;
            }
            ASObject* object = value.isObject() ? value.getObject() : nullptr;
            // The is(1) test has to pass before the cast to Character. A value that is no such
            // object, null included, clears the focus.
            player->setFocus(
                object != nullptr && object->is(1) ? static_cast<Character*>(object) : nullptr, 0,
                true);
            return true;
        }
        case kMemberAlign: {
            // Anything but a string becomes the empty text, which stageAlignFlags turns into 0 and
            // so drops the earlier alignment.
            const SwfString text = value.isString() ? value.toString() : SwfString("");
            if (Root* root = stageRoot(this)) {
                root->setAlign(stageAlignFlags(text.c_str()));
            }
            return true;
        }
        case kMemberScaleMode:
            // The game owns the layout: scripts cannot change the mode.
            return true;
        default:
            return sprite::setStandardMember(id, value);
    }
}

void addStageAlignClass(ASPackage* display) {
    ASClass* align = addNativeClass(display, "StageAlign", nullptr, nullptr, nullptr);
    // The values are the letters stageAlignFlags looks for, so a script that assigns
    // StageAlign.BOTTOM_RIGHT passes "BR" and gets kAlignBottom | kAlignRight.
    static const char* const kConstants[][2] = {
        {"BOTTOM", "B"}, {"BOTTOM_LEFT", "BL"}, {"BOTTOM_RIGHT", "BR"}, {"LEFT", "L"},
        {"RIGHT", "R"},  {"TOP", "T"},          {"TOP_LEFT", "TL"},     {"TOP_RIGHT", "TR"},
    };
    for (const auto& constant : kConstants) {
        addStringConstant(align, constant[0], constant[1]);
    }
}

ASObject* stageInstanceMaker(PlayerContext* context) {
    return new StageSprite(context);
}

void startAs3Movie(sprite* root) {
    PlayerContext* context = root != nullptr ? root->context() : nullptr;
    if (context != nullptr) {
        // The stage is stored before the entry scripts run, so that they can already reach it
        // through the context.
        RefPtr<ASObject> stage = ClassRegistry::of(context)->createInstance(
            SwfString("flash.display"), SwfString("Stage"));
        if (stage && stage->is(StageSprite::kClassId) && stage->is(2)) {
            context->setStage(stage.get());
        }
    }
    runAs3EntryScripts(root);
}

void attachRootToStage(Root* root) {
    sprite* movie = root != nullptr ? root->getRootMovie() : nullptr;
    PlayerContext* context = movie != nullptr ? movie->context() : nullptr;
    ASObject* stage = context != nullptr ? context->getStage() : nullptr;
    // A null root or movie leaves stage null, so the first test returns before movie is used. A
    // movie that already has a parent link is left where it is.
    if (stage == nullptr || !stage->is(StageSprite::kClassId) || !stage->is(2) ||
        movie->hasParentLink()) {
        return;
    }
    // Holds the movie alive while addChild changes its parent.
    RefPtr<sprite> keep(movie);
    auto* top = static_cast<StageSprite*>(stage);
    movie->setName(rootInstanceName());
    if (top->addChild(movie)) {
        movie->setOnStage(true);
    }
}

}  // namespace swf
