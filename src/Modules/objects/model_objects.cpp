/*
 * Fills value objects from their records: the block of nine is accepted once, while text and value
 * are overwritten by each call.
 */
#include "model_objects.h"

CValueObject::CValueObject(int32_t typeId) : CGameObject(typeId) {}

void CValueObject::KeepObjectValuesRecord(const std::array<int32_t, 9>& values) {
    if (objectValues.has_value()) {
        return;
    }
    objectValues = values;
    SetActiveState(1);
}

void CValueObject::ApplyTextValueRecord(const std::string& text, float value) {
    valueText = text;
    textValue = value;
}
