/*
 * Runs two kinds of way-point object: a quest character with route state and a minimap marker, and
 * a spawner that turns a wave file into enemies. Setup arrives through attribute records; the
 * spawner's must be applied before its Init, which loads the file the record names. After that the
 * character answers its script graph's conditions and actions, while the spawner works from
 * Update, counting losses before it decides on the next wave. Both reach the rest of the game
 * through one shared host pointer, which may be null.
 */
#include "waypoint_npc.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "attribute_records_quest.h"
#include "fixed_string128.h"
#include "mem_stream.h"
#include "object_components.h"
#include "settings_manager.h"
#include "vertix/logger.h"

namespace {

// Downcasts by comparing type ids, so the static_cast holds only while each record class has its
// own kTypeId. A record of another type gives null, which lets callers try one type after another.
template <class T>
const T* NpcRecordAs(const CAttributeRecord& record) {
    return record.TypeId() == T::kTypeId ? static_cast<const T*>(&record) : nullptr;
}

// Borrowed, not owned: the host must outlive its use here or be replaced by null first. Each call
// through it below tests for null.
IWaypointHost* gWaypointHost = nullptr;

CGameObject* SpawnerObject(int32_t id) {
    return CGameObject::FindById(id);
}

// The integer of a number's leading digits (after blanks and a sign), as
// atoi reads it; false when the text has no digit there.
bool LeadingInt(const std::string& text, int32_t& value) {
    // The output is written on success only. Text after the digits is ignored, so "-12abc" gives
    // -12 while "-abc" fails.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || text[i] < '0' || text[i] > '9') {
        return false;
    }
    int64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Saturates instead of overflowing on an absurd count.
        n = std::min<int64_t>(n * 10 + (text[i] - '0'), INT32_MAX);
    }
    value = static_cast<int32_t>(negative ? -n : n);
    return true;
}

}  // namespace

void SetWaypointHost(IWaypointHost* host) {
    gWaypointHost = host;
}

IWaypointHost* GetWaypointHost() {
    return gWaypointHost;
}

// --- CWaypointNpc ---

CWaypointNpc::CWaypointNpc(int32_t typeId) : CGameObject(typeId) {
    // Kind 0 means no marker, so showing and removing do nothing until a record supplies another
    // kind.
    markerKind = 0;
    castShadow = GetDeviceProfileBool(FixedString128("QuestNpcShadowMapping"), false) ? 1 : 0;
}

CWaypointNpc::~CWaypointNpc() = default;

void CWaypointNpc::Init() {
    std::unique_ptr<IBattleForm> form =
        gWaypointHost != nullptr ? gWaypointHost->MakeFormation() : nullptr;
    // A missing host and a host that returns null end the same way: the plain base formation
    // stands in, so the member is non-null once Init has run.
    if (form == nullptr) {
        form = std::make_unique<IBattleForm>();
    }
    form->Init(this);
    formation = std::move(form);
    CGameObject::Init();
}

bool CWaypointNpc::ApplyNpcRecord(const CAttributeRecord& record) {
    if (const auto* start = NpcRecordAs<CAttributeRecord868413700>(record)) {
        startWaypointId = start->value;
    } else if (const auto* kind = NpcRecordAs<CAttributeRecord1053158155>(record)) {
        markerKind = kind->value;
    } else {
        return false;
    }
    return true;
}

// These cases only read flags, so the graph may ask repeatedly without changing anything. Other
// ids go to the base class.
int32_t CWaypointNpc::EvaluateCondition(CGraphState& state, int32_t conditionId,
                                        const std::vector<CVariant>& arguments) {
    switch (conditionId) {
        case 412:
            return routeFinished ? 1 : 0;
        case 413:
            return flag413 ? 1 : 0;
        case 414:
            return flag414 ? 1 : 0;
        case 415:
            return flag415 ? 1 : 0;
        default:
            return CGameObject::EvaluateCondition(state, conditionId, arguments);
    }
}

void CWaypointNpc::ExecuteAction(CGraphState* state, int32_t actionId, int32_t param1,
                                 int32_t param2, int32_t param3, const std::string& text) {
    if (actionId == kShowMarkerAction) {
        SetMarker(markerKind, 0);
        return;
    }
    if (actionId == kRemoveMarkerAction) {
        RemoveMarker();
        return;
    }
    CGameObject::ExecuteAction(state, actionId, param1, param2, param3, text);
}

