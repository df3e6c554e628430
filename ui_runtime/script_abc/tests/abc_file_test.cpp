/*
 * Checks the ABC reader against blocks built in memory with kqtools, in both the DoABC and the
 * compact form. Each test gets a fresh player context and registry from the fixture, so classes
 * loaded by one block are visible to the next in that test but not to other tests. load() reads a
 * block and leaves its result in lastOk, which tests check before they look at the file's tables,
 * classes and methods. Log lines gather in the host, where they explain failures and prove which
 * fault was reported.
 */
#include "ui/script/abc_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kqtools/abc_writer.h"
#include "ui/script/class_registry.h"
#include "ui/script/host.h"

namespace swf {
namespace {

using kqtools::AbcBuilder;
using kqtools::AbcBytes;

struct LogHost : HostInterface {
    // The text is copied into a std::string, so the caller's buffer need not outlive the call.
    void log(int32_t, const char* text) override { lines.push_back(text); }
    // Joins the lines with nothing between them; it is there for the messages of failed checks.
    std::string all() const {
        std::string out;
        for (const std::string& l : lines) {
            out += l;
        }
        return out;
    }
    std::vector<std::string> lines;
};

// A movie context with its registry; the script objects are let go at the
// end as the player does.
class AbcFileTest : public ::testing::Test {
protected:
    AbcFileTest() {
        // The host is set before the context exists and taken away after it is let go, so whatever
        // is logged in between reaches `host`.
        setHostInterface(&host);
        context = new PlayerContext(nullptr);
        // The fixture holds the context by a raw pointer, so it takes a reference here that the
        // destructor gives back.
        context->addRef();
        registry = ClassRegistry::of(context);
    }
    ~AbcFileTest() override {
        // Has to come before dropRef, which may end the context's life.
        context->releaseScriptObjects();
        context->dropRef();
        setHostInterface(nullptr);
    }
    // Returns the file even when reading failed, so that tests can look at what a refused block
    // leaves. lastOk describes the latest load alone; check it before loading another block.
    RefPtr<AbcFile> load(const AbcBytes& block, bool compact = false) {
        RefPtr<AbcFile> file(new AbcFile(context, "test.swf"));
        const bool ok = compact
                            ? file->readCompact(block.data(), static_cast<int64_t>(block.size()))
                            : file->read(block.data(), static_cast<int64_t>(block.size()));
        lastOk = ok;
        return file;
    }
    // Passing false looks the class up without running its initialisers.
    ASClass* findClass(const char* package, const char* name) {
        return registry->findClass(package, name, false);
    }

