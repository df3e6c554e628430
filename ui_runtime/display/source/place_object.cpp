/*
 * Turns placement, removal and background colour tags into records that a timeline runs forwards
 * or undoes. The readers take a tag's plain fields first and create the record once those proved
 * whole, so a cut tag leaves nothing on the timeline. While tags are read, the definition's place
 * tables carry the latest matrix and colour transform of each depth from record to record; tags
 * must therefore be read in stream order. Those links let a move be undone and a replacement
 * without transforms be completed. Placement and removal records act on sprites and ignore other
 * characters.
 */
#include "ui/display/place_object.h"

#include "ui/display/morph_shape.h"
#include "ui/display/shape_definition.h"

#include <new>

#include "ui/display/sprite.h"
#include "ui/movie/sprite_definition.h"
#include "ui/movie/tag_loader.h"
#include "ui/script/host.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

enum RecordTagCode : int32_t {
    kTagPlaceObject = 4,
    kTagRemoveObject = 5,
    kTagSetBackgroundColor = 9,
    kTagPlaceObject2 = 26,
    kTagRemoveObject2 = 28,
    kTagPlaceObject3 = 70,
};

// The type test makes the static_cast valid; null or another kind of character gives null, which
// callers take as nothing to do.
sprite* asPlacingSprite(Character* character) {
    return character != nullptr && character->is(2) ? static_cast<sprite*>(character) : nullptr;
}

ClipEventInstaller gInstaller = nullptr;

// Event flag bit -> event code of the handler it makes.
constexpr uint8_t kEventOfBit[19] = {10, 12, 11, 15, 13, 14, 16, 17, 18, 9,
                                     1,  2,  3,  4,  5,  6,  7,  8,  19};
constexpr uint32_t kKeyPressBit = 1u << 17;

// Answers 0 for a definition that is no sprite definition, and readClipActions then takes the
// narrow flags.
uint8_t movieVersion(MovieDefinitionSub* definition) {
    SpriteDefinition* timeline = definition->asSpriteDefinition();
    return timeline != nullptr ? timeline->version() : 0;
}

// The clip actions after the placement's fields; stops at the first
// damaged record (logged), keeping the events before it.
void readClipActions(SwfStream& stream, const char* what, int32_t tagStart, uint8_t version,
                     SwfArray<swf_event>& out) {
    // From version 6 on the event flags are 32 bits wide, before that 16. A wrong choice would
    // misplace every field after them.
    const bool wide = version >= 6;
    const auto readFlags = [&]() -> uint32_t { return wide ? stream.readU32() : stream.readU16(); };
    stream.readU16();  // reserved
    readFlags();       // every event the records use; each record says its own
    for (;;) {
        stream.align();
        const int32_t overruns = stream.overruns();
        // Zero flags end the list, and no size follows them, which is why the size is read only
        // for other values.
        const uint32_t flags = readFlags();
        int64_t size = flags != 0 ? int64_t{stream.readU32()} : 0;
        uint8_t key = 0;
        if (flags & kKeyPressBit) {
            key = stream.readU8();
            // The key byte is counted in the record's size: a size of 12 with a key leaves 11
            // bytes of actions.
            size -= 1;
        }
        // Tested before the zero flags, because a read past the tag's end might also give zero and
        // would then pass for the regular end of the list.
        if (stream.overruns() != overruns) {
            logError("error: clip actions of %s at %d are cut by its tag's end\n", what, tagStart);
            return;
        }
        if (flags == 0) {
            return;
        }
        const int64_t start = stream.position();
        ActionBuffer actions;
        actions.read(stream);
        const int64_t read = int64_t{stream.position()} - start;
        // The action reader finds its own end. If that differs from the announced size, the start
        // of the next record is uncertain, so reading stops and this record's events are not
        // added.
        if (read != size) {
            logError("swf_event::read(), event_length = %d, but read %d\n",
                     static_cast<int32_t>(size), static_cast<int32_t>(read));
            return;
        }
        if (flags > 0x80000) {
            logError("swf_event::read() -- unknown event type received, flags = 0x%x\n", flags);
        }
        // One record can serve several events: flags 0x3 add two entries, for bits 0 and 1, with
        // the same actions.
        for (int bit = 0; bit < 19; ++bit) {
            if (flags & (1u << bit)) {
                swf_event event;
                event.event = kEventOfBit[bit];
                // The key belongs to the key press event alone; other events of the same record
                // get 0.
                event.key = (1u << bit) == kKeyPressBit ? key : 0;
                event.actions = actions;
                out.push_back(event);
            }
        }
    }
}

