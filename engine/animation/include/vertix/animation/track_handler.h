// Animation track handlers: the stateless objects that decode, interpolate,
// blend and apply the keyed channels of a binary scene file.
//
// A channel record of the scene-file image (40 bytes, root table 0x40) names
// its samplers (one per animated component: where the key times and values
// lie in the key-data block and how they are encoded), its targets, an
// optional default value and an optional quantisation format. Preparation of
// a file stores one shared handler per channel in the record's handler slot
// (`bindTrackHandler`, installed into the resource-file manager by
// `installTrackHandlers`); it first checks the channel's records, and the
// key data that lies in the image, so that the handlers may trust strides,
// counts and key indices afterwards. Key data loaded later (streamed
// segments) is checked with `checkChannelKeyData` before it is used.
//
// Handlers are process-lifetime singletons created through guarded statics;
// their operations touch only their arguments and the caller's key cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vertix::core {
template <class T>
class CMatrix4;
class quaternion;
}  // namespace vertix::core

namespace vertix {

// The quaternion interpolation of rotation tracks: the shorter arc (q0 is
// negated when q0·q1 is negative), spherical unless 1 - |q0·q1| is below
// 0.05, where it interpolates linearly and normalises. The inputs are used as
// they are. Writes and answers `out`, which may be the caller's q0.
core::quaternion& QuaternionSlerp(core::quaternion& out, core::quaternion q0, core::quaternion q1,
                                  float t);

}  // namespace vertix