    LogHost host;
    PlayerContext* context = nullptr;
    // Belongs to the context, so the destructor does not release it.
    ClassRegistry* registry = nullptr;
    bool lastOk = false;
};

// The two lengths matter: at 3 bytes this one is short enough to be removed as a script init,
// while the 5 bytes of kLongerInit are kept.
const AbcBytes kReturnVoid = {0xD0, 0x30, 0x47};              // getlocal0 pushscope returnvoid
const AbcBytes kLongerInit = {0xD0, 0x30, 0x02, 0x02, 0x47};  // ... nop nop returnvoid

// A block with one class "game.Hero" (a slot, a method, a getter), its
// static side, and a script whose init defines it.
AbcBuilder heroBlock(const char* className = "Hero") {
    AbcBuilder b;
    // Namespaces count from 1, so "game" is 1 and the public one is 2; a test below uses those
    // numbers directly.
    const uint32_t pkg = b.ns(0x16, "game");
    const uint32_t pub = b.ns(0x16, "");
    const uint32_t name = b.qname(pkg, className);
    const uint32_t object = b.qname(pub, "Object");
    const uint32_t hp = b.qname(pub, "hp");
    const uint32_t intType = b.qname(pub, "int");
    const uint32_t run = b.qname(pub, "run");
    const uint32_t speed = b.qname(pub, "speed");
    // Constant pools also count from 1, which makes 7 int number 1.
    b.ints = {7};
    // Methods count from 0 in the order they are added: iinit 0, cinit 1, run 2, speed 3, script
    // init 4. Several tests name them by these numbers, so a new function belongs at the end.
    const uint32_t iinit = b.function(kLongerInit);
    const uint32_t cinit = b.function(kLongerInit);
    const uint32_t runMethod = b.function({0xD0, 0x48});
    const uint32_t speedGetter = b.function({0x24, 0x05, 0x48});
    const uint32_t scriptInit = b.function(kLongerInit);
    kqtools::AbcInstance instance;
    instance.name = name;
    instance.superName = object;
    instance.flags = 0x01;
    instance.iinit = iinit;
    kqtools::AbcTrait slot;
    slot.name = hp;
    slot.kind = 0;
    slot.index = intType;
    // Value index 1 with the int kind points at the 7 above, so hp starts at 7.
    slot.valueIndex = 1;
    slot.valueKind = 0x03;
    kqtools::AbcTrait method;
    method.name = run;
    method.kind = 1;
    method.index = runMethod;
    kqtools::AbcTrait getter;
    getter.name = speed;
    getter.kind = 2;
    getter.index = speedGetter;
    instance.traits = {slot, method, getter};
    b.instances.push_back(instance);
    // The class record pairs the static initialiser with an empty list of static traits.
    b.classes.push_back({cinit, {}});
    kqtools::AbcTrait classTrait;
    classTrait.name = name;
    classTrait.kind = 4;
    // The id asks for slot 1 of the script's object, and index 0 refers to the first class of the
    // block.
    classTrait.id = 1;
    classTrait.index = 0;
    b.scripts.push_back({scriptInit, {classTrait}});
    return b;
}

TEST_F(AbcFileTest, ReadsTablesAndDefinesItsClasses) {
    AbcBuilder b = heroBlock();
    // Larger than a signed 32-bit int can hold, so reading it as signed would show up as a
    // negative number.
    b.uints = {4000000000u};
    b.doubles = {2.5};
    // A runtime-qualified name consumes its name: the QName after it reads
    // its own operands.
    kqtools::AbcMultiname rtq;
    rtq.kind = 0x0F;
    rtq.name = b.string("late");
    b.multinames.push_back(rtq);
    const uint32_t after = b.qname(1, "after");
    kqtools::AbcMultiname generic;
    generic.kind = 0x1D;
    // A generic name is followed by a count and its parameters. If the reader took the wrong
    // number of them, the QName "last" behind it would come out garbled.
    generic.name = after;
    generic.parameters = {after};
    b.multinames.push_back(generic);
    const uint32_t last = b.qname(2, "last");
    RefPtr<AbcFile> file = load(b.write());
    ASSERT_TRUE(lastOk) << host.all();

    // The block's first constant of each kind is number 1.
    EXPECT_EQ(file->intAt(1), 7);
    EXPECT_EQ(file->uintAt(1), 4000000000u);
    EXPECT_EQ(file->doubleAt(1), 2.5);
    EXPECT_EQ(file->multinameKind(after), 0x07);
    EXPECT_EQ(file->multinameText(after), "after");
    EXPECT_EQ(file->namespaceName(after), "game");
    EXPECT_EQ(file->multinameKind(last), 0x07);
    EXPECT_EQ(file->multinameText(last), "last");
    EXPECT_EQ(file->namespaceName(last), "");
    // The generic was pushed right behind "after", so its index is one higher.
    EXPECT_EQ(file->multinameText(after + 1), "");  // the type name keeps no name

    ASSERT_EQ(file->classCount(), 1);
    TraitsHolder* hero = file->instance(0);
    ASSERT_EQ(hero->traits.size(), 3);
    EXPECT_EQ(hero->traits[0].kind, kTraitSlot);
    EXPECT_EQ(hero->traits[0].valueKind, kConstantInt);
    EXPECT_EQ(file->multinameText(hero->traits[0].index), "int");
    EXPECT_EQ(hero->traits[2].kind, kTraitGetter);
    EXPECT_EQ(file->classRecord(0)->index, 1);  // the cinit

    ASClass* cls = findClass("game", "Hero");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->instanceEntry, hero);
    EXPECT_EQ(cls->qualifiedName(), "game.Hero");
    EXPECT_EQ(file->findClass("game", "Hero"), cls);
    // Method 2 is `run`, whose body is 2 bytes long.
    ASSERT_NE(file->method(2), nullptr);
    EXPECT_EQ(file->method(2)->codeLength(), 2);
    // The init of the last script is the entry method, here number 4.
    EXPECT_EQ(file->entryMethod(), file->method(4));
    EXPECT_TRUE(file->method(0)->is(8) && file->method(0)->is(5) && cls->is(44));
}

// Int constants are read as unsigned encoded integers kept to 32 bits: a
// five-byte encoding of a negative number gives that number, a short one
// its unsigned value.
TEST_F(AbcFileTest, ReadsIntConstantsAsUnsigned) {
    AbcBuilder b;
    // 0x7F fills a single seven-bit group. A reader that extended the sign from the group's top
    // bit would return -1 in place of 127.
    b.ints = {-1000, 0x7F};
    AbcBytes block = b.write();
    RefPtr<AbcFile> file = load(block);
    ASSERT_TRUE(lastOk);
    EXPECT_EQ(file->intAt(1), -1000);
    EXPECT_EQ(file->intAt(2), 127);
}

// Two private x in two private namespaces differ; the same private x met
// twice shares one id; a public x shares the public id; a multiname whose
// set starts with a private namespace finds that namespace's id.
TEST_F(AbcFileTest, PrivateNamesGetIdsOfTheirOwn) {
    AbcBuilder b;
    // Both private namespaces have the same empty name, so their index is all that keeps them
    // apart.
    const uint32_t private1 = b.ns(0x05, "");
    const uint32_t private2 = b.ns(0x05, "");
    const uint32_t public3 = b.ns(0x16, "");
    const uint32_t x1 = b.qname(private1, "x");
    const uint32_t x2 = b.qname(private2, "x");
    const uint32_t x3 = b.qname(public3, "x");
    const uint32_t x1again = b.qname(private1, "x");
    // private2 stands first, so the lookup through this set has to end at x2's id rather than the
    // public one.
    b.namespaceSets = {{private2, public3}};
    kqtools::AbcMultiname viaSet;
    viaSet.kind = 0x09;
    viaSet.name = b.string("x");
    viaSet.ns = 1;
    b.multinames.push_back(viaSet);
    // Multinames count from 1, so the size right after a push is the index of the name just
    // pushed.
    const uint32_t setName = static_cast<uint32_t>(b.multinames.size());
    RefPtr<AbcFile> file = load(b.write());
    ASSERT_TRUE(lastOk) << host.all();

    EXPECT_NE(file->multinameId(x1), file->multinameId(x2));
    EXPECT_NE(file->multinameId(x1), file->multinameId(x3));
    EXPECT_NE(file->multinameId(x2), file->multinameId(x3));
    EXPECT_EQ(file->multinameId(x1), file->multinameId(x1again));
    // A public name has the id the registry gives that text, so it agrees between files; the
    // private ones do not match it.
    EXPECT_EQ(file->multinameId(x3), registry->internName("x", true));
    EXPECT_EQ(file->multinameId(setName), file->multinameId(x2));
    EXPECT_TRUE(file->isPrivateName(x1));
    EXPECT_FALSE(file->isPrivateName(x3));
    EXPECT_EQ(file->multinameText(x1), "x");
}

// More than 65535 namespaces: indexes keep every bit.
TEST_F(AbcFileTest, NamespaceIndexesAreNotTruncated) {
    AbcBuilder b;
    // Fills 70000 entries so that the next one is number 70001. Cut to 16 bits that would become
    // 70001 - 65536 = 4465, one of these nameless fillers.
    for (int i = 0; i < 70000; ++i) {
        b.namespaces.emplace_back(0x16, 0);
    }
    b.namespaces.emplace_back(0x16, b.string("far.away"));
    const uint32_t far = static_cast<uint32_t>(b.namespaces.size());
    const uint32_t name = b.qname(far, "Thing");
    // Sets store namespace indexes too, so the same large number is checked there.
    b.namespaceSets = {{far}};
    RefPtr<AbcFile> file = load(b.write());
    ASSERT_TRUE(lastOk) << host.all();
    EXPECT_EQ(file->multinameNamespace(name), 70001);
    EXPECT_EQ(file->namespaceName(name), "far.away");
    EXPECT_EQ((*file->namespaceSet(1))[0], 70001);
}

// A multiname with a namespace set names the package of the first
// namespace of the set that holds a class of its name, found once.
TEST_F(AbcFileTest, MultinamesFindTheirPackageThroughTheirSet) {
    // Defines game.Hero in the registry, which gives the lookups below a class to find.
    RefPtr<AbcFile> first = load(heroBlock().write());
    ASSERT_TRUE(lastOk);
    AbcBuilder b;
    const uint32_t pub = b.ns(0x16, "");
    const uint32_t other = b.ns(0x16, "other");
    const uint32_t game = b.ns(0x16, "game");
    // The two sets differ just in "game": the first can reach Hero, the second cannot.
    b.namespaceSets = {{pub, other, game}, {pub, other}};
    kqtools::AbcMultiname hero;
    hero.kind = 0x09;
    hero.name = b.string("Hero");
    hero.ns = 1;
    b.multinames.push_back(hero);
    hero.ns = 2;
    b.multinames.push_back(hero);
    RefPtr<AbcFile> file = load(b.write());
    ASSERT_TRUE(lastOk) << host.all();
    // The order of these checks matters. The namespace is 0 until namespaceName searches the set,
    // and after that the namespace found is kept in the multiname.
    EXPECT_EQ(file->multinameNamespace(1), 0);
    EXPECT_EQ(file->namespaceName(1), "game");
    EXPECT_EQ(file->multinameNamespace(1), static_cast<int32_t>(game));
    EXPECT_EQ(file->namespaceName(2), "");  // no namespace of that set holds it
    // A failed search stores no namespace, and the name still refers to its set.
    EXPECT_EQ(file->multinameNamespace(2), 0);
    EXPECT_EQ(file->multinameNamespaceSet(2), 2);
}

// The limit is on code length: the 3-byte init disappears on loading, while the 5-byte one stays
// until releaseScriptInits.
TEST_F(AbcFileTest, ScriptInitsShorterThanFourBytesAreRemoved) {
    AbcBuilder b;
    const uint32_t trivial = b.function(kReturnVoid);
    const uint32_t real = b.function(kLongerInit);
    // The trivial init is put last on purpose, because the last script decides the entry method.
    // Its removal leaves none, rather than falling back to the earlier script.
    b.scripts = {{real, {}}, {trivial, {}}};
    RefPtr<AbcFile> file = load(b.write());
    ASSERT_TRUE(lastOk) << host.all();
    EXPECT_EQ(file->method(trivial), nullptr);
    EXPECT_EQ(file->entryMethod(), nullptr);  // the last script's init was trivial
    ASSERT_NE(file->method(real), nullptr);
    file->releaseScriptInits();
    EXPECT_EQ(file->method(real), nullptr);
}

// A second block defining a class again keeps the first definition and
// drops the second's methods; in the compact form they are never read.
TEST_F(AbcFileTest, ClassDefinedTwiceKeepsTheFirst) {
    // Both rounds share one registry, so each uses a class name of its own. With the same name,
    // the first block of the compact round would already be a redefinition.
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "DoABC");
        AbcBytes block = heroBlock(compact ? "Compact" : "Plain").write();
        if (compact) {
            AbcBytes out;
            ASSERT_TRUE(kqtools::abcToCompact(block, out));
            block = out;
        }
        RefPtr<AbcFile> first = load(block, compact);
        ASSERT_TRUE(lastOk) << host.all();
        ASClass* cls = findClass("game", compact ? "Compact" : "Plain");
        ASSERT_NE(cls, nullptr);
        RefPtr<AbcFile> second = load(block, compact);
        ASSERT_TRUE(lastOk) << host.all();
        EXPECT_EQ(findClass("game", compact ? "Compact" : "Plain"), cls);
        // The class still points at the file that defined it first, not at the one loaded last.
        EXPECT_EQ(cls->file.get(), first.get());
        for (int32_t m = 0; m < 4; ++m) {  // iinit, cinit, method, getter
            EXPECT_NE(first->method(m), nullptr) << m;
            EXPECT_EQ(second->method(m), nullptr) << m;
        }
        EXPECT_NE(second->method(4), nullptr);  // the script init stays
        // The dropped class loses its instance traits along with its methods.
        EXPECT_EQ(second->instance(0)->traits.size(), 0);
    }
}