// Builds the record in arena memory with placement new, so it must not be passed to delete.
// Without a player context the answer is null, and the readers then drop the tag.
template <class Tag>
Tag* makeRecord(MovieDefinitionSub* definition, const char* what) {
    PlayerContext* context = definition->playerContext();
    if (context == nullptr) {
        logError("error: %s read without a player context is dropped\n", what);
        return nullptr;
    }
    // Records live in the context's arena: thousands of placements make no
    // heap allocation per record object.
    return new (context->arenaAlloc(sizeof(Tag))) Tag();
}

// The previous transforms of the record's full tag depth, then the
// record's own transforms become the depth's last ones.
void linkPreviousTransforms(PlaceObjectTag* tag, MovieDefinitionSub* definition,
                            int32_t fullDepth) {
    // Needs the record's flags and transforms already filled in, since matrixOrNull and
    // colorTransformOrNull judge by them. The tables keep pointers into the record itself, so it
    // must stay at its address afterwards.
    PlaceTables& tables = definition->placeTables();
    // Looked up before the table is updated; the other way round the record would find its own
    // matrix as the previous one.
    if (const Matrix** previous = tables.matrixByDepth.find(fullDepth)) {
        tag->previousMatrix = *previous;
        tag->flags |= PlaceObjectTag::kHasPrevMatrix;
    }
    if (const ColorTransform** previous = tables.cxformByDepth.find(fullDepth)) {
        tag->previousColorTransform = *previous;
        tag->flags |= PlaceObjectTag::kHasPrevCxform;
    }
    // A record without a matrix leaves the entry alone. If depth 3 is placed with A, then moved
    // with a colour only, then moved with B, the previous matrix of the last move is still A.
    if (const Matrix* m = tag->matrixOrNull()) {
        tables.matrixByDepth.set(fullDepth, m);
    }
    if (const ColorTransform* c = tag->colorTransformOrNull()) {
        tables.cxformByDepth.set(fullDepth, c);
    }
}

// Keeps the low 12 bits, the width of the depth field in the flags. The place tables are keyed by
// the full depth instead.
uint32_t depthBits(int32_t fullDepth) {
    return (static_cast<uint32_t>(fullDepth) & 0xFFF) << PlaceObjectTag::kDepthShift;
}

// PlaceObject (4): id, depth, matrix, and a colour transform without alpha
// only when the tag still holds bytes.
void readPlaceObject1(SwfStream& stream, MovieDefinitionSub* definition) {
    const int32_t start = stream.position();
    const int32_t overruns = stream.overruns();
    const uint16_t id = stream.readU16();
    const uint16_t depth = stream.readU16();
    Matrix matrix;
    readMatrix(stream, matrix);
    ColorTransform cxform;
    // This older format has no flag for the colour transform; bytes left in the tag are the sign
    // that one follows.
    const bool hasCxform = stream.position() < stream.tagEnd();
    if (hasCxform) {
        readColorTransform(stream, cxform, false);
    }
    // One test covers all the reads above, and it comes before the record exists, so a cut tag
    // changes neither the timeline nor the place tables.
    if (stream.overruns() != overruns) {
        logError("error: PlaceObject at %d is cut by its tag's end\n", start);
        return;
    }
    PlaceObjectTag* tag = makeRecord<PlaceObjectTag>(definition, "PlaceObject");
    if (tag == nullptr) {
        return;
    }
    // The colour flag is set even if the tag had none, as the identity stands in for it.
    // kFromPlaceObject is used again at run time: execute passes its negation to addDisplayObject,
    // and the reverse step then removes by character id.
    tag->flags = PlaceObjectTag::kFromPlaceObject | PlaceObjectTag::kHasCharacter |
                 PlaceObjectTag::kHasMatrix | PlaceObjectTag::kHasCxform | depthBits(depth);
    tag->characterId = id;
    tag->matrix = matrix;
    tag->colorTransform = cxform;  // the identity when the tag has none
    linkPreviousTransforms(tag, definition, depth);
    definition->addExecuteTag(tag);
}

