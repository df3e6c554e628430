/*
 * Hands each object's type id to CGameObject and keeps the train's shown flag and visibility in
 * step.
 */
#include "library_objects.h"

CConeTrigger::CConeTrigger(int32_t typeId) : CGameObject(typeId) {}

void CConeTrigger::ApplyClassRecord(const CAttributeRecord1467661293& record) {
    coneValues = record.values;
    coneFloats = record.floats;
    coneText = record.text;
    coneLast = record.lastValue;
}

CPathHelicopter::CPathHelicopter(int32_t typeId) : CGameObject(typeId) {}

CAmbientTrain::CAmbientTrain(int32_t typeId) : CGameObject(typeId) {}

void CAmbientTrain::Show() {
    // Counts each call, even when already shown, so it can exceed the number of hidden-to-shown
    // changes.
    ++restarts;
    shown = true;
    SetVisible(true);
}

void CAmbientTrain::Hide() {
    shown = false;
    SetVisible(false);
}

CSpawnGroup::CSpawnGroup(int32_t typeId) : CGameObject(typeId) {}