// The compact form of a block reads into the same model.
TEST_F(AbcFileTest, CompactFormReadsTheSameModel) {
    AbcBuilder b = heroBlock();
    // Bit 0x08 announces optional values and 0x80 parameter names; both lists are filled below so
    // that the comparison covers them.
    b.methods[2].flags = 0x88;
    b.methods[2].parameterTypes = {0, 0};
    // One default for two parameters belongs to the last one: int number 1, which is 7.
    b.methods[2].options = {{1, 0x03}};
    b.methods[2].parameterNames = {b.string("a"), b.string("b")};
    // Three registers are enough for `this` and the two parameters.
    b.bodies[2].localCount = 3;
    // The range 0 to 2 covers the whole 2-byte body, and the handler at 1 lies inside it.
    b.bodies[2].exceptions = {{0, 2, 1, 0, 0}};
    const AbcBytes block = b.write();
    AbcBytes compact;
    std::string error;
    ASSERT_TRUE(kqtools::abcToCompact(block, compact, &error)) << error;
    RefPtr<AbcFile> plain = load(block);
    ASSERT_TRUE(lastOk);
    // The same classes in a second context, so that neither is a redefinition.
    PlayerContext* other = new PlayerContext(nullptr);
    other->addRef();
    {
        // The inner scope lets `small` go before its context releases its script objects.
        RefPtr<AbcFile> small(new AbcFile(other, "test.swf"));
        ASSERT_TRUE(small->readCompact(compact.data(), static_cast<int64_t>(compact.size())))
            << host.all();
        ASSERT_EQ(small->methodCount(), plain->methodCount());
        for (int32_t i = 0; i < plain->methodCount(); ++i) {
            as_3_function* p = plain->method(i);
            as_3_function* c = small->method(i);
            // A method has to be missing in both files or in neither; a pair of missing ones has
            // nothing more to compare.
            ASSERT_EQ(p == nullptr, c == nullptr) << i;
            if (!p) {
                continue;
            }
            EXPECT_EQ(p->parameterCount, c->parameterCount);
            EXPECT_EQ(p->flags, c->flags);
            EXPECT_EQ(p->optionalValues.size(), c->optionalValues.size());
            EXPECT_EQ(p->parameterNames.size(), c->parameterNames.size());
            EXPECT_EQ(p->localCount, c->localCount);
            EXPECT_EQ(p->exceptions.size(), c->exceptions.size());
            // Stops the test on different lengths, so that memcmp stays inside both bodies.
            ASSERT_EQ(p->codeLength(), c->codeLength());
            EXPECT_EQ(0, std::memcmp(p->code(), c->code(), static_cast<size_t>(p->codeLength())));
        }
        EXPECT_EQ(small->instance(0)->traits.size(), plain->instance(0)->traits.size());
        EXPECT_EQ(small->multinameCount(), plain->multinameCount());
        EXPECT_NE(ClassRegistry::of(other)->findClass("game", "Hero", false), nullptr);
    }
    other->releaseScriptObjects();
    other->dropRef();
}