void readPlaceObject23(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* definition) {
    const char* what = tagCode == kTagPlaceObject3 ? "PlaceObject3" : "PlaceObject2";
    const int32_t start = stream.position();
    const int32_t overruns = stream.overruns();
    stream.align();
    // The flags are taken from the high bit down, so the order of these reads is the format. The
    // byte 0x26 sets hasName, hasMatrix and hasCharacter: a named placement with its own matrix.
    const bool hasClipActions = stream.readUInt(1) != 0;
    const bool hasClipDepth = stream.readUInt(1) != 0;
    const bool hasName = stream.readUInt(1) != 0;
    const bool hasRatio = stream.readUInt(1) != 0;
    const bool hasCxform = stream.readUInt(1) != 0;
    const bool hasMatrix = stream.readUInt(1) != 0;
    const bool hasCharacter = stream.readUInt(1) != 0;
    const bool move = stream.readUInt(1) != 0;
    bool hasClassName = false;
    bool hasCacheAsBitmap = false;
    bool hasBlendMode = false;
    bool hasFilterList = false;
    if (tagCode == kTagPlaceObject3) {
        // Reserved, opaque background, has visible, has image: no effect.
        stream.readUInt(3);
        stream.readUInt(1);
        hasClassName = stream.readUInt(1) != 0;
        hasCacheAsBitmap = stream.readUInt(1) != 0;
        hasBlendMode = stream.readUInt(1) != 0;
        hasFilterList = stream.readUInt(1) != 0;
    }
    // From here the optional fields follow in fixed order, each present only if its flag was set.
    // Moving one of these reads would make the later ones take the wrong bytes.
    const uint16_t depth = stream.readU16();
    SwfString className;
    if (hasClassName) {
        stream.readString(className);
    }
    const uint16_t id = hasCharacter ? stream.readU16() : 0;
    Matrix matrix;
    // Two facts are kept apart: hasMatrix says the tag holds a matrix, matrixGiven also that
    // readMatrix answered true. The flags below need both.
    const bool matrixGiven = hasMatrix && readMatrix(stream, matrix);
    ColorTransform cxform;
    const bool cxformGiven = hasCxform && readColorTransform(stream, cxform, true);
    const uint16_t ratio = hasRatio ? stream.readU16() : 0;
    SwfString name;
    if (hasName) {
        stream.readString(name);
    }
    const uint16_t clipDepth = hasClipDepth ? stream.readU16() : 0;
    CharacterEffects effects;
    // Blend mode and clip actions come after the filters and cannot be located once the list
    // fails, so the whole tag is dropped.
    if (hasFilterList && !readFilterList(stream, effects.filters)) {
        logError("error: %s at %d has a damaged filter list\n", what, start);
        return;
    }
    if (hasBlendMode) {
        effects.blendMode = stream.readU8();
    }
    // Clip actions are read after this test and look after themselves: damage there keeps the
    // placement together with the events read before it.
    if (stream.overruns() != overruns) {
        logError("error: %s at %d is cut by its tag's end\n", what, start);
        return;
    }
    PlaceObjectTag* tag = makeRecord<PlaceObjectTag>(definition, what);
    if (tag == nullptr) {
        return;
    }
    if (hasClipActions) {
        readClipActions(stream, what, start, movieVersion(definition), tag->events);
    }
    // Move with a character replaces, move alone changes what stands at the depth, and no move
    // places, even when no character id was given.
    const PlaceObjectTag::Kind kind =
        move ? (hasCharacter ? PlaceObjectTag::kReplace : PlaceObjectTag::kMove)
             : PlaceObjectTag::kPlace;
    uint32_t flags = depthBits(depth) | (static_cast<uint32_t>(kind) << PlaceObjectTag::kKindShift);
    // Not null at this point, because makeRecord has already returned null for a definition
    // without a context.
    PlayerContext* context = definition->playerContext();
    if (hasClassName) {
        flags |= PlaceObjectTag::kHasClassName;
        tag->className = context->intern(className);
    }
    if (hasName) {
        flags |= PlaceObjectTag::kHasName;
        tag->name = context->intern(name);
    }
    if (hasMatrix) {
        // A matrix that was present but for which readMatrix answered false becomes the identity
        // flag. That differs from no matrix at all, where neither flag is set and matrixOrNull
        // gives null.
        flags |= matrixGiven ? PlaceObjectTag::kHasMatrix : PlaceObjectTag::kIdentityMatrix;
    }
    if (hasCxform) {
        flags |= cxformGiven ? PlaceObjectTag::kHasCxform : PlaceObjectTag::kIdentityCxform;
    }
    if (hasFilterList || hasBlendMode) {
        flags |= PlaceObjectTag::kHasEffects;
    }
    if (hasClipActions) {
        flags |= PlaceObjectTag::kHasClipEvents;
    }
    if (hasRatio) {
        flags |= PlaceObjectTag::kHasRatio;
    }
    if (hasCharacter) {
        flags |= PlaceObjectTag::kHasCharacter;
    }
    if (hasClipDepth) {
        flags |= PlaceObjectTag::kHasClipDepth;
    }
    if (hasCacheAsBitmap) {
        // The flag alone: no value byte follows it.
        flags |= PlaceObjectTag::kCacheAsBitmap;
    }
    tag->flags = flags;
    tag->characterId = id;
    tag->matrix = matrix;
    tag->colorTransform = cxform;
    tag->effects = effects;
    tag->ratio = ratio;
    tag->clipDepth = clipDepth;
    // Comes after the assignments above, since it reads the flags and stores the addresses of the
    // record's own transforms.
    linkPreviousTransforms(tag, definition, depth);
    definition->addExecuteTag(tag);
}

