#include "rendering_objects.h"

CObject150010::CObject150010(int32_t typeId) : CGameObject(typeId) {}