// Kinds -1 and 0 stand for no marker. Once a marker counts as shown, later calls return early,
// even with a different kind.
void CWaypointNpc::SetMarker(int32_t kind, int32_t flag) {
    if (kind == -1 || kind == 0 || markerShown) {
        return;
    }
    if (gWaypointHost != nullptr) {
        gWaypointHost->SetMiniMapMarker(id, kind, names[0].c_str(), names[1].c_str(), flag);
    }
    // Set even when there is no host, so a repeated call after a host is installed does not show
    // the marker.
    markerShown = true;
}

// Removes by the stored markerKind, not by the kind once passed to SetMarker. The two agree when
// the marker was shown through ExecuteAction and markerKind has not changed since.
void CWaypointNpc::RemoveMarker() {
    if (markerKind == -1 || markerKind == 0) {
        return;
    }
    if (gWaypointHost != nullptr) {
        gWaypointHost->RemoveMiniMapMarker(id, markerKind, names[0].c_str());
    }
}

void CWaypointNpc::BeginRoute(int32_t speed) {
    routeSpeed = speed;
    routeFinished = false;
    flag4 = false;
}

// --- CWaypointEnemySpawner ---

CWaypointEnemySpawner::CWaypointEnemySpawner(int32_t typeId) : CGameObject(typeId) {}
CWaypointEnemySpawner::~CWaypointEnemySpawner() = default;

bool CWaypointEnemySpawner::ApplySpawnerRecord(const CAttributeRecord& record) {
    const auto* setup = NpcRecordAs<CAttributeRecord502238177>(record);
    if (setup == nullptr) {
        return false;
    }
    // Points are appended, so a second setup record extends the list while the file name and flag
    // are replaced. Entries of -1 are dropped; the order of the rest decides where spawnWave
    // places enemies.
    for (int32_t point : setup->waypoints) {
        if (point != -1) {
            spawnPoints.push_back(point);
        }
    }
    waveFileName = setup->text;
    applyProfile = setup->flag;
    return true;
}

// Parses into a local first, so the caller's entry keeps its old value on failure. "1200,3" gives
// type 1200 and count 3; "1200" and "1200,3,1" are refused.
bool CWaypointEnemySpawner::ParseEntry(const std::string& text, Entry& entry) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos || text.find(',', comma + 1) != std::string::npos) {
        return false;
    }
    Entry parsed;
    if (!LeadingInt(text.substr(0, comma), parsed.typeId) ||
        !LeadingInt(text.substr(comma + 1), parsed.count)) {
        return false;
    }
    entry = parsed;
    return true;
}

bool CWaypointEnemySpawner::ReadWaves(MemStream& stream, std::vector<Wave>& out) {
    const int32_t count = stream.ReadInt32();
    // A wave takes at least its five text lengths and two ints.
    constexpr uint64_t kLeastWaveBytes = kEntriesPerWave * 4 + 8;
    // Checks the count against the bytes left before looping, so a wrong count cannot drive a huge
    // loop. Five lengths of 4 bytes plus 8 make 28: with 100 bytes left, 100 / 28 = 3, so a count
    // of 4 is refused.
    if (stream.Failed() || count < 0 ||
        static_cast<uint64_t>(count) > stream.Remaining() / kLeastWaveBytes) {
        return count == 0 && !stream.Failed();
    }
    for (int32_t w = 0; w < count; ++w) {
        Wave wave;
        for (size_t e = 0; e < kEntriesPerWave; ++e) {
            const std::string text = stream.ReadLengthString();
            Entry entry;
            // Text that does not parse is skipped without failing the wave, so a wave may hold
            // fewer than five entries, or none.
            if (ParseEntry(text, entry)) {
                wave.entries.push_back(entry);
            }
        }
        wave.killThreshold = stream.ReadInt32();
        wave.secondValue = stream.ReadInt32();
        // Tested before the push, so a wave cut short is dropped while the complete ones before it
        // stay in the output.
        if (stream.Failed()) {
            return false;
        }
        out.push_back(std::move(wave));
    }
    return true;
}

void CWaypointEnemySpawner::Init() {
    CGameObject::Init();
    if (waveFileName.empty() || waveFileName == "None") {
        return;
    }
    std::shared_ptr<MemStream> file = MemStream::OpenFile(waveFileName.c_str(), false);
    if (file == nullptr) {
        vertix::logf(vertix::ELL_WARNING, "Cannot open file %s: the spawner sends no waves",
                     waveFileName.c_str());
        return;
    }
    if (!ReadWaves(*file, waves)) {
        vertix::logf(vertix::ELL_WARNING, "The wave file %s ends early: %zu waves kept",
                     waveFileName.c_str(), waves.size());
    }
}

