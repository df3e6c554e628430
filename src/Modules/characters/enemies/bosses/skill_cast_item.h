// What boss skills throw, fire or place: bolts, homing nets, sweeping
// waves, beams hanging from a hand, danger zones. One class does all of
// them; a record of "SkillCastItems.bin", chosen by cast item id at launch,
// says how the item moves, when and whom it hits, what it shows and plays
// and which item it leaves behind. The object manager owns the items
// (class type 40017); the table is read once per level and the items
// borrow their record from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game_object.h"
#include "hit_info.h"
#include "object_services.h"

class MemStream;

// The 37 fields of a cast item record in file order: 'i' int32, 't' text.
namespace cast_item_layout {
inline constexpr std::string_view kFields = "tiittiitiiitiiiiitiiiiiiiiiiitttiiiit";
}  // namespace cast_item_layout

struct CSkillCastItemRecord {
    std::string graph;             // 1
    int32_t acceleration = 0;      // 2
    int32_t checkHits = 0;         // 3
    std::string options;           // 4
    std::string hintEffect;        // 5
    int32_t hintOnGround = 0;      // 6
    int32_t coneAngle = 0;         // 7
    std::string mainEffect;        // 8
    int32_t heightRange = 0;       // 9
    int32_t reach = 0;             // 10
    int32_t hitActiveAtStart = 0;  // 11
    std::string box;               // 12
    int32_t hitInterval = 0;       // 13
    int32_t hitValue0 = 0;         // 14
    int32_t endOnLanding = 0;      // 15
    int32_t firstDamage = 0;       // 16
    int32_t life = 0;              // 17
    std::string landingSounds;     // 18
    int32_t sideArc = 0;           // 19
    int32_t upArc = 0;             // 20
    int32_t homingTime = 0;        // 21
    int32_t childMode = 0;         // 22
    int32_t childId = 0;           // 23
    int32_t knockback = 0;         // 24
    int32_t hitKind = 0;           // 25
    int32_t laterDamage = 0;       // 26
    int32_t reserved = 0;          // 27
    int32_t homing = 0;            // 28
    int32_t id = 0;                // 29
    std::string model;             // 30
    std::string launchNodes;       // 31
    std::string whoosh;            // 32
    int32_t hitValue13 = 0;        // 33
    int32_t speed = 0;             // 34
    int32_t stopOnLanding = 0;     // 35
    int32_t beam = 0;              // 36
    std::string flyingEffect;      // 37

    // Reads the 37 fields; a short stream or a text longer than what is left
    // marks the stream failed.
    void Read(MemStream& stream);
    // The least a record occupies: 37 int32 (a text's length included).
    static constexpr uint64_t MinBytes() { return cast_item_layout::kFields.size() * 4; }
};

// The records of "SkillCastItems.bin" in file order; one table while a
// level exists, published while it lives.
class SkillCastItemTable {
public:
    SkillCastItemTable();
    ~SkillCastItemTable();
    SkillCastItemTable(const SkillCastItemTable&) = delete;
    SkillCastItemTable& operator=(const SkillCastItemTable&) = delete;

    static SkillCastItemTable* Instance();
    // The first record with the id, or null.
    const CSkillCastItemRecord* Find(int32_t castId) const;

    std::vector<CSkillCastItemRecord> records;
};

// Reads the records from a stream (an int32 count, then the records) into
// `out`; false with a message naming the record on a count that cannot fit
// or a record cut short; the whole records before it are kept.
bool ReadSkillCastItems(MemStream& stream, std::vector<CSkillCastItemRecord>& out,
                        std::string& error);
// Empties the table and reads "SkillCastItems.bin" into it; false (with a
// warning) when the file is missing or damaged.
bool LoadSkillCastItems(SkillCastItemTable& table);

// What a cast item's option text sets: the model's start axis ("Sbase"),
// the beam's end axis ("Ebase"), the beam length at scale 1 ("len"); an
// entry is its key, one separator character, then its value.
struct CastItemOptions {
    Vec3 startAxis;
    Vec3 endAxis;
    int32_t beamLength = 0;
};
void ParseCastItemOptions(const std::string& options, CastItemOptions& out);
// The texts that the "Aevt_Die" entries hand to the item's animation-event
// handler when it is destroyed: each entry's text from its tenth character.
std::vector<std::string> CastItemDieEvents(const std::string& options);
// Seconds to cover `distance` from speed v with acceleration a. Falls back
// to 0 (an immediate arrival) where the formula has no positive finite
// answer: no speed and no acceleration, or a root of a negative number.
float CastItemFlightTime(float speed, float acceleration, float distance);
// The front-face probe points of a box of width x, depth y, height z: its
// centre, then a grid 50 apart centred on the face.
std::vector<Vec3> CastItemBoxPoints(float x, float y, float z);

