// The display-object base: a script object placed on a parent's display
// list, with its instance name, depth, transforms and change flags; and the
// transform record a character owns once a setter gives it its own matrix,
// colour transform or effects.
#pragma once

#include <cstdint>

#include "ui/movie/sprite_definition.h"
#include "ui/script/action_buffer.h"
#include "ui/script/containers.h"
#include "ui/script/records.h"
#include "ui/script/ref_counted.h"
#include "ui/script/swf_string.h"
#include "ui/script_objects/as_object.h"

namespace swf {

class ASEnvironment;
class Character;

// Fills `out` with the script object of a display object's "transform"
// member. The Transform class lives with the built-in classes above the
// display objects, so it installs this hook; without it the member is
// absent.
using TransformMemberHook = bool (*)(Character* character, ASValue& out);
void setTransformMemberHook(TransformMemberHook hook);

// One filter of a character's filter list; plain data.
struct FilterRecord {
    int32_t type = 0;
    float blurX = 0, blurY = 0, strength = 0, angle = 0, distance = 0;
    Rgba color;
    int32_t quality = 0;
};

// A character's own transforms, made on first use by the setters.
struct TransformRecord {
    ColorTransform colorTransform;
    Matrix matrix;
    int32_t blendMode = 0;
    SwfArray<FilterRecord> filters;
};

class Character : public ASObject {
public:
    // Kind codes: 1 button, 2 sprite, 3 shape, 36 text field.
    Character(PlayerContext* context, Character* parent, int32_t id, int32_t kind);
    ~Character() override;

    // Plain characters answer 0, 1 and 57.
    bool is(int32_t classId) const override;
    // The clip properties ("_x" ...) and the names of related clips
    // ("_parent", "_root"), by standard member id.
    bool getStandardMember(int32_t id, ASValue& out) override;
    bool setStandardMember(int32_t id, const ASValue& value) override;
    // The property of that number (0 to 21); a larger number is logged and
    // refused.
    bool getStandardProperty(int32_t number, ASValue& out);
    bool setStandardProperty(int32_t number, const ASValue& value);
    // "_level0" for a root, else the parent's text, "." and the name.
    SwfString toString() override;

    int32_t id() const { return id_; }
    int32_t kind() const { return kind_; }
    const SwfString& name() const { return name_; }
    void setName(const SwfString& name) { name_ = name; }
    uint16_t depth() const { return depth_; }
    void setDepth(uint16_t depth) { depth_ = depth; }

    // The parent while it lives; a dead link is dropped on the spot.
    Character* parent() { return parent_.get(); }
    bool hasParentLink() const { return parent_.isSet(); }
    void setParent(Character* parent) { parent_ = parent; }
    void dropParentLink() { parent_.reset(); }

    const Matrix& matrix() const { return *matrix_; }
    const ColorTransform& colorTransform() const { return *colorTransform_; }
    int32_t blendMode() const { return *blendMode_; }
    const SwfArray<FilterRecord>& filters() const { return *filters_; }
    TransformRecord* transformRecord() const { return record_; }

    // Own copies in the transform record; flags set and the parent chain
    // invalidated.
    void setMatrix(const Matrix& m);
    void setColorTransform(const ColorTransform& c);
    void setEffects(int32_t blendMode, const SwfArray<FilterRecord>& filters);

    // "/" without a live parent, else the parent's path, "/" and the name
    // ("noname" for an empty one).
    SwfString getPath();
    // Bounds-invalid and needs-redisplay on this character and its ancestors.
    void invalidate();
    virtual bool isEnabled() { return true; }
    // Bounds in the parent's coordinates.
    virtual Rect getBounds();
    // The root-to-character matrix.
    Matrix getWorldMatrix();
    // Bounds in root coordinates: the parent's bounds carried through the
    // parent's world matrix.
    Rect getRootBounds();
    // Whether two characters' bounds in root coordinates overlap; bounds
    // that only touch count as overlapping.
    static bool hitTestBounds(Character* a, Character* b);
    // The environment a method of this character runs in: its own for a
    // sprite, none for others.
    virtual ASEnvironment* getEnvironment() { return nullptr; }
    // Removes a child from this character's display list (sprites).
    virtual void removeCharacter(Character*) {}
    // An exported definition of the character's movie, else of its live
    // parents' movies; null when none exports the name.
    SpriteDefinition* findExportedResource(const SwfString& name);
    // The same for any kind of exported definition (sprites, buttons,
    // sound samples).
    virtual CharacterDefinition* findExportedDefinition(const SwfString& name);
    // Keeps a block of actions to run when the frame's actions run; only
    // clips have a queue.
    virtual void queueActionBuffer(const ActionBuffer&) {}
    // Pointer and key events of buttons (ids 1 press ... 8 key press); true
    // when actions ran. Other characters ignore them.
    virtual bool onEvent(int32_t /*eventId*/, int32_t /*keyCode*/) { return false; }
    // The topmost character at a point of the parent's space that takes
    // pointer events (buttons, and clips holding them), or null.
    virtual Character* findTopmostMouseEntity(float /*x*/, float /*y*/) { return nullptr; }
    // Runs the script function of that name with this character as this
    // (defined with the call machinery in ui_runtime/script).
    ASValue callMethod(const SwfString& name, const ASValue* args, int32_t count);

    // The "transform" object, made on first read and kept.
    RefPtr<ASObject> transformObject;
    void releaseReferences() override {
        transformObject.reset();
        ASObject::releaseReferences();
    }
    void markReferences() override {
        markObject(transformObject.get());
        ASObject::markReferences();
    }
    void clearReferences(int32_t generation) override {
        if (isUnreached(transformObject.get(), context(), generation)) {
            transformObject.reset();
        }
        ASObject::clearReferences(generation);
    }

    // The shape's own extent stands in for real shapes until they exist.
    Rect localBounds;

    uint8_t matrixChanged = 0;
    uint8_t colorTransformChanged = 0;
    uint8_t needsRedisplay = 0;
    uint8_t boundsInvalid = 0;
    uint8_t visible = 1;
    // Placed by a timeline's place tag (not by a script); a timeline that
    // loops back to its first frame removes such children.
    uint8_t timelinePlaced = 0;

private:
    TransformRecord* ensureRecord();

    int32_t id_;
    int32_t kind_;
    WeakPtr<Character> parent_;
    SwfString name_;
    const Matrix* matrix_;
    const ColorTransform* colorTransform_;
    const int32_t* blendMode_;
    const SwfArray<FilterRecord>* filters_;
    TransformRecord* record_ = nullptr;
    uint16_t depth_ = 0;
};

}  // namespace swf
