// Loader and LoaderInfo: URL resolution and parameters, movies that are
// children at once, pictures shown and "complete" sent at the next advance
// from the root's load queue, failed and refused loads, unload; and the
// BitmapData a class bound to a library picture makes.
#include <fstream>
#include <iterator>

#include "classlib_fixture.h"
#include "kqtools/test_host.h"
#include "platform/image.h"
#include "swf_source.h"
#include "ui/classlib/bitmap_classes.h"
#include "ui/classlib/library_objects.h"
#include "ui/classlib/loader_classes.h"
#include "ui/display/root.h"
#include "ui/movie/bitmap_definition.h"
#include "ui/script/as3_runtime.h"
#include "ui/script/image.h"
#include "ui/script/timeline.h"
#include "ui/script_objects/standard_members.h"

namespace swf {
namespace {

// Type strings of the events heard so far, in order of arrival. The listener is a plain function
// with no state of its own, so its record has to be global; the fixture's constructor empties it,
// and a test that loads several times clears it between steps.
std::vector<std::string> gEvents;

// Called by the script runtime for each event. A call without an event object still adds an entry,
// the text of an undefined value, so a stray call shows up in the count and in the comparison with
// "complete".
void completeListener(FunctionCall& call) {
    ASObject* event = call.arg(0).getObject();
    ASValue type;
    if (event != nullptr) {
        event->getStandardMember(kMemberType, type);
    }
    gEvents.push_back(type.toString().c_str());
}

// Makes an opaque white PNG of the given size and returns its file bytes. The writer takes a path,
// so the picture goes through a temporary file, which is removed before returning; calls can
// therefore share one file name.
std::vector<uint8_t> pngBytes(int width, int height) {
    platform::Image picture;
    picture.width = width;
    picture.height = height;
    // The cast comes first so that the whole product is computed as size_t: 6 x 2 pixels give 48
    // bytes. With 255 everywhere, alpha is full too.
    picture.rgba.assign(static_cast<size_t>(width) * height * 4, 255);
    const std::string path = ::testing::TempDir() + "loader_picture.png";
    EXPECT_TRUE(platform::WritePng(path, picture));
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return bytes;
}

// Pictures typed out byte by byte from the formats' published layouts, not
// written by any writer of ours: a 24-bit BMP of 3 x 2 pixels and an
// uncompressed true-colour TGA of 5 x 1 without footer.
std::vector<uint8_t> handMadeBmp() {
    // clang-format off
    std::vector<uint8_t> b = {
        'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,           // file header
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,         // size, 3 x 2, 24 bits
        0, 0, 0, 0, 24, 0, 0, 0, 0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0};
    // clang-format on
    b.resize(78, 0x80);  // two rows of 9 colour bytes padded to 12
    // 54 header bytes and 2 rows of 12 make the 78 bytes that the header states; BMP rows are
    // padded to a multiple of four.
    return b;
}
// An 18-byte header followed by 5 x 3 colour bytes, 33 in all. The resize fills only the bytes it
// adds, so the header stays as typed.
std::vector<uint8_t> handMadeTga() {
    std::vector<uint8_t> t = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 1, 0, 24, 0};
    t.resize(18 + 5 * 3, 0x40);
    return t;
}

// A one-frame movie with a single named child, by which a test can tell that the first frame has
// been played. Edges are in twentieths of a pixel: 200 units span the 10 pixels of the bounds.
constexpr char kMenuMovie[] = R"(<movie rate="10" width="100" height="50">
  <shape id="1" form="1" bounds="0 0 10 10">
    <fill type="solid" color="00FF00"/>
    <edges>
      <move x="0" y="0" fill0="1"/>
      <to dx="200" dy="0"/>
      <to dx="0" dy="200"/>
      <to dx="-200" dy="0"/>
      <to dx="0" dy="-200"/>
    </edges>
  </shape>
  <frame>
    <place depth="1" id="1" name="square"/>
  </frame>
</movie>)";