namespace vertix::collada {

class CColladaDatabase;

// ---- records of the image (offsets from the start of each record)
constexpr uint32_t kChannelSamplers = 12;      // rel to the sampler array
constexpr uint32_t kChannelSamplerCount = 16;  // s32, also the target count
constexpr uint32_t kChannelTargetArray = 20;   // rel to the target array
constexpr uint32_t kChannelHandlerSlot = 24;   // 8 bytes, runtime
constexpr uint32_t kChannelDefault = 32;       // rel, 0 = none
constexpr uint32_t kChannelFormat = 36;        // rel, 0 = none
constexpr uint32_t kChannelSize = 40;
constexpr uint32_t kTrackTargetSize = 24;
constexpr uint32_t kTrackTargetType = 8;
constexpr uint32_t kTrackTargetSubIndex = 16;
constexpr uint32_t kSamplerInterpolation = 0;
constexpr uint32_t kSamplerTimeEncoding = 4;
constexpr uint32_t kSamplerTimeBuffer = 12;
constexpr uint32_t kSamplerValueType = 16;
constexpr uint32_t kSamplerComponentCount = 20;
constexpr uint32_t kSamplerValueBuffer = 24;
constexpr uint32_t kSamplerValueOffset = 28;  // u16
constexpr uint32_t kSamplerStride = 30;       // u16
constexpr uint32_t kSamplerSize = 32;
constexpr uint32_t kDefaultMask = 0;
constexpr uint32_t kDefaultComponentCount = 4;
constexpr uint32_t kDefaultValue = 8;  // rel
constexpr uint32_t kDefaultRecordSize = 12;
constexpr uint32_t kFormatWord = 0;
constexpr uint32_t kFormatScale = 4;   // rel to float[]
constexpr uint32_t kFormatOffset = 8;  // rel to float[]
constexpr uint32_t kFormatRecordSize = 12;
constexpr uint32_t kFormatRebuildW = 1u << 4;
// Key-data block: rel to the buffer table at 4; entries (s32 length, rel).
constexpr uint32_t kKeyDataBufferTable = 4;
constexpr uint32_t kKeyBufferEntrySize = 8;

// Key-value encodings (format word bits 0 to 3).
enum EKeyEncoding : uint32_t { kKeyS8 = 0, kKeyS16 = 1, kKeyU24 = 2, kKeyF32 = 3 };
// Key-time encodings (sampler offset 4).
enum EKeyTimeEncoding : int32_t {
    kTimeU8Frames = 1,
    kTimeS16Frames = 2,
    kTimeU16Frames = 3,
    kTimeS32Milliseconds = 4,
};
// Milliseconds of one thirtieth of a second, as key times count them.
constexpr float kFrameMilliseconds = 33.333332f;

// Target type codes the handlers of this library are chosen by.
enum ETrackTargetType : int32_t {
    kTargetPosition = 1,
    kTargetPositionX = 2,
    kTargetPositionY = 3,
    kTargetPositionZ = 4,
    kTargetRotation = 5,
    kTargetRotationAxisFirst = 6,
    kTargetRotationAxisLast = 9,
    kTargetScale = 10,
    kTargetScaleX = 11,
    kTargetScaleY = 12,
    kTargetScaleZ = 13,
    kTargetCameraFovy = 14,
    kTargetCameraOrthoHalfHeight = 15,
    kTargetCameraZNear = 16,
    kTargetCameraZFar = 17,
    kTargetMorphWeight = 18,
    kTargetLightColor = 19,
    kTargetLightIntensity = 22,
    kTargetLightInnerCone = 23,
    kTargetLightOuterCone = 24,
    kTargetLightAspectRatio = 25,
    kTargetVisibility = 29,
    kTargetMaterialParameter = 123,
    kTargetTextureOffsetU = 124,
    kTargetTextureScaleV = 128,
    kTargetConstraintWeight = 129,
    kTargetTypeCount = 130,
};

// True when two target type codes animate the same property.
bool trackTargetsOverlap(int32_t a, int32_t b);

// ---- what the caller passes per call
struct SKeyCache {
    float fraction = 0.0f;
    float lastTime = 0.0f;
    int32_t keyIndex = 0;
    uint8_t interpolating = 0;
    uint8_t enabled = 0;
};

struct STrackView {
    const uint8_t* channel = nullptr;
    // The key-data block the channel's keys are in.
    const uint8_t* keyData = nullptr;
    SKeyCache* cache = nullptr;
};

// One buffer of a key-data block.
struct SKeyBuffer {
    const uint8_t* data = nullptr;
    int32_t length = 0;
};

// Binding arguments of the targets (made by the animation target binding).
struct SMaterialParameterArgument {
    const void* material = nullptr;
    const char* parameterName = nullptr;
    uint16_t parameterId = 0xFFFF;  // offset 16
};
static_assert(offsetof(SMaterialParameterArgument, parameterId) == 16);
struct SMorphWeightArgument {
    int32_t index = 0;
};
struct SConstraintArgument {
    int32_t index = 0;
};

// The weighted list of a morphing mesh as the morph-weight handler writes it:
// `count` weights `stride` bytes apart, and the mesh's dirty mask (set to all
// ones when a weight changes).
struct SMorphWeightTarget {
    float* weights = nullptr;
    uint32_t stride = sizeof(float);
    int32_t count = 0;
    uint64_t* dirtyMask = nullptr;
};

// What a handler needs of a channel besides its key times; preparation checks
// channels against it so that the handlers need not.
struct SKeyRequirements {
    // Bytes read at a key's position in sampler 0's value buffer (every
    // sampler's for a per-sampler handler).
    uint8_t keyBytes = 0;
    // Entries of the format record's scale and offset arrays read (0: the
    // format record's arrays are not read).
    uint8_t quantisedComponents = 0;
    // Bytes of the default value read (0: none needed).
    uint8_t defaultBytes = 0;
    // Every sampler is read (the texture transform), not only sampler 0.
    bool perSampler = false;
};

class IAnimationTrackHandler {
public:
    IAnimationTrackHandler(uint32_t componentType, uint8_t componentCount);
    virtual ~IAnimationTrackHandler();
    IAnimationTrackHandler(const IAnimationTrackHandler&) = delete;
    IAnimationTrackHandler& operator=(const IAnimationTrackHandler&) = delete;

