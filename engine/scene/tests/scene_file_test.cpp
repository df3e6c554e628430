// Scene files: a tree written and read back is the same tree; what the
// writer leaves out (debug objects, empty attribute sets), what the reader
// skips and reports (unknown types and elements, a file that is no XML), and
// the caller's user-data handler.
#include "vertix/scene/scene_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capturing_logger.h"
#include "stub_driver.h"
#include "vertix/io/read_file.h"
#include "vertix/io/write_file.h"
#include "vertix/scene/camera_scene_node.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/light_scene_node.h"
#include "vertix/scene/scene_manager.h"

namespace vertix::scene {
namespace {

// A driver whose buffers live in processor memory (the shapes' buffers).
class CSceneFileHostDriver : public video::test::CStubDriver {
public:
    // The scenes below create cubes and spheres, whose meshes need buffers. Host memory provides
    // them without a graphics context.
    Ref<video::IBuffer> createBufferImpl(const video::IBuffer::SDescription& d) override {
        return Ref<video::IBuffer>(new video::test::CHostMemoryBuffer(this, d));
    }
};

// A write file that keeps its bytes.
class CSceneBytesFile : public io::IWriteFile {
public:
    // Appends at the end and reports the full size as written, so a writer sees no short or failed
    // write here.
    int32_t write(const void* data, uint32_t size) override {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return static_cast<int32_t>(size);
    }
    // Seeking is refused, so this file suits a writer that goes from front to back. The position
    // is then simply the number of bytes gathered so far.
    bool seek(int64_t, bool) override { return false; }
    int64_t getPos() const override { return static_cast<int64_t>(bytes.size()); }
    const char* getFileName() const override { return "scene.xml"; }
    const char* getFullPath() const override { return "scene.xml"; }
    void close() override {}

    // The writer's UTF-32 text as a wide string.
    std::wstring text() const {
        // The division drops a trailing rest of fewer than four bytes. The copy needs a wchar_t of
        // four bytes, as on Linux and macOS, because it fills one wide character from each group
        // of four.
        std::wstring out(bytes.size() / 4, L'\0');
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }

