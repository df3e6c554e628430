// The reader on a movie made by an independent compiler (Debian's haxe): the
// DoABC tag through the movie's tag walk, and the compact form of the same
// block, must give the same model; swf_compile's copies of the block (whole,
// compact, damaged) meet the reader too.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kqtools/abc_writer.h"
#include "swf_source.h"
#include "ui/movie/movie_stream.h"
#include "ui/movie/sprite_definition.h"
#include "ui/script/abc_file.h"
#include "ui/script/class_registry.h"
#include "ui/script/host.h"

namespace swf {
namespace {

std::vector<uint8_t> readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct ErrorLog : HostInterface {
    void log(int32_t, const char* text) override { text_ += text; }
    std::string text_;
};

// A context whose script objects are let go at the end.
struct Context {
    Context() {
        context = new PlayerContext(nullptr);
        context->addRef();
    }
    ~Context() {
        context->releaseScriptObjects();
        context->dropRef();
    }
    ClassRegistry* registry() { return ClassRegistry::of(context); }
    PlayerContext* context;
};

class HaxeMovieTest : public ::testing::Test {
protected:
    void SetUp() override {
        setHostInterface(&log);
        movie = readFile(UI_ABC_LAYOUT_MOVIE);
        ASSERT_GT(movie.size(), 100u) << UI_ABC_LAYOUT_MOVIE;
        writeFirstAbc();
    }

    // A raw block beside the haxe movie defining first.First, for <abc file=>.
    static void writeFirstAbc() {
        kqtools::AbcBuilder b;
        kqtools::AbcInstance record;
        record.name = b.qname(b.ns(0x16, "first"), "First");
        record.iinit = b.function({0xD0, 0x30, 0x47});
        b.instances = {record};
        b.classes = {{b.function({0xD0, 0x30, 0x47}), {}}};
        const kqtools::AbcBytes block = b.write();
        const std::string path = UI_ABC_LAYOUT_MOVIE;
        const std::string target = path.substr(0, path.rfind('/')) + "/first.abc";
        const std::string part = target + ".part" + std::to_string(::getpid());
        {
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(block.size()));
        }
        std::rename(part.c_str(), target.c_str());
    }
    void TearDown() override { setHostInterface(nullptr); }

    // The movie's tags walked as the player does, ABC blocks into `definition`.
    void loadTags(const std::vector<uint8_t>& bytes, SpriteDefinition* definition) {
        MovieSource source;
        ASSERT_TRUE(source.openMemory(bytes.data(), static_cast<int32_t>(bytes.size())));
        MovieStream& stream = source.stream();
        for (;;) {
            const int32_t code = stream.openTag();
            if (code <= 0) {
                break;
            }
            if (code == kqtools::kTagDoAbc || code == kqtools::kTagCompactAbc) {
                readAbcTag(stream, definition, code == kqtools::kTagCompactAbc);
            }
            stream.closeTag();
        }
    }

