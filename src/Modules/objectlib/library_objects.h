// The object library's own small object classes as the type-id factory makes
// them, each constructed with its type id: the cone trigger, the web line, the
// path-following helicopter, the ambient train car and the spawn group. They
// keep what their class records give them; their behaviour in the world comes
// with their own work.
#pragma once

#include <cstdint>
#include <optional>

#include "attribute_records_city.h"
#include "attribute_records_quest.h"
#include "game_object.h"
#include "web_line.h"

// Type 20011.
class CConeTrigger : public CGameObject {
public:
    explicit CConeTrigger(int32_t typeId);
    // Copies all the values of the class record.
    void ApplyClassRecord(const CAttributeRecord1467661293& record);

    std::array<int32_t, 3> coneValues{};
    std::array<float, 3> coneFloats{};
    std::string coneText;
    int32_t coneLast = 0;
};

// Types 120019 and 120020.
class CPathHelicopter : public CGameObject {
public:
    explicit CPathHelicopter(int32_t typeId);
    // Kept until the helicopter is activated.
    void KeepPathRecord(const CHeliPathRecord& record) { path = record; }

    std::optional<CHeliPathRecord> path;
};

// Type 30008: one car of an ambient train; the head car registers with the
// city's traffic, which shows and hides the trains.
class CAmbientTrain : public CGameObject {
public:
    explicit CAmbientTrain(int32_t typeId);
    bool IsTrain() const override { return true; }

    // Restarts the train and shows it.
    void Show();
    void Hide();
    // Kept until the car is activated.
    void KeepTrainRecord(const CTrainRecord& record) { train = record; }

    std::optional<CTrainRecord> train;

    bool shown = true;
    int32_t restarts = 0;
};

// Type 65000.
class CSpawnGroup : public CGameObject {
public:
    explicit CSpawnGroup(int32_t typeId);
    // Fills the group's members from its record.
    void ApplyRecord(const CSpawnGroupRecord& record) { members = record; }

    std::optional<CSpawnGroupRecord> members;
};
