/*
 * Gives the traits of classes and script objects their places, then their starting values. Layout
 * comes first: assignTraitSlots maps name ids to slot and method indexes in a TraitsHolder, run
 * over a class chain for instances and in two passes for statics. initTraitValues and
 * buildClassMethodValues then read those tables and counts to size storage and fill it, so they
 * need a finished layout. The holder's tables and its slotCount and methodCount are the state that
 * ties the steps together.
 */
#include "ui/script/trait_layout.h"

#include "ui/script/class_registry.h"

namespace swf {

namespace {

// The highest slot count 16 bits can hold. The last usable slot is one lower, 0xFFFE, because
// slotCount has to reach slot + 1.
constexpr int32_t kMaxSlots = 0xFFFF;

bool isMethodKind(uint32_t kind) {
    return kind == kTraitMethod || kind == kTraitGetter || kind == kTraitSetter;
}

// Called just before an index is handed out, so a trait that layout skips leaves no name behind. A
// private name is stored with a plain 1, a public one with its name id.
void recordName(AbcFile* file, int32_t multiname) {
    const SwfString& text = file->multinameText(multiname);
    if (file->isPrivateName(multiname)) {
        file->privateTraitNames.set(text, 1);
    } else {
        file->publicTraitNames.set(text, file->multinameId(multiname));
    }
}

// Sizes a table for `entries` × 3 / 2 slots (a power of two), keeping what
// it holds.
void presize(SwfHash<int32_t, int32_t>& table, int32_t entries) {
    // Integer arithmetic rounds down: 5 entries ask for 7, 1 asks for 1. With 0 entries the table
    // is left as it is.
    const int32_t wanted = entries * 3 / 2;
    if (wanted > 0) {
        table.resize(wanted);
    }
}

// A table one-third full or less after layout shrinks to its entries × 3 / 2.
void shrinkAfterLayout(SwfHash<int32_t, int32_t>& table) {
    if (table.count() > 0) {
        table.shrink();
    }
}

}  // namespace

// Pass 1 takes slot, class and const traits that carry an id; pass 0 takes those without one, and
// the static methods and remaining kinds. Instance methods are numbered in either pass. Indexes
// are added to what the holder already has, so calls for several classes can build up one layout.
void assignTraitSlots(AbcFile* file, TraitsHolder& holder, const SwfFixedArray<TraitRecord>& traits,
                      int32_t pass) {
    for (int32_t i = 0; i < traits.size(); ++i) {
        const TraitRecord& t = traits[i];
        const int32_t multiname = static_cast<int32_t>(t.name);
        const int32_t nameId = file->multinameId(multiname);
        if (isMethodKind(t.kind)) {
            if (holder.kind == TraitsHolder::kInstance) {
                // An override keeps the method index its super class gave it.
                const int32_t* known = holder.methodTable.find(nameId);
                // A stored -1 counts as no index. The same test lets a getter and setter pair
                // share one: with methodCount at 4 the getter takes 4, the setter finds 4 and
                // moves on, and the next new method takes 5.
                if (known && *known != -1) {
                    continue;
                }
                recordName(file, multiname);
                holder.methodTable.set(nameId, holder.methodCount++);
                continue;
            }
            // A static method lives in a slot like a variable, and waits for pass 0 so that the
            // ids written in the block are placed first.
            if (pass == 1) {
                continue;
            }
        } else if (t.kind == kTraitSlot || t.kind == kTraitClass || t.kind == kTraitConst) {
            // Skips when exactly one side holds: an id of 3 in pass 0, or an id of 0 in pass 1.
            if ((t.id != 0) != (pass == 1)) {
                continue;
            }
        } else if (pass == 1) {
            continue;  // functions and the kinds after const
        }
        // The first trait of a name settles its slot. A subclass slot of the same name reuses the
        // inherited one, and a static getter and setter meet in one slot, which initTraitValues
        // relies on.
        if (holder.slotTable.find(nameId)) {
            continue;
        }
        int32_t slot;
        if (t.id != 0) {
            slot = t.id;
            if (slot >= kMaxSlots) {
                continue;  // the 16-bit slot count could not hold it
            }
            // The count is the highest slot plus one, not the number of traits. From a count of 0,
            // ids 1 and 5 raise it to 6, and the next trait without an id gets slot 6.
            if (slot + 1 > holder.slotCount) {
                holder.slotCount = static_cast<uint16_t>(slot + 1);
            }
        } else {
            if (holder.slotCount >= kMaxSlots) {
                continue;
            }
            slot = holder.slotCount++;
        }
        recordName(file, multiname);
        holder.slotTable.set(nameId, slot);
    }
}

// Builds the slots and method indexes of a class and its super classes into this class's own
// holder. A null class or one without an instance entry is left alone.
void layoutInstanceTraits(ASClass* cls) {
    TraitsHolder* holder = cls ? cls->instanceEntry : nullptr;
    if (holder == nullptr) {
        return;
    }
    // Estimates the table's final size to avoid regrowing: 4 slots of its own over a base table of
    // 6 expect 10, and presize asks for 15. Methods are left out since they go to methodTable.
    int32_t expected = 0;
    for (int32_t i = 0; i < holder->traits.size(); ++i) {
        if (!isMethodKind(holder->traits[i].kind)) {
            ++expected;
        }
    }
    ASClass* base = cls->superClass();
    if (base && base->instanceEntry) {
        expected += base->instanceEntry->slotTable.count();
    }
    // Taking the larger number keeps presize from asking for less than the table already holds.
    const int32_t count = holder->slotTable.count();
    presize(holder->slotTable, count > expected ? count : expected);
    // The root class first, so that a subclass's slots follow its bases'.
    SwfArray<ASClass*> chain;
    // The limit ends the walk even if the super class links form a ring.
    for (ASClass* c = cls; c != nullptr && chain.size() < 4096; c = c->superClass()) {
        chain.push_back(c);
    }
    for (int32_t i = chain.size() - 1; i >= 0; --i) {
        TraitsHolder* entry = chain[i]->instanceEntry;
        // Multiname indexes mean something only in the file they came from, so each class's traits
        // are read through its own file while the result goes to the one holder.
        if (entry && entry->file) {
            assignTraitSlots(entry->file, *holder, entry->traits, 0);
        }
    }
    shrinkAfterLayout(holder->slotTable);
}

void layoutStaticTraits(TraitsHolder& holder) {
    if (holder.file == nullptr) {
        return;
    }
    const int32_t count = holder.slotTable.count();
    presize(holder.slotTable, count > holder.traits.size() ? count : holder.traits.size());
    // Ids written in the block are claimed before free slots are dealt out. From a count of 0,
    // traits A (no id) and B (id 2) give B slot 2, then A slot 3; in the other order, enough
    // traits like A would run into slot 2.
    assignTraitSlots(holder.file, holder, holder.traits, 1);
    assignTraitSlots(holder.file, holder, holder.traits, 0);
    shrinkAfterLayout(holder.slotTable);
}

// Turns a constant kind and pool index into a value. A negative index yields an empty string or 0
// for the string and double kinds, while int and uint hand it to the pool lookup. Booleans and
// null ignore the index, and an unlisted kind, namespaces included, becomes undefined.
void defaultValueOf(AbcFile* file, uint8_t kind, int32_t index, ASValue& out) {
    switch (kind) {
        case kConstantString:
            if (index < 0) {
                out.setSwfString(sharedEmptyString());
            } else {
                out.setSwfString(file->stringAt(index));
            }
            break;
        case kConstantInt:
            out.setNumber(file->intAt(index));
            break;
        case kConstantUInt:
            out.setNumber(file->uintAt(index));
            break;
        case kConstantDouble:
            out.setNumber(index < 0 ? 0 : file->doubleAt(index));
            break;
        case kConstantFalse:
            out.setBool(false);
            break;
        case kConstantTrue:
            out.setBool(true);
            break;
        case kConstantNull:
            out.setObject(nullptr);
            break;
        default:
            out.setUndefined();
            break;
    }
}

namespace {

// The starting value of a slot or const.
void slotValue(AbcFile* file, const TraitRecord& t, ASValue& out) {
    // A listed kind returns at once; just the default case goes on to the declared type below.
    // Unlike defaultValueOf, a namespace value becomes null here.
    switch (t.valueKind) {
        case kConstantUndefined:
            out.setUndefined();
            return;
        case kConstantString:
            out.setSwfString(file->stringAt(t.valueIndex));
            return;
        case kConstantInt:
            out.setNumber(file->intAt(t.valueIndex));
            return;
        case kConstantUInt:
            out.setNumber(file->uintAt(t.valueIndex));
            return;
        case kConstantDouble:
            out.setNumber(file->doubleAt(t.valueIndex));
            return;
        case kNamespace:
        case kConstantNull:
            out.setObject(nullptr);
            return;
        case kConstantFalse:
            out.setBool(false);
            return;
        case kConstantTrue:
            out.setBool(true);
            return;
        default:
            break;
    }
    // No value (or one of another kind): the type's default.
    if (t.index == 0) {
        // Type index 0 is the untyped `*` of the ABC format.
        out.setUndefined();
        return;
    }
    // Types are told apart by text alone, without their namespace. Any name other than these four
    // starts as null.
    const SwfString& type = file->multinameText(t.index);
    if (type == "Boolean") {
        out.setBool(false);
    } else if (type == "int" || type == "uint" || type == "Number") {
        out.setNumber(0);
    } else {
        out.setObject(nullptr);
    }
}

}  // namespace

// Stores the starting values of one holder's traits in an object, after layout has run. For an
// instance holder, methods and accessors are passed over.
void initTraitValues(AbcFile* file, ASObject* object, TraitsHolder& holder) {
    if (file == nullptr || object == nullptr) {
        return;
    }
    // An object that already has slots keeps them, so slotCount must be final at the first call.
    if (holder.slotCount > 0 && !object->hasSlots()) {
        object->allocateSlots(holder.slotCount);
    }
    const bool instance = holder.kind == TraitsHolder::kInstance;
    for (int32_t i = 0; i < holder.traits.size(); ++i) {
        const TraitRecord& t = holder.traits[i];
        const int32_t multiname = static_cast<int32_t>(t.name);
        const int32_t nameId = file->multinameId(multiname);
        const SwfString& name = file->multinameText(multiname);
        ASValue value;
        switch (t.kind) {
            case kTraitSlot:
            case kTraitConst:
                slotValue(file, t, value);
                break;
            case kTraitMethod:
                if (instance) {
                    continue;  // instances reach methods through their class
                }
                // With no method at that index the member is still set, to undefined.
                if (as_3_function* method = file->method(t.index)) {
                    value.setObject(method);
                }
                break;
            case kTraitGetter:
            case kTraitSetter: {
                if (instance) {
                    continue;
                }
                // The getter and setter of one name share a slot: whichever comes first creates
                // the property there, and the other fills in its second half. An accessor without
                // a slot or method is dropped.
                const int32_t* slot = holder.slotTable.find(nameId);
                ASValue* stored = slot ? object->slotAt(*slot) : nullptr;
                as_3_function* method = file->method(t.index);
                if (stored == nullptr || method == nullptr) {
                    continue;
                }
                ASProperty* property = static_cast<ASProperty*>(stored->getProperty());
                if (property == nullptr) {
                    RefPtr<ASProperty> made(
                        new ASProperty(object->context(), ASValue(), ASValue()));
                    // `property` is used after `made` is gone, so it counts on the stored value
                    // holding its own reference.
                    stored->setProperty(made.get());
                    property = made.get();
                }
                (t.kind == kTraitGetter ? property->getter : property->setter).setObject(method);
                // Goes past setMember below, since `value` is still undefined for an accessor.
                continue;
            }
            case kTraitClass:
                value.setObject(file->findClass(file->namespaceName(multiname), name));
                if (object->is(59)) {
                    object->setSlot(t.id, value);
                }
                break;
            default:
                break;  // functions and later kinds start undefined
        }
        object->setMember(nameId, name, value);
    }
}

// Fills the class's method values, indexed by the numbers in methodTable. A later call replaces a
// method of the same name, so giving a base class's traits first and the class's own after leaves
// the overrides in place. Accessors update the matching half of the property already there.
void buildClassMethodValues(AbcFile* file, ASClass* cls, const SwfFixedArray<TraitRecord>& traits) {
    TraitsHolder* holder = cls ? cls->instanceEntry : nullptr;
    if (holder == nullptr || file == nullptr) {
        return;
    }
    // Sized once, on the first call, so methodCount must be final by then; an index past the end
    // is skipped below.
    if (holder->values.empty()) {
        holder->values.resize(holder->methodCount);
    }
    for (int32_t i = 0; i < traits.size(); ++i) {
        const TraitRecord& t = traits[i];
        if (!isMethodKind(t.kind)) {
            continue;
        }
        const int32_t* m =
            holder->methodTable.find(file->multinameId(static_cast<int32_t>(t.name)));
        as_3_function* method = file->method(t.index);
        if (m == nullptr || *m < 0 || *m >= holder->values.size() || method == nullptr) {
            continue;
        }
        ASValue& value = holder->values[*m];
        if (t.kind == kTraitMethod) {
            value.setObject(method);
            continue;
        }
        ASProperty* property = static_cast<ASProperty*>(value.getProperty());
        if (property == nullptr) {
            RefPtr<ASProperty> made(new ASProperty(cls->context(), ASValue(), ASValue()));
            value.setProperty(made.get());
            property = made.get();
        }
        (t.kind == kTraitGetter ? property->getter : property->setter).setObject(method);
    }
}

// Searches the whole table by text, so the cost grows with the slots. Private and public names
// with the same text both match, and the first in table order wins. Gives -1 when there is no
// match, file or registry.
int32_t findSlotNameId(TraitsHolder& holder, const SwfString& name) {
    int32_t found = -1;
    AbcFile* file = holder.file;
    if (file == nullptr || file->registry() == nullptr) {
        return -1;
    }
    ClassRegistry* registry = file->registry();
    holder.slotTable.forEach([&](const int32_t& nameId, int32_t&) {
        if (found == -1 && registry->nameText(nameId) == name) {
            found = nameId;
        }
    });
    return found;
}

}  // namespace swf