    ErrorLog log;
    std::vector<uint8_t> movie;
};

// A movie compiled from source whose <abc> elements name the haxe movie.
std::vector<uint8_t> compileWithHaxeBlock(const std::string& tags) {
    const std::string path = UI_ABC_LAYOUT_MOVIE;
    const size_t slash = path.rfind('/');
    const std::string xml = "<movie version=\"11\"><frame>" + tags + "</frame></movie>";
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(kqtools::compileSwfSource(xml, path.substr(0, slash), out, error)) << error;
    return out;
}

AbcFile* onlyBlock(SpriteDefinition* definition) {
    return definition->abcBlockCount() == 1 ? static_cast<AbcFile*>(definition->abcBlock(0))
                                            : nullptr;
}

TEST_F(HaxeMovieTest, DoAbcAndCompactFormsGiveTheSameModel) {
    Context plain;
    RefPtr<SpriteDefinition> plainMovie(new SpriteDefinition());
    plainMovie->setContext(plain.context, plain.context);
    loadTags(movie, plainMovie.get());
    AbcFile* a = onlyBlock(plainMovie.get());
    ASSERT_NE(a, nullptr) << log.text_;
    EXPECT_EQ(plainMovie->abcBlockName(0), "haxe");

    // The same block as swf_compile writes it in tag 300.
    Context small;
    RefPtr<SpriteDefinition> smallMovie(new SpriteDefinition());
    smallMovie->setContext(small.context, small.context);
    loadTags(compileWithHaxeBlock(R"(<abc movie="abc_layout.swf" form="compact" name="small"/>)"),
             smallMovie.get());
    AbcFile* b = onlyBlock(smallMovie.get());
    ASSERT_NE(b, nullptr) << log.text_;
    EXPECT_EQ(smallMovie->abcBlockName(0), "small");

    // The classes haxe wrote, in their packages.
    for (const char* name : {"Base", "Derived", "Other", "Main"}) {
        ASClass* x = plain.registry()->findClass("", name, false);
        ASClass* y = small.registry()->findClass("", name, false);
        ASSERT_NE(x, nullptr) << name;
        ASSERT_NE(y, nullptr) << name;
        EXPECT_EQ(x->instanceEntry->traits.size(), y->instanceEntry->traits.size()) << name;
        EXPECT_EQ(x->qualifiedName(), name);
    }
    ASClass* derived = plain.registry()->findClass("", "Derived", false);
    EXPECT_EQ(derived->superClass(), plain.registry()->findClass("", "Base", false));

    ASSERT_EQ(a->methodCount(), b->methodCount());
    ASSERT_EQ(a->multinameCount(), b->multinameCount());
    for (int32_t i = 0; i < a->multinameCount(); ++i) {
        EXPECT_EQ(a->multinameWord(i), b->multinameWord(i)) << i;
        EXPECT_EQ(a->multinameText(i), b->multinameText(i)) << i;
        EXPECT_EQ(a->isPrivateName(i), b->isPrivateName(i)) << i;
    }
    int32_t bodies = 0;
    for (int32_t i = 0; i < a->methodCount(); ++i) {
        as_3_function* x = a->method(i);
        as_3_function* y = b->method(i);
        ASSERT_EQ(x == nullptr, y == nullptr) << i;
        if (x == nullptr) {
            continue;
        }
        EXPECT_EQ(x->parameterCount, y->parameterCount) << i;
        EXPECT_EQ(x->exceptions.size(), y->exceptions.size()) << i;
        ASSERT_EQ(x->codeLength(), y->codeLength()) << i;
        EXPECT_EQ(0, std::memcmp(x->code(), y->code(), static_cast<size_t>(x->codeLength())));
        bodies += x->hasBody() ? 1 : 0;
    }
    EXPECT_GT(bodies, 5);
    ASSERT_NE(a->entryMethod(), nullptr);
    EXPECT_EQ(a->entryMethod()->codeLength(), b->entryMethod()->codeLength());

    // haxe puts -1000000 into the int pool in five bytes: read as an
    // unsigned encoded integer kept to 32 bits, it is that number again.
    bool found = false;
    for (int32_t i = 1; i < a->intCount(); ++i) {
        found = found || a->intAt(i) == -1000000;
    }
    EXPECT_TRUE(found);
}

// A whole haxe movie copied by swf_compile with its DoABC tag rewritten as
// tag 300: the same tags otherwise, the same frames, the same classes.
TEST_F(HaxeMovieTest, CopiedMovieCarriesTheCompactTag) {
    const std::vector<uint8_t> copy =
        compileWithHaxeBlock(R"(</frame><copy movie="abc_layout.swf" abc="compact"/><frame>)");
    auto codes = [](const std::vector<uint8_t>& bytes, uint16_t& frames) {
        std::vector<int32_t> out;
        MovieSource source;
        EXPECT_TRUE(source.openMemory(bytes.data(), static_cast<int32_t>(bytes.size())));
        frames = source.header().frameCount;
        for (int32_t code; (code = source.stream().openTag()) > 0;) {
            out.push_back(code);
            source.stream().closeTag();
        }
        return out;
    };
    uint16_t haxeFrames = 0, copyFrames = 0;
    std::vector<int32_t> haxeTags = codes(movie, haxeFrames);
    std::vector<int32_t> copyTags = codes(copy, copyFrames);
    // The copied tags sit between the source's two empty frames.
    ASSERT_EQ(copyTags.size(), haxeTags.size() + 2);
    EXPECT_EQ(copyFrames, haxeFrames + 2);
    for (size_t i = 0; i < haxeTags.size(); ++i) {
        EXPECT_EQ(copyTags[i + 1], haxeTags[i] == kqtools::kTagDoAbc ? kqtools::kTagCompactAbc
                                                                     : haxeTags[i])
            << i;
    }
    Context c;
    RefPtr<SpriteDefinition> definition(new SpriteDefinition());
    definition->setContext(c.context, c.context);
    loadTags(copy, definition.get());
    ASSERT_NE(onlyBlock(definition.get()), nullptr) << log.text_;
    EXPECT_EQ(definition->abcBlockName(0), "haxe");
    EXPECT_NE(c.registry()->findClass("", "Derived", false), nullptr);
}

// A tag cut before its name ends is logged and dropped; so is a block cut
// by its tag's end. The blocks before them stay.
TEST_F(HaxeMovieTest, CutTagsAreLoggedAndDropped) {
    const struct {
        const char* tag;
        const char* message;
    } cases[] = {
        {R"(<raw code="82">01 00 00 00 68 61</raw>)", "DoABC tag at"},
        {R"(<raw code="300">01</raw>)", "compact ABC tag at"},
        {R"(<raw code="82" length="400">01 00 00 00 00 10 00 2e 00</raw>)", "refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        log.text_.clear();
        Context ctx;
        RefPtr<SpriteDefinition> definition(new SpriteDefinition());
        definition->setContext(ctx.context, ctx.context);
        loadTags(compileWithHaxeBlock(std::string(R"(<abc file="first.abc"/>)") + c.tag),
                 definition.get());
        EXPECT_EQ(definition->abcBlockCount(), 1);
        EXPECT_NE(ctx.registry()->findClass("first", "First", false), nullptr);
        EXPECT_NE(log.text_.find(c.message), std::string::npos) << log.text_;
    }
}

// swf_compile's malformed variants of the haxe block: each is refused with
// a log line and leaves the block read before it in place, except the
// branch out of its body, which only the interpreter can see.
TEST_F(HaxeMovieTest, DamagedCopiesAreRefusedAndEarlierBlocksStay) {
    struct Case {
        const char* damage;
        const char* form;
        const char* message;  // empty: the block is accepted
    } cases[] = {
        {"count", "doabc", "method count"},
        {"index", "doabc", "class name index"},
        {"truncate", "doabc", "code byte count"},
        {"index", "compact", "class name index"},
        {"branch", "doabc", ""},
        {"branch", "compact", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.damage) + " " + c.form);
        log.text_.clear();
        Context ctx;
        RefPtr<SpriteDefinition> definition(new SpriteDefinition());
        definition->setContext(ctx.context, ctx.context);
        // A first block defining a class of its own, then the damaged copy.
        loadTags(compileWithHaxeBlock(std::string(R"(<abc file="first.abc"/>)")), definition.get());
        loadTags(compileWithHaxeBlock(std::string(R"(<abc movie="abc_layout.swf" damage=")") +
                                      c.damage + "\" form=\"" + c.form + "\"/>"),
                 definition.get());
        const bool accepted = c.message[0] == '\0';
        ASSERT_EQ(definition->abcBlockCount(), accepted ? 2 : 1) << log.text_;
        EXPECT_NE(ctx.registry()->findClass("first", "First", false), nullptr);
        EXPECT_EQ(ctx.registry()->findClass("", "Derived", false) != nullptr, accepted);
        if (!accepted) {
            EXPECT_NE(log.text_.find("refused"), std::string::npos) << log.text_;
            EXPECT_NE(log.text_.find(c.message), std::string::npos) << log.text_;
        } else {
            EXPECT_EQ(log.text_, "");
        }
    }
}

}  // namespace
}  // namespace swf
