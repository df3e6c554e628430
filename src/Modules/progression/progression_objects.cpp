#include "progression_objects.h"

CConditionObject20024::CConditionObject20024(int32_t typeId) : CGameObject(typeId) {}

