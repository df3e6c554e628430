/*
 * Parses button tags into a shared ButtonDefinition and drives the ButtonCharacter instances made
 * from it. The two tag readers at the end fill the definition: its records (what is shown in which
 * state), its condition actions and its four sounds. Each instance builds one child slot per
 * record, in record order, so an index into the definition's records is also an index into the
 * instance's children. Mouse events enter through onEvent, which sets the mouse state, plays a
 * sound and then runs the matching actions. That state decides which children are shown, measured
 * and advanced, while hit testing goes by the records' hitTest flag instead. The button tag has to
 * be read before the sound tag that names it, because the sounds are stored in the existing
 * definition.
 */
#include "ui/script/button.h"

#include <algorithm>

#include "ui/display/as_environment.h"
#include "ui/display/place_object.h"
#include "ui/display/sprite.h"
#include "ui/script/host.h"
#include "ui/script/library_characters.h"
#include "ui/script_objects/frame_steps.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

constexpr int32_t kButton2TagCode = 34;

// Gives the bit that runActions looks for in an action's conditions. One action may carry several
// bits: conditions of 0x48 answer both a release (0x08) and a release outside (0x40). The 0 for
// other events must not reach runActions as a mouse event, since a mask of 0 selects key matching
// there; onEvent passes only the seven events listed here.
int32_t conditionMask(int32_t eventId) {
    switch (eventId) {
        case kButtonPress:
            return 0x04;
        case kButtonRelease:
            return 0x08;
        case kButtonReleaseOutside:
            return 0x40;
        case kButtonRollOver:
            return 0x01;
        case kButtonRollOut:
            return 0x02;
        case kButtonDragOver:
            return 0x20;
        case kButtonDragOut:
            return 0x10;
        default:
            return 0;
    }
}

}  // namespace

// Maps the seven-bit key field of a condition to the key code that onEvent receives. Values from
// 32 up stand for themselves, so 65 stays 65, while smaller ones need the table: 14 becomes 38.
// Small values outside the table, such as 7 or 20, give -1.
int32_t ButtonDefinition::conditionKeyToKeyCode(int32_t conditionKey) {
    switch (conditionKey) {
        case 1:
            return 37;  // left
        case 2:
            return 39;  // right
        case 3:
            return 36;  // home
        case 4:
            return 35;  // end
        case 5:
            return 45;  // insert
        case 6:
            return 46;  // delete
        case 8:
            return 8;  // backspace
        case 13:
            return 13;  // enter
        case 14:
            return 38;  // up
        case 15:
            return 40;  // down
        case 16:
            return 33;  // page up
        case 17:
            return 34;  // page down
        case 18:
            return 9;  // tab
        default:
            return conditionKey >= 32 ? conditionKey : -1;
    }
}

ButtonDefinition::ButtonDefinition(PlayerContext* context, SpriteDefinition* movie)
    : context_(context), movie_(movie) {}

Character* ButtonDefinition::createInstance(Character* parent, int32_t id) {
    return new ButtonCharacter(context_.get(), this, parent, id);
}

// Looks the character up on first use and keeps it in the record. A failed lookup leaves the
// record empty, so the next call asks the movie again.
CharacterDefinition* ButtonDefinition::recordDefinition(ButtonRecord& record) {
    if (record.definition.get() == nullptr) {
        SpriteDefinition* movie = movie_.get();
        record.definition = movie != nullptr ? movie->getDefinition(record.characterId) : nullptr;
    }
    return record.definition.get();
}

