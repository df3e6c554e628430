// The cast item records, their option texts and the arithmetic of a cast
// item's flight that does not need an item: kept apart from the item so
// that the fuzz targets and the benchmark reach it without a world.
#include "bosses/skill_cast_item.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "mem_stream.h"
#include "motion_component.h"
#include "object_tables.h"
#include "param_group_set.h"
#include "vertix/logger.h"

namespace {

SkillCastItemTable* gCastItemTable = nullptr;

constexpr const char* kCastItemFile = "SkillCastItems.bin";
// A box wider or higher than this many probes a side is probed by this many:
// the grid's size comes from the data, and one ray per probe runs every
// frame.
constexpr int32_t kMaxProbesPerSide = 64;

// Truncates a number to an int32; what does not fit (or is not a number)
// saturates or becomes 0 instead of being undefined.
int32_t TruncateToInt(double value) {
    if (!(value == value)) {
        return 0;
    }
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

// The value of an option entry: the text after the key and one separator
// character (empty when the entry ends before it).
std::string OptionValue(const std::string& entry, size_t keyAt, size_t keyLength) {
    const size_t from = keyAt + keyLength + 1;
    return from <= entry.size() ? entry.substr(from) : std::string();
}

// Three comma-separated numbers; false for any other count.
bool ReadAxis(const std::string& text, Vec3& axis) {
    const std::vector<std::string> parts = SplitKeepingEmpty(text, ',');
    if (parts.size() != 3) {
        return false;
    }
    axis = Vec3(static_cast<float>(std::atof(parts[0].c_str())),
                static_cast<float>(std::atof(parts[1].c_str())),
                static_cast<float>(std::atof(parts[2].c_str())));
    return true;
}

}  // namespace

void CSkillCastItemRecord::Read(MemStream& stream) {
    graph = stream.ReadLengthString();
    acceleration = stream.ReadInt32();
    checkHits = stream.ReadInt32();
    options = stream.ReadLengthString();
    hintEffect = stream.ReadLengthString();
    hintOnGround = stream.ReadInt32();
    coneAngle = stream.ReadInt32();
    mainEffect = stream.ReadLengthString();
    heightRange = stream.ReadInt32();
    reach = stream.ReadInt32();
    hitActiveAtStart = stream.ReadInt32();
    box = stream.ReadLengthString();
    hitInterval = stream.ReadInt32();
    hitValue0 = stream.ReadInt32();
    endOnLanding = stream.ReadInt32();
    firstDamage = stream.ReadInt32();
    life = stream.ReadInt32();
    landingSounds = stream.ReadLengthString();
    sideArc = stream.ReadInt32();
    upArc = stream.ReadInt32();
    homingTime = stream.ReadInt32();
    childMode = stream.ReadInt32();
    childId = stream.ReadInt32();
    knockback = stream.ReadInt32();
    hitKind = stream.ReadInt32();
    laterDamage = stream.ReadInt32();
    reserved = stream.ReadInt32();
    homing = stream.ReadInt32();
    id = stream.ReadInt32();
    model = stream.ReadLengthString();
    launchNodes = stream.ReadLengthString();
    whoosh = stream.ReadLengthString();
    hitValue13 = stream.ReadInt32();
    speed = stream.ReadInt32();
    stopOnLanding = stream.ReadInt32();
    beam = stream.ReadInt32();
    flyingEffect = stream.ReadLengthString();
}

static_assert(cast_item_layout::kFields.size() == 37);

SkillCastItemTable::SkillCastItemTable() {
    gCastItemTable = this;
}

SkillCastItemTable::~SkillCastItemTable() {
    if (gCastItemTable == this) {
        gCastItemTable = nullptr;
    }
}

SkillCastItemTable* SkillCastItemTable::Instance() {
    return gCastItemTable;
}

const CSkillCastItemRecord* SkillCastItemTable::Find(int32_t castId) const {
    for (const CSkillCastItemRecord& record : records) {
        if (record.id == castId) {
            return &record;
        }
    }
    return nullptr;
}

bool ReadSkillCastItems(MemStream& stream, std::vector<CSkillCastItemRecord>& out,
                        std::string& error) {
    return ReadTableRecords(stream, kCastItemFile, CSkillCastItemRecord::MinBytes(), out, error,
                            [](MemStream& s, CSkillCastItemRecord& r) { r.Read(s); });
}

bool LoadSkillCastItems(SkillCastItemTable& table) {
    table.records.clear();
    std::shared_ptr<MemStream> stream = MemStream::OpenFile(kCastItemFile, true);
    if (stream == nullptr) {
        vertix::logf(vertix::ELL_WARNING, "[boss] %s cannot be opened", kCastItemFile);
        return false;
    }
    std::string error;
    if (!ReadSkillCastItems(*stream, table.records, error)) {
        vertix::logf(vertix::ELL_WARNING, "[boss] %s", error.c_str());
        return false;
    }
    return true;
}

void ParseCastItemOptions(const std::string& options, CastItemOptions& out) {
    static constexpr const char* kStart = "Sbase";
    static constexpr const char* kEnd = "Ebase";
    static constexpr const char* kLength = "len";
    for (const std::string& entry : SplitKeepingEmpty(options, '|')) {
        // The first key the entry contains decides; the others are not read.
        if (const size_t at = entry.find(kStart); at != std::string::npos) {
            ReadAxis(OptionValue(entry, at, 5), out.startAxis);
        } else if (const size_t endAt = entry.find(kEnd); endAt != std::string::npos) {
            ReadAxis(OptionValue(entry, endAt, 5), out.endAxis);
        } else if (const size_t lenAt = entry.find(kLength); lenAt != std::string::npos) {
            out.beamLength = TruncateToInt(std::atof(OptionValue(entry, lenAt, 3).c_str()));
        }
    }
}

std::vector<std::string> CastItemDieEvents(const std::string& options) {
    std::vector<std::string> events;
    for (const std::string& entry : SplitKeepingEmpty(options, '|')) {
        // "Aevt_Die" and one separator character come before the event.
        if (entry.find("Aevt_Die") != std::string::npos && entry.size() >= 9) {
            events.push_back(entry.substr(9));
        }
    }
    return events;
}

float CastItemFlightTime(float speed, float acceleration, float distance) {
    const double v = speed;
    const double a = acceleration;
    const double d = distance;
    double t = 0.0;
    if (a != 0.0) {
        const double root = 2.0 * a * d + v * v;
        // A deceleration that stops short of the target has no real time:
        // the item counts as arriving at once rather than flying for NaN.
        if (root >= 0.0) {
            t = (std::sqrt(root) - v) / a;
            if (!(t > 0.0)) {
                t = (-v - std::sqrt(root)) / a;
            }
        }
    } else if (v != 0.0) {
        t = d / v;
    }
    if (!(t > 0.0) || !std::isfinite(t)) {
        return 0.0f;
    }
    return static_cast<float>(t);
}

std::vector<Vec3> CastItemBoxPoints(float x, float y, float z) {
    std::vector<Vec3> points;
    const float front = -y / 2.0f;
    points.emplace_back(0.0f, front, 0.0f);
    const int32_t nx =
        std::min(TruncateToInt((static_cast<double>(x) + 25.0) * 0.02), kMaxProbesPerSide);
    const int32_t nz =
        std::min(TruncateToInt((static_cast<double>(z) + 25.0) * 0.02), kMaxProbesPerSide);
    if (nx < 1 || nz < 1) {
        return points;
    }
    points.reserve(1 + static_cast<size_t>(nx) * static_cast<size_t>(nz));
    for (int32_t i = 0; i < nz; ++i) {
        for (int32_t k = 0; k < nx; ++k) {
            points.emplace_back(static_cast<float>(25 - 25 * nx + 50 * k), front,
                                static_cast<float>(25 * nz - 25 - 50 * i));
        }
    }
    return points;
}

void SetHeroPushPoint(int32_t on, int32_t mode, const Vec3& point, float strength) {
    CGameObject* hero = CGameObject::Player();
    if (hero == nullptr || hero->motion == nullptr) {
        return;
    }
    hero->motion->SetAttraction(on != 0, mode == 0, point, strength);
}
