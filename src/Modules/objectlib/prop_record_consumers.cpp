/*
 * Copies the contents of attribute records into the setup objects of several kinds of props. Each
 * Apply compares the record's type id with the types it knows, through As, and takes over the
 * fields of the one that matches. It is meant to be called once per record, and the setup gathers
 * state across calls: most fields are replaced by a later record of the same type, while some
 * lists grow. The return value tells whether the record was recognised.
 */
#include "prop_record_consumers.h"

namespace prop_record_detail {

// The record as its type, or null when it is another type.
template <class T>
const T* As(const CAttributeRecord& record) {
    // The id comparison is what makes the static_cast valid, so a record's TypeId() must equal
    // kTypeId only when the object really is a T.
    return record.TypeId() == T::kTypeId ? static_cast<const T*>(&record) : nullptr;
}

// Adds behind what is already there, so lists filled this way accumulate over repeated records.
template <class T>
void Append(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

}  // namespace prop_record_detail

bool CRingChallengeSetup::Apply(const CAttributeRecord& record) {
    if (const auto* r = prop_record_detail::As<CAttributeRecord169392910>(record)) {
        text = r->text;
        firstValue = r->firstValue;
        secondValue = r->secondValue;
        // Texts accumulate while the three fields above are overwritten: records with 2 and then 3
        // texts leave 5 texts and the second record's values.
        prop_record_detail::Append(texts, r->texts);
    } else if (const auto* r = prop_record_detail::As<CAttributeRecord297555802>(record)) {
        // The four bytes are not consulted.
        limitValue = r->firstValue;
        limitFlag = r->flag;
        limitSecondValue = r->secondValue;
    } else if (const auto* r = prop_record_detail::As<CAttributeRecord679715598>(record)) {
        // Assignment, unlike Append, drops the rows of an earlier record of this type.
        rows.rows = r->rows;
    } else if (const auto* r = prop_record_detail::As<CAttributeRecord1659154800>(record)) {
        textList.texts = r->texts;
    } else if (const auto* r = prop_record_detail::As<CAttributeRecord1071800164>(record)) {
        timing = *r;
    } else if (const auto* r = prop_record_detail::As<CAttributeRecord1293114948>(record)) {
        scoring = *r;
    } else if (const auto* r = prop_record_detail::As<CAttributeRecord1304457712>(record)) {
        values = r->values;
    } else if (const auto* r = prop_record_detail::As<CAttributeRecord1693384758>(record)) {
        // The second flag and the four bytes are not consulted.
        ringValues = {r->firstValue, r->secondValue, r->thirdValue};
        ringFlag = r->firstFlag;
    } else if (const auto* r = prop_record_detail::As<CAttributeRecord1913126020>(record)) {
        for (int32_t id : r->values) {
            // Zero and negative ids are skipped: 5, 0, -1, 7 adds 5 and 7. Ids of earlier records
            // stay, and duplicates are kept.
            if (id > 0) {
                ringIds.push_back(id);
            }
        }
    } else {
        // An unknown type leaves the setup unchanged.
        return false;
    }
    return true;
}

bool CLimitZoneSetup::Apply(const CAttributeRecord& record) {
    if (const auto* r = prop_record_detail::As<CAttributeRecord208394006>(record)) {
        // All fields of this setup are replaced, so the last record of each type decides.
        entries = r->entries;
    } else if (const auto* r = prop_record_detail::As<CAttributeRecord919886107>(record)) {
        text = r->text;
        floats = r->floats;
    } else if (const auto* r = prop_record_detail::As<CAttributeRecord831242931>(record)) {
        values = r->values;
    } else if (const auto* r = prop_record_detail::As<CAttributeRecord1475461489>(record)) {
        value = r->value;
    } else {
        return false;
    }
    return true;
}

bool CElectricalBoxSetup::Apply(const CAttributeRecord& record) {
    if (const auto* r = prop_record_detail::As<CAttributeRecord822547109>(record)) {
        firstValue = r->value;
    } else if (const auto* r = prop_record_detail::As<CAttributeRecord1512623900>(record)) {
        secondValue = r->value;
    } else if (const auto* r = prop_record_detail::As<CAttributeRecord1865131964>(record)) {
        thirdValue = r->value;
    } else if (const auto* r = prop_record_detail::As<CAttributeRecord1101809546>(record)) {
        // The only list here that grows; the three single values keep just the latest record's
        // value.
        prop_record_detail::Append(values, r->values);
    } else {
        return false;
    }
    return true;
}

bool CWaypointNpcSetup::Apply(const CAttributeRecord& record) {
    if (const auto* r = prop_record_detail::As<CAttributeRecord502238177>(record)) {
        for (int32_t waypoint : r->waypoints) {
            // Only -1 marks an unused slot, so 0 is a valid waypoint: 3, -1, 0 appends 3 and 0 in
            // that order.
            if (waypoint != -1) {
                waypoints.push_back(waypoint);
            }
        }
        text = r->text;
        flag = r->flag;
    } else if (const auto* r = prop_record_detail::As<CAttributeRecord868413700>(record)) {
        valueA = r->value;
    } else if (const auto* r = prop_record_detail::As<CAttributeRecord1053158155>(record)) {
        valueB = r->value;
    } else {
        return false;
    }
    return true;
}

bool CCollectionMissionSetup::Apply(const CAttributeRecord& record) {
    if (const auto* r = prop_record_detail::As<CAttributeRecord1373196514>(record)) {
        kind = r->kind;
        text = r->text;
        // kind keeps the raw number, while mission is either within 0 to kMissionCount - 1 or -1.
        // A kind equal to kMissionCount therefore gives -1, and code that indexes by mission has
        // to test for it first.
        mission = r->kind >= 0 && r->kind < kMissionCount ? r->kind : -1;
    } else if (const auto* r = prop_record_detail::As<CAttributeRecord1530957871>(record)) {
        value = r->value;
        texts = r->texts;
    } else {
        return false;
    }
    return true;
}
