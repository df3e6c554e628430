/*
 * Hands the values in attribute records to the game objects they belong to. ApplyClassAttributes
 * walks the class entries in order, takes the values of each from the class record or from the
 * object's own stream, and sends component attributes to the component factory and the others to
 * ApplyAttributeRecord. That one offers the record to five functions in turn until one recognises
 * it by its type id or by the object's class. The stream is read front to back without an index,
 * so the values of one entry must be consumed before those of the next can be found.
 */
#include "attribute_application.h"

#include <algorithm>

#include "attribute_record_factory.h"
#include "attribute_records.h"
#include "chase_waypoint.h"
#include "collectable_object.h"
#include "city_manager.h"
#include "city_objects.h"
#include "dock_point.h"
#include "enemy_objects.h"
#include "game_object.h"
#include "infection_wave.h"
#include "ambient_train.h"
#include "hero_library_objects.h"
#include "spawn_group.h"
#include "limit_zone.h"
#include "mission_prop.h"
#include "trigger_volumes.h"
#include "mem_stream.h"
#include "model_objects.h"
#include "object_component_factory.h"
#include "progression_objects.h"
#include "quest_objects.h"
#include "road_network.h"
#include "traffic_light.h"
#include "traffic_manager.h"
#include "traffic_spawn_table.h"
#include "waypoint.h"
#include "waypoint_npc.h"
#include "vertix/logger.h"

