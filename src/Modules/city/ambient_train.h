// The ambient train car of the object library, constructed with its type id
// and owned by the object manager; the city's traffic lists it while it
// lives.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "attribute_records_city.h"
#include "fixed_string.h"
#include "game_object.h"
#include "path_node.h"

// Type 30008: one car of an ambient train running on a chain of rail nodes.
// The cars of a train are linked front to back; the head drives them all,
// and registers with the city's traffic, which shows and hides the trains.
class CAmbientTrain : public CGameObject {
public:
    static constexpr float kCarLength = 1850.0f;
    static constexpr uint32_t kCollisionFlag = object_flags::kOwnCollisionGroup;

    explicit CAmbientTrain(int32_t typeId);
    ~CAmbientTrain() override;

    void Init() override;
    void Activate() override;
    void Update(int32_t dt) override;
    void PlaceAt(const Vec3& point) override;
    bool IsTrain() const override { return true; }

    // Heads only: restart the train, then every car takes part in physics
    // (Show) or not (Hide); the cars stay hidden until a shown section.
    void Show();
    void Hide();
    // Heads only: the train goes back to its start node and waits; -1 takes
    // the record's speed and delay.
    void Restart(float newSpeed = -1.0f, float delay = -1.0f);
    // Kept until the car is activated.
    void KeepTrainRecord(const CTrainRecord& record) { train = record; }

    bool IsHead() const { return FrontCar() == nullptr; }
    CGameObject* FrontCar() const;
    CAmbientTrain* NextCar() const;
    // The cars of the chain from this one backwards, each once.
    std::vector<CAmbientTrain*> Chain();
    // Hits the hero standing in front of the car.
    void HitHero(int32_t ms);
    void MoveCar(int32_t ms);

    std::optional<CTrainRecord> train;
    float carLength = kCarLength;
    int32_t frontCarId = -1;
    int32_t nextCarId = -1;
    int32_t startNodeId = -1;
    float restartDelay = 0.0f;
    float baseSpeed = 0.0f;
    float speed = 0.0f;
    Vec3 direction;
    Vec3 lastPosition;
    float waitMs = 0.0f;

private:
    // Places `car` behind this car and passes the placement down the chain.
    void follow(CAmbientTrain& car, bool keepFlags);
    void arrive(const CPathNode* successor);
};