// Sets the push of the hero's motion component: on or off, mode 0 pushes
// away from the point (any other mode pulls towards it), a zero point keeps
// the last one.
void SetHeroPushPoint(int32_t on, int32_t mode, const Vec3& point, float strength);

// An object that keeps the ids of the cast items its items leave on the
// ground (the danger-zone boss of type 40027 implements it).
class ICastItemSpawnList {
public:
    virtual ~ICastItemSpawnList() = default;
    virtual void AddSpawnedCastItem(int32_t objectId) = 0;
};

class CSkillCastItem : public CGameObject {
public:
    static constexpr int32_t kTypeId = 40017;
    static constexpr const char* kWhooshSound = "ev_sfx_murex_whoosh_by";

    explicit CSkillCastItem(int32_t typeId);
    // Fires the die events, removes the flying effect and the beam nodes.
    ~CSkillCastItem() override;

    void Init() override;
    void Update(int32_t dt) override;
    int32_t EvaluateCondition(CGraphState& state, int32_t conditionId,
                              const std::vector<CVariant>& arguments) override;
    void ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1, int32_t param2,
                       int32_t param3, const std::string& text) override;
    void OnAnimationEvent(const std::string& name) override;
    bool IsProjectile() const override { return true; }

    // Gives the item its record and a copy of the owner's hit and prepares
    // its flight; called once, after creation (and after `targetPoint` is
    // set by callers that aim).
    void Launch(int32_t castItemId, const CHitInfo& ownerHit);
    // Hidden until the delay has run (ms >= 1 clears the visible flag).
    void SetAppearDelay(int32_t ms);
    void BuildBoxPoints(float x, float y, float z);
    void Move(int32_t dt);
    void UpdateHoming(int32_t dt);
    void UpdateHits(int32_t dt);
    // The objects the item may hit: within reach r (negative: any), within
    // cone c degrees of its facing and height range h.
    void FindTargets(int32_t reach, int32_t heightRange, int32_t cone,
                     std::vector<CGameObject*>& out);
    // The first hit of the front-face probes swept back along this frame's
    // step; the zero point when none.
    Vec3 SweepBox(Vec3* normal);
    void ApplyHit();
    void PlayHitEffect();
    void SpawnChild(const Vec3& point);
    void FireDieEvents();
    // The object that launched the item (hit value 6), or null.
    CGameObject* GetOwner() const;
    const CSkillCastItemRecord* Record() const { return record; }

    int32_t castId = 0;
    int32_t life = 0;
    int32_t speed = 0;
    int32_t acceleration = 0;
    int32_t homingTime = 0;
    int32_t hitInterval = 0;
    int32_t pushTimer = 0;
    int32_t checkHits = 0;
    bool hasFlyingEffect = false;
    int32_t flyingEffectList = 0;
    int32_t halfFlightTime = 0;
    int32_t halfFlightClock = 0;
    int32_t appearDelay = 0;
    std::string flyingEffectName;
    float hitEffectScale = 0.0f;
    int32_t hitTimer = 0;
    bool firstHit = true;
    bool hitActive = false;
    bool faceMovement = false;
    bool hitSomething = false;
    float lateralSpeed0 = 0.0f;
    float lateralSpeed = 0.0f;
    float lateralAcceleration = 0.0f;
    int32_t halfFlights = 0;
    Vec3 direction;
    Vec3 lateralAxis;
    Vec3 landingPoint;
    // `targetPoint` (where the item flies; a beam's moving end) is the
    // game object's own field.
    // The position before this frame's step. It hides the game object's
    // field of the same name, which the object's own update rewrites.
    Vec3 previousPosition;
    int32_t beamLength = 0;
    Vec3 startAxis;
    Vec3 endAxis;
    std::vector<Vec3> boxPoints;
    SceneNodeRef startNode;
    SceneNodeRef endNode;
    CHitInfo hit;
    const CSkillCastItemRecord* record = nullptr;
    SoundEmitterHandle whooshSound;
    bool whooshPlayed = false;
    float passByDistance = 10.0f;

    // Kept for the hero's rock grab: how the hero holds the item (28: a
    // rock hung on the hero's hand node).
    int32_t grabKind = 0;

private:
    // Set for the frame in which the item lands with a single application.
    bool singleLanding = false;
    void Land(const Vec3& point);
    void StartFlyingEffect();
    void PlayHint();
    // Action 108: a child item on the ground below the item's "Bone001"
    // node, shown after the delay.
    void SpawnChildBelow(int32_t castItemId, int32_t delayMs);
    Vec3 Ray(const Vec3& from, const Vec3& to, int32_t group, int32_t mask, Vec3* normal);
};
