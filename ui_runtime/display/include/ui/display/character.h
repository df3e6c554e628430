// The display-object base: a script object placed on a parent's display
// list, with its instance name, depth, transforms and change flags; and the
// transform record a character owns once a setter gives it its own matrix,
// colour transform or effects.
#pragma once

#include <atomic>
#include <cstdint>

#include "ui/display/event_dispatcher.h"
#include "ui/display/filters.h"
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

// A blend mode (the SWF numbers, 0 normal) and a filter list.
struct CharacterEffects {
    uint32_t blendMode = 0;
    SwfArray<FilterRecord> filters;
};

// What a render callback is handed: the character and its world transforms.
struct RenderCallbackInfo {
    Character* character;
    const Matrix* worldMatrix;
    const ColorTransform* worldColorTransform;
};
// Game code that draws inside a character with the renderer's own calls.
using RenderCallback = void (*)(const RenderCallbackInfo& info, void* userData);

// The read-only defaults every character points at until it has its own:
// a character never moved or tinted owns no transform storage.
const Matrix& sharedIdentityMatrix();
const ColorTransform& sharedIdentityColorTransform();
const CharacterEffects& sharedEmptyEffects();

// An axis-aligned box in 3D; empty while a maximum is below its minimum.
struct Box3 {
    float min[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    float max[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    bool empty() const { return max[0] < min[0] || max[1] < min[1] || max[2] < min[2]; }
    void grow(float x, float y, float z);
};

// A character's own transforms and rarely used state, made on first need
// and owned by the character.
struct TransformRecord {
    ColorTransform colorTransform;
    Matrix matrix;
    CharacterEffects effects;
    SwfString nameText;
    // The perspective block: used only when has3D is set.
    uint8_t has3D = 0;
    uint8_t cameraDistanceSort = 0;
    uint8_t reflection = 0;
    float reflectionDistance = 0;
    float reflectionAlpha = 1;
    float z = 0;
    // scaleZ: the depth axis's scale.
    float scale = 1;
    float xRotation = 0;
    float yRotation = 0;
    float reserved3D[2] = {0, 0};
    // Where a parent that sorts its children in 3D put this one: half the
    // z of its bounds' corners; the largest is drawn first.
    float sortKey = 0;
    RenderCallback renderCallback = nullptr;
    void* renderUserData = nullptr;
    // A 3D surface the movie is shown on (a Surface3D); not owned.
    void* surface = nullptr;
    // The character used as this one's mask.
    RefPtr<Character> mask;
};

// The drag of the character following the pointer, as the movie root
// keeps it. The rectangle lies in the dragged character's parent's space;
// the offset is the pointer minus the character's position when the drag
// began, measured on the first update.
struct DragState {
    // Not counted: the root's own link is weak.
    Character* character = nullptr;
    uint8_t offsetTaken = 0;
    uint8_t lockCenter = 0;
    uint8_t constrain = 0;
    float xMin = 0, yMin = 0, xMax = 1, yMax = 1;
    float offsetX = 0, offsetY = 0;
};

// The per-frame step of a drag: when `character` is the one dragged it
// wants advances and its origin follows the pointer (mapped through a 3D
// surface that carries it and into its parent's space), by the grab offset
// or locked on it, kept inside the rectangle when constrained. Any other
// character is left alone.
void updateDrag(Character* character);

// The line a pointer pick follows through objects shown in 3D: from the
// eye (origin) towards the touched point on the screen (end).
struct PickRay {
    Vector3 origin;
    Vector3 end;
};

// Display-list and stage events go out only in movies that have the AS3
// class library, which installs these (its reusable Event is what they
// send). Without them no event is made and characters count as having no
// listeners.
struct DisplayEventHooks {
    // Whether the character has any listener at all.
    bool (*hasListeners)(Character* character) = nullptr;
    // Makes an event of that type and dispatches it on the character.
    void (*dispatch)(Character* character, const char* type) = nullptr;
    // Calls the clip-event handler of that id on the character (AS2 and
    // AS3 alike), when it has one.
    void (*clipEvent)(Character* character, int32_t eventId) = nullptr;
    // Tells the class library that an AS3 timeline placed the character,
    // before its "added" event, so it can give it the class of its kind.
    void (*placed)(Character* character) = nullptr;
};
void setDisplayEventHooks(const DisplayEventHooks& hooks);
const DisplayEventHooks& displayEventHooks();

// Every display object: a script object with a place in the display tree
// (a weak parent link, a depth, a name), a local matrix and colour
// transform that point at shared data until the character gets its own,
// lazily computed world transforms, and the virtual operations through
// which the player, the timeline, scripts and the renderer drive it. The
// parent's display list holds a reference; the character never holds its
// parent.
class Character : public EventDispatcher {
public:
    // Kind codes: 1 button, 2 sprite, 3 generic, 17 video, 36 text field,
    // 60 loader, 64 bitmap, 67 model.
    Character(PlayerContext* context, Character* parent, int32_t id, int32_t kind);
    ~Character() override;

    // Display objects are bounded by their own count (sprite.h), not in
    // what the scripts' objects hold.
    static void* operator new(size_t size) { return swfNew(size); }
    static void operator delete(void* block, size_t size) { swfFree(block, size); }

    // Plain characters answer 0, 1 and 57.
    bool is(int32_t classId) const override;
    // Delivers at this object, then, outside the capturing phase and while
    // the event bubbles, at the parent.
    void deliverEvent(ASEvent* event) override;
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
    // The base only notes that nothing needs advancing any more.
    void advance(float seconds) override;

    int32_t id() const { return id_; }
    int32_t kind() const { return kind_; }
    const SwfString& name() const { return name_; }
    void setName(const SwfString& name);
    // Names a character made just now, before it joins a display list: no
    // name index can hold it yet, so none goes stale, and joining the list
    // drops that list's index and counts as a change of the tree. A
    // timeline placing a named clip used to make every list's index stale.
    void setNameBeforePlacing(const SwfString& name) { name_ = name; }
    // Counts instance-name changes anywhere; name indexes compare it to
    // learn that a name they hold changed.
    static uint32_t nameGeneration() { return sNameGeneration; }
    uint16_t depth() const { return depth_; }
    void setDepth(uint16_t depth) { depth_ = depth; }

    // The parent while it lives; a dead link is dropped on the spot, and
    // the world transforms, which were relative to it, become stale.
    Character* parent() {
        if (!parent_.isSet()) {
            return nullptr;
        }
        Character* p = parent_.get();
        if (p == nullptr) {
            markWorldStale();
        }
        return p;
    }
    bool hasParentLink() const { return parent_.isSet(); }
    // A new parent (or none) makes the world transforms stale.
    void setParent(Character* parent);
    void dropParentLink() {
        parent_.reset();
        markWorldStale();
    }
    void markWorldStale() {
        matrixChanged = 1;
        colorTransformChanged = 1;
    }

    const Matrix& matrix() const { return *matrix_; }
    const ColorTransform& colorTransform() const { return *colorTransform_; }
    const CharacterEffects& effects() const { return *effects_; }
    int32_t blendMode() const { return static_cast<int32_t>(effects_->blendMode); }
    const SwfArray<FilterRecord>& filters() const { return effects_->filters; }
    TransformRecord* transformRecord() const { return record_; }
    // The record, made with its initial values when absent.
    TransformRecord* ensureTransformRecord();

    // Own copies in the transform record; flags set and the parent chain
    // invalidated.
    void setMatrix(const Matrix& m);
    void setColorTransform(const ColorTransform& c);
    void setEffects(int32_t blendMode, const SwfArray<FilterRecord>& filters);
    // Placement shares data instead of copying it: the pointers are stored
    // as given (null restores the shared default). Each answers whether
    // the pointer changed; a change sets the dirty flags as the setters do
    // but invalidates nobody (the caller does).
    bool shareMatrix(const Matrix* m);
    bool shareColorTransform(const ColorTransform* c);
    bool shareEffects(const CharacterEffects* fx);
    // Whether a transform pointer points into this character's own record.
    bool ownsMatrix() const { return record_ && matrix_ == &record_->matrix; }
    bool ownsColorTransform() const {
        return record_ && colorTransform_ == &record_->colorTransform;
    }
    bool ownsEffects() const { return record_ && effects_ == &record_->effects; }
    // The character masking this one (held by the transform record).
    Character* mask() const { return record_ ? record_->mask.get() : nullptr; }
    void setMask(Character* mask);
    // A display list's walk reads each child's flags, colour transform and
    // mask, spread over several lines of the child and of its record: it
    // asks for the child's own lines a few children ahead, and for what
    // their pointers point at once those lines are in.
    void prefetchForWalk() const {
        __builtin_prefetch(this);
        __builtin_prefetch(&colorTransform_);
        __builtin_prefetch(&record_);
        __builtin_prefetch(&visible);
    }
    void prefetchPointeesForWalk() const {
        __builtin_prefetch(colorTransform_);
        if (record_ != nullptr) {
            __builtin_prefetch(&record_->mask);
        }
    }

    // "/" without a live parent, else the parent's path, "/" and the name
    // ("noname" for an empty one).
    SwfString getPath();
    // Marks the bitmap cache stale on this character and every ancestor,
    // then the cached bounds.
    void invalidate();
    // Bounds in the parent's coordinates: the definition's bounds (the
    // stand-in localBounds without one) through the matrix.
    virtual Rect getBounds();
    // getBounds, or for a character placed in 3D the 2D box of its 3D box
    // projected by the current root.
    virtual Rect getBoundsWithPerspective();
    // Grows the box by the character's bounds carried through the 4x4
    // matrix (row-major); nothing for a fully transparent character.
    virtual void addBounds3D(const Matrix4& m, Box3& box);
    // The 3D box in the parent's 3D world space, projected (the bitmap
    // cache's bounds).
    Rect getProjectedBounds();
    // Width and height of getBoundsWithPerspective, 0 when empty.
    virtual float getWidth();
    virtual float getHeight();
    // The 3D matrix of the placement (row-major, translation in the fourth
    // column): the 2D matrix, then for a character placed in 3D its z and
    // its rotations about x and y.
    Matrix4 getLocalMatrix3D() const;
    // Takes a stage point into the character's own space; a character
    // placed in 3D (or below one) un-projects it onto its plane z = 0.
    void globalToLocal(Point& point);
    // The pointer in the character's own space: the stage pointer, mapped
    // through the nearest 3D surface when one carries the character.
    Point pointerInLocalSpace();
    // The root-to-character matrix and colour transform, recomputed from
    // the highest dirty ancestor down when any is stale.
    const Matrix& getWorldMatrix();
    const ColorTransform& getWorldColorTransform();
    // Recomputes this character's world transforms alone, from the parent's
    // stored ones, when they are stale. Drawing calls it first.
    void refreshWorldTransforms();
    // worldMatrix := parent's worldMatrix · matrix; containers then update
    // their children.
    virtual void updateWorldMatrix();
    virtual void updateWorldColorTransform();
    const Matrix& worldMatrix() const { return worldMatrix_; }
    const ColorTransform& worldColorTransform() const { return worldColorTransform_; }
    // Bounds in root coordinates: the parent's bounds carried through the
    // parent's world matrix.
    Rect getRootBounds();
    // Whether two characters' bounds in root coordinates overlap; bounds
    // that only touch count as overlapping.
    static bool hitTestBounds(Character* a, Character* b);
    static bool hitTestObject(Character* a, Character* b) { return hitTestBounds(a, b); }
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

    // --- Pointer picking ---
    // The display object that receives the pointer at a point of the
    // parent's space (the ray is used by objects shown in 3D), or null. A
    // leaf answers its own area test.
    virtual Character* findMouseEntity(const PickRay& /*ray*/, float x, float y) {
        return hitTest(x, y);
    }
    // Whether the object takes pointer events itself; the base never does.
    virtual bool canHandleMouse() { return false; }

    // --- 3D mode ---
    // Switches the object into 3D mode: every ancestor learns it has a 3D
    // descendant, and the objects between it and the nearest ancestor in
    // 3D mode switch too.
    void enable3D();
    // Switches the containers below again, so that their in-between
    // objects follow the new 3D ancestor.
    void refresh3DDescendants();
    bool in3D() const { return record_ != nullptr && record_->has3D != 0; }
    // The local 3D matrices (promoted 2D matrices outside 3D mode) of the
    // object and its live ancestors, the topmost applied last.
    Matrix4 getConcatenated3DMatrix();
    // Set on every ancestor of an object in 3D mode.
    uint8_t has3DDescendants = 0;

    // --- The operations every kind shares, with the base answers ---
    // The topmost character under a point of the parent's space, or null.
    virtual Character* hitTest(float /*x*/, float /*y*/) { return nullptr; }
    virtual Character* findPointerTarget(float x, float y) { return hitTest(x, y); }
    virtual bool hitTestPoint(bool /*shapeFlag*/, float /*x*/, float /*y*/) { return false; }
    // The live parent's pointer state, else 0, 0, 0.
    virtual void getMouseState(int32_t& x, int32_t& y, int32_t& buttons);
    // The drag record of the context's movie root; without a root, an
    // empty record (and setting does nothing). Setting also makes the
    // dragged character and its live ancestors want advances.
    virtual void getDragState(DragState& out);
    // Whether this is the character the movie root drags: what every
    // frame's step asks of every clip, without copying the whole record.
    // While no root anywhere holds a drag target, the answer is no without
    // reaching the root.
    bool isDragged() {
        return dragsHeld_.load(std::memory_order_relaxed) != 0 && isDraggedByRoot();
    }
    // Roots count the drag targets they hold (+1 on taking one, -1 on
    // letting it go).
    static void noteDragHeld(int32_t delta) {
        dragsHeld_.fetch_add(delta, std::memory_order_relaxed);
    }
    virtual void setDragState(const DragState& state);
    virtual void clearDragState();
    virtual void onFocusIn() {}
    virtual void onFocusOut() {}
    virtual bool acceptsKeyboardFocus() { return false; }
    virtual float getPixelScale() { return 1.0f; }
    // The definition of the enclosing clip: the live parent's answer.
    virtual CharacterDefinition* getMovieDefinition();
    // 0 playing, 1 stopped.
    virtual void setPlayState(int32_t /*state*/) {}
    virtual int32_t getPlayState() const { return 1; }
    virtual bool gotoLabel(const SwfString& /*label*/) { return false; }
    virtual bool gotoFrame(int32_t /*frame*/) { return false; }
    virtual int32_t getCurrentFrame() const { return -1; }
    virtual int32_t getFrameCount() const { return -1; }
    virtual int32_t getFramesLoaded() const { return -1; }
    // Empties the character's own display list (sprites).
    virtual void clearDisplayList() {}
    // Runs the control tags of a frame (bit 0 of flags: state only).
    virtual void executeFrameTags(int32_t /*frame*/, uint32_t /*flags*/) {}
    virtual void setBackgroundColor(const Rgba& /*color*/) {}
    virtual float getBackgroundAlpha() { return 1.0f; }
    // Draws the character; the base draws nothing.
    virtual void display() {}
    // The character's definition, if it has one.
    virtual CharacterDefinition* getDefinition() { return nullptr; }
    // The root clip: the live parent's answer.
    virtual Character* getRootMovie();
    // Whether the timeline may move this character; the base always may.
    virtual bool acceptTimelineMove() { return true; }
    // Stored in the transform record; drawing calls it through the
    // renderer.
    void setRenderCallback(RenderCallback callback, void* userData);
    virtual bool hasKeyPressHandler() { return false; }
    virtual bool isButtonLike() { return false; }
    // Stores the flag; false when it did not change. With a change and
    // listeners, "addedToStage" or "removedFromStage" is dispatched.
    virtual bool setOnStage(bool onStage);
    virtual bool isEnabled() { return true; }
    // Calls the render callback, if any, bracketed by the renderer's native
    // drawing. Kinds that draw call it after their own drawing.
    void callRenderCallback();

    // The "transform" object, made on first read and kept.
    RefPtr<ASObject> transformObject;
    void releaseReferences() override;
    // The "transform" object and the mask are reached with the character;
    // unreached ones are let go.
    void markReferences() override;
    void clearReferences(int32_t generation) override;

    // The extent of characters without a definition (text fields until
    // they lay themselves out).
    Rect localBounds;

    // The offscreen drawing of a cached character, with its bounds and the
    // corners of the cached image.
    RefPtr<RefCounted> bitmapCache;
    Rect cacheBounds;
    Point cacheQuad[4];

private:
    static uint32_t sNameGeneration;
    bool isDraggedByRoot();
    static inline std::atomic<int32_t> dragsHeld_{0};

    // Finds the highest stale ancestor (of the world matrix or the world
    // colour transform) and refreshes from there down to this character.
    void refreshFromHighestStale(bool matrix);
    // Recomputes the world transforms of `from` and its ancestors below
    // `highest`, top down.
    static void refreshChain(Character* from, Character* highest, bool matrix);

    const ColorTransform* colorTransform_;
    const Matrix* matrix_;
    const CharacterEffects* effects_;
    TransformRecord* record_ = nullptr;
    ColorTransform worldColorTransform_;
    Matrix worldMatrix_;
    // What every frame's walk and every look-up by name read of each
    // character stands together at the end, beside the containers' display
    // list and the clips' play state that follow it: a walk over thousands
    // of clips then touches a few cache lines of each instead of most of it.
    int32_t id_;
    int32_t kind_;
    WeakPtr<Character> parent_;
    SwfString name_;
    uint16_t depth_ = 0;

public:
    // Morph ratio of the placement.
    float ratio = 0;
    // Nonzero: this character masks the siblings up to this depth.
    uint16_t clipDepth = 0;
    // The world matrix (matrixChanged) or world colour transform
    // (colorTransformChanged) must be recomputed; the cached drawing
    // (needsRedisplay) or the cached bounds (boundsInvalid) are stale.
    uint8_t matrixChanged = 1;
    uint8_t colorTransformChanged = 1;
    uint8_t needsRedisplay = 1;
    uint8_t boundsInvalid = 1;
    uint8_t visible = 1;
    uint8_t mouseEnabled = 0;
    // The character, or a descendant, needs advance calls.
    uint8_t wantsAdvance = 1;
    // Some character's mask: the display list does not draw it.
    uint8_t isMask = 0;
    uint8_t onStage = 0;
    // Placed by a timeline's place tag (not by a script); a timeline that
    // loops back to its first frame removes such children.
    uint8_t timelinePlaced = 0;
    uint8_t cacheAsBitmap = 0;
};

}  // namespace swf
