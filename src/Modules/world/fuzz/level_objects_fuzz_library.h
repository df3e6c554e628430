// The class library the level-object-file fuzz target reads its input
// against, shared with the seed writer: a prop that carries its placement,
// and a prop that carries its names too (texts, through the dictionary).
#pragma once

namespace level_objects_fuzz {

inline constexpr const char* kLibrary = R"(
strings narrow
class FuzzProp 70050
  attribute CPlacementRecord instance {
    objectId: -1 position: 0 0 0 rotation: 0 0 0 scale: 1 1 1
    active: true visible: true inGrid: true stateId: 0 trailingValue: 0
  }
end
class FuzzNamedProp 70051
  attribute CPlacementRecord instance {
    objectId: -1 position: 0 0 0 rotation: 0 0 0 scale: 1 1 1
    active: true visible: true inGrid: true stateId: 0 trailingValue: 0
  }
  attribute CObjectNamesRecord instance {
    objectiveQuestName: NoneQuest objectiveName: NoneCondition
    questName: "" fourthName: prop objectiveKey: -1
  }
end
)";

inline constexpr const char* kObjects = R"(
strings narrow
class FuzzProp 70050
  attribute CPlacementRecord instance {
    objectId: 400001 position: 10 20 30 rotation: 0 0 90 scale: 1 1 1
    active: true visible: true inGrid: true stateId: 0 trailingValue: 0
  }
end
class FuzzNamedProp 70051
  attribute CPlacementRecord instance {
    objectId: 400002 position: -10 20 0 rotation: 0 0 0 scale: 2 2 2
    active: false visible: true inGrid: false stateId: 1 trailingValue: 7
  }
  attribute CObjectNamesRecord instance {
    objectiveQuestName: Quest_A objectiveName: Find
    questName: Quest_A fourthName: crate objectiveKey: 3
  }
end
)";

}  // namespace level_objects_fuzz