void ButtonDefinition::read(MovieStream& stream, int32_t tagCode) {
    const bool second = tagCode == kButton2TagCode;
    int32_t offsetField = 0;
    int32_t actionOffset = 0;
    // Reads are not checked one by one. The overrun count is noted beforehand and compared
    // afterwards, so any read past the end in between shows up as a difference.
    const int32_t overrunsAtStart = stream.overruns();
    if (second) {
        trackAsMenu = stream.readU8() != 0;
        // The action offset counts from the position of this field, not from the end of it, so the
        // position has to be taken before the read.
        offsetField = stream.position();
        actionOffset = stream.readU16();
    }
    for (;;) {
        const int32_t at = stream.position();
        const int32_t overruns = stream.overruns();
        const uint8_t flags = stream.readU8();
        if (stream.overruns() != overrunsAtStart) {
            logError("error: button records at %d run past their tag\n", at);
            return;
        }
        // A zero flags byte ends the record list and has no fields after it.
        if (flags == 0) {
            break;
        }
        ButtonRecord record;
        record.hasBlendMode = (flags & 0x20) != 0;
        record.hasFilters = (flags & 0x10) != 0;
        record.hitTest = (flags & 0x08) != 0;
        record.down = (flags & 0x04) != 0;
        record.over = (flags & 0x02) != 0;
        record.up = (flags & 0x01) != 0;
        record.characterId = stream.readU16();
        record.depth = stream.readU16();
        readMatrix(stream, record.matrix);
        if (second) {
            readColorTransform(stream, record.colorTransform, true);
        }
        // Filters come before the blend mode in the stream, and both exist only in the newer tag
        // form. Once a step fails, the following ones are skipped, because the position can no
        // longer be relied on. The record is stored only when all of it was read; earlier records
        // stay, but no actions are read after a failure.
        bool whole = stream.overruns() == overruns;
        if (whole && second && record.hasFilters) {
            whole = readFilterList(stream, record.filters);
        }
        if (whole && second && record.hasBlendMode) {
            record.blendMode = stream.readU8();
        }
        if (!whole || stream.overruns() != overruns) {
            logError("error: button record at %d runs past its tag\n", at);
            return;
        }
        records.push_back(record);
    }
    if (!second) {
        // The old form's actions act as one condition: OverDownToOverUp.
        ButtonCondAction action;
        action.conditions = 0x08;
        ActionBuffer buffer;
        buffer.read(stream);
        action.actions.push_back(buffer);
        condActions.push_back(action);
        return;
    }
    if (actionOffset == 0) {
        return;
    }
    // With the offset field at 100 and an offset of 30, the actions start at 130. That must not
    // lie before the end of the records just read, nor at or past the tag's end. The sum is 64
    // bits wide so that it cannot wrap before the check.
    const int64_t first = int64_t{offsetField} + actionOffset;
    if (first < stream.position() || first >= stream.tagEnd()) {
        logError("error: DefineButton2 action offset %d lies outside its tag\n", actionOffset);
        return;
    }
    stream.seek(static_cast<int32_t>(first));
    while (stream.position() < stream.tagEnd()) {
        const int32_t at = stream.position();
        const int32_t overruns = stream.overruns();
        const int32_t size = stream.readU16();
        ButtonCondAction action;
        action.conditions = stream.readU16();
        if (stream.overruns() != overruns) {
            logError("error: button condition at %d is cut by its tag's end\n", at);
            return;
        }
        ActionBuffer buffer;
        buffer.read(stream);
        action.actions.push_back(buffer);
        condActions.push_back(action);
        // A size of 0 marks the last action, which is why it is tested only after the action has
        // been stored.
        if (size == 0) {
            break;
        }
        // The size counts from the start of this action: one at 200 with size 40 puts the next at
        // 240. Seeking there ignores where the action buffer's read stopped. Every accepted step
        // moves forward by at least four bytes, so the loop ends.
        const int64_t next = int64_t{at} + size;
        // The size counts its own two bytes and the conditions: anything
        // shorter would read the same record again.
        if (next < int64_t{at} + 4 || next >= stream.tagEnd()) {
            logError("error: button condition at %d has a size of %d outside its tag\n", at, size);
            return;
        }
        stream.seek(static_cast<int32_t>(next));
    }
}

