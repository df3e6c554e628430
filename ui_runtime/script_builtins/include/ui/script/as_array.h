// The list type of scripts: a script object whose elements live in one dense
// array of values (every index below the length holds a value, undefined
// where nothing was written), with the natives of the Array class.
#pragma once

#include <cstdint>

#include "ui/script/containers.h"
// The environment's target is a display object held by reference, so the
// call record needs the display object complete.
#include "ui/display/character.h"
#include "ui/script/function_call.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/script_objects/as_object.h"
#include "ui/script_objects/as_value.h"
#include "ui/script_objects/player_context.h"

namespace swf {

class ASArray : public ASObject {
public:
    static constexpr int32_t kClassId = 19;
    // The most elements an array may hold. The array is dense, so a script
    // writing index 1e9 or asking for new Array(2e9) would otherwise make
    // the runtime allocate gigabytes; growth past this is refused with a
    // logged line.
    static constexpr int32_t kMaxElements = 1 << 20;

    // Sort options, members of the global Array.
    static constexpr int32_t kCaseInsensitive = 1;
    static constexpr int32_t kDescending = 2;
    static constexpr int32_t kUniqueSort = 4;
    static constexpr int32_t kReturnIndexedArray = 8;
    static constexpr int32_t kNumeric = 16;

    explicit ASArray(PlayerContext* context);
    ~ASArray() override;

    bool is(int32_t classId) const override { return classId == kClassId || ASObject::is(classId); }
    // The elements' texts joined by ",".
    SwfString toString() override;
    bool getMemberByName(const SwfString& name, ASValue& out) override;
    bool setMemberByName(const SwfString& name, const ASValue& value) override;
    // A number key is an index: reads outside the elements find nothing
    // (no named member is tried), negative writes fail.
    bool getMemberByKey(const ASValue& key, ASValue& out) override;
    bool setMemberByKey(const ASValue& key, const ASValue& value) override;
    // The visible own members, then every index as a number.
    void enumerateMembers(SwfArray<ASValue>& out) override;
    void releaseReferences() override;
    void markReferences() override {
        for (const ASValue& v : elements_) {
            markValue(v);
        }
        ASObject::markReferences();
    }
    void clearReferences(int32_t generation) override {
        for (ASValue& v : elements_) {
            clearIfUnreached(v, context(), generation);
        }
        ASObject::clearReferences(generation);
    }

    int32_t length() const { return elements_.size(); }
    const ASValue& element(int32_t index) const { return elements_[index]; }
    SwfArray<ASValue>& elements() { return elements_; }

    // Appends one element; false (logged) when the array is full.
    bool push(const ASValue& value);
    // False for a negative index or one at or past the element limit
    // (logged); otherwise grows to index + 1 when needed and stores.
    bool setElement(int32_t index, const ASValue& value);
    // Grows to n elements (new ones undefined); false (logged) past the limit.
    bool growTo(int64_t n);
    // Brings what the elements' storage is charged to the scripts' memory
    // (ui/script/script_memory.h) in line with its capacity; called after
    // each change made through elements().
    void chargeElements();
    // Whether room for `count` more elements fits what scripts may hold
    // (refused with its line).
    bool refuseMoreElements(int64_t count) const;

private:
    SwfArray<ASValue> elements_;
    int32_t chargedCapacity_ = 0;
    bool converting_ = false;
};

// A new empty array of a context (its constructor link is a new Array
// function object).
RefPtr<ASArray> createArray(PlayerContext* context);

// Calling Array as a function or with new: a new array filled from the
// arguments by array_init, set as this and returned.
void array_new(FunctionCall& call);
// Fills the call's this array. One number that is not NaN gives that many
// undefined elements; the count -1 with first argument -1 is the array
// literal form (a count, then that many values, popped from the stack);
// otherwise every argument becomes an element.
void array_init(FunctionCall& call);

// The global Array: a function object wrapping array_new that carries the
// five sort options.
RefPtr<ASObject> makeArrayConstructor(PlayerContext* context);
// Installs the method table of arrays.
void registerArrayMethods();

}  // namespace swf