namespace {

// The cast is unchecked: R must be the record's real type, which callers establish by comparing
// TypeId first. Pairing a case label with another record class would be undefined behaviour, not
// an error.
template <typename R>
const R& As(const CAttributeRecord& record) {
    return static_cast<const R&>(record);
}

Vec3 ToVec(const std::array<float, 3>& v) {
    return Vec3(v[0], v[1], v[2]);
}

// Calls `apply` on the object as class C; a record given to an object of
// another class changes nothing (the class library is meant never to do so,
// but it is outside data).
template <typename C, typename F>
RecordUse OnClass(CGameObjectRoot& object, F&& apply) {
    // The dynamic cast also accepts classes derived from C, so a record for a base class reaches
    // its subclasses. apply runs before the return, so the lambdas may capture the record by
    // reference.
    C* target = dynamic_cast<C*>(&object);
    if (target == nullptr) {
        return RecordUse::kWrongClass;
    }
    apply(*target);
    return RecordUse::kApplied;
}

// Placement and names work on any root object; the other records here need a particular class and
// go through OnClass. An unknown type id returns kNoConsumer, which lets ApplyAttributeRecord try
// the next function.
RecordUse ApplyObjectRecord(CGameObjectRoot& object, const CAttributeRecord& record) {
    switch (record.TypeId()) {
        case CPlacementRecord::kTypeId: {
            const auto& r = As<CPlacementRecord>(record);
            // The placement is filled completely before the single call, so the object never sees
            // a new position with an old rotation or scale.
            PlacementRecord placement;
            placement.objectId = r.objectId;
            placement.position = ToVec(r.position);
            placement.rotation = ToVec(r.rotation);
            placement.scale = ToVec(r.scale);
            placement.active = r.active ? 1 : 0;
            placement.visible = r.visible ? 1 : 0;
            placement.gridFiled = r.inGrid ? 1 : 0;
            placement.stateId = r.stateId;
            placement.trailingValue = r.trailingValue;
            object.ApplyPlacement(placement);
            return RecordUse::kApplied;
        }
        case CObjectNamesRecord::kTypeId: {
            const auto& r = As<CObjectNamesRecord>(record);
            NameRecord names;
            // The slots are positional: 0 is the objective's quest, 1 the objective, 2 the quest
            // and 3 the fourth name. Both branches below keep this order.
            names.names[0] = r.objectiveQuestName;
            names.names[1] = r.objectiveName;
            names.names[2] = r.questName;
            names.names[3] = r.fourthName;
            names.groupId = r.objectiveKey;
            if (auto* gameObject = dynamic_cast<CGameObject*>(&object)) {
                gameObject->ApplyNameRecord(names);
            } else {
                // An object that is not a CGameObject gets its four names and its group id written
                // field by field instead.
                for (int32_t i = 0; i < 4; ++i) {
                    object.names[i] = FixedString(names.names[i]);
                }
                object.groupId = names.groupId;
            }
            return RecordUse::kApplied;
        }
        case CBehaviourGraphsRecord::kTypeId:
            return OnClass<CGameObject>(object, [&](CGameObject& o) {
                const auto& r = As<CBehaviourGraphsRecord>(record);
                GraphRecord graphs;
                graphs.graphs = r.graphFiles;
                graphs.run = r.setsFlag2;
                o.ApplyGraphRecord(graphs);
            });
        case CModelRecord::kTypeId:
            return OnClass<CGameObject>(object, [&](CGameObject& o) {
                const auto& r = As<CModelRecord>(record);
                ModelRecord model;
                model.fileName = r.modelName;
                model.skip = r.skipModelLoad ? 1 : 0;
                model.alternatives = r.alternativeModels;
                model.random = r.randomModel ? 1 : 0;
                o.ApplyModelRecord(model);
            });
        case CObjectEffectsRecord::kTypeId:
            return OnClass<CGameObject>(object, [&](CGameObject& o) {
                const auto& r = As<CObjectEffectsRecord>(record);
                EffectRecord effects;
                effects.firstAmbientEffect = r.effectName;
                effects.secondAmbientEffect = r.nodeEffectName;
                effects.autostart = r.playOnActivate ? 1 : 0;
                o.ApplyEffectRecord(effects);
            });
        case CAttributeRecord1537737633::kTypeId:
            return OnClass<CDockPoint>(object, [&](CDockPoint& o) {
                o.SetDockKind(As<CAttributeRecord1537737633>(record).value);
            });
        default:
            return RecordUse::kNoConsumer;
    }
}

// Covers enemies and related characters as well as road nodes and crossings. Two type ids here
// each serve two different classes, which a dynamic cast tells apart before OnClass handles the
// second one.
RecordUse ApplyEnemyRecord(CGameObjectRoot& object, const CAttributeRecord& record) {
    switch (record.TypeId()) {
        case CAttributeRecord1671943686::kTypeId:
            // The record is an enemy's value and an NPC car's target object.
            if (auto* car = dynamic_cast<CNpcCar*>(&object)) {
                car->ApplyTargetRecord(As<CAttributeRecord1671943686>(record).value);
                return RecordUse::kApplied;
            }
            // An object that is not an NPC car must be an enemy here. Otherwise the answer is
            // kWrongClass, and no later function sees the record.
            return OnClass<CEnemy>(object, [&](CEnemy& o) {
                o.SetValueOverride(As<CAttributeRecord1671943686>(record).value);
            });
        case CAttributeRecord380238348::kTypeId:
            return OnClass<CEnemy>(object, [&](CEnemy& o) {
                const auto& r = As<CAttributeRecord380238348>(record);
                o.ApplyFormationRecord(r.Values(), r.stunEnabled);
            });
        case CAttributeRecord1218277555::kTypeId:
            return OnClass<CEnemy>(object, [&](CEnemy& o) {
                const auto& r = As<CAttributeRecord1218277555>(record);
                o.ApplyTextRecord(r.carrierId, r.carrierNode);
            });
        case CAttributeRecord2060237304::kTypeId:
            return OnClass<CEnemy>(object, [&](CEnemy& o) {
                o.ApplyValuesRecord(As<CAttributeRecord2060237304>(record).Values());
            });
        case CAttributeRecord1727764585::kTypeId:
            return OnClass<CEnemy>(object, [&](CEnemy& o) {
                const auto& r = As<CAttributeRecord1727764585>(record);
                o.ApplyAttachmentsRecord(r.firstNode, r.firstValue, r.secondNode, r.secondValue);
            });
        case CEnemyGraphRecord::kTypeId:
            return OnClass<CEnemy>(object, [&](CEnemy& o) {
                o.ApplyGraphRecord(As<CEnemyGraphRecord>(record).graphFile);
            });
        case CAttributeRecord831843957::kTypeId:
            return OnClass<CEnemy>(object, [&](CEnemy& o) {
                o.ApplyVariantRecord(As<CAttributeRecord831843957>(record).randomVariant);
            });
        case CBossTemplateRecord::kTypeId:
            return OnClass<CBoss>(object, [&](CBoss& o) {
                const auto& r = As<CBossTemplateRecord>(record);
                // One step per row, in row order, sized up front so that the loop can write by
                // index. A template without rows still reaches the boss, as an empty list.
                std::vector<BossTemplateStep> steps(r.rows.size());
                for (size_t i = 0; i < steps.size(); ++i) {
                    steps[i].values = r.rows[i].values;
                    steps[i].value = r.rows[i].factor;
                }
                o.ApplyTemplateRecord(r.name, steps);
            });
        case CAttributeRecord153374531::kTypeId:
            return OnClass<CInfectableBystander>(object, [&](CInfectableBystander& o) {
                const auto& r = As<CAttributeRecord153374531>(record);
                o.ApplyBystanderRecord(r.values[0], r.values[1], r.values[2], r.text);
            });
        case CAttributeRecord845792715::kTypeId:
            return OnClass<CNpcGun>(object, [&](CNpcGun& o) {
                const auto& r = As<CAttributeRecord845792715>(record);
                o.ApplyNpcGunTexts(r.firstText, r.secondText);
            });
        case CAttributeRecord537949566::kTypeId:
            return OnClass<CNpcGun>(object, [&](CNpcGun& o) {
                o.ApplyNpcGunFlag(As<CAttributeRecord537949566>(record).flag);
            });
        case CAttributeRecord209554351::kTypeId:
            return OnClass<CRoadNode>(object, [&](CRoadNode& node) {
                const auto& r = As<CAttributeRecord209554351>(record);
                RoadNodeRecord road;
                // The first five integers are link ids and index 5 is the associated id. The four
                // floats are the median, road and lane widths and then the fourth value, so a
                // change to the record's layout has to be followed here.
                std::copy(r.values.begin(), r.values.begin() + 5, road.linkIds.begin());
                road.associatedId = r.values[5];
                road.medianWidth = r.floats[0];
                road.roadWidth = r.floats[1];
                road.laneWidth = r.floats[2];
                road.fourthValue = r.floats[3];
                road.flagA = r.firstFlag;
                road.flagB = r.secondFlag;
                node.SetRecord(road);
            });
        case CAttributeRecord1497481593::kTypeId:
            if (auto* crossing = dynamic_cast<CRoadCrossing*>(&object)) {
                const auto& v = As<CAttributeRecord1497481593>(record).values;
                CrossingRecord r;
                // Indices 0 to 7 are ids and index 8 is the cycle time, all held in one array in
                // the record.
                std::copy(v.begin(), v.begin() + 8, r.ids.begin());
                r.cycleSeconds = v[8];
                crossing->SetRecord(r);
                return RecordUse::kApplied;
            }
            // The same type id also carries the values of a CValueObject, which receives the array
            // undivided. An object that is neither gives kWrongClass.
            return OnClass<CValueObject>(object, [&](CValueObject& o) {
                o.KeepObjectValuesRecord(As<CAttributeRecord1497481593>(record).values);
            });
        case CAttributeRecord214269991::kTypeId:
            return OnClass<CValueObject>(object, [&](CValueObject& o) {
                const auto& r = As<CAttributeRecord214269991>(record);
                o.ApplyTextValueRecord(r.text, r.secondValue);
            });
        default:
            return RecordUse::kNoConsumer;
    }
}

// Three of these records do not fill fields but create the driving, motion and police parts of a
// CVehicle. The traffic rules allow for a missing part: UpdateTraffic, for one, returns at once
// when there is no motion part.
RecordUse ApplyCityRecord(CGameObjectRoot& object, const CAttributeRecord& record) {
    switch (record.TypeId()) {
        case CAttributeRecord831119443::kTypeId:
            return OnClass<CTrafficSpawnTable>(object, [&](CTrafficSpawnTable& o) {
                o.ApplyRecord(As<CAttributeRecord831119443>(record));
            });
        case CAttributeRecord834668337::kTypeId:
            return OnClass<CTrafficManager>(object, [&](CTrafficManager& o) {
                o.CopySettingsRecord(As<CAttributeRecord834668337>(record).values);
            });
        case CAttributeRecord931838240::kTypeId:
            return OnClass<CVehicle>(object, [&](CVehicle& o) {
                const auto& r = As<CAttributeRecord931838240>(record);
                VehicleDriverSettings settings;
                settings.segmentCount = r.value;
                // Slow and fast values are pairs that UpdateTraffic blends by the car's speed, the
                // look-ahead from 5 km/h and the hero radius from 20 km/h, both up to the top
                // speed. A slow look-ahead of 300 and a fast one of 1100 give 700 halfway between
                // 5 km/h and the top speed.
                settings.stopLookAheadSlow = r.floats[0];
                settings.stopLookAheadFast = r.floats[1];
                settings.heroRadiusSlow = r.floats[2];
                settings.heroRadiusFast = r.floats[3];
                settings.heroHeightBand = r.floats[4];
                // Compared with the cosine of the angle between the heading and the direction to
                // the hero. A value of 0.5 covers 60 degrees to either side, and a larger one
                // makes the cone narrower.
                settings.heroCone = r.floats[5];
                // ScanTraffic also stops at 2200 units, so a greater range here finds no more
                // cars.
                settings.detectionRange = r.floats[6];
                settings.ninth = r.floats[7];
                o.CreateDrivingPart(settings);
            });
        case CAttributeRecord731602925::kTypeId:
            return OnClass<CVehicle>(object, [&](CVehicle& o) {
                const auto& f = As<CAttributeRecord731602925>(record).floats;
                // The braces fill the settings by position. Since the values are all floats,
                // reordering what the settings type takes would change which float means what
                // without a compile error.
                o.CreateMotionPart({f[0], f[1], f[2], f[3], f[4]});
            });
        case CAttributeRecord1306785732::kTypeId:
            return OnClass<CVehicle>(object, [&](CVehicle& o) {
                const auto& r = As<CAttributeRecord1306785732>(record);
                // Filled by position too: the two texts first, then the two numbers. The compiler
                // would not notice the two texts being swapped.
                o.CreatePolicePart({r.firstText, r.secondText, r.firstValue, r.secondValue});
            });
        case CAttributeRecord832096197::kTypeId:
            return OnClass<CTrafficLight>(object, [&](CTrafficLight& o) {
                o.ApplyStateRecord(As<CAttributeRecord832096197>(record).value);
            });
        case CAttributeRecord284586169::kTypeId:
            return OnClass<CPedestrianNodeObject>(object, [&](CPedestrianNodeObject& o) {
                const auto& r = As<CAttributeRecord284586169>(record);
                PedestrianNodeRecord node;
                // The nine integers are split by index: 0 to 4 are links, 5 to 7 extra ids and 8
                // the kind.
                std::copy(r.values.begin(), r.values.begin() + 5, node.links.begin());
                std::copy(r.values.begin() + 5, r.values.begin() + 8, node.extraIds.begin());
                node.kind = r.values[8];
                node.unused = r.factor;
                node.groupIndex = r.lastValue;
                o.ReadNodeRecord(node);
            });
        case CHeliPathRecord::kTypeId:
            return OnClass<CPathHelicopter>(
                object, [&](CPathHelicopter& o) { o.KeepPathRecord(As<CHeliPathRecord>(record)); });
        case CTrainRecord::kTypeId:
            return OnClass<CAmbientTrain>(
                object, [&](CAmbientTrain& o) { o.KeepTrainRecord(As<CTrainRecord>(record)); });
        case CSpawnGroupRecord::kTypeId:
            return OnClass<CSpawnGroup>(
                object, [&](CSpawnGroup& o) { o.ApplyRecord(As<CSpawnGroupRecord>(record)); });
        case CAttributeRecord2139677774::kTypeId:
            return OnClass<CChaseWaypoint>(object, [&](CChaseWaypoint& o) {
                o.ApplyWaypointValues(As<CAttributeRecord2139677774>(record).values);
            });
        default:
            return RecordUse::kNoConsumer;
    }
}

// The props whose parts take several record types each.
RecordUse ApplyPropRecord(CGameObjectRoot& object, const CAttributeRecord& record) {
    // Each part answers whether the record is one of its types.
    if (auto* waypoint = dynamic_cast<CWaypoint*>(&object)) {
        // Here the object's class is tested first and the record type second, the reverse of the
        // switches above. The first class that matches gives the final answer, so a class derived
        // from one of those tested here needs its own test placed before its base's.
        return waypoint->ApplyWaypointRecord(record) ? RecordUse::kApplied : RecordUse::kNoConsumer;
    }
    if (auto* point = dynamic_cast<CRoutePoint*>(&object)) {
        return point->ApplyRoutePointRecord(record) ? RecordUse::kApplied : RecordUse::kNoConsumer;
    }
    if (auto* zone = dynamic_cast<CLimitZone*>(&object)) {
        // A type this class does not use gives kNoConsumer rather than kWrongClass, because the
        // type was never matched to a class it belongs to.
        if (record.TypeId() != CAttributeRecord919886107::kTypeId) {
            return RecordUse::kNoConsumer;
        }
        const auto& r = As<CAttributeRecord919886107>(record);
        zone->visualName = r.text;
        zone->visualBaseSize = Vec3(r.floats[0], r.floats[1], r.floats[2]);
        return RecordUse::kApplied;
    }
    if (auto* box = dynamic_cast<CActionBox*>(&object)) {
        if (record.TypeId() == CAttributeRecord208394006::kTypeId) {
            // The new entries replace the old list, so applying the record twice leaves a single
            // set of actions.
            box->actions.clear();
            for (const CLimitZoneEntry& entry : As<CAttributeRecord208394006>(record).entries) {
                box->actions.push_back({entry.values[0], entry.values[1], entry.values[2],
                                        entry.values[3], entry.text});
            }
            return RecordUse::kApplied;
        }
        // A CDamageVolume is also a CActionBox, so it takes the action list above as well as its
        // damage value. For a plain box the pointer is null and the damage record finds no taker.
        auto* volume = dynamic_cast<CDamageVolume*>(box);
        if (volume != nullptr && record.TypeId() == CAttributeRecord1475461489::kTypeId) {
            volume->damage = As<CAttributeRecord1475461489>(record).value;
            return RecordUse::kApplied;
        }
        return RecordUse::kNoConsumer;
    }
    if (auto* trigger = dynamic_cast<CCameraFocusTrigger*>(&object)) {
        if (record.TypeId() != CAttributeRecord831242931::kTypeId) {
            return RecordUse::kNoConsumer;
        }
        const auto& r = As<CAttributeRecord831242931>(record);
        trigger->targetId = r.values[0];
        trigger->count = r.values[1];
        trigger->durationMs = r.values[2];
        return RecordUse::kApplied;
    }
    if (auto* prop = dynamic_cast<CMissionProp*>(&object)) {
        switch (record.TypeId()) {
            case CAttributeRecord822547109::kTypeId:
                prop->secondObjectId = As<CAttributeRecord822547109>(record).value;
                return RecordUse::kApplied;
            case CAttributeRecord1512623900::kTypeId:
                prop->targetRef = As<CAttributeRecord1512623900>(record).value;
                return RecordUse::kApplied;
            case CAttributeRecord1865131964::kTypeId:
                prop->markerKind = As<CAttributeRecord1865131964>(record).value;
                return RecordUse::kApplied;
            case CAttributeRecord1101809546::kTypeId: {
                const auto& ids = As<CAttributeRecord1101809546>(record).values;
                // Ids are appended, unlike the actions of a box. A prop with an empty list that
                // gets {4, 5} and then {9} ends with 4, 5, 9, and a repeated record leaves
                // duplicates.
                prop->linkedIds.insert(prop->linkedIds.end(), ids.begin(), ids.end());
                return RecordUse::kApplied;
            }
            default:
                return RecordUse::kNoConsumer;
        }
    }
    if (auto* npc = dynamic_cast<CWaypointNpc*>(&object)) {
        return npc->ApplyNpcRecord(record) ? RecordUse::kApplied : RecordUse::kNoConsumer;
    }
    if (auto* spawner = dynamic_cast<CWaypointEnemySpawner*>(&object)) {
        return spawner->ApplySpawnerRecord(record) ? RecordUse::kApplied : RecordUse::kNoConsumer;
    }
    if (auto* item = dynamic_cast<CCollectableObject*>(&object)) {
        if (record.TypeId() == CAttributeRecord1373196514::kTypeId) {
            const auto& r = As<CAttributeRecord1373196514>(record);
            // Kind and text go in together, and a second record of this type runs Init again.
            item->Init(r.kind, r.text);
            return RecordUse::kApplied;
        }
        if (record.TypeId() == CAttributeRecord1530957871::kTypeId) {
            const auto& r = As<CAttributeRecord1530957871>(record);
            item->ApplyMissionAttribute(r.value, r.texts[0], r.texts[1], r.texts[2]);
            return RecordUse::kApplied;
        }
        return RecordUse::kNoConsumer;
    }
    // ApplyPropRecord is the last in the chain, so this answer becomes the final one for an object
    // of none of the classes above.
    return RecordUse::kNoConsumer;
}

RecordUse ApplyQuestRecord(CGameObjectRoot& object, const CAttributeRecord& record) {
    switch (record.TypeId()) {
        case CQuestObjectRecord::kTypeId:
            return OnClass<CQuestObject>(object, [&](CQuestObject& o) {
                const auto& r = As<CQuestObjectRecord>(record);
                // Fields change their names on the way: triggerDistance becomes first, and the
                // values triple holds the visible distance, the marker kind and the giver flag in
                // that order. Code that reads the triple by index depends on it.
                QuestObjectValues values;
                values.questName = r.questName;
                values.secondName = r.objectiveName;
                values.first = r.triggerDistance;
                // The record holds a number here, and any nonzero value counts as true.
                values.flag = r.hideWhenNear != 0;
                values.values = {r.visibleDistance, r.markerKind, r.giverFlag};
                values.list = r.linkedObjects;
                values.last = r.value;
                o.ApplyQuestObjectRecord(values);
            });
        case CAttributeRecord1467661293::kTypeId:
            return OnClass<CConeTrigger>(object, [&](CConeTrigger& o) {
                o.ApplyClassRecord(As<CAttributeRecord1467661293>(record));
            });
        default:
            return RecordUse::kNoConsumer;
    }
}

// These four types describe components, and ApplyClassAttributes sends them to
// CreateObjectComponent before the record functions are tried. None of the switches above has a
// case for them, so a new component type must be added here to reach the factory.
bool IsComponentAttribute(int32_t id) {
    return id == CCombatRecord::kTypeId || id == CAnimationComponentRecord::kTypeId ||
           id == CSoundComponentRecord::kTypeId || id == CMotionComponentRecord::kTypeId;
}

}  // namespace

