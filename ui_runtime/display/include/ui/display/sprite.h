// A movie clip: a character with a display list in depth order, the
// definition it plays, its current frame and play state, and its own script
// environment.
#pragma once

#include <cstdint>

#include "ui/display/as_environment.h"
#include "ui/display/character.h"
#include "ui/movie/sprite_definition.h"

namespace swf {

class sprite : public Character {
public:
    // A movie's root has id -1 and no parent.
    sprite(PlayerContext* context, Character* parent, int32_t id, SpriteDefinition* definition);
    ~sprite() override;

    bool is(int32_t classId) const override;
    bool isEnabled() override;
    // Own members first, then the children on the display list by name.
    bool getMemberByName(const SwfString& name, ASValue& out) override;
    bool getStandardMember(int32_t id, ASValue& out) override;
    // Also empties the environment, whose values may hold the clip.
    void releaseReferences() override;
    Rect getBounds() override;
    ASEnvironment* getEnvironment() override { return &environment_; }

    // Display list (strong references), ordered by depth.
    const SwfArray<Character*>& displayList() const { return displayList_; }
    // Places a child at a depth (replacing what stood there); takes a reference.
    void placeCharacter(Character* child, uint16_t depth);
    // Invalidates the sprite, takes the child off the list (its depth becomes
    // 0; its parent link stays) and drops the list's reference.
    void removeCharacter(Character* child) override;
    Character* findChildByName(const SwfString& name);
    // Places a copy of this clip (same definition, same transforms) on its
    // live parent under the name at that stored depth and returns it; null
    // without a sprite parent or for a depth outside 0 .. 65535.
    virtual sprite* cloneChild(const SwfString& name, int32_t depth);

    SpriteDefinition* definition() const { return definition_.get(); }
    int32_t getCurrentFrame() const { return currentFrame_; }
    int32_t getFrameCount() const { return definition_ ? definition_->frameCount() : 1; }
    int32_t getFrameOfLabel(const SwfString& label) const;
    uint8_t getPlayState() const { return playState_; }
    void setPlayState(uint8_t state) { playState_ = state; }
    // Outside 0 .. frame count - 1: stops, false. Otherwise makes the frame
    // current, stops, invalidates, true.
    bool gotoFrame(int32_t frame);
    bool gotoLabel(const SwfString& label);

    SpriteDefinition* findExportedResource(const SwfString& name) override;
    void queueActionBuffer(const ActionBuffer& buffer) override { actionQueue_.push_back(buffer); }
    SwfArray<ActionBuffer>& actionQueue() { return actionQueue_; }

    uint8_t enabled = 1;

private:
    SwfArray<Character*> displayList_;
    RefPtr<SpriteDefinition> definition_;
    int32_t currentFrame_ = 0;
    uint8_t playState_ = 0;
    ASEnvironment environment_;
    SwfArray<ActionBuffer> actionQueue_;
};

}  // namespace swf
