// The effects a material renderer is built from: the effect a material names
// plus the further effects a factory's `collectEffects` adds, in order. Each
// entry keeps the scene file holding its effect loaded for as long as it
// stands in the list.
#pragma once

#include <cstdint>
#include <list>

#include "vertix/collada/binary_resource_file.h"
#include "vertix/collada/collada_factory.h"
#include "vertix/ref_counted.h"

namespace vertix::collada {

class CColladaDatabase;

struct SEffectListEntry {
    Ref<CBinaryResourceFile> file;
    CColladaFactory* factory = nullptr;
    // The 400-byte effect record, inside `file`'s image.
    const uint8_t* effect = nullptr;
    // The technique map chosen for the effect while a renderer is built.
    STechniqueMapChoice techniqueMap;
};

struct SEffectList {
    std::list<SEffectListEntry> entries;

    size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    // Appends (the database's file, its factory, the effect).
    void append(const CColladaDatabase& db, const uint8_t* effect);
};

// Appends the effects a reference names: "file" (every effect of that scene
// file, in library order), "#id" (that effect of the first entry's file) or
// "file#id" (that effect of that file); only the first "#" splits. True when
// effects were appended or the file holds none; false, with a message and the
// list unchanged, when the file cannot be opened or the effect is not found.
bool appendEffects(SEffectList& list, const char* reference);

}  // namespace vertix::collada