// Puts a recording host with a small set of files in place of the fixture's own host and adds a
// root whose load queue the tests drive by hand. Loads go through the script members, as a movie
// would make them, while the results are read from the native objects.
struct LoaderTest : ClassLibraryTest {
    LoaderTest() : stage(new Root(ui.context, ui.root, 30)) {
        gEvents.clear();
        setHostInterface(&files);
        // Relative URLs are joined to this folder, which is why the files below are stored under
        // "ui/" while the tests ask for plain names.
        ui.context->setWorkingDirectory(SwfString("ui/"));
        kqtools::Bytes movie;
        std::string error;
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_TRUE(kqtools::compileSwfSource(kMenuMovie, ".", movie, error)) << error;
        files.addFile("ui/menu.swf", std::vector<uint8_t>(movie.begin(), movie.end()));
        files.addFile("ui/wide.png", pngBytes(6, 2));
        files.addFile("ui/tall.png", pngBytes(3, 5));
        // The URL makes this a picture and the file does open, so the load fails only when its
        // content is read.
        files.addFile("ui/junk.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
        files.addFile("ui/hand.bmp", handMadeBmp());
        files.addFile("ui/hand.tga", handMadeTga());
    }
    // The body runs before the members are destroyed, so the host pointer no longer refers to
    // `files` when that object goes away.
    ~LoaderTest() override { setHostInterface(&ui.host); }

    // Makes a Loader through its script class and listens on its contentLoaderInfo, where
    // "complete" is sent, not on the loader itself. Listeners of several loaders all write to
    // gEvents, so counts there are totals over every loader of the test.
    RefPtr<ASObject> newLoader() {
        RefPtr<ASObject> loader = construct("flash.display", "Loader", {});
        EXPECT_TRUE(loader && loader->is(ASLoader::kClassId));
        if (loader) {
            RefPtr<ASObject> listener(new ASCppFunction(ui.context, completeListener));
            callMember(info(loader.get()), "addEventListener",
                       {str("complete"), ASValue::object(listener.get())});
        }
        return loader;
    }
    ASObject* info(ASObject* loader) { return member(loader, "contentLoaderInfo").getObject(); }
    // The loader takes its address from a URLRequest object, not from a string, so one is built
    // for each call.
    void load(ASObject* loader, const char* url) {
        RefPtr<ASObject> request = construct("flash.net", "URLRequest", {str(url)});
        callMember(loader, "load", {ASValue::object(request.get())});
    }
    void advance() { advanceRoot(stage.get(), 0.1f); }
    // An unchecked cast: pass only objects from newLoader, which has tested the class.
    static ASLoader* asLoader(ASObject* loader) { return static_cast<ASLoader*>(loader); }
    // Looks for a part of a line among everything logged since `lines` was last cleared; clear it
    // first when an earlier load may have logged the same text.
    bool logged(const char* part) const {
        for (const std::string& line : files.lines) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // Declared before `stage`, so it is built earlier and destroyed later than the root that loads
    // through it.
    kqtools::TestHost files;
    RefPtr<Root> stage;
};

// Needs no fixture: resolving works on the two strings alone and touches neither a host nor a
// runtime.
TEST(LoaderUrl, ResolvesAgainstTheMovieFolderAndKeepsTwoPartParameters) {
    struct Case {
        const char* text;
        const char* url;
        // An ordered list and not a map, so the comparison also checks the order of the parameters
        // and would notice a duplicate.
        std::vector<std::pair<std::string, std::string>> parameters;
        bool refused;
    };
    // The text is cut at its first '?', so "q=1?2" keeps the second one in the value. The rest is
    // split at '&', and a piece counts only if it has exactly two parts around '=': "bad" has one
    // and "a=b=c" three, so both are dropped, while "=v" and "k=" pass with an empty half. One
    // step up from "ui/" is accepted and two are refused; the joined text is not shortened.
    // Parameters are read even from a refused URL.
    const Case cases[] = {
        {"menu.swf?lang=fr&x=1&bad&a=b=c", "ui/menu.swf", {{"lang", "fr"}, {"x", "1"}}, false},
        {"menu.swf?", "ui/menu.swf", {}, false},
        {"menu.swf?=v&&k=", "ui/menu.swf", {{"", "v"}, {"k", ""}}, false},
        {"a.png?q=1?2", "ui/a.png", {{"q", "1?2"}}, false},
        {"../top.swf", "ui/../top.swf", {}, false},
        // Absolute, drive and scheme forms keep their text but open nothing.
        {"/etc/menu.swf", "/etc/menu.swf", {}, true},
        {"C:\\menu.swf", "C:\\menu.swf", {}, true},
        {"c:menu.swf?x=1", "c:menu.swf", {{"x", "1"}}, true},
        {"../../secret.png", "ui/../../secret.png", {}, true},
        {"", "ui/", {}, false},
    };
    for (const Case& c : cases) {
        LoaderRequest request;
        resolveLoaderUrl(SwfString("ui/"), SwfString(c.text), request);
        EXPECT_STREQ(request.url.c_str(), c.url) << c.text;
        EXPECT_EQ(request.refused, c.refused) << c.text;
        std::vector<std::pair<std::string, std::string>> got;
        for (const LoaderParameter& p : request.parameters) {
            got.emplace_back(p.name.c_str(), p.value.c_str());
        }
        EXPECT_EQ(got, c.parameters) << c.text;
    }
    // A movie with no folder joins nothing.
    LoaderRequest bare;
    resolveLoaderUrl(SwfString(), SwfString("menu.swf"), bare);
    EXPECT_STREQ(bare.url.c_str(), "menu.swf");
}

// ".swf" is looked for anywhere in the URL, folder names included, and wins over ".xml":
// "ui/a.swf.xml" is a movie. Without either text the URL counts as a picture, which covers ".SWF"
// and even a bare folder.
TEST(LoaderUrl, KindIsACaseSensitiveSubstring) {
    const std::pair<const char*, LoaderUrlKind> cases[] = {
        {"ui/menu.swf", LoaderUrlKind::kMovie},       {"ui/menu.SWF", LoaderUrlKind::kPicture},
        {"ui/a.swf.xml", LoaderUrlKind::kMovie},      {"ui/data.xml", LoaderUrlKind::kNothing},
        {"ui/x.swfy/pic.png", LoaderUrlKind::kMovie}, {"ui/", LoaderUrlKind::kPicture},
    };
    for (const auto& [url, kind] : cases) {
        EXPECT_EQ(loaderUrlKind(SwfString(url)), kind) << url;
    }
}

TEST_F(LoaderTest, MovieIsAChildAtOnceAndCompleteComesAtTheNextAdvance) {
    RefPtr<ASObject> loader = newLoader();
    load(loader.get(), "menu.swf?lang=fr&x=1&bad&a=b=c");
    ASLoader* l = asLoader(loader.get());
    EXPECT_STREQ(l->url().c_str(), "ui/menu.swf");
    // One open for the whole load, under the joined path and without the query.
    EXPECT_EQ(files.openCount("ui/menu.swf"), 1);
    ASSERT_NE(l->content(), nullptr);
    EXPECT_EQ(l->numChildren(), 1);
    EXPECT_EQ(l->getChildAt(0), l->content());
    // The script property and the native accessor must give the same object.
    EXPECT_EQ(member(loader.get(), "content").getObject(), l->content());
    // The loaded movie is its own root and played its first frame.
    EXPECT_EQ(l->content()->getRootMovie(), l->content());
    EXPECT_NE(static_cast<sprite*>(l->content())->getChildByName(SwfString("square")), nullptr);

    ASObject* parameters = member(info(loader.get()), "parameters").getObject();
    ASSERT_NE(parameters, nullptr);
    EXPECT_STREQ(member(parameters, "lang").toString().c_str(), "fr");
    EXPECT_STREQ(member(parameters, "x").toString().c_str(), "1");
    // Counting the members proves that "bad" and "a=b=c" left nothing behind, which looking up the
    // two good names could not show.
    SwfArray<ASValue> names;
    parameters->enumerateMembers(names);
    EXPECT_EQ(names.size(), 2);
    EXPECT_EQ(member(info(loader.get()), "loader").getObject(), loader.get());
    EXPECT_EQ(member(info(loader.get()), "content").getObject(), l->content());

    // The movie is already a child, but its event waits in the root's queue.
    EXPECT_TRUE(gEvents.empty());
    advance();
    EXPECT_EQ(gEvents, std::vector<std::string>{"complete"});
    // The record has left the queue, so a further advance sends nothing again.
    advance();
    EXPECT_EQ(gEvents.size(), 1u);
}

// Scripts wait for "complete" to go on, so a load that gives nothing must still send it, exactly
// once, and leave the loader empty.
TEST_F(LoaderTest, FailedAndRefusedLoadsStillCompleteWithNoContent) {
    struct Case {
        const char* url;
        const char* log;
    };
    // Three ways to fail after the URL is accepted (no such movie, no such picture, a file that is
    // no picture), then three URLs refused before anything is opened.
    const Case cases[] = {
        {"missing.swf", "can't open 'ui/missing.swf'"},
        {"missing.png", "picture 'ui/missing.png' can't be opened"},
        {"junk.png", "no picture this runtime reads"},
        {"/etc/menu.swf", "Loader refused '/etc/menu.swf'"},
        {"../../menu.swf", "Loader refused"},
        {"C:pic.png", "Loader refused 'C:pic.png'"},
    };
    for (const Case& c : cases) {
        // All rows share one fixture, so events and log lines of the row before must go first.
        gEvents.clear();
        files.lines.clear();
        RefPtr<ASObject> loader = newLoader();
        load(loader.get(), c.url);
        EXPECT_EQ(asLoader(loader.get())->numChildren(), 0) << c.url;
        // Checked before the advance: the failure is found and logged inside load, and only the
        // event is put off.
        EXPECT_TRUE(logged(c.log)) << c.url;
        advance();
        EXPECT_EQ(gEvents, std::vector<std::string>{"complete"}) << c.url;
        EXPECT_EQ(asLoader(loader.get())->content(), nullptr) << c.url;
    }
    // Nothing outside the folders reached the host.
    EXPECT_EQ(files.openCount("/etc/menu.swf"), 0);
    // "ui/../../menu.swf" shortens to this path, so an open after shortening would be counted
    // here.
    EXPECT_EQ(files.openCount("../menu.swf"), 0);
}

TEST_F(LoaderTest, XmlLoadsNothingAndSendsNothing) {
    RefPtr<ASObject> loader = newLoader();
    load(loader.get(), "menu.swf");
    // Delivers the movie's own "complete" now, so that whatever is recorded after the clear could
    // come only from the XML load.
    advance();
    gEvents.clear();
    load(loader.get(), "strings.xml?lang=de");
    // The previous content still goes, and the new parameters are set.
    EXPECT_EQ(asLoader(loader.get())->numChildren(), 0);
    ASObject* parameters = member(info(loader.get()), "parameters").getObject();
    EXPECT_STREQ(member(parameters, "lang").toString().c_str(), "de");
    advance();
    // A second advance shows that the event is absent and not merely late.
    advance();
    EXPECT_TRUE(gEvents.empty());
}

// A load removes the content it finds. The first picture is still queued when the second load of
// the same loader runs, so there is nothing to remove and both end up as children.
TEST_F(LoaderTest, TwoPictureLoadsKeepBothBitmapsAndCompleteInOrder) {
    RefPtr<ASObject> loader = newLoader();
    RefPtr<ASObject> other = newLoader();
    load(loader.get(), "wide.png");
    load(other.get(), "menu.swf");
    load(loader.get(), "tall.png");
    ASLoader* l = asLoader(loader.get());
    // Pictures show only at the next advance.
    EXPECT_EQ(l->numChildren(), 0);
    // The queue belongs to the root and not to a loader: it holds one record per load in call
    // order, including the movie of the other loader, which is marked as loaded already.
    ASSERT_EQ(stage->loadQueue.size(), 3);
    EXPECT_STREQ(stage->loadQueue.at(0).url.c_str(), "ui/wide.png");
    EXPECT_EQ(stage->loadQueue.at(1).loaded, 1);
    advance();
    // One advance empties the whole queue. gEvents holds only types, so the order of the pictures
    // is checked through the children: 6 x 2 at index 0, 3 x 5 at index 1.
    EXPECT_EQ(gEvents.size(), 3u);
    EXPECT_EQ(stage->loadQueue.size(), 0);
    ASSERT_EQ(l->numChildren(), 2);
    const std::pair<int, int> sizes[] = {{6, 2}, {3, 5}};
    for (int i = 0; i < 2; ++i) {
        Character* shown = l->getChildAt(i);
        ASSERT_TRUE(shown->is(BitmapCharacter::kClassId));
        auto* bitmap = static_cast<BitmapCharacter*>(shown);
        ASSERT_TRUE(bitmap->bitmapData);
        EXPECT_EQ(bitmap->bitmapData->width, sizes[i].first);
        EXPECT_EQ(bitmap->bitmapData->height, sizes[i].second);
        // The character's rectangle is in pixels here, equal to the bitmap's size.
        EXPECT_FLOAT_EQ(bitmap->rectangle.xMax, static_cast<float>(sizes[i].first));
        EXPECT_FLOAT_EQ(bitmap->rectangle.yMax, static_cast<float>(sizes[i].second));
    }
    // With two children, content is the picture shown last.
    EXPECT_EQ(l->content(), l->getChildAt(1));
}

// The PNG comes from the platform's writer while the other two are typed by hand, so a mistake
// shared by writer and reader could not hide in those two rows.
TEST_F(LoaderTest, PictureKindsTakeTheSizeTheirFilesGive) {
    const struct {
        const char* url;
        int width;
        int height;
    } cases[] = {{"wide.png", 6, 2}, {"hand.bmp", 3, 2}, {"hand.tga", 5, 1}};
    for (const auto& c : cases) {
        RefPtr<ASObject> loader = newLoader();
        load(loader.get(), c.url);
        advance();
        Character* shown = asLoader(loader.get())->content();
        ASSERT_TRUE(shown != nullptr && shown->is(BitmapCharacter::kClassId)) << c.url;
        ASBitmapData* data = static_cast<BitmapCharacter*>(shown)->bitmapData.get();
        ASSERT_NE(data, nullptr) << c.url;
        EXPECT_EQ(data->width, c.width) << c.url;
        EXPECT_EQ(data->height, c.height) << c.url;
        // The script property has to agree with the native field.
        EXPECT_DOUBLE_EQ(member(data, "width").toNumber(), c.width) << c.url;
    }
}

TEST_F(LoaderTest, SecondLoadRemovesTheContentFirstAndUnloadKeepsParameters) {
    RefPtr<ASObject> loader = newLoader();
    ASLoader* l = asLoader(loader.get());
    load(loader.get(), "menu.swf?a=1");
    // Holds the movie beyond its removal, so that its parent can still be asked for below.
    RefPtr<Character> first(l->content());
    ASSERT_TRUE(first);
    // Content is removed before the new file is opened, so even a load that fails leaves the
    // loader empty. The parameters are replaced, not merged: "a" goes and "b" comes.
    load(loader.get(), "missing.swf?b=2");
    EXPECT_EQ(l->numChildren(), 0);
    EXPECT_EQ(first->parent(), nullptr);
    ASObject* parameters = member(info(loader.get()), "parameters").getObject();
    EXPECT_TRUE(member(parameters, "a").isUndefined());
    EXPECT_STREQ(member(parameters, "b").toString().c_str(), "2");

    load(loader.get(), "menu.swf?c=3");
    ASSERT_NE(l->content(), nullptr);
    callMember(loader.get(), "unload", {});
    EXPECT_EQ(l->numChildren(), 0);
    EXPECT_EQ(l->content(), nullptr);
    // Read through the object fetched before this load, so a load refills the same parameters
    // object. Unload leaves both it and the URL alone.
    EXPECT_STREQ(member(parameters, "c").toString().c_str(), "3");
    EXPECT_STREQ(l->url().c_str(), "ui/menu.swf");
    advance();
    // The three loads' completions only: unload sends nothing.
    EXPECT_EQ(gEvents.size(), 3u);
}

TEST_F(LoaderTest, WrongThisAndNoRequestAreHandled) {
    // A "this" that is not a Loader does nothing.
    RefPtr<ASObject> loader = newLoader();
    // Takes the method off the loader as a value, so that it can be called with the HUD as its
    // "this".
    ASValue loadMethod = member(loader.get(), "load");
    RefPtr<ASObject> request = construct("flash.net", "URLRequest", {str("menu.swf")});
    callValue(loadMethod, ui.hud, {ASValue::object(request.get())});
    EXPECT_EQ(files.openCount("ui/menu.swf"), 0);
    EXPECT_EQ(stage->loadQueue.size(), 0);
    // An argument that is no URLRequest loads the folder itself as a
    // picture, which fails and still completes.
    callMember(loader.get(), "load", {str("menu.swf")});
    // The string is not used as an address. The URL stays empty and joins to the folder alone,
    // which counts as a picture.
    EXPECT_STREQ(asLoader(loader.get())->url().c_str(), "ui/");
    advance();
    EXPECT_EQ(gEvents, std::vector<std::string>{"complete"});
}

TEST_F(LoaderTest, QueuedLoaderSurvivesACollectionUntilItCompletes) {
    RefPtr<ASObject> loader = newLoader();
    WeakPtr<ASObject> weak(loader.get());
    load(loader.get(), "wide.png");
    // Drops the test's own reference, so from here the queued record has to keep the loader alive
    // through the collection.
    loader.reset();
    stage->collectNow();
    ASSERT_NE(weak.get(), nullptr);
    advance();
    EXPECT_EQ(gEvents, std::vector<std::string>{"complete"});
    // A root that dies with records queued lets them go uncompleted.
    RefPtr<ASObject> again = newLoader();
    load(again.get(), "tall.png");
    stage.reset();
    // Still the one event of the first loader; the second never gets its own.
    EXPECT_EQ(gEvents.size(), 1u);
}

TEST_F(LoaderTest, LibraryPictureMakesABitmapDataHoldingIt) {
    ImageRgba* image = ImageRgba::create(4, 3);
    ASSERT_NE(image, nullptr);
    RefPtr<BitmapDefinition> picture(new BitmapDefinition(9, image));
    RefPtr<ASObject> data = makeBitmapData(ui.context, picture.get());
    ASSERT_TRUE(data && data->is(ASBitmapData::kClassId));
    auto* bitmapData = static_cast<ASBitmapData*>(data.get());
    // The same bitmap object and not a copy: the script object shares the picture with the
    // definition.
    EXPECT_EQ(bitmapData->bitmap.get(), picture->bitmapInfo());
    EXPECT_DOUBLE_EQ(member(data.get(), "width").toNumber(), 4);
    EXPECT_DOUBLE_EQ(member(data.get(), "height").toNumber(), 3);
    // The class constructor (super(0, 0) in a subclass) keeps the picture.
    ASClass* cls = findClass("flash.display", "BitmapData");
    // Calls the constructor on the object that exists already, as a subclass does through super. A
    // size of 0 x 0 must not replace the 4 x 3 picture.
    callValue(ASValue::object(cls->constructorFunction.get()), data.get(), {num(0), num(0)});
    EXPECT_EQ(bitmapData->bitmap.get(), picture->bitmapInfo());
    RefPtr<ASObject> shown = construct("flash.display", "Bitmap", {ASValue::object(data.get())});
    ASSERT_TRUE(shown && shown->is(BitmapCharacter::kClassId));
    EXPECT_FLOAT_EQ(static_cast<BitmapCharacter*>(shown.get())->rectangle.xMax, 4.0f);
}

}  // namespace
}  // namespace swf
