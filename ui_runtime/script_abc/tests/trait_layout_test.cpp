/*
 * Builds small ABC blocks in memory with AbcBuilder, reads them through AbcFile into a player
 * context's class registry, and checks where the layout puts each trait. Tests that go through
 * load() keep the block in the fixture's file handle, then reach the laid-out classes by name
 * through the registry. Slots and methods are looked up in separate tables, both keyed by interned
 * name, on the instance side or the static side of a class. Default values are checked by running
 * initTraitValues on a bare object, so no constructor can hide a wrong start value. The last test
 * repeats the checks on a block taken from a haxe movie.
 */
#include "ui/script/trait_layout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kqtools/abc_writer.h"
#include "ui/script/class_registry.h"

namespace swf {
namespace {

using kqtools::AbcBuilder;
using kqtools::AbcTrait;

// An id of 0 leaves the slot's position to the layout, any other id asks for that exact slot. The
// type is a multiname index that travels in the trait's index field, with 0 for an untyped slot.
// Kind 0 is a variable and kind 6 a constant.
AbcTrait slotTrait(uint32_t name, uint32_t id, uint32_t type = 0, uint8_t kind = 0) {
    AbcTrait t;
    t.name = name;
    t.kind = kind;
    t.id = id;
    t.index = type;
    return t;
}
// Here the index field holds a method index instead of a type. Kind 1 is a plain method, kind 2 a
// getter.
AbcTrait methodTrait(uint32_t name, uint32_t method, uint8_t kind = 1) {
    AbcTrait t;
    t.name = name;
    t.kind = kind;
    t.index = method;
    return t;
}

class TraitLayoutTest : public ::testing::Test {
protected:
    TraitLayoutTest() {
        context = new PlayerContext(nullptr);
        context->addRef();
        registry = ClassRegistry::of(context);
    }
    ~TraitLayoutTest() override {
        context->releaseScriptObjects();
        context->dropRef();
    }
    // The returned pointer is borrowed from the fixture's handle, so a second load() in the same
    // test replaces the block it points into. A refused block is recorded as a failure but does
    // not stop the test.
    AbcFile* load(const std::vector<uint8_t>& block) {
        file = new AbcFile(context, "layout.swf");
        EXPECT_TRUE(file->read(block.data(), static_cast<int64_t>(block.size())));
        return file.get();
    }
    ASClass* cls(const char* name) { return registry->findClass("", name, true); }
    // Gives -1 for a name the table lacks, which cannot be confused with a real position because
    // slots count from 0.
    int32_t slotOf(TraitsHolder* h, const char* name) {
        const int32_t* slot = h->slotTable.find(registry->internName(name, true));
        return slot ? *slot : -1;
    }
    // The result is a position in the holder's values array, not a method index of the file: for
    // Sub, m is at 0 while values[0] holds method 5.
    int32_t methodOf(TraitsHolder* h, const char* name) {
        const int32_t* m = h->methodTable.find(registry->internName(name, true));
        return m ? *m : -1;
    }