// Fills the four sound slots in stream order; playSound picks one by its index. An entry with
// sound id 0 is just those two bytes, with no flags after it. Each entry is built in a local and
// stored only when whole, so a cut tag leaves that slot and the later ones as they were.
void ButtonDefinition::readSounds(MovieStream& stream) {
    hasSounds = true;
    for (ButtonSound& entry : sounds) {
        const int32_t at = stream.position();
        const int32_t overruns = stream.overruns();
        ButtonSound sound;
        sound.soundId = stream.readU16();
        if (sound.soundId != 0) {
            const uint8_t flags = stream.readU8();
            sound.syncStop = (flags & 0x20) != 0;
            sound.syncNoMultiple = (flags & 0x10) != 0;
            sound.hasEnvelope = (flags & 0x08) != 0;
            sound.hasLoops = (flags & 0x04) != 0;
            sound.hasOutPoint = (flags & 0x02) != 0;
            sound.hasInPoint = (flags & 0x01) != 0;
            if (sound.hasInPoint) {
                sound.inPoint = stream.readU32();
            }
            if (sound.hasOutPoint) {
                sound.outPoint = stream.readU32();
            }
            if (sound.hasLoops) {
                sound.loopCount = stream.readU16();
            }
            if (sound.hasEnvelope) {
                const int32_t points = stream.readU8();
                // The overrun test stops the loop at the first cut point, so a large count in a
                // short tag does not pile up points.
                for (int32_t i = 0; i < points && stream.overruns() == overruns; ++i) {
                    ButtonSound::EnvelopePoint point;
                    point.position44 = stream.readU32();
                    point.left = stream.readU16();
                    point.right = stream.readU16();
                    sound.envelope.push_back(point);
                }
            }
            SpriteDefinition* movie = movie_.get();
            CharacterDefinition* sample = movie ? movie->getDefinition(sound.soundId) : nullptr;
            // Only a sound sample is kept here. playSound casts the stored pointer to
            // SoundSampleDefinition without checking its kind again.
            if (sample != nullptr && sample->definitionKind() == kSoundSample) {
                sound.sample = sample;
            }
        }
        if (stream.overruns() != overruns) {
            logError("error: DefineButtonSound entry at %d is cut by its tag's end\n", at);
            return;
        }
        entry = sound;
    }
}

ButtonCharacter::ButtonCharacter(PlayerContext* context, ButtonDefinition* definition,
                                 Character* parent, int32_t id)
    : Character(context, parent, id, CharacterDefinition::kButton), definition_(definition) {
    int32_t levels = 0;
    // Counts all ancestors, not only clips, so nesting through buttons and clips in turn also
    // reaches the limit.
    for (Character* c = parent; c != nullptr; c = c->parent()) {
        ++levels;
    }
    for (ButtonRecord& record : definition->records) {
        RefPtr<Character> child;
        CharacterDefinition* made = definition->recordDefinition(record);
        // A record naming its own button, or buttons nested past the
        // clips' limit, would make instances without end.
        if (made == definition || levels + 1 >= sprite::kMaxNesting) {
            made = nullptr;
        }
        if (made != nullptr && made->definitionKind() == CharacterDefinition::kSprite) {
            RefPtr<sprite> clip(
                new sprite(context, this, id, static_cast<SpriteDefinition*>(made)));
            clip->executeFrameTags(0, false);
            child = clip.get();
        } else if (made != nullptr) {
            child = made->createInstance(this, id);
        }
        if (child) {
            child->setMatrix(record.matrix);
            child->setColorTransform(record.colorTransform);
        }
        // Pushed even when null. Skipping an empty child would shift the later ones, and isShown
        // would then test them against the wrong record.
        children_.push_back(child);
    }
}

ButtonCharacter::~ButtonCharacter() {
    children_.clear();
}

void ButtonCharacter::releaseReferences() {
    children_.clear();
    Character::releaseReferences();
}

bool ButtonCharacter::isShown(int32_t index) const {
    if (index < 0 || index >= definition_->records.size()) {
        return false;
    }
    const ButtonRecord& record = definition_->records[index];
    switch (mouseState_) {
        case kDown:
            return record.down != 0;
        case kOver:
            return record.over != 0;
        default:
            return record.up != 0;
    }
}

// The key sits in bits 9 to 15, above the mouse bits, so one action can have both: 0x0208 answers
// a release and also key 1, the left arrow.
bool ButtonCharacter::hasKeyHandler() const {
    for (const ButtonCondAction& action : definition_->condActions) {
        if (((action.conditions >> 9) & 0x7F) != 0) {
            return true;
        }
    }
    return false;
}