    virtual int getValueSize() const = 0;
    virtual void getDefaultValue(void* out) const = 0;
    virtual void blend(const void* values, const float* weights, int count, void* out) const = 0;
    virtual void getRelativeValue(const void* values, int mode, void* out) const;
    virtual void getMaskedRelativeValue(const void* values, int mode, uint32_t axisModes,
                                        void* out) const;
    virtual void blendAdditive(const void* values, const float* weights, int count,
                               void* out) const = 0;
    virtual void blendAndApply(const void* values, const float* weights, int count, void* target,
                               const void* targetArg) const;
    virtual void blendAdditiveAndApply(const void* values, const float* weights, int count,
                                       void* target, const void* targetArg) const;
    virtual void reservedHook() const;
    virtual void interpolateKeys(const STrackView& track, int keyA, int keyB, void* out,
                                 float fraction) const = 0;
    virtual void getKeyValue(const STrackView& track, int key, void* out) const = 0;
    virtual void interpolateKeysAndApply(const STrackView& track, int keyA, int keyB, void* target,
                                         const void* targetArg, float fraction) const;
    virtual void getKeyValueAndApply(const STrackView& track, int key, void* target,
                                     const void* targetArg) const;
    virtual void sample(const STrackView& track, void* out, bool interpolate, float time) const;
    virtual void sampleAndApply(const STrackView& track, void* target, const void* targetArg,
                                bool interpolate, float time) const;
    virtual void sampleFromCursor(const STrackView& track, void* out, int32_t* cursor,
                                  bool interpolate, float time) const;
    virtual void sampleFromCursorAndApply(const STrackView& track, void* target,
                                          const void* targetArg, int32_t* cursor, bool interpolate,
                                          float time) const;
    virtual void applyValue(const void* value, void* target, const void* targetArg) const;
    virtual int getPropertyMask() const;
    // `targetArg` lets the morph-weight and constraint-weight handlers read
    // the weight of their own index.
    virtual void getTargetValue(const void* target, const void* targetArg, void* out) const;
    virtual void getDelta(const void* values, void* out) const;

    uint32_t getComponentType() const { return componentType_; }
    uint8_t getComponentCount() const { return componentCount_; }
    const SKeyRequirements& getKeyRequirements() const { return requirements_; }

protected:
    uint32_t componentType_;
    uint8_t componentCount_;
    uint8_t valueSize_;
    SKeyRequirements requirements_;
};

// Bytes of one component of a component type.
uint32_t trackComponentSize(uint32_t componentType);

// The shared handler for a channel record (null: no handler for its target
// type or encoding, or a null channel). The channel's records are read
// unchecked: call it on channels that `checkChannel` accepted.
IAnimationTrackHandler* getAnimationTrackHandler(const uint8_t* channel);

// ---- checks made when a file is loaded
// The channel's own records (samplers, targets, default value, format) lie in
// the database's image and hold what `handler` reads. False with `why`.
bool checkChannel(const CColladaDatabase& db, const uint8_t* channel,
                  const IAnimationTrackHandler* handler, std::string* why);
// The channel's key buffers in a key-data block of `size` bytes: every
// buffer index names an entry of the block, every buffer lies in the block,
// every time buffer holds at least one whole key and every key the key times
// count lies in its value buffer. False with `why`.
bool checkChannelKeyData(const uint8_t* channel, const IAnimationTrackHandler* handler,
                         const uint8_t* keyData, uint32_t size, std::string* why);
// Preparation's binding: checks the channel (and the key data that lies in
// the image) and answers its handler; a refused channel gets null and a
// level-3 message naming the file and the reason.
void* bindTrackHandler(const CColladaDatabase& db, const uint8_t* channel);
// Installs bindTrackHandler into the resource-file manager's hooks.
void installTrackHandlers();

// The texture matrix the texture-transform handler applies for a value of
// five floats (offset u, offset v, rotation in degrees, scale u, scale v).
core::CMatrix4<float> textureTransformMatrix(const float* value);

// ---- key search
// The buffer `index` of a key-data block (no buffer: data null).
SKeyBuffer getKeyBuffer(const uint8_t* keyData, int32_t index);
// Finds the key of sampler `samplerIndex` for `time` (ms): true when the
// time lies strictly between the key found and the next one. An empty time
// buffer or an unknown encoding finds nothing: false, keyIndex unchanged.
bool locateKey(const STrackView& track, int32_t samplerIndex, const SKeyBuffer& timeBuffer,
               int32_t& keyIndex, float& fraction, float time);
// The same search starting from the caller's cursor (one key back, or one or
// two ahead, before the binary search).
bool locateKeyFromCursor(const STrackView& track, int32_t samplerIndex,
                         const SKeyBuffer& timeBuffer, int32_t& keyIndex, float& fraction,
                         int32_t cursor, float time);
// Number of keys of a time buffer of that encoding (0 for an unknown one).
int32_t keyTimeCount(int32_t encoding, const SKeyBuffer& timeBuffer);
// Milliseconds of key k of a time buffer.
int32_t keyTimeMilliseconds(int32_t encoding, const SKeyBuffer& timeBuffer, int32_t key);

}  // namespace vertix::collada
