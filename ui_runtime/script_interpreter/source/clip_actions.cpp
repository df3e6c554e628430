// The actions that steer clips and frames and reach the host.
#include <cmath>
#include <cstring>

#include "interpreter_run.h"
#include "ui/display/character.h"
#include "ui/display/sprite.h"
#include "ui/player/player.h"
#include "ui/script/do_action.h"
#include "ui/script/host.h"
#include "ui/script/script_function.h"
#include "ui/script_objects/number_text.h"

namespace swf {
namespace interpreter {

namespace {

// Folds a missing character and one that is no sprite into a single null, so that the actions here
// need only one test before they call a sprite's own methods.
sprite* asSprite(Character* c) {
    return c != nullptr && c->is(2) ? static_cast<sprite*>(c) : nullptr;
}

}  // namespace

// Returns false only for a code that has no case here. An action whose clip is missing still
// counts as handled, and its operands still leave the stack.
bool Run::clipAction(uint8_t code) {
    sprite* clip = asSprite(env_->getTarget());
    // Holds a reference until the function returns, so that the clip outlives whatever its own
    // frame change sets off.
    RefPtr<Character> keep(clip);
    switch (code) {
        case 0x04:  // NextFrame
            if (clip) {
                clip->gotoFrame(clip->getCurrentFrame() + 1);
            }
            return true;
        case 0x05:  // PreviousFrame
            if (clip) {
                clip->gotoFrame(clip->getCurrentFrame() - 1);
            }
            return true;
        case 0x06:  // Play
            if (clip) {
                clip->setPlayState(0);
            }
            return true;
        case 0x07:  // Stop
            if (clip) {
                clip->setPlayState(1);
            }
            return true;
        case 0x09:  // StopSounds: no sound handler is installed in this runtime
            return true;
        case 0x20: {  // SetTarget2
            need(1);
            // Copied, because top() is a reference into the stack and the pop ends the value it
            // names.
            const ASValue value = top();
            pop(1);
            env_->setTargetFromValue(value, startingTarget_);
            return true;
        }
        case 0x24: {  // CloneSprite
            need(3);
            RefPtr<Character> source;
            // An object names the source directly. Any other value is read as a variable's name
            // first, with-objects included, and what that variable holds is then resolved to a
            // character.
            if (third().isObject()) {
                source = env_->findTarget(third());
            } else {
                const ASValue found = env_->getVariable(third().toString(), &withStack);
                source = env_->findTarget(found);
            }
            const SwfString name = second().toString();
            const int32_t depth = top().toInt();
            pop(3);
            // This clip is the source that was found and hides the outer one: the copy is asked of
            // the source, not of the current target.
            if (sprite* clip = asSprite(source.get())) {
                clip->cloneChild(name, depth);
            }
            return true;
        }
        case 0x25: {  // RemoveSprite
            need(1);
            RefPtr<Character> removed(env_->findTarget(top()));
            pop(1);
            if (removed) {
                // A character without a parent, or whose parent is no sprite, stays where it is.
                if (Character* parent = removed->parent(); parent != nullptr && parent->is(2)) {
                    parent->removeCharacter(removed.get());
                }
            }
            return true;
        }
        case 0x27: {  // StartDrag
            need(3);
            // A bad target is only logged; the operands below must still be popped to keep the
            // stack level for the next action.
            if (!env_->findTarget(top())) {
                logError("error: startDrag of invalid target '%s'.\n", top().getString());
            }
            // Read before any pop, since third() counts from the current top. A true flag means
            // four more operands lie below these three, so seven go in all (4 + 3); otherwise
            // three go.
            const bool constrained = third().toBool();
            if (constrained) {
                need(7);
                pop(4);
            }
            pop(3);
            // Dragging needs the player's root and its pointer input, which
            // this runtime does not have yet: the drag record goes nowhere.
            return true;
        }
        case 0x28:  // EndDrag: nothing is being dragged (see StartDrag)
            return true;
        default:
            return false;
    }
}

void Run::gotoFrame2(uint8_t flags) {
    need(1);
    const ASValue frame = top();
    // Popped before the clip is looked at, so that a missing target leaves the stack as a
    // successful jump would.
    pop(1);
    sprite* clip = asSprite(env_->getTarget());
    if (clip == nullptr) {
        return;
    }
    RefPtr<Character> keep(clip);
    bool jumped = false;
    if (frame.isNumber()) {
        if (!std::isnan(frame.getNumber())) {
            clip->gotoFrame(frame.toInt());
            jumped = true;
        }
    } else if (frame.isString()) {
        const SwfString label(frame.getString());
        // Labels come before numbers: the text "12" goes to a label of that name if there is one,
        // and is read as a number only when there is none.
        if (clip->getFrameOfLabel(label) >= 0) {
            clip->gotoLabel(label);
            jumped = true;
        } else {
            double number;
            if (stringToNumber(label.c_str(), &number) && !std::isnan(number)) {
                clip->gotoFrame(ASValue::number(number).toInt());
                jumped = true;
            }
        }
    }
    // A NaN, an unknown label that is no number, or a value of another type leaves the play state
    // alone as well as the frame.
    if (jumped) {
        clip->setPlayState(flags != 0 ? 0 : 1);
    }
}

void Run::getUrl(const char* url, const char* target, const ASValue& targetValue) {
    // Compared with its case: "fscommand:" is an ordinary URL.
    if (std::strncmp(url, "FSCommand:", 10) == 0) {
        // The command goes to the player's listener; the game's own script
        // commands reach it through registered natives instead.
        PlayerContext* context = env_->context();
        if (Player* player = context ? context->player() : nullptr) {
            // Skips the ten characters of the prefix: "FSCommand:quit" hands over "quit".
            player->onFSCommand(url + 10, target);
        }
        // Leaves even when there was no player to tell, so that a command never reaches loadFile
        // as a file name.
        return;
    }
    env_->loadFile(url, targetValue);
}

bool Run::clipRecord(uint8_t code, int32_t operands, int32_t length) {
    const uint8_t* data = buffer_.data();
    const int32_t end = operands + length;
    // A NUL-terminated string of the record at `at`; the empty text when it
    // runs past the record.
    const auto stringAt = [&](int32_t at) -> SwfString {
        // Must come before the search: with `at` past `end` the difference is negative and would
        // turn into a huge size_t.
        if (at >= end) {
            return SwfString();
        }
        const void* nul = std::memchr(data + at, 0, static_cast<size_t>(end - at));
        if (nul == nullptr) {
            return SwfString();
        }
        // The length leaves out the NUL: text at offset 10 with its NUL at 15 is 5 characters
        // long.
        return SwfString(reinterpret_cast<const char*>(data + at),
                         static_cast<int32_t>(static_cast<const uint8_t*>(nul) - data) - at);
    };
    sprite* clip = asSprite(env_->getTarget());
    RefPtr<Character> keep(clip);
    switch (code) {
        case 0x81:  // GotoFrame
            // A record too short for its 16-bit frame is skipped but still handled. The low byte
            // comes first: 0x2C 0x01 is frame 300.
            if (clip && length >= 2) {
                clip->gotoFrame(readU16(data + operands));
            }
            return true;
        case 0x8C:  // GotoLabel: an unknown label changes nothing
            if (clip) {
                clip->gotoLabel(stringAt(operands));
            }
            return true;
        case 0x9F:  // GotoFrame2; the scene bias is not applied
            // An empty record reads as flags 0 instead of a byte beyond its operands; the frame is
            // popped from the stack either way.
            gotoFrame2(length >= 1 ? data[operands] : 0);
            return true;
        case 0x8B: {  // SetTarget
            ASValue path;
            path.setSwfString(stringAt(operands));
            env_->setTargetFromValue(path, startingTarget_);
            return true;
        }
        case 0x83: {  // GetURL
            const SwfString url = stringAt(operands);
            // Starts one past the first string's NUL. If that string has no NUL, both texts come
            // out empty, as the second search finds none either.
            const SwfString target = stringAt(operands + url.length() + 1);
            ASValue targetValue;
            targetValue.setSwfString(target);
            getUrl(url.c_str(), target.c_str(), targetValue);
            return true;
        }
        case 0x9A: {  // GetURL2: the flags byte is not used
            need(2);
            const SwfString url = second().toString();
            // The value is kept beside its text because loadFile takes the value, while the
            // FSCommand listener takes the text.
            const ASValue targetValue = top();
            const SwfString target = targetValue.toString();
            pop(2);
            getUrl(url.c_str(), target.c_str(), targetValue);
            return true;
        }
        case 0x9E: {  // Call
            need(1);
            const ASValue frame = top();
            // Taken off before the call, and also when there is no clip to call.
            pop(1);
            if (clip) {
                clip->callFrame(frame);
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace interpreter
}  // namespace swf