Rect ButtonCharacter::getBounds() {
    Rect bounds;
    bool any = false;
    for (int32_t i = 0; i < children_.size(); ++i) {
        Character* child = children_[i].get();
        if (child == nullptr || !isShown(i)) {
            continue;
        }
        // The first shown child seeds the union, so the initial value of bounds never takes part
        // in it.
        const Rect r = child->getBounds();
        if (!any) {
            bounds = r;
            any = true;
        } else {
            bounds.xMin = std::min(bounds.xMin, r.xMin);
            bounds.xMax = std::max(bounds.xMax, r.xMax);
            bounds.yMin = std::min(bounds.yMin, r.yMin);
            bounds.yMax = std::max(bounds.yMax, r.yMax);
        }
    }
    if (!any) {
        return Rect{1, 0, 1, 0};
    }
    return matrix().transform(bounds);
}

Character* ButtonCharacter::findTopmostMouseEntity(float x, float y) {
    if (!visible) {
        return nullptr;
    }
    // The point goes from the parent's space into the button's, then through each record's inverse
    // matrix into the character's own space. The test runs on definitions, not on the children, so
    // a hit area works even if no state shows it. The button itself is returned, never a child.
    const Point local = matrix().inverse().transform(x, y);
    for (ButtonRecord& record : definition_->records) {
        if (!record.hitTest || record.characterId < 0) {
            continue;
        }
        CharacterDefinition* definition = definition_->recordDefinition(record);
        if (definition == nullptr) {
            continue;
        }
        const Point p = record.matrix.inverse().transform(local.x, local.y);
        if (definition->pointTest(p.x, p.y)) {
            return this;
        }
    }
    return nullptr;
}

void ButtonCharacter::playSound(int32_t entry) {
    SoundHandler* handler = usableSoundHandler();
    if (!definition_->hasSounds || handler == nullptr) {
        return;
    }
    const ButtonSound& sound = definition_->sounds[entry];
    if (sound.soundId == 0 || !sound.sample) {
        return;
    }
    const int32_t id = static_cast<SoundSampleDefinition*>(sound.sample.get())->handlerId();
    if (sound.syncStop) {
        handler->stop(id);
    } else {
        handler->play(id, sound.loopCount);
    }
}

// A nonzero mask matches mouse conditions and ignores keyCode; a mask of 0 matches keys. For
// example, conditions of 0x1A00 hold key 13, which maps to key code 13, enter. Actions run with
// the parent as target, and the earlier target is put back after each block. The result is true
// when at least one block ran or was carried over.
bool ButtonCharacter::runActions(Character* parent, int32_t mask, int32_t keyCode) {
    ASEnvironment* environment = parent->getEnvironment();
    if (environment == nullptr) {
        return false;
    }
    bool ran = false;
    // Holds the definition while its actions are being walked, since a script run from here may
    // drop the last other reference to it.
    RefPtr<ButtonDefinition> definition(definition_);
    for (ButtonCondAction& action : definition->condActions) {
        bool matches;
        if (mask != 0) {
            matches = (action.conditions & mask) != 0;
        } else {
            const int32_t key = (action.conditions >> 9) & 0x7F;
            matches = key != 0 && ButtonDefinition::conditionKeyToKeyCode(key) == keyCode;
        }
        if (!matches) {
            continue;
        }
        for (ActionBuffer& buffer : action.actions) {
            if (FrameSteps::spent()) [[unlikely]] {
                // A press the frame has no steps left for acts next frame.
                RefPtr<Character> target(parent);
                ActionBuffer block(buffer);
                // The closure owns a reference to the target and a copy of the block, so it does
                // not depend on this button still existing when it runs. The environment is
                // fetched again at that time, and nothing happens if there is none.
                FrameSteps::carry([target, block]() mutable {
                    if (ASEnvironment* later = target->getEnvironment()) {
                        RefPtr<Character> before(later->getTarget());
                        later->setTarget(target.get());
                        block.execute(later);
                        later->setTarget(before.get());
                    }
                });
                ran = true;
                continue;
            }
            RefPtr<Character> previous(environment->getTarget());
            environment->setTarget(parent);
            buffer.execute(environment);
            environment->setTarget(previous.get());
            ran = true;
        }
    }
    return ran;
}