// Stops at the first answer other than kNoConsumer. kWrongClass stops it too, so a type id listed
// in an earlier switch never reaches a later function. A record type shared by two classes must
// therefore be split inside one case, as is done for the NPC car and the enemy.
RecordUse ApplyAttributeRecord(CGameObjectRoot& object, const CAttributeRecord& record) {
    for (auto apply : {ApplyObjectRecord, ApplyEnemyRecord, ApplyCityRecord, ApplyQuestRecord,
                       ApplyPropRecord}) {
        const RecordUse use = apply(object, record);
        if (use != RecordUse::kNoConsumer) {
            return use;
        }
    }
    return RecordUse::kNoConsumer;
}

// The entries must come in the order in which the object's own values were written. A null stream
// means class values throughout. Suppose the plain attributes A, B and C all have own values and
// the stream ends inside B: A gets its own values, B is not applied at all and C takes its class
// values.
void ApplyClassAttributes(CGameObjectRoot& object, const std::vector<ClassAttributeEntry>& entries,
                          MemStream* stream) {
    for (const ClassAttributeEntry& entry : entries) {
        // After a failed read the stream is null, so own is null for the remaining entries and
        // they take the class path.
        MemStream* own = entry.instanceData ? stream : nullptr;
        // Without a class record there is no value to apply and no type to create for reading, so
        // the entry is skipped and the stream stays where it is.
        if (entry.record == nullptr) {
            continue;
        }
        if (IsComponentAttribute(entry.attributeId)) {
            auto* gameObject = dynamic_cast<CGameObject*>(&object);
            if (gameObject != nullptr) {
                // The factory gets the class record along with the stream; own is null when the
                // component has no values of its own.
                CreateObjectComponent(entry.attributeId, *gameObject, entry.record.get(), own);
            } else if (own != nullptr) {
                // A root object has no component slots; its values are passed over.
                CreateAttributeRecord(entry.attributeId, *own);
            }
        } else if (own == nullptr) {
            // The dropped attribute is filtered at both places where a record would be applied,
            // here and after a read from the stream.
            if (entry.attributeId != kDroppedAttributeId) {
                ApplyAttributeRecord(object, *entry.record);
            }
        } else {
            // The object's own values, read into a record of the entry's type.
            // Records without a consumer (the dropped one among them) are
            // read all the same, so that the records after them are found.
            std::unique_ptr<CAttributeRecord> record = entry.record->Create();
            // Reading into a newly created record leaves the class record with its own values.
            record->Read(*own);
            // A record cut short is discarded whole, so half-read values do not reach the object.
            if (!own->Failed() && entry.attributeId != kDroppedAttributeId) {
                ApplyAttributeRecord(object, *record);
            }
        }
        // Tested after component entries too, because after a failed read the start of the next
        // values is unknown. Setting the pointer to null also limits the message to one per call.
        if (stream != nullptr && stream->Failed()) {
            vertix::logf(vertix::ELL_ERROR,
                         "object %d (type %d): its own values end inside attribute %d or hold a "
                         "bad count; the attributes after it take their class values",
                         object.id, object.typeId, entry.attributeId);
            stream = nullptr;
        }
    }
}