// Moves each lost enemy out of spawnedIds and into killed, so none is counted twice: with five ids
// and two gone, killed rises by 2 and three ids remain. An enemy without a combat component counts
// as alive until it is marked or can no longer be found.
void CWaypointEnemySpawner::countGone() {
    std::vector<int32_t> alive;
    alive.reserve(spawnedIds.size());
    for (int32_t enemyId : spawnedIds) {
        const CGameObject* enemy = SpawnerObject(enemyId);
        const bool gone = enemy == nullptr || enemy->scriptMarkFlag != 0 ||
                          (enemy->combat != nullptr && enemy->combat->GetCombatValue() <= 0);
        if (gone) {
            ++killed;
        } else {
            alive.push_back(enemyId);
        }
    }
    spawnedIds = std::move(alive);
}

void CWaypointEnemySpawner::Update(int32_t /*dt*/) {
    if (active == 0) {
        return;
    }
    countGone();
    // -1 means no wave has started, so the first wave waits for the first update in which the
    // spawner is active.
    if (waveIndex == -1) {
        waveIndex = 0;
        spawnWave(0);
    }
    // Reaching or passing the threshold starts the next wave: two kills in
    // one frame may step past it.
    const size_t current = static_cast<size_t>(waveIndex);
    if (current + 1 < waves.size() && current < waves.size() &&
        killed >= waves[current].killThreshold) {
        // The call resets killed, so surplus kills do not carry over. Survivors of the old wave
        // stay in spawnedIds and count toward the new threshold when they go.
        spawnWave(current + 1);
        ++waveIndex;
    }
    // Checked last, so that enemies spawned in this same update keep the spawner going.
    if (spawnedIds.empty()) {
        SetLifetime(0);
    }
}

// Each enemy takes the next spawn point, starting again from the first in every wave. Entries of 2
// and 3 with four points place two of the first type and two of the second; the fifth enemy is not
// spawned.
void CWaypointEnemySpawner::spawnWave(size_t index) {
    killed = 0;
    if (index >= waves.size()) {
        return;
    }
    size_t point = 0;
    for (const Entry& entry : waves[index].entries) {
        for (int32_t n = 0; n < entry.count; ++n) {
            if (point >= spawnPoints.size() || budget == 0) {
                return;
            }
            const int32_t spawnPointId = spawnPoints[point++];
            const CGameObject* spawnPoint = SpawnerObject(spawnPointId);
            // A point whose object is gone uses up one of the entry's count, but none of the
            // budget.
            if (spawnPoint == nullptr) {
                continue;
            }
            CGameObject* enemy = CGameObject::CreateByType(entry.typeId);
            // Only a positive budget is lowered, so a negative one never reaches the 0 that stops
            // spawning.
            if (budget > 0) {
                --budget;
            }
            if (enemy == nullptr) {
                continue;
            }
            enemy->SetScriptGraph(kEnemyGraph);
            // The graph runs whether or not the enemy's class runs its own.
            enemy->SetFlags(object_flags::kRunGraph, true);
            enemy->MoveTo(spawnPoint->position);
            enemy->SetPosition(spawnPoint->position);
            if (gWaypointHost != nullptr) {
                gWaypointHost->SetRouteStart(*enemy, spawnPointId);
            }
            spawnedIds.push_back(enemy->id);
            if (applyProfile && gWaypointHost != nullptr) {
                gWaypointHost->ApplyDataProfile(*enemy);
            }
            if (addToQuest && gWaypointHost != nullptr) {
                gWaypointHost->AddQuestObject(QuestName(), enemy->id);
            }
        }
    }
}

int32_t CWaypointEnemySpawner::CloneFrom(const CWaypointEnemySpawner& source) {
    auto* copy = dynamic_cast<CWaypointEnemySpawner*>(CGameObject::CreateByType(kTypeId));
    if (copy == nullptr) {
        return -1;
    }
    // Wave index, kill count and living ids go over together, so the copy's Update continues the
    // current wave instead of starting at wave 0.
    copy->waves = source.waves;
    copy->spawnedIds = source.spawnedIds;
    copy->spawnPoints = source.spawnPoints;
    copy->killed = source.killed;
    copy->spareValue = source.spareValue;
    copy->waveIndex = source.waveIndex;
    copy->waveFileName = source.waveFileName;
    copy->applyProfile = source.applyProfile;
    copy->addToQuest = source.addToQuest;
    // Update returns at once while this is 0, so the copy would otherwise stand idle.
    copy->active = 1;
    copy->SetVisible(true);
    copy->SetPosition(source.position);
    return copy->id;
}