bool ButtonCharacter::onEvent(int32_t eventId, int32_t keyCode) {
    Character* parent = this->parent();
    if (parent == nullptr) {
        return false;
    }
    // Scripts run below may remove the button or its parent; these references keep both alive
    // until the call returns.
    RefPtr<Character> keepParent(parent);
    RefPtr<Character> keepSelf(this);
    switch (eventId) {
        case kButtonPress:
        case kButtonDragOver:
            mouseState_ = kDown;
            break;
        case kButtonReleaseOutside:
        case kButtonRollOut:
            mouseState_ = kUp;
            break;
        case kButtonRelease:
        case kButtonRollOver:
        case kButtonDragOut:
            mouseState_ = kOver;
            break;
        // Key presses return early: they change no mouse state, cause no redraw and play no sound.
        case kButtonKeyPress:
            return runActions(parent, 0, keyCode);
        default:
            return false;
    }
    invalidate();
    // Entries: OverUpToIdle, IdleToOverUp, OverUpToOverDown, OverDownToOverUp.
    switch (eventId) {
        case kButtonPress:
            playSound(2);
            break;
        case kButtonRelease:
            playSound(3);
            break;
        case kButtonRollOver:
            playSound(1);
            break;
        case kButtonRollOut:
            playSound(0);
            break;
        default:
            break;
    }
    return runActions(parent, conditionMask(eventId), -1);
}

void readDefineButton(MovieStream& stream, int32_t tagCode, SpriteDefinition* movie) {
    const int32_t start = stream.position();
    const int32_t overruns = stream.overruns();
    const int32_t id = stream.readU16();
    if (stream.overruns() != overruns) {
        logError("error: button tag at %d is cut before its id\n", start);
        return;
    }
    RefPtr<ButtonDefinition> button(new ButtonDefinition(movie->playerContext(), movie));
    // A read that stops early still leaves a usable definition with the parts read so far, and it
    // is registered under its id either way.
    button->read(stream, tagCode);
    movie->addCharacter(id, button.get());
}

void readDefineButtonSound(MovieStream& stream, SpriteDefinition* movie) {
    const int32_t start = stream.position();
    const int32_t overruns = stream.overruns();
    const int32_t id = stream.readU16();
    if (stream.overruns() != overruns) {
        logError("error: DefineButtonSound at %d is cut before its id\n", start);
        return;
    }
    CharacterDefinition* definition = movie->getDefinition(id);
    if (definition == nullptr || definition->definitionKind() != CharacterDefinition::kButton) {
        logError("error: DefineButtonSound names %d, which is no button\n", id);
        return;
    }
    static_cast<ButtonDefinition*>(definition)->readSounds(stream);
}

// Only children shown in the current mouse state advance; hidden ones stay where they are until
// their state returns. The reference held here keeps the button alive if something run by a child
// removes it.
void ButtonCharacter::advance(float seconds) {
    RefPtr<Character> keep(this);
    updateDrag(this);
    for (int32_t i = 0; i < definition()->records.size(); ++i) {
        Character* child = recordChild(i);
        if (child != nullptr && isShown(i)) {
            child->advance(seconds);
        }
    }
    wantsAdvance = 1;
}

// Unlike advance, this and the colour update reach hidden children too, so a child is already up
// to date when a state change shows it.
void ButtonCharacter::updateWorldMatrix() {
    Character::updateWorldMatrix();
    for (RefPtr<Character>& child : children_) {
        if (child) {
            child->updateWorldMatrix();
        }
    }
}

void ButtonCharacter::updateWorldColorTransform() {
    Character::updateWorldColorTransform();
    for (RefPtr<Character>& child : children_) {
        if (child) {
            child->updateWorldColorTransform();
        }
    }
}

}  // namespace swf