void loadSetBackgroundColor(SwfStream& stream, int32_t code, MovieDefinitionSub* definition) {
    readSetBackgroundColor(stream, code, definition);
}

// The formats of one operation share a loader, which tells them apart by the tag code it is
// handed.
void registerDisplayTagLoaders() {
    registerTagLoader(kTagPlaceObject, readPlaceObject);
    registerTagLoader(kTagRemoveObject, readRemoveObject);
    registerTagLoader(kTagSetBackgroundColor, loadSetBackgroundColor);
    registerTagLoader(kTagPlaceObject2, readPlaceObject);
    registerTagLoader(kTagRemoveObject2, readRemoveObject);
    registerTagLoader(kTagPlaceObject3, readPlaceObject);
}

}  // namespace

void setClipEventInstaller(ClipEventInstaller installer) {
    gInstaller = installer;
}

ClipEventInstaller clipEventInstaller() {
    return gInstaller;
}

// Answers -1 for a bit outside 0 to 18, so callers may probe any number.
int32_t clipEventOfFlagBit(int32_t bit) {
    return bit >= 0 && bit < 19 ? kEventOfBit[bit] : -1;
}

// The identity flag is tested first and gives the shared matrix. Null means the tag said nothing
// about the matrix, which a move passes on and a replacement fills in.
const Matrix* PlaceObjectTag::matrixOrNull() const {
    if (has(kIdentityMatrix)) {
        return &sharedIdentityMatrix();
    }
    return has(kHasMatrix) ? &matrix : nullptr;
}