    // Public so that a test can take the bytes after saving. They stay here after close, which
    // does nothing.
    std::vector<uint8_t> bytes;
};

// The default name is more than decoration: the reader puts it into its messages, and the cases
// for invalid XML expect "scene.xml" at their end.
Ref<io::IReadFile> readFileOf(const std::vector<uint8_t>& bytes, const char* name = "scene.xml") {
    return io::createMemoryReadFile(bytes.data(), static_cast<int64_t>(bytes.size()), name, false);
}

// A hand-written document in the reader's 8-bit form.
std::vector<uint8_t> bytesOf(const std::string& text) {
    // One byte per character and no terminating zero, so the end of the document is known from the
    // size alone.
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A node whose class describes nothing about itself.
class CSilentNode : public ISceneNode {
public:
    // The type is not overridden either. That, together with the empty serializeAttributes, gives
    // the writer a node it can name no type for and an attribute set with nothing in it.
    CSilentNode()
        : ISceneNode(0, core::vector3df(0.0f, 0.0f, 0.0f), core::quaternion(),
                     core::vector3df(1.0f, 1.0f, 1.0f)) {}
    const core::aabbox3df& getBoundingBox() const override { return box_; }
    Ref<ISceneNode> clone() override { return Ref<ISceneNode>(new CSilentNode); }
    void serializeAttributes(io::IAttributes*, io::SAttributeReadWriteOptions*) const override {}

private:
    core::aabbox3df box_;
};

// Records what the reader reports and gives each node a "tag" user datum
// holding its name.
class CRecordingHandler : public ISceneFileUserDataHandler {
public:
    // The name is taken at the moment of the call, so the recorded list also shows that a node's
    // attributes were applied before it was reported.
    void onNodeRead(ISceneNode* node) override { read.emplace_back(node->getName()); }
    void onUserDataRead(ISceneNode* node, io::IAttributes* userData) override {
        // Joins name and value, so a datum handed over with the wrong node changes the text: "a=of
        // a" would become "root=of a".
        tags.push_back(std::string(node->getName()) + "=" + userData->getString("tag"));
    }
    // Used while saving. A null answer means the node gets no user data; the node called "plain"
    // takes this way so that both outcomes occur in one tree.
    Ref<io::IAttributes> makeUserData(ISceneNode* node) override {
        if (std::strcmp(node->getName(), "plain") == 0) {
            return nullptr;
        }
        Ref<io::IAttributes> data = io::createAttributes(nullptr);
        // The value contains the node's name, so it can be checked after loading: node "a" is
        // written with "of a" and must come back as "a=of a".
        data->addString("tag", (std::string("of ") + node->getName()).c_str(), false);
        return data;
    }

    std::vector<std::string> read;
    std::vector<std::string> tags;
};

// The managers of one test share the driver and nothing else, so a tree can pass from one to
// another only through the saved bytes. Each test gets a fixture, and with it a driver, of its
// own.
class SceneFile : public testing::Test {
protected:
    Ref<CSceneManager> newManager() {
        return Ref<CSceneManager>(new CSceneManager(driver_.get(), nullptr, nullptr));
    }

    std::vector<uint8_t> save(CSceneManager* manager,
                              ISceneFileUserDataHandler* handler = nullptr) {
        Ref<CSceneBytesFile> file(new CSceneBytesFile);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns one. After a failed save the test goes on with whatever
        // bytes were written.
        EXPECT_TRUE(manager->saveScene(file.get(), handler));
        return file->bytes;
    }

    // One line per node, depth-first: indentation, type name, name, id,
    // transform and visibility.
    static std::string describe(ISceneNode* node, int depth = 0) {
        // The indentation makes the depth part of the compared text: a node that comes back under
        // another parent level gives a different string even if its own values are right.
        std::string out(static_cast<size_t>(depth) * 2, ' ');
        const uint32_t t = node->getType();
        // Unpacks the type code from its lowest byte up, with a zero to end the string: 0x6873656d
        // gives 6d, 65, 73, 68, which reads "mesh".
        const char code[5] = {char(t), char(t >> 8), char(t >> 16), char(t >> 24), 0};
        const core::vector3df& p = node->getPosition();
        const core::vector3df& s = node->getScale();
        const core::quaternion& r = node->getRotation();
        char line[256];
        // Rotations are compared to four decimals and the other floats to the six significant
        // digits of %g, so tiny differences from the way through text do not count. The buffer
        // cuts a line after 255 characters, so names must stay short for the end of the line to be
        // compared.
        std::snprintf(line, sizeof line,
                      "%s '%s' #%d p(%g %g %g) r(%.4f %.4f %.4f %.4f) s(%g %g %g) %s\n", code,
                      node->getName(), node->getID(), p.x, p.y, p.z, r.x, r.y, r.z, r.w, s.x, s.y,
                      s.z, node->isVisible() ? "shown" : "hidden");
        out += line;
        // Children are taken in their stored order, so a load that swaps siblings fails the
        // comparison too.
        for (ISceneNode* child : node->getChildren()) {
            out += describe(child, depth + 1);
        }
        return out;
    }

    // root: empty "group" (moved, turned, scaled) holding a cube and a hidden
    // sphere; a light; a camera.
    void buildScene(CSceneManager* manager) {
        // The root's name and id are set as well, since the file stores the root's own attributes
        // beside its child nodes.
        ISceneNode* root = manager->getRootSceneNode();
        root->setName("world");
        root->setID(7);
        // The components all differ, so swapped channels would show, and each is a binary fraction
        // that a float holds exactly.
        manager->setAmbientLight(video::SColorf(0.25f, 0.5f, 0.75f, 1.0f));
        Ref<ISceneNode> group = manager->createSceneNode("empty", root);
        group->setName("group");
        group->setID(3);
        group->setPosition(core::vector3df(1.0f, -2.0f, 3.5f));
        group->setRotation(eulerToQuaternion(core::vector3df(0.0f, 0.5f, 0.0f)));
        group->setScale(core::vector3df(2.0f, 2.0f, 2.0f));
        Ref<ISceneNode> cube = manager->createSceneNode("cube", group.get());
        cube->setName("cube");
        Ref<ISceneNode> sphere = manager->createSceneNode("sphere", group.get());
        sphere->setName("sphere");
        // The one hidden node of the tree; without it a reader that ignored visibility would still
        // pass.
        sphere->setVisible(false);
        Ref<ISceneNode> light = manager->createSceneNode("light", root);
        light->setName("light");
        Ref<ISceneNode> camera = manager->createSceneNode("camera", root);
        camera->setName("camera");
        camera->setPosition(core::vector3df(0.0f, 0.0f, -20.0f));
    }

    Ref<CSceneFileHostDriver> driver_{new CSceneFileHostDriver};
};

TEST_F(SceneFile, SavingAndLoadingGivesTheSameTree) {
    Ref<CSceneManager> original = newManager();
    buildScene(original.get());
    const std::vector<uint8_t> bytes = save(original.get());

    Ref<CSceneManager> loaded = newManager();
    ASSERT_TRUE(loaded->readScene(readFileOf(bytes).get(), nullptr));
    // The trees are compared as text, so a failure prints both in full. The cube and the sphere
    // match because their type code is that of a mesh node before saving as well as after loading.
    EXPECT_EQ(describe(loaded->getRootSceneNode()), describe(original->getRootSceneNode()));
    const video::SColorf ambient = loaded->getAmbientLight();
    EXPECT_FLOAT_EQ(ambient.r, 0.25f);
    EXPECT_FLOAT_EQ(ambient.b, 0.75f);
    // A loaded scene writes a document that loads into the same tree and
    // writes itself again unchanged. Meshes are not stored, so the shapes
    // come back as mesh nodes without a mesh (and no materials element).
    const std::vector<uint8_t> again = save(loaded.get());
    Ref<CSceneManager> reloaded = newManager();
    ASSERT_TRUE(reloaded->readScene(readFileOf(again).get(), nullptr));
    EXPECT_EQ(describe(reloaded->getRootSceneNode()), describe(original->getRootSceneNode()));
    // The second document is compared with the third, not with the first: the first was written
    // from shapes that still had meshes, so it may hold materials that the later ones lack. From
    // the second on, nothing may change any more.
    EXPECT_EQ(save(reloaded.get()), again);
    // The camera of the file became the scene's camera.
    ASSERT_NE(loaded->getActiveCamera(), nullptr);
    EXPECT_STREQ(loaded->getActiveCamera()->getName(), "camera");
}

TEST_F(SceneFile, TheDocumentsLayout) {
    Ref<CSceneManager> manager = newManager();
    ISceneNode* root = manager->getRootSceneNode();
    Ref<ISceneNode> shown = manager->createSceneNode("empty", root);
    shown->setName("shown");
    Ref<ISceneNode> debug = manager->createSceneNode("empty", root);
    debug->setFlag(ESNF_DEBUG_OBJECT, true);
    // Created without a parent, the node starts out under the root, and addChild moves it below
    // the debug object. If it stayed under the root, the count of nodes below would be three.
    debug->addChild(Ref<ISceneNode>(manager->createSceneNode("empty")).get());
    Ref<ISceneNode> silent(new CSilentNode);
    root->addChild(silent.get());
    Ref<CSceneBytesFile> file(new CSceneBytesFile);
    ASSERT_TRUE(manager->saveScene(file.get(), nullptr));
    const std::wstring text = file->text();

    auto count = [&](const std::wstring& what) {
        size_t n = 0;
        // Each search starts one character after the last hit, which is what lets the loop move on
        // and end.
        for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    };
    // The debug object and its child are left out; the silent node, whose
    // type no factory knows, has an empty type and no attributes element.
    EXPECT_EQ(count(L"<node "), 2u);
    // The closing bracket and line end are part of the pattern, so this also checks that the
    // element carries no attribute besides its type.
    EXPECT_EQ(count(L"<node type=\"empty\">\r\r"), 1u);
    EXPECT_EQ(count(L"<node type=\"\">\r\r"), 1u);
    EXPECT_EQ(count(L"<attributes>"), 2u);  // the root's and "shown"'s
    EXPECT_EQ(count(L"<vtx_scene>\r\r"), 1u);
    EXPECT_EQ(count(L"</vtx_scene>\r\r"), 1u);
    EXPECT_NE(text.find(L"name=\"AmbientLight\""), std::wstring::npos);
    // The debug object itself is not in the file, so this name comes from the nodes that were
    // written: the flag is stored for ordinary nodes too.
    EXPECT_NE(text.find(L"name=\"IsDebugObject\""), std::wstring::npos);
    EXPECT_EQ(text.find(L"materials"), std::wstring::npos);
}

TEST_F(SceneFile, AHandWrittenFileLoadsWithItsDefaults) {
    // Rotation in degrees, elements self-closed, a comment and a user datum.
    const std::string file =
        "<?xml version=\"1.0\"?>\n<!-- a scene -->\n<vtx_scene>\n"
        "  <attributes><string name=\"Name\" value=\"hand\"/></attributes>\n"
        "  <node type=\"empty\">\n"
        "    <attributes>\n"
        "      <string name=\"Name\" value=\"pivot\"/><int name=\"Id\" value=\"12\"/>\n"
        "      <vector3d name=\"Position\" value=\"1, 2, 3\"/>\n"
        "      <vector3d name=\"Rotation\" value=\"0, 90, 0\"/>\n"
        "      <vector3d name=\"Scale\" value=\"1, 1, 1\"/>\n"
        "      <bool name=\"Visible\" value=\"true\"/>\n"
        "    </attributes>\n"
        "    <materials/>\n"
        "    <userData><attributes><string name=\"tag\" value=\"kept\"/></attributes></userData>\n"
        "    <node type=\"cube\"/>\n"
        "  </node>\n"
        "</vtx_scene>\n";
    Ref<CSceneManager> manager = newManager();
    CRecordingHandler handler;
    // The byte vector and the file are temporaries that live until the whole expression ends, so
    // the memory is still there while readScene works.
    ASSERT_TRUE(manager->readScene(readFileOf(bytesOf(file)).get(), &handler));
    EXPECT_STREQ(manager->getRootSceneNode()->getName(), "hand");
    Ref<ISceneNode> pivot = manager->findNodeByName("pivot");
    ASSERT_TRUE(pivot);
    EXPECT_EQ(pivot->getType(), kTypeEmpty);
    EXPECT_EQ(pivot->getID(), 12);
    EXPECT_TRUE(pivot->isVisible());
    EXPECT_FLOAT_EQ(pivot->getPosition().y, 2.0f);
    // A turn of 90 degrees about y has the quaternion component y = sin(45 degrees) = sqrt(0.5),
    // about 0.7071. A reader that took the value as radians would miss it.
    EXPECT_NEAR(pivot->getRotation().y, std::sqrt(0.5f), 1e-4f);
    ASSERT_NE(pivot->getFirstChild(), nullptr);
    EXPECT_EQ(pivot->getFirstChild()->getType(), makeTypeCode('m', 'e', 's', 'h'));
    // Children are reported before their parents; the root last.
    EXPECT_EQ(handler.read, (std::vector<std::string>{"", "pivot", "hand"}));
    // Only the pivot has a userData element; for the cube and the root the handler is not called
    // with user data.
    EXPECT_EQ(handler.tags, (std::vector<std::string>{"pivot=kept"}));
}

TEST_F(SceneFile, UserDataTravelsWithTheNodes) {
    Ref<CSceneManager> original = newManager();
    original->getRootSceneNode()->setName("root");
    Ref<ISceneNode> a = original->createSceneNode("empty");
    a->setName("a");
    Ref<ISceneNode> plain = original->createSceneNode("empty", a.get());
    plain->setName("plain");
    CRecordingHandler writing;
    const std::vector<uint8_t> bytes = save(original.get(), &writing);

    Ref<CSceneManager> loaded = newManager();
    CRecordingHandler reading;
    ASSERT_TRUE(loaded->readScene(readFileOf(bytes).get(), &reading));
    // User data arrives in document order, parent first, while the nodes below are reported as
    // read in the opposite order, once their children are done. "plain" was written without a
    // datum and is missing here, but it is still reported as read.
    EXPECT_EQ(reading.tags, (std::vector<std::string>{"root=of root", "a=of a"}));
    EXPECT_EQ(reading.read, (std::vector<std::string>{"plain", "a", "root"}));
}

TEST_F(SceneFile, LoadingTwiceAddsTheNodesTwice) {
    Ref<CSceneManager> original = newManager();
    buildScene(original.get());
    const std::vector<uint8_t> bytes = save(original.get());
    Ref<CSceneManager> loaded = newManager();
    // A name that the file must replace, to show that loading into a used scene overwrites the
    // root's attributes.
    loaded->getRootSceneNode()->setName("before");
    ASSERT_TRUE(loaded->readScene(readFileOf(bytes).get(), nullptr));
    ASSERT_TRUE(loaded->readScene(readFileOf(bytes).get(), nullptr));
    std::vector<Ref<ISceneNode>> empties;
    loaded->findNodesByType(kTypeEmpty, empties);
    // The scene holds one empty node, "group", so two loads give two. The root is not added again;
    // it only takes the file's name and id a second time.
    EXPECT_EQ(empties.size(), 2u);
    EXPECT_STREQ(loaded->getRootSceneNode()->getName(), "world");
    EXPECT_EQ(loaded->getRootSceneNode()->getID(), 7);
}

// Each document, what the load answers, the messages it logs (level and
// text with hint) and the nodes it leaves below the root.
struct SBadDocument {
    const char* what;
    std::string text;
    bool loads;
    std::vector<std::string> messages;
    // Counted by looking for empty nodes, so a new case must use that type alone for the nodes it
    // expects to be created.
    size_t nodesBelowRoot;
};

TEST_F(SceneFile, DocumentsThatAreSkippedOrRefused) {
    const std::vector<SBadDocument> cases = {
        {"no XML at all",
         "this is not a scene, only text",
         false,
         {"3 Scene is not a valid XML file scene.xml"},
         0},
        {"only white space", " \r\n\t ", false, {"3 Scene is not a valid XML file scene.xml"}, 0},
        {"unknown type: its nested nodes are skipped silently",
         "<vtx_scene><node type=\"teapot\"><node type=\"empty\"><node type=\"empty\"/></node>"
         "</node><node type=\"empty\"/></vtx_scene>",
         true,
         {"1 Could not create scene node of unknown type teapot"},
         1},
        {"unknown element inside a node",
         "<vtx_scene><node type=\"empty\"><shader/></node></vtx_scene>",
         true,
         {"1 Found unknown element in vertix scene file shader"},
         1},
        {"another top element: nothing is created",
         "<level><node type=\"empty\"/></level>",
         true,
         {},
         0},
        {"truncated: the open elements end with the input",
         "<vtx_scene><node type=\"empty\"><node type=\"empty\">",
         true,
         {},
         2},
    };
    for (const SBadDocument& c : cases) {
        SCOPED_TRACE(c.what);
        ::vertix::test::ScopedCapture capture;
        // Manager and capture are made anew for every document, so neither nodes nor messages
        // carry over from one case to the next.
        Ref<CSceneManager> manager = newManager();
        EXPECT_EQ(manager->readScene(readFileOf(bytesOf(c.text)).get(), nullptr), c.loads);
        std::vector<std::string> messages;
        const std::vector<std::string> lines = capture->lines();
        const std::vector<int32_t> levels = capture->levels();
        for (size_t i = 0; i < lines.size(); ++i) {
            // Lines and levels run in parallel, one level per line. Joined, they give entries such
            // as "3 Scene is not a valid XML file scene.xml", so a right text at the wrong level
            // fails as well.
            messages.push_back(std::to_string(levels[i]) + " " + lines[i]);
        }
        EXPECT_EQ(messages, c.messages);
        std::vector<Ref<ISceneNode>> all;
        manager->findNodesByType(kTypeEmpty, all);
        // In the teapot case this is 1: the two empty nodes nested in the unknown one are not
        // created, but its sibling after it is, so reading resumes at the right depth.
        EXPECT_EQ(all.size(), c.nodesBelowRoot);
    }
}

TEST_F(SceneFile, FilesThatCannotBeOpenedOrMade) {
    ::vertix::test::ScopedCapture capture;
    Ref<CSceneManager> manager = newManager();
    // With no file there is no name to add, so this message ends without a hint, while the next
    // call's message ends with the path.
    EXPECT_FALSE(manager->readScene(nullptr, nullptr));
    EXPECT_FALSE(manager->loadScene("no/such/scene.xml", nullptr));
    // The file layer may say why on its own line.
    EXPECT_EQ(capture->linesAt(3).front(), "Unable to open scene file");
    EXPECT_EQ(capture->linesAt(3).back(), "Unable to open scene file no/such/scene.xml");
    // Counts the two messages of the scene loader, whether or not the file layer has added a line
    // of its own between them.
    EXPECT_EQ(capture->count("Unable to open scene file"), 2);
    // saveScene takes either a file or a path, so the cast is needed to choose the overload for a
    // null file.
    EXPECT_FALSE(manager->saveScene(static_cast<io::IWriteFile*>(nullptr), nullptr));
    // The folder does not exist and the file cannot be made, so the save has to answer false.
    EXPECT_FALSE(manager->saveScene("no/such/folder/scene.xml", nullptr));
}

}  // namespace
}  // namespace vertix::scene
