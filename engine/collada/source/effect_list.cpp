/*
 * Adds effects to a list from a reference made of a file part and an effect id split at the first
 * '#'. The file part selects the database, or the list's first entry does when that part is empty;
 * then the one named effect or every non-null effect is appended.
 */
#include "vertix/collada/effect_list.h"

#include <cstring>
#include <string>

#include "vertix/collada/collada_database.h"
#include "vertix/logger.h"

namespace vertix::collada {

void SEffectList::append(const CColladaDatabase& db, const uint8_t* effect) {
    SEffectListEntry entry;
    entry.file = Ref<CBinaryResourceFile>(db.getFile());
    entry.factory = db.getFactory();
    entry.effect = effect;
    entries.push_back(std::move(entry));
}

bool appendEffects(SEffectList& list, const char* reference) {
    if (reference == nullptr) {
        return false;
    }
    const char* hash = std::strchr(reference, '#');
    // "a#b" gives file "a" and id "b", "#b" an empty file part, and "a" a null id, which selects
    // all effects.
    const std::string filePart =
        hash != nullptr ? std::string(reference, hash - reference) : std::string(reference);
    const char* effectId = hash != nullptr ? hash + 1 : nullptr;

    CColladaDatabase db;
    if (!filePart.empty()) {
        db = CColladaDatabase(filePart.c_str());
        if (db.getFile() == nullptr) {
            logWithHint("effect file not file", filePart.c_str(), ELL_ERROR);
            return false;
        }
    } else if (!list.empty() && list.entries.front().file != nullptr) {
        const SEffectListEntry& first = list.entries.front();
        db = CColladaDatabase(first.file.get(), first.factory);
    }

    if (effectId != nullptr) {
        // "#b" on an empty list leaves db without a file, so the lookup is skipped and the call
        // fails.
        const uint8_t* effect = db.getFile() != nullptr ? db.findEffect(effectId) : nullptr;
        if (effect == nullptr) {
            const std::string text = std::string("effect not found in ") + db.getName();
            logWithHint(text.c_str(), effectId, ELL_ERROR);
            return false;
        }
        list.append(db, effect);
        return true;
    }
    // Null effects are skipped, and the result is true even if nothing was appended.
    const int32_t count = db.getEffectCount();
    for (int32_t i = 0; i < count; ++i) {
        if (const uint8_t* effect = db.getEffect(i)) {
            list.append(db, effect);
        }
    }
    return true;
}

}  // namespace vertix::collada