// Works like matrixOrNull: the shared identity, the record's own transform, or null for not given.
const ColorTransform* PlaceObjectTag::colorTransformOrNull() const {
    if (has(kIdentityCxform)) {
        return &sharedIdentityColorTransform();
    }
    return has(kHasCxform) ? &colorTransform : nullptr;
}

const SwfString& PlaceObjectTag::nameOrEmpty() const {
    return name != nullptr ? *name : sharedEmptyString();
}

const SwfString& PlaceObjectTag::classNameOrEmpty() const {
    return className != nullptr ? *className : sharedEmptyString();
}

void PlaceObjectTag::execute(Character* character) {
    sprite* clip = asPlacingSprite(character);
    if (clip == nullptr) {
        return;
    }
    const int32_t depth = getDepth();
    const uint16_t clip16 = has(kHasClipDepth) ? clipDepth : 0;
    switch (kind()) {
        case kPlace:
            // A placement without a character id passes 0 along with the class name, which is
            // empty unless the tag carried one.
            clip->addDisplayObject(has(kHasCharacter) ? characterId : 0, classNameOrEmpty(),
                                   nameOrEmpty(), &events, depth, !has(kFromPlaceObject),
                                   colorTransformOrNull(), ratioValue(), matrixOrNull(),
                                   effectsOrNull(), clip16, has(kCacheAsBitmap));
            break;
        case kMove:
            // Absent transforms go through as null here, unlike in a replacement, so the call can
            // tell not given from identity.
            clip->moveDisplayObject(depth, colorTransformOrNull(), matrixOrNull(), effectsOrNull(),
                                    ratioValue(), clip16);
            break;
        case kReplace: {
            // A replacement always carries transforms: its own, else what
            // stood at the depth before, else the identity.
            const ColorTransform* c = colorTransformOrNull();
            if (c == nullptr) {
                c = previousColorTransform ? previousColorTransform
                                           : &sharedIdentityColorTransform();
            }
            const Matrix* m = matrixOrNull();
            if (m == nullptr) {
                m = previousMatrix ? previousMatrix : &sharedIdentityMatrix();
            }
            clip->replaceDisplayObject(has(kHasCharacter) ? characterId : 0, nameOrEmpty(), depth,
                                       c, m, effectsOrNull(), ratioValue(), clip16);
            break;
        }
    }
}

// Undoes this record when the timeline goes backwards: a placement is removed, a move gets the
// earlier transforms again, and a replacement runs the earlier record that filled the depth.
void PlaceObjectTag::executeStateReverse(Character* character, int32_t frame) {
    sprite* clip = asPlacingSprite(character);
    if (clip == nullptr) {
        return;
    }
    const int32_t depth = getDepth();
    switch (kind()) {
        case kPlace:
            // Records of the older format remove by their character id; the others pass -1 in its
            // place.
            clip->removeDisplayObject(depth, has(kFromPlaceObject) ? characterId : -1);
            break;
        case kMove:
            // If no earlier record gave the depth a transform, the identity is used, so the
            // record's own transform does not stay in force.
            clip->moveDisplayObject(
                depth,
                previousColorTransform ? previousColorTransform : &sharedIdentityColorTransform(),
                previousMatrix ? previousMatrix : &sharedIdentityMatrix(), effectsOrNull(),
                ratioValue(), has(kHasClipDepth) ? clipDepth : 0);
            break;
        case kReplace:
            if (ExecuteTag* previous = clip->findPreviousPlaceTag(frame, depth, -1)) {
                // Running the earlier record forwards puts its character back, so nothing about
                // the replaced object has to be saved.
                previous->executeState(clip);
            } else {
                logError("reverse REPLACE can't find previous replace or add tag(%d, %d)\n", frame,
                         depth);
            }
            break;
    }
}