    PlayerContext* context = nullptr;
    ClassRegistry* registry = nullptr;
    RefPtr<AbcFile> file;
};

// Base declares slot x and methods m, n; Sub declares slot y and
// overrides m; Sub's statics are a const with slot id 3, a var with slot id
// 0 declared after it, and a getter.
AbcBuilder classPair() {
    AbcBuilder b;
    const uint32_t pub = b.ns(0x16, "");
    const uint32_t base = b.qname(pub, "Base");
    const uint32_t sub = b.qname(pub, "Sub");
    const uint32_t x = b.qname(pub, "x");
    const uint32_t y = b.qname(pub, "y");
    const uint32_t m = b.qname(pub, "m");
    const uint32_t n = b.qname(pub, "n");
    const uint32_t limit = b.qname(pub, "LIMIT");
    const uint32_t count = b.qname(pub, "count");
    const uint32_t size = b.qname(pub, "size");
    const uint32_t intType = b.qname(pub, "int");
    // Pool entries count from 1, so the constant's valueIndex of 1 below names this 9.
    b.ints = {9};
    const AbcBytes code = {0xD0, 0x30, 0x02, 0x02, 0x47};
    // The records below name these functions by number: 0 and 1 are Base's instance and static
    // initialisers, 2 and 3 its m and n, 4 and 6 Sub's initialisers, 5 its override of m, and 7
    // the getter.
    for (int i = 0; i < 8; ++i) {
        b.function(code);
    }
    kqtools::AbcInstance baseRecord;
    baseRecord.name = base;
    baseRecord.iinit = 0;
    baseRecord.traits = {slotTrait(x, 0, intType), methodTrait(m, 2), methodTrait(n, 3)};
    kqtools::AbcInstance subRecord;
    subRecord.name = sub;
    subRecord.superName = base;
    subRecord.iinit = 4;
    subRecord.traits = {slotTrait(y, 0), methodTrait(m, 5)};
    b.instances = {baseRecord, subRecord};
    AbcTrait constant = slotTrait(limit, 3, intType, 6);
    constant.valueIndex = 1;
    constant.valueKind = 0x03;
    // Entries pair with b.instances by position: the first is Base's static side, the second
    // Sub's. Each gives the static initialiser, then the static traits.
    b.classes = {{1, {}}, {6, {constant, slotTrait(count, 0, intType), methodTrait(size, 7, 2)}}};
    return b;
}

TEST_F(TraitLayoutTest, SubclassSlotsFollowTheirBasesAndOverridesKeepTheirIndex) {
    load(classPair().write());
    ASClass* sub = cls("Sub");
    ASClass* base = cls("Base");
    ASSERT_NE(sub, nullptr);
    TraitsHolder* h = sub->instanceEntry;
    EXPECT_EQ(slotOf(h, "x"), 0);
    EXPECT_EQ(slotOf(h, "y"), 1);
    EXPECT_EQ(h->slotCount, 2);
    EXPECT_EQ(slotOf(base->instanceEntry, "x"), 0);
    EXPECT_EQ(slotOf(base->instanceEntry, "y"), -1);
    // m keeps the index its base gave it; the override's method fills it.
    EXPECT_EQ(methodOf(h, "m"), methodOf(base->instanceEntry, "m"));
    EXPECT_EQ(methodOf(h, "m"), 0);
    EXPECT_EQ(methodOf(h, "n"), 1);
    ASSERT_EQ(h->values.size(), 2);
    // The override replaces Base's method 2 at index 0, while n, which Sub does not declare, still
    // comes from Base as method 3.
    EXPECT_EQ(h->values[0].getObject(), file->method(5));
    EXPECT_EQ(h->values[1].getObject(), file->method(3));
    // The chain starts with the class itself and ends at its root.
    EXPECT_EQ(sub->classChain.size(), 2);
    EXPECT_EQ(sub->classChain[1], base);
    // x, m, n, y, then Sub's statics LIMIT, count and size.
    EXPECT_EQ(file->publicTraitNames.count(), 7);
}

TEST_F(TraitLayoutTest, StaticSlotsWithIdsComeFirstAndGetValues) {
    load(classPair().write());
    ASClass* sub = cls("Sub");
    TraitsHolder* statics = sub->classEntry();
    ASSERT_NE(statics, nullptr);
    // LIMIT takes slot 3 because its id says so. The traits without an id follow the highest one
    // taken, giving count 4 and size 5.
    EXPECT_EQ(slotOf(statics, "LIMIT"), 3);
    EXPECT_EQ(slotOf(statics, "count"), 4);
    EXPECT_EQ(slotOf(statics, "size"), 5);  // getters are static slots
    // The count is the highest slot plus one, so the unnamed slots 0 to 2 are included.
    EXPECT_EQ(statics->slotCount, 6);
    ASValue v;
    ASSERT_TRUE(sub->getMember(-1, "LIMIT", v));
    EXPECT_EQ(v.getNumber(), 9);
    ASSERT_TRUE(sub->getMember(-1, "count", v));
    // count has no value of its own, so its int type must supply 0; an untyped slot would read as
    // undefined.
    EXPECT_TRUE(v.isNumber());
    EXPECT_EQ(v.getNumber(), 0);
    // The getter sits in its slot as a property; no member is stored.
    ASSERT_EQ(sub->slotCount(), 6);
    ASSERT_NE(sub->slotAt(5)->getProperty(), nullptr);
    EXPECT_EQ(static_cast<ASProperty*>(sub->slotAt(5)->getProperty())->getter.getObject(),
              file->method(7));
    EXPECT_EQ(sub->findOwnMember("size"), nullptr);
}

TEST_F(TraitLayoutTest, DefaultsFollowTheTypeName) {
    AbcBuilder b;
    const uint32_t pub = b.ns(0x16, "");
    const uint32_t holder = b.qname(pub, "Holder");
    b.function({0xD0, 0x30, 0x02, 0x02, 0x47});
    kqtools::AbcInstance record;
    record.name = holder;
    struct Row {
        const char* name;
        const char* type;  // null: untyped
        ASValue::Type expected;
        double number;
    } rows[] = {
        {"b", "Boolean", ASValue::kBoolean, 0}, {"i", "int", ASValue::kNumber, 0},
        {"u", "uint", ASValue::kNumber, 0},     {"d", "Number", ASValue::kNumber, 0},
        {"s", "String", ASValue::kObject, 0},   {"o", "Object", ASValue::kObject, 0},
        {"a", nullptr, ASValue::kUndefined, 0},
    };
    for (const Row& row : rows) {
        const uint32_t type = row.type ? b.qname(pub, row.type) : 0;
        record.traits.push_back(slotTrait(b.qname(pub, row.name), 0, type));
    }
    b.instances = {record};
    b.classes = {{0, {}}};
    load(b.write());
    // The local variable hides the fixture's method of the same name, so the call needs this->.
    ASClass* cls = this->cls("Holder");
    RefPtr<ASObject> instance(new ASObject(context));
    initTraitValues(file.get(), instance.get(), *cls->instanceEntry);
    EXPECT_EQ(instance->slotCount(), 7);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASValue v;
        ASSERT_TRUE(instance->getMember(-1, row.name, v));
        EXPECT_EQ(v.type(), row.expected);
        // Also pins down that a Number slot starts at 0 and not NaN, since NaN would compare
        // unequal to everything.
        EXPECT_EQ(v.getNumber(), row.number);
        EXPECT_FALSE(v.getBool());
        // The type alone does not tell null from a real object, so null is checked separately.
        if (row.expected == ASValue::kObject) {
            EXPECT_TRUE(v.isNull());
        }
    }
}

TEST_F(TraitLayoutTest, ConstantReferencesGiveTheirValues) {
    AbcBuilder b;
    b.ints = {-4};
    // Larger than a signed 32-bit integer can hold: read as signed it would come out as
    // -294967296.
    b.uints = {4000000000u};
    b.doubles = {0.5};
    b.string("text");
    load(b.write());
    // The kind selects the pool and the index the entry in it. An index of -1 must give the empty
    // string or 0 instead of reading outside the pool, and the kinds for false, true and null need
    // no entry.
    struct Row {
        uint8_t kind;
        int32_t index;
        const char* text;
    } rows[] = {
        {0x01, 1, "text"}, {0x01, -1, ""},         {0x03, 1, "-4"},        {0x04, 1, "4000000000"},
        {0x06, 1, "0.5"},  {0x06, -1, "0"},        {0x0A, 0, "false"},     {0x0B, 0, "true"},
        {0x0C, 0, "null"}, {0x08, 1, "undefined"}, {0x00, 0, "undefined"},
    };
    for (const Row& row : rows) {
        ASValue v;
        defaultValueOf(file.get(), row.kind, row.index, v);
        EXPECT_EQ(v.toString(), row.text) << int(row.kind) << " " << row.index;
    }
}

TEST_F(TraitLayoutTest, SparseTablesShrinkAfterLayout) {
    // Twenty traits of one name size the table for twenty; one slot is made.
    AbcBuilder b;
    const uint32_t pub = b.ns(0x16, "");
    const uint32_t name = b.qname(pub, "only");
    // The block defines no class; it is loaded so that the hand-made holder below can resolve its
    // name index through the file's pools.
    load(b.write());
    TraitsHolder holder;
    holder.kind = TraitsHolder::kClass;
    holder.file = file.get();
    holder.traits.allocate(20);
    for (int32_t i = 0; i < 20; ++i) {
        holder.traits[i].name = name;
    }
    layoutStaticTraits(holder);
    EXPECT_EQ(holder.slotCount, 1);
    EXPECT_EQ(holder.slotTable.count(), 1);
    // A table still sized for twenty traits would have at least twenty places.
    EXPECT_EQ(holder.slotTable.slots(), 4);
    EXPECT_EQ(findSlotNameId(holder, "only"), registry->internName("only", true));
    EXPECT_EQ(findSlotNameId(holder, "other"), -1);
}

// A chain of classes as deep as the bound initialises from its last class,
// the super classes from the root down; one class deeper refuses the block.
TEST_F(TraitLayoutTest, ClassChainsAreBoundedInDepth) {
    // The refused depth runs first, in the same context as the accepted one. The package name
    // carries the depth, so the classes of the two blocks cannot be mistaken for each other.
    for (const int depth : {ASClass::kMaxDepth + 1, ASClass::kMaxDepth}) {
        SCOPED_TRACE(depth);
        AbcBuilder b;
        const uint32_t pub = b.ns(0x16, "deep" + std::to_string(depth));
        const uint32_t code = b.function({0xD0, 0x30, 0x02, 0x02, 0x47});
        uint32_t previous = 0;
        // Makes depth + 1 classes: C0 has no super class and sits at depth 0, so the last one sits
        // exactly at depth.
        for (int i = 0; i <= depth; ++i) {
            kqtools::AbcInstance record;
            record.name = b.qname(pub, "C" + std::to_string(i));
            record.superName = previous;
            record.iinit = code;
            previous = record.name;
            b.instances.push_back(record);
            b.classes.push_back({code, {}});
        }
        const std::vector<uint8_t> block = b.write();
        // load() is not used here because it expects every block to be accepted.
        RefPtr<AbcFile> chain(new AbcFile(context, "deep.swf"));
        const bool accepted = chain->read(block.data(), static_cast<int64_t>(block.size()));
        const std::string package = "deep" + std::to_string(depth);
        const std::string lastName = "C" + std::to_string(depth);
        ASClass* last = registry->findClass(package.c_str(), lastName.c_str(), true);
        if (depth > ASClass::kMaxDepth) {
            EXPECT_FALSE(accepted);
            EXPECT_EQ(last, nullptr);
            continue;
        }
        ASSERT_TRUE(accepted);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->depth, depth);
        EXPECT_EQ(last->classChain.size(), depth + 1);
        // Looked up with false, unlike the last class, so that this lookup does not itself
        // initialise C0; the flag must have been set by way of its subclass.
        EXPECT_TRUE(registry->findClass(package.c_str(), "C0", false)->initialised);
    }
}

