/*
 * Places a definition on the display list as a character that leaves its shape, hit area and
 * drawing to that definition. The instance keeps its own copy of the bounds, and
 * installGenericCharacterFactory registers the function through which other code creates such
 * instances.
 */
#include "ui/display/generic_character.h"

#include "ui/display/sprite.h"

namespace swf {

namespace {

// Needed because the factory pointer returns Character*, and a function returning
// GenericCharacter* does not convert to it.
Character* makeGenericInstance(PlayerContext* context, CharacterDefinition* definition,
                               Character* parent, int32_t id) {
    return createGenericCharacter(context, definition, parent, id);
}

}  // namespace

GenericCharacter::GenericCharacter(PlayerContext* context, CharacterDefinition* definition,
                                   Character* parent, int32_t id)
    : Character(context, parent, id, kClassId), definition_(definition) {
    if (definition_) {
        definition_->getBound(bounds_);
    }
    wantsAdvance = 0;
}

// bounds_ is a copy taken at construction, so call this after the definition's bounds change.
void GenericCharacter::refreshBounds() {
    if (definition_) {
        definition_->getBound(bounds_);
    }
    boundsInvalid = 1;
}

// The definition is let go by its holder before the character part.
GenericCharacter::~GenericCharacter() = default;

Character* GenericCharacter::hitTest(float x, float y) {
    if (!definition_) {
        return nullptr;
    }
    // The definition tests in its own space: under a matrix that only moves by (100, 50), the
    // point (110, 60) is tested as (10, 10).
    const Point local = matrix().inverse().transform(x, y);
    return definition_->pointTest(local.x, local.y) ? this : nullptr;
}

bool GenericCharacter::hitTestPoint(bool, float x, float y) {
    return hitTest(x, y) == this;
}

void GenericCharacter::display() {
    if (!visible) {
        return;
    }
    refreshWorldTransforms();
    if (definition_) {
        definition_->display(this);
    }
    // Runs even without a definition, but not for an invisible character.
    callRenderCallback();
}

sprite* createSpriteInstance(PlayerContext* context, SpriteDefinition* definition,
                             Character* parent, int32_t id) {
    return new sprite(context, parent, id, definition);
}

GenericCharacter* createGenericCharacter(PlayerContext* context, CharacterDefinition* definition,
                                         Character* parent, int32_t id) {
    if (definition == nullptr) {
        return nullptr;
    }
    return new GenericCharacter(context, definition, parent, id);
}

void installGenericCharacterFactory() {
    if (genericInstanceFactory() != &makeGenericInstance) {
        setGenericInstanceFactory(&makeGenericInstance);
    }
}

}  // namespace swf