// Packs the depth into the high half and the id into the low half: depth 3 with id 7 gives
// 0x30007. Newer records use 0xFFFF as their id, and a move answers -1 because it puts no
// character at the depth.
int32_t PlaceObjectTag::getDepthIdOfReplaceOrAddTag() const {
    if (kind() == kMove) {
        return -1;
    }
    const uint32_t id = has(kFromPlaceObject) ? characterId : 0xFFFFu;
    return static_cast<int32_t>((static_cast<uint32_t>(getDepth()) << 16) | id);
}

void RemoveObjectTag::execute(Character* character) {
    if (sprite* clip = asPlacingSprite(character)) {
        clip->removeDisplayObject(depth, characterId);
    }
}

void RemoveObjectTag::executeStateReverse(Character* character, int32_t frame) {
    sprite* clip = asPlacingSprite(character);
    if (clip == nullptr) {
        return;
    }
    // Removal is undone by running the placement that stood there. The id narrows the search for
    // the older tag, while the newer one hands over -1.
    if (ExecuteTag* previous = clip->findPreviousPlaceTag(frame, depth, characterId)) {
        previous->executeState(clip);
    } else {
        logError("reverse REMOVE can't find previous replace or add tag(%d, %d)\n", frame, depth);
    }
}

void SetBackgroundColorTag::execute(Character* character) {
    if (character == nullptr) {
        return;
    }
    // The tag's colour has no alpha, so it is taken from the character at each run and written
    // into the record. An alpha of 0.5 becomes 127.5 and rounds to 128.
    color.a = static_cast<uint8_t>(static_cast<int>(character->getBackgroundAlpha() * 255.0 + 0.5));
    character->setBackgroundColor(color);
}

void readPlaceObject(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* definition) {
    if (tagCode == kTagPlaceObject) {
        readPlaceObject1(stream, definition);
    } else {
        readPlaceObject23(stream, tagCode, definition);
    }
}

void readRemoveObject(SwfStream& stream, int32_t tagCode, MovieDefinitionSub* definition) {
    const int32_t start = stream.position();
    const int32_t overruns = stream.overruns();
    // The newer format stores just a depth; -1 then marks the id as not given.
    const int32_t id = tagCode == kTagRemoveObject ? stream.readU16() : -1;
    const int32_t depth = stream.readU16();
    const char* what = tagCode == kTagRemoveObject ? "RemoveObject" : "RemoveObject2";
    if (stream.overruns() != overruns) {
        logError("error: %s at %d is cut by its tag's end\n", what, start);
        return;
    }
    RemoveObjectTag* tag = makeRecord<RemoveObjectTag>(definition, what);
    if (tag == nullptr) {
        return;
    }
    tag->depth = depth;
    tag->characterId = id;
    definition->addExecuteTag(tag);
}

void readSetBackgroundColor(SwfStream& stream, int32_t, MovieDefinitionSub* definition) {
    const int32_t start = stream.position();
    const int32_t overruns = stream.overruns();
    Rgba color;
    readRgb(stream, color);
    if (stream.overruns() != overruns) {
        logError("error: SetBackgroundColor at %d is cut by its tag's end\n", start);
        return;
    }
    SetBackgroundColorTag* tag =
        makeRecord<SetBackgroundColorTag>(definition, "SetBackgroundColor");
    if (tag == nullptr) {
        return;
    }
    tag->color = color;
    definition->addExecuteTag(tag);
}

// Adds the registration functions for display, shape and morph shape tags as loader extensions;
// the tag codes are registered when those functions run.
void installDisplayTagLoaders() {
    addTagLoaderExtension(registerDisplayTagLoaders);
    addTagLoaderExtension(registerShapeTagLoaders);
    addTagLoaderExtension(registerMorphShapeTagLoaders);
}

}  // namespace swf