// haxe's classes: the base's fields first, then the subclass's; the
// field types give the instance its defaults.
TEST_F(TraitLayoutTest, HaxeClassesLayOutAndStartAtTheirDefaults) {
    std::ifstream in(UI_ABC_LAYOUT_MOVIE, std::ios::binary);
    const std::vector<uint8_t> movie((std::istreambuf_iterator<char>(in)), {});
    std::vector<kqtools::AbcBytes> blocks;
    ASSERT_TRUE(kqtools::extractAbcBlocks(movie, blocks));
    ASSERT_EQ(blocks.size(), 1u);
    load(blocks[0]);
    ASClass* derived = cls("Derived");
    ASSERT_NE(derived, nullptr);
    TraitsHolder* h = derived->instanceEntry;
    const char* baseFields[] = {"x", "label", "flag", "ratio", "anything", "secret"};
    for (const char* field : baseFields) {
        EXPECT_LT(slotOf(h, field), 6) << field;
        EXPECT_EQ(slotOf(h, field), slotOf(cls("Base")->instanceEntry, field)) << field;
    }
    // The base's six fields fill slots 0 to 5, so the subclass's own can start no lower than 6.
    EXPECT_GE(slotOf(h, "y"), 6);
    EXPECT_GE(slotOf(h, "secret2"), 6);
    EXPECT_EQ(methodOf(h, "describe"), methodOf(cls("Base")->instanceEntry, "describe"));

    RefPtr<ASObject> instance(new ASObject(context));
    // Walks the chain backwards, from the root class down to Derived, so that base slots are set
    // up before those that follow them. Each class passes the file that declared it, because its
    // traits' indexes refer to that file's pools.
    for (int32_t i = derived->classChain.size() - 1; i >= 0; --i) {
        ASClass* c = derived->classChain[i];
        initTraitValues(c->instanceEntry->file, instance.get(), *c->instanceEntry);
    }
    struct Row {
        const char* field;
        const char* text;
    } rows[] = {{"x", "0"},     {"label", "null"}, {"flag", "false"},
                {"ratio", "0"}, {"y", "0"},        {"anything", "undefined"}};
    for (const Row& row : rows) {
        ASValue v;
        ASSERT_TRUE(instance->getMember(-1, row.field, v)) << row.field;
        EXPECT_EQ(v.toString(), row.text) << row.field;
    }
}

}  // namespace
}  // namespace swf