// Damaged blocks are refused with a log line naming the fault; the blocks
// read before keep their classes.
TEST_F(AbcFileTest, RefusesMalformedBlocksKeepingEarlierOnes) {
    RefPtr<AbcFile> good = load(heroBlock().write());
    ASSERT_TRUE(lastOk);
    // A different class name, so that a refused block can be told from the earlier good one:
    // Villain must be absent while Hero stays.
    const AbcBytes other = heroBlock("Villain").write();

    struct Case {
        const char* what;
        AbcBytes block;
        bool compact;
        const char* message;
    };
    std::vector<Case> cases;
    // Three kinds of damage in two forms, less the one the converter refuses, make 5 cases; the 7
    // built by hand below bring the list to 12.
    for (bool compact : {false, true}) {
        struct Damage {
            kqtools::AbcDamage damage;
            const char* message;
        } damages[] = {
            {kqtools::AbcDamage::kCountBeyondData, "method count"},
            {kqtools::AbcDamage::kIndexPastTable, "class name index"},
            {kqtools::AbcDamage::kTruncatedBody, compact ? "method body byte" : "code byte"},
        };
        for (const Damage& d : damages) {
            AbcBytes damaged;
            ASSERT_TRUE(kqtools::damageAbc(other, d.damage, damaged));
            if (compact) {
                AbcBytes out;
                if (d.damage == kqtools::AbcDamage::kTruncatedBody) {
                    // Cut the compact form itself inside its last body.
                    ASSERT_TRUE(kqtools::abcToCompact(other, out));
                    out.resize(out.size() - 4);
                } else {
                    // The converter may fail for the oversized count alone; for other damage it
                    // has to pass the fault on so that the reader meets it.
                    ASSERT_TRUE(kqtools::abcToCompact(damaged, out) ||
                                d.damage == kqtools::AbcDamage::kCountBeyondData);
                    if (d.damage == kqtools::AbcDamage::kCountBeyondData) {
                        continue;  // the converter refuses it before the reader could
                    }
                }
                damaged = out;
            }
            cases.push_back({"damaged", damaged, compact, d.message});
        }
    }
    {
        AbcBuilder b = heroBlock("Villain");
        // The block has methods 0 to 4, so 40 names none of them.
        b.bodies[1].method = 40;
        cases.push_back({"body of no method", b.write(), false, "method body's method index"});
        b = heroBlock("Villain");
        // The handler starts at byte 9 of a body that has 5.
        b.bodies[0].exceptions = {{0, 1, 9, 0, 0}};
        cases.push_back({"handler past the code", b.write(), false, "exception target"});
        b = heroBlock("Villain");
        // The method declares no parameters, so a single optional value is already too many.
        b.methods[0].flags = 0x08;
        b.methods[0].options = {{1, 0x03}};
        cases.push_back({"more options than parameters", b.write(), false, "optional values"});
        b = heroBlock("Villain");
        // The int pool holds one constant, so index 5 lies past it.
        b.instances[0].traits[0].valueIndex = 5;
        cases.push_back({"slot value past its pool", b.write(), false, "int pool"});
        b = heroBlock("Villain");
        // The copy names the same method as the first body, and a method may have one body.
        b.bodies.push_back(b.bodies[0]);
        cases.push_back({"second body", b.write(), false, "second body"});
        b = heroBlock("Villain");
        // No registers at all cannot hold two parameters.
        b.bodies[2].localCount = 0;
        b.methods[2].parameterTypes = {0, 0};
        cases.push_back({"registers fewer than parameters", b.write(), false, "registers"});
        AbcBytes cut = heroBlock("Villain").write();
        cut.resize(30);
        // This case asks for no more than the word that each refusal logs, since the exact message
        // depends on where byte 30 falls.
        cases.push_back({"cut in the pool", cut, false, "refused"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.compact ? " (compact): " : ": ") + c.message);
        // Cleared for each case, so the count of one line below belongs to this load alone.
        host.lines.clear();
        RefPtr<AbcFile> bad = load(c.block, c.compact);
        EXPECT_FALSE(lastOk);
        ASSERT_EQ(host.lines.size(), 1u);
        EXPECT_NE(host.lines[0].find("refused"), std::string::npos) << host.lines[0];
        EXPECT_NE(host.lines[0].find(c.message), std::string::npos) << host.lines[0];
        // A refused file ends up with no methods, not with those read before the fault.
        EXPECT_EQ(bad->methodCount(), 0);
        EXPECT_EQ(findClass("game", "Villain"), nullptr);
        EXPECT_NE(findClass("game", "Hero"), nullptr);
    }
    // Of all the blocks loaded so far, just the good one is counted by the registry.
    EXPECT_EQ(registry->fileCount(), 1);

    // A branch out of its body is the interpreter's to refuse: the reader
    // keeps the code as it is.
    AbcBytes branch;
    ASSERT_TRUE(kqtools::damageAbc(other, kqtools::AbcDamage::kBranchOutOfBody, branch));
    RefPtr<AbcFile> kept = load(branch);
    EXPECT_TRUE(lastOk) << host.all();
    ASSERT_NE(kept->method(0), nullptr);
    // The first opcode of the altered body comes through unchanged.
    EXPECT_EQ(kept->method(0)->code()[0], 0x10);
}

