#include "ui/display/place_object.h"

#include <new>

#include "ui/display/sprite.h"
#include "ui/script/host.h"
#include "ui/script_objects/player_context.h"

namespace swf {

namespace {

const Matrix kPlaceIdentityMatrix;
const ColorTransform kPlaceIdentityColorTransform;

sprite* asSprite(Character* character) {
    return character != nullptr && character->is(2) ? static_cast<sprite*>(character) : nullptr;
}

ClipEventInstaller gInstaller = nullptr;

// Event flag bit -> event id of the handler it makes.
constexpr uint8_t kEventOfBit[19] = {10, 12, 11, 15, 13, 14, 16, 17, 18, 9,
                                     1,  2,  3,  4,  5,  6,  7,  8,  19};
constexpr uint32_t kKeyPressBit = 1u << 17;

// The clip actions after the placement's fields; stops at the first
// damaged record (logged), keeping those before it.
void readClipActions(MovieStream& stream, int32_t tagStart, uint8_t version,
                     SwfArray<ClipEventHandler>& out) {
    const bool wide = version >= 6;
    const auto readFlags = [&]() -> uint32_t { return wide ? stream.readU32() : stream.readU16(); };
    stream.readU16();  // reserved
    readFlags();       // every event the records use; each record says its own
    for (;;) {
        stream.align();
        const int32_t overruns = stream.overruns();
        const uint32_t flags = readFlags();
        int64_t size = flags != 0 ? stream.readU32() : 0;
        uint8_t key = 0;
        if (flags & kKeyPressBit) {
            key = stream.readU8();
            size -= 1;
        }
        if (stream.overruns() != overruns) {
            logError("error: clip actions of PlaceObject2 at %d are cut by its tag's end\n",
                     tagStart);
            return;
        }
        if (flags == 0) {
            return;
        }
        const int32_t start = stream.position();
        ActionBuffer actions;
        actions.read(stream);
        const int64_t read = int64_t{stream.position()} - start;
        if (read != size) {
            logError("swf_event::read(), event_length = %d, but read %d\n",
                     static_cast<int32_t>(size), static_cast<int32_t>(read));
            return;
        }
        if (flags > 0x80000) {
            logError("swf_event::read() -- unknown event type received, flags = 0x%x\n", flags);
        }
        for (int bit = 0; bit < 19; ++bit) {
            if (flags & (1u << bit)) {
                ClipEventHandler handler;
                handler.event = kEventOfBit[bit];
                handler.key = (1u << bit) == kKeyPressBit ? key : 0;
                handler.actions = actions;
                out.push_back(handler);
            }
        }
    }
}

template <class Tag>
Tag* makeTag(SpriteDefinition* definition) {
    // Tags live in the context's arena: thousands of placements make no
    // heap allocation per tag object.
    return new (definition->playerContext()->arenaAlloc(sizeof(Tag))) Tag();
}

}  // namespace

void setClipEventInstaller(ClipEventInstaller installer) {
    gInstaller = installer;
}

ClipEventInstaller clipEventInstaller() {
    return gInstaller;
}

void PlaceObjectTag::execute(Character* character) {
    sprite* clip = asSprite(character);
    if (clip == nullptr) {
        return;
    }
    const Matrix* m = hasMatrix ? &matrix : nullptr;
    const ColorTransform* c = hasColorTransform ? &colorTransform : nullptr;
    switch (kind) {
        case kPlace: {
            Character* made =
                clip->addDisplayObject(characterId < 0 ? 0 : characterId, name, depth, c, m);
            if (made != nullptr && gInstaller != nullptr) {
                for (const ClipEventHandler& handler : events) {
                    gInstaller(made, handler);
                }
            }
            break;
        }
        case kMove:
            clip->moveDisplayObject(depth, c, m);
            break;
        case kReplace:
            // A replacement always carries transforms: its own, else what
            // stood at the depth before, else the identity.
            clip->replaceDisplayObject(
                characterId < 0 ? 0 : characterId, name, depth,
                c ? *c
                  : (previousColorTransform ? *previousColorTransform
                                            : kPlaceIdentityColorTransform),
                m ? *m : (previousMatrix ? *previousMatrix : kPlaceIdentityMatrix));
            break;
    }
}

void PlaceObjectTag::executeStateBackwards(Character* character, int32_t frame) {
    sprite* clip = asSprite(character);
    if (clip == nullptr) {
        return;
    }
    switch (kind) {
        case kPlace:
            clip->removeDisplayObject(depth, -1);
            break;
        case kMove:
            clip->moveDisplayObject(
                depth,
                previousColorTransform ? previousColorTransform : &kPlaceIdentityColorTransform,
                previousMatrix ? previousMatrix : &kPlaceIdentityMatrix);
            break;
        case kReplace:
            if (ExecuteTag* previous = clip->findPreviousPlaceTag(frame, depth, -1)) {
                previous->executeState(clip);
            } else {
                logError("reverse REPLACE can't find previous replace or add tag(%d, %d)\n", frame,
                         depth);
            }
            break;
    }
}

int32_t PlaceObjectTag::placeDepthId() const {
    if (kind == kMove) {
        return -1;
    }
    return static_cast<int32_t>((static_cast<uint32_t>(depth) << 16) | 0xFFFF);
}

void RemoveObjectTag::execute(Character* character) {
    if (sprite* clip = asSprite(character)) {
        clip->removeDisplayObject(depth, -1);
    }
}

void RemoveObjectTag::executeStateBackwards(Character* character, int32_t frame) {
    sprite* clip = asSprite(character);
    if (clip == nullptr) {
        return;
    }
    if (ExecuteTag* previous = clip->findPreviousPlaceTag(frame, depth, -1)) {
        previous->executeState(clip);
    } else {
        logError("reverse REMOVE can't find previous replace or add tag(%d, %d)\n", frame, depth);
    }
}

void readPlaceObject2(MovieStream& stream, SpriteDefinition* definition, PlaceTables& tables) {
    const int32_t start = stream.position();
    const int32_t overruns = stream.overruns();
    stream.align();
    const bool hasClipActions = stream.readUInt(1) != 0;
    const bool hasClipDepth = stream.readUInt(1) != 0;
    const bool hasName = stream.readUInt(1) != 0;
    const bool hasRatio = stream.readUInt(1) != 0;
    const bool hasColorTransform = stream.readUInt(1) != 0;
    const bool hasMatrix = stream.readUInt(1) != 0;
    const bool hasCharacter = stream.readUInt(1) != 0;
    const bool move = stream.readUInt(1) != 0;
    const uint16_t depth = stream.readU16();
    int32_t characterId = -1;
    if (hasCharacter) {
        characterId = stream.readU16();
    }
    Matrix matrix;
    if (hasMatrix) {
        readMatrix(stream, matrix);
    }
    ColorTransform colorTransform;
    if (hasColorTransform) {
        readColorTransform(stream, colorTransform, true);
    }
    if (hasRatio) {
        stream.readU16();
    }
    SwfString name;
    if (hasName) {
        stream.readString(name);
    }
    if (hasClipDepth) {
        stream.readU16();
    }
    if (stream.overruns() != overruns) {
        logError("error: PlaceObject2 at %d is cut by its tag's end\n", start);
        return;
    }
    PlaceObjectTag* tag = makeTag<PlaceObjectTag>(definition);
    if (hasClipActions) {
        readClipActions(stream, start, definition->version(), tag->events);
    }
    tag->kind = move ? (hasCharacter ? PlaceObjectTag::kReplace : PlaceObjectTag::kMove)
                     : PlaceObjectTag::kPlace;
    tag->depth = depth;
    tag->characterId = characterId;
    tag->name = name;
    tag->hasMatrix = hasMatrix;
    tag->matrix = matrix;
    tag->hasColorTransform = hasColorTransform;
    tag->colorTransform = colorTransform;
    if (const Matrix** previous = tables.matrixByDepth.find(depth)) {
        tag->previousMatrix = *previous;
    }
    if (const ColorTransform** previous = tables.colorTransformByDepth.find(depth)) {
        tag->previousColorTransform = *previous;
    }
    if (hasMatrix) {
        tables.matrixByDepth.set(depth, &tag->matrix);
    }
    if (hasColorTransform) {
        tables.colorTransformByDepth.set(depth, &tag->colorTransform);
    }
    definition->addExecuteTag(tag);
}

void readRemoveObject2(MovieStream& stream, SpriteDefinition* definition) {
    const int32_t start = stream.position();
    const int32_t overruns = stream.overruns();
    const uint16_t depth = stream.readU16();
    if (stream.overruns() != overruns) {
        logError("error: RemoveObject2 at %d is cut by its tag's end\n", start);
        return;
    }
    RemoveObjectTag* tag = makeTag<RemoveObjectTag>(definition);
    tag->depth = depth;
    definition->addExecuteTag(tag);
}

}  // namespace swf