TEST_F(AbcFileTest, RegistryInternsNamesAndKeepsPackages) {
    // With true the text shares one public id; with false it gets an id apart from that one, as
    // private names need.
    const int32_t a = registry->internName("speed", true);
    EXPECT_EQ(registry->internName("speed", true), a);
    const int32_t own = registry->internName("speed", false);
    EXPECT_NE(own, a);
    EXPECT_EQ(registry->nameText(own), "speed");
    EXPECT_EQ(&registry->nameText(own), &registry->nameText(a));  // one interned text
    // An id of -1 gives an empty text, so callers may pass on a failed lookup.
    EXPECT_EQ(registry->nameText(-1), "");
    // The flag decides whether a missing package is created: the first call finds nothing, the
    // second makes it, and the third returns that same package.
    EXPECT_EQ(registry->findPackage("flash.events", false), nullptr);
    ASPackage* package = registry->findPackage("flash.events", true);
    EXPECT_EQ(registry->findPackage("flash.events", false), package);
    // The package exists by now but has no such class, so the lookup still gives null.
    EXPECT_EQ(registry->findClass("flash.events", "Event", true), nullptr);
    // A native class added to a package is found by its qualified name.
    RefPtr<ASClass> event(new ASClass(context, "Event", nullptr, ASValue(), false));
    package->addClass(event.get());
    EXPECT_EQ(registry->findClass("flash.events", "Event", true), event.get());
    // Looking the class up with true has marked it initialised, although it has no script code to
    // run.
    EXPECT_TRUE(event->initialised);
    EXPECT_EQ(event->qualifiedName(), "flash.events.Event");

    // Finding a class with initialisation runs it once, super class first.
    RefPtr<AbcFile> file = load(heroBlock().write());
    ASSERT_TRUE(lastOk);
    ASClass* hero = registry->findClass("game", "Hero", true);
    ASSERT_NE(hero, nullptr);
    EXPECT_TRUE(hero->initialised);
    // Method 0 is the block's iinit, which becomes the class's constructor.
    EXPECT_EQ(hero->constructorFunction.get(), file->method(0));
    ASSERT_EQ(hero->classChain.size(), 1);
    // A class counts as a subclass of itself.
    EXPECT_TRUE(hero->isSubclassOf(hero));
}

}  // namespace
}  // namespace swf
