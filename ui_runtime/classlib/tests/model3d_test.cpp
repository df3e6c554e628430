// Model3D and its tracks without drawing: models and animation libraries
// written from XML into a memory file system, the engine timer stopped and
// moved by the test, the natives called as scripts call them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "classlib_fixture.h"
#include "model3d_sources.h"
#include "scene_file_fixture.h"
#include "ui/classlib/model3d.h"
#include "ui/display/event_dispatcher.h"
#include "ui/script/as_array.h"
#include "vertix/animation/animator_factory.h"
#include "vertix/animation/animator_set.h"
#include "vertix/animation/track_handler.h"
#include "vertix/collada/collada_scene_node.h"
#include "vertix/scene/empty_scene_node.h"
#include "vertix/scene/light_scene_node.h"
#include "vertix/scene/scene_manager.h"
#include "vertix/timer.h"
#include "vertix/video/light.h"

namespace swf {
namespace {

using vertix::collada::test::CMemoryFileSystem;

// A node tree of one node that the libraries move.
constexpr const char* kModelSource = R"(<bdae>
  <visual_scene id="s" name="s"><node id="mover" name="mover"/></visual_scene>
</bdae>)";

// A file whose own animation the construction attaches to its root.
constexpr const char* kOwnAnimationSource = R"(<bdae>
  <visual_scene id="s" name="s"><node id="mover" name="mover"/></visual_scene>
  <animation><channel target="#mover" type="position">
    <key time="0" value="0 0 0"/><key time="1000" value="5 0 0"/>
  </channel></animation>
</bdae>)";

// What a "timeline_end" listener saw, per call.
struct EndRecord {
    // Kept only to compare identities; the event object is used again for later calls, so its
    // members must not be read through this pointer afterwards.
    ASObject* event;
    double animatorID;
    double animationID;
    double clip;
};
// Filled by the native listeners, which are plain functions and can carry no state. The fixture's
// constructor empties it.
std::vector<EndRecord> gEnds;

// Copies the numbers out during the call, because the next timeline end overwrites the members of
// the same event. A member that is missing would be recorded as NaN and fail the comparison.
void recordEnd(FunctionCall& call) {
    ASObject* event = call.arg(0).getObject();
    ASValue id, animation, clip;
    event->getMember(-1, SwfString("animatorID"), id);
    event->getMember(-1, SwfString("animationID"), animation);
    event->getMember(-1, SwfString("currentClipIndex"), clip);
    gEnds.push_back({event, id.toNumber(), animation.toNumber(), clip.toNumber()});
}

// Gives each test a memory file system, a log that can be searched and an engine clock that stands
// still until moved. Timer and logger are global to the engine, so the destructor has to put both
// back for the tests that follow.
struct Model3DTest : ClassLibraryTest {
    Model3DTest() {
        vertix::collada::installTrackHandlers();
        vertix::collada::installAnimators();
        files = vertix::Ref<CMemoryFileSystem>(new CMemoryFileSystem());
        manager = vertix::Ref<vertix::collada::CBinaryResourceFileManager>(
            new vertix::collada::CBinaryResourceFileManager(nullptr));
        manager->setFileSystem(files.get());
        // The two clip libraries move the same node over one second, to x = 10 and to x = 20, each
        // with clips of 0 to 500 and 500 to 1000 ms. fx.bdae carries its animation in the scene
        // file itself, and square.bdae is the one with meshes.
        files->add("model.bdae", test::compileScene(kModelSource));
        files->add("clipA.bdae", test::compileScene(test::clipLibrarySource("mover", 10)));
        files->add("clipB.bdae", test::compileScene(test::clipLibrarySource("mover", 20)));
        files->add("fx.bdae", test::compileScene(kOwnAnimationSource));
        files->add("square.bdae", test::compileScene(test::squareModelSource(true)));
        // Taken before the capturing logger is installed; asking later would return the capturing
        // one, and the destructor could not restore the old one.
        previousLogger = vertix::getLogger();
        engineLog = vertix::Ref<vertix::test::CapturingLogger>(new vertix::test::CapturingLogger());
        engineLog->setLogLevel(0);
        vertix::setLogger(engineLog.get());
        // Stopped first, so that engine time is just what setTime says and clip ends fall on exact
        // steps.
        vertix::CTimer::stop();
        vertix::CTimer::setTime(100000);
        gEnds.clear();
    }
    ~Model3DTest() override {
        vertix::CTimer::start();
        // The models go before the file manager they were loaded with, and the old logger returns
        // before engineLog is released as a member.
        models.clear();
        manager.reset();
        vertix::setLogger(previousLogger);
    }
    vertix::test::CapturingLogger& logger() { return *engineLog; }

    // Builds the object through its script class and stores a reference in `models`. The returned
    // raw pointer is valid until that list is cleared.
    Model3D* make(const char* cls = "Model3D") {
        RefPtr<ASObject> object = construct("kquic.extensions", cls, {});
        EXPECT_TRUE(object && object->is(Model3D::kClassId)) << cls;
        models.push_back(object);
        return static_cast<Model3D*>(object.get());
    }
    RefPtr<ASArray> list(std::initializer_list<const char*> names) {
        RefPtr<ASArray> out = createArray(ui.context);
        for (const char* name : names) {
            out->push(str(name));
        }
        return out;
    }
    // The usual start: one model with two libraries. Animation numbers are positions in this list,
    // so 0 is clipA and 1 is clipB.
    Model3D* loaded() {
        Model3D* model = make();
        callMember(model, "load",
                   {str("model.bdae"), ASValue::object(list({"clipA.bdae", "clipB.bdae"}).get())});
        return model;
    }
    // The (active, idle) weights of a track.
    std::pair<float, float> weights(Model3D* model, int32_t track) {
        // The slots are looked up at each call, since a finished fade exchanges them: the first
        // number belongs to whichever player is active now.
        AnimationTrack* t = model->track(track);
        return {model->slotWeight(t->activeSlot), model->slotWeight(t->idleSlot)};
    }
    // The set's count against the weights themselves.
    void expectActiveCountRight(Model3D* model) {
        // Counts again from the weights themselves, as the set keeps its own count, which must
        // follow every weight change. A tiny threshold in place of zero keeps rounding remains
        // from counting as active.
        int32_t count = 0;
        for (int32_t i = 0; i < model->animatorSet->getChildCount(); ++i) {
            count += model->animatorSet->getWeight(i) > 1.1920929e-7f ? 1 : 0;
        }
        EXPECT_EQ(model->animatorSet->getActiveCount(), count);
    }
    // Moves the engine timer by `ms` and advances the model by `seconds`.
    void step(Model3D* model, float seconds, uint64_t ms) {
        // The two clocks are separate: `ms` moves the timelines, `seconds` moves the fades. A step
        // of (0.01, 0) fades while the clips stand still. The timer moves first so that the
        // advance sees the new time.
        vertix::CTimer::setTime(vertix::CTimer::getTime() + ms);
        model->advance(seconds);
    }

    vertix::Ref<CMemoryFileSystem> files;
    vertix::Ref<vertix::collada::CBinaryResourceFileManager> manager;
    vertix::ILogger* previousLogger = nullptr;
    vertix::Ref<vertix::test::CapturingLogger> engineLog;
    // Owns what make() hands out; clearing it is how a test lets a model die.
    std::vector<RefPtr<ASObject>> models;
};

TEST_F(Model3DTest, ClassesAnswerTheirTagsAndMembersActWithoutBeingStored) {
    Model3D* model = make();
    // A model answers to its own tag, 67, and to four more; 68 belongs to the particle system,
    // which answers to 67 as well.
    for (int32_t tag : {67, 4, 57, 1, 0}) {
        EXPECT_TRUE(model->is(tag)) << tag;
    }
    EXPECT_FALSE(model->is(68));
    EXPECT_STREQ(model->typeName(), "object");
    Model3D* particles = make("ParticleSystem");
    EXPECT_TRUE(particles->is(68) && particles->is(67));

    // A fresh model has its scene: a camera and the placeholder node.
    ASSERT_TRUE(model->sceneManager && model->camera);
    EXPECT_EQ(model->modelNode->getType(), vertix::scene::kTypeEmpty);

    model->setMember(-1, SwfString("scale"), num(2));
    // The write reaches the native field but leaves no script member behind, so reading the name
    // gives undefined.
    EXPECT_FLOAT_EQ(model->scale, 2.0f);
    EXPECT_TRUE(member(model, "scale").isUndefined());
    // No animator set: no track can be made, and the loop must end.
    model->setMember(-1, SwfString("animatorCount"), num(3));
    EXPECT_EQ(model->tracks.size(), 0);
    EXPECT_TRUE(member(model, "animatorCount").isUndefined());

    ASClass* event = findClass("kquic.extensions", "Model3DEvent");
    ASSERT_NE(event, nullptr);
    ASValue constant;
    ASSERT_TRUE(event->getMember(-1, SwfString("TIMELINE_END"), constant));
    EXPECT_STREQ(constant.getString(), "timeline_end");
    RefPtr<ASObject> made = construct("kquic.extensions", "Model3DEvent", {str("x"), num(1)});
    ASSERT_TRUE(made && made->is(69) && made->is(50));
    // The new event does not take its animatorID from the second argument: that was 1, and the
    // member reads 0. currentClipIndex does not exist until it is set.
    EXPECT_EQ(member(made.get(), "animatorID").toNumber(), 0);
    EXPECT_TRUE(member(made.get(), "currentClipIndex").isUndefined());
}

// A runtime without a renderer (no video driver) still builds the model's
// node tree and draws nothing.
TEST_F(Model3DTest, AModelWithMeshesLoadsWithoutAVideoDriver) {
    Model3D* model = make();
    callMember(model, "load", {str("square.bdae")});
    ASSERT_EQ(model->modelNode->getType(), vertix::collada::kTypeColladaRoot);
    // Neither call has a result to check; with meshes present and no driver they only have to
    // return.
    model->display();
    model->advance(0.1f);
}

TEST_F(Model3DTest, PathsFollowTheMovieFolderAndUnsafeOnesAreRefused) {
    ui.context->setWorkingDirectory(SwfString("ui/"));
    Model3D* model = make();
    const struct {
        const char* path;
        const char* resolved;
    } cases[] = {{"/data/m.bdae", "/data/m.bdae"},
                 {"C:m.bdae", "C:m.bdae"},
                 {"m.bdae", "ui/m.bdae"},
                 {"", "ui/"}};
    // resolvePath only builds the text: rooted and drive paths stay as they are, the others get
    // the folder in front. The refusal happens in load, tried below.
    for (const auto& c : cases) {
        EXPECT_STREQ(model->resolvePath(c.path).c_str(), c.resolved) << c.path;
    }
    // The model exists in the file system under its plain name, and the log line checked below
    // shows that the path itself was the reason for the failure.
    for (const char* refused : {"/model.bdae", "../../model.bdae", "C:model.bdae"}) {
        ui.host.lines.clear();
        callMember(model, "load", {str(refused)});
        // A refused load leaves the placeholder node, with no tracks and no animator set.
        EXPECT_EQ(model->modelNode->getType(), vertix::scene::kTypeEmpty) << refused;
        EXPECT_TRUE(model->tracks.size() == 0 && !model->animatorSet);
        ASSERT_FALSE(ui.host.lines.empty()) << refused;
        EXPECT_NE(ui.host.lines.back().find("Model3D refuses the path"), std::string::npos);
    }
    // "../model.bdae" from "ui/" stays inside the bundle.
    callMember(model, "load", {str("../model.bdae")});
    EXPECT_NE(model->modelNode->getType(), vertix::scene::kTypeEmpty);
}

TEST_F(Model3DTest, ALoadWithAListMakesTrackZeroAndAnimatorCountAddsTracks) {
    Model3D* model = loaded();
    ASSERT_EQ(model->tracks.size(), 1);
    ASSERT_TRUE(model->animatorSet);
    // Each track owns two players in the set, one active and one idle, so track t starts with
    // slots 2t and 2t + 1: track 2 has 4 and 5, and three tracks make six children.
    EXPECT_EQ(model->animatorSet->getChildCount(), 2);
    EXPECT_EQ(weights(model, 0), std::make_pair(1.0f, 0.0f));
    EXPECT_EQ(model->track(0)->activeSlot, 0);
    EXPECT_EQ(model->track(0)->idleSlot, 1);
    // The set is attached last to the model's node, after any other animators.
    EXPECT_EQ(model->modelNode->getAnimators().back().get(), model->animatorSet.get());

    // The number is a total and not an addition: with one track present, 3 makes two more.
    model->setMember(-1, SwfString("animatorCount"), num(3));
    ASSERT_EQ(model->tracks.size(), 3);
    EXPECT_EQ(model->animatorSet->getChildCount(), 6);
    EXPECT_EQ(model->track(2)->activeSlot, 4);
    EXPECT_EQ(model->track(2)->idleSlot, 5);
    model->setMember(-1, SwfString("animatorCount"), num(1));
    EXPECT_EQ(model->tracks.size(), 3) << "tracks are never removed";
    expectActiveCountRight(model);
    // Without a track number the call means track 0.
    EXPECT_EQ(callMember(model, "getCurrentAnimation", {}).toNumber(), 0);

    // A library that cannot be opened is logged and skipped.
    logger().clear();
    callMember(model, "load",
               {str("model.bdae"), ASValue::object(list({"missing.bdae", "clipB.bdae"}).get())});
    // The library that failed takes no place, so one is left of the two names.
    EXPECT_EQ(model->animationSet->getLibraryCount(), 1);
    EXPECT_NE(logger().all().find("Unable to add url: missing.bdae"), std::string::npos);
}

TEST_F(Model3DTest, TransitionTimesAreWholeMillisecondsOfAtLeastOne) {
    Model3D* model = loaded();
    // Fractions are cut off, so 12.9 becomes 12 ms or 0.012 s. Zero, negative, NaN and missing
    // values all become 1 ms, which keeps the time above zero, and a numeric string is converted
    // first.
    const struct {
        std::vector<ASValue> args;
        float seconds;
    } cases[] = {{{num(0)}, 0.001f},  {{num(-40)}, 0.001f}, {{num(std::nan(""))}, 0.001f},
                 {{}, 0.001f},        {{num(250)}, 0.25f},  {{num(12.9)}, 0.012f},
                 {{str("300")}, 0.3f}};
    for (const auto& c : cases) {
        // A value that no row expects, so a call that wrote nothing would fail instead of passing
        // on the previous row's result.
        model->track(0)->transitionTime = 9;
        callMember(model, "setTransitionTime", c.args);
        EXPECT_FLOAT_EQ(model->track(0)->transitionTime, c.seconds);
    }
    // A track that does not exist changes nothing.
    callMember(model, "setTransitionTime", {num(500), num(1)});
    // The second argument names track 1, so track 0 keeps the 300 ms of the last row.
    EXPECT_FLOAT_EQ(model->track(0)->transitionTime, 0.3f);
}

TEST_F(Model3DTest, ACrossFadeMovesTheWeightsThenSwapsTheSlots) {
    Model3D* model = loaded();
    callMember(model, "setTransitionTime", {num(250)});
    callMember(model, "setCurrentAnimation", {num(1)});
    // The call only starts the fade; the weights move with the advances. The incoming animation
    // plays on the idle slot meanwhile.
    EXPECT_EQ(model->track(0)->blending, 1);
    // After 0.1 s of 0.25 s the fade is at 0.4, giving (0.6, 0.4); after 0.2 s it is at 0.8,
    // giving (0.2, 0.8). The third step would pass the end and is held at 1.
    const std::pair<float, float> expected[] = {{0.6f, 0.4f}, {0.2f, 0.8f}};
    for (const auto& w : expected) {
        step(model, 0.1f, 100);
        const auto got = weights(model, 0);
        EXPECT_NEAR(got.first, w.first, 1e-5f);
        EXPECT_NEAR(got.second, w.second, 1e-5f);
        expectActiveCountRight(model);
        // The answer comes from the active slot, which still holds the outgoing animation.
        EXPECT_EQ(callMember(model, "getCurrentAnimation", {}).toNumber(), 0) << "before the swap";
    }
    step(model, 0.1f, 100);
    // (0, 1) was written, then the slots swapped: the incoming player is
    // active with the full weight.
    EXPECT_EQ(model->track(0)->blending, 0);
    EXPECT_EQ(model->track(0)->activeSlot, 1);
    // Seen by role, the weights are back at (1, 0), because the roles changed along with the
    // slots.
    EXPECT_EQ(weights(model, 0), std::make_pair(1.0f, 0.0f));
    EXPECT_EQ(callMember(model, "getCurrentAnimation", {}).toNumber(), 1);
    expectActiveCountRight(model);

    // setWeight shows from the next fade on.
    callMember(model, "setWeight", {num(0.5)});
    EXPECT_EQ(weights(model, 0), std::make_pair(1.0f, 0.0f));
    callMember(model, "setCurrentAnimation", {num(0)});
    // The transition time is still 250 ms, so three steps of 100 ms are needed again. The new
    // weight of 0.5 is now the target of the incoming player.
    for (int i = 0; i < 3; ++i) {
        step(model, 0.1f, 100);
    }
    EXPECT_EQ(weights(model, 0), std::make_pair(0.5f, 0.0f));
    EXPECT_EQ(callMember(model, "getCurrentAnimation", {}).toNumber(), 0);
    expectActiveCountRight(model);

    // setClip restarts a fade on the same slots; an index past the clips
    // changes nothing but still fades.
    callMember(model, "setClip", {num(7)});
    EXPECT_EQ(model->track(0)->blending, 1);
    // The clock of the fade starts again from zero with every setClip, even for clip 7 of a
    // library that has only two.
    EXPECT_EQ(model->track(0)->elapsed, 0);
}

TEST_F(Model3DTest, TrackCallsOnAMissingTrackOrAnotherObjectDoNothing) {
    Model3D* model = loaded();
    // In these calls the value comes first and the track second, so this asks for track 5 where
    // only track 0 exists.
    for (const char* method : {"setCurrentAnimation", "setClip", "setLoop", "setWeight"}) {
        callMember(model, method, {num(1), num(5)});
        EXPECT_EQ(model->track(0)->blending, 0) << method;
    }
    EXPECT_TRUE(callMember(model, "getCurrentAnimation", {num(3)}).isUndefined());
    ASValue load;
    ASSERT_TRUE(model->getMember(-1, SwfString("load"), load));
    // The method is called with the HUD as its "this" and must return undefined without touching
    // it.
    EXPECT_TRUE(callValue(load, ui.hud, {str("model.bdae")}).isUndefined());
    Model3D* empty = make();
    EXPECT_TRUE(callMember(empty, "getCurrentAnimation", {}).isUndefined());
    // Setting a light that was never added does not create one.
    callMember(empty, "setLightPosition", {num(0), num(1), num(2), num(3)});
    EXPECT_EQ(empty->lights.size(), 0);
}

TEST_F(Model3DTest, UnloadThenLoadGivesOneTrackAndNoLights) {
    Model3D* model = loaded();
    model->setMember(-1, SwfString("animatorCount"), num(2));
    callMember(model, "addLight", {});
    callMember(model, "addLight", {});
    ASSERT_EQ(model->lights.size(), 2);
    EXPECT_FLOAT_EQ(model->lightAt(1)->getLight()->ambient.r, 1.0f);
    // The first number picks the light, the rest are x, y and z.
    callMember(model, "setLightPosition", {num(1), num(4), num(5), num(6)});
    EXPECT_EQ(model->lightAt(1)->getPosition(), vertix::core::vector3df(4, 5, 6));
    callMember(model, "setLightDiffuse", {num(0), num(0.25), num(0.5)});
    EXPECT_FLOAT_EQ(model->lightAt(0)->getLight()->diffuse.g, 0.5f);
    // Only two colour numbers were given: 0.25 goes to red, 0.5 to green, and blue is left without
    // a value.
    EXPECT_TRUE(std::isnan(model->lightAt(0)->getLight()->diffuse.b)) << "missing numbers are NaN";

    callMember(model, "unload", {});
    // Unload drops the scene, the camera and the node altogether, so these pointers are null until
    // the next load builds them again.
    EXPECT_FALSE(model->sceneManager || model->camera || model->modelNode);
    EXPECT_EQ(model->tracks.size(), 0);
    callMember(model, "load", {str("model.bdae"), ASValue::object(list({"clipA.bdae"}).get())});
    // One track and not two: the earlier animatorCount is not remembered across an unload.
    EXPECT_EQ(model->tracks.size(), 1);
    EXPECT_EQ(model->lights.size(), 0);
    EXPECT_TRUE(model->sceneManager && model->camera);
}

// A load begins by unloading, and for a particle system that step does nothing. Tracks and lights
// therefore pile up from load to load, where a plain model starts afresh.
TEST_F(Model3DTest, AParticleSystemLoadedTwiceKeepsTheTracksOfBothLoads) {
    Model3D* particles = make("ParticleSystem");
    callMember(particles, "load", {str("fx.bdae")});
    // No library list was passed; this track comes from the animation inside the file.
    ASSERT_EQ(particles->tracks.size(), 1);
    callMember(particles, "addLight", {});
    callMember(particles, "load", {str("fx.bdae")});
    ASSERT_EQ(particles->tracks.size(), 2);
    EXPECT_EQ(particles->track(1)->index, 1);
    EXPECT_EQ(particles->lights.size(), 1) << "its unload does nothing";
    callMember(particles, "unload", {});
    EXPECT_EQ(particles->tracks.size(), 2);
    // A file's own animators: no animator set, so no animation to report,
    // but looping reaches the timeline.
    EXPECT_TRUE(callMember(particles, "getCurrentAnimation", {}).isUndefined());
    // The value comes first, then the track. The loop flag is checked on the player's own
    // controller, since without a set there is no slot to go through.
    callMember(particles, "setLoop", {boolean(false), num(1)});
    EXPECT_FALSE(particles->track(1)->players[0]->getController()->isLooping());
    // A plain model drops the previous load's tracks.
    Model3D* model = make();
    callMember(model, "load", {str("fx.bdae")});
    callMember(model, "load", {str("fx.bdae")});
    EXPECT_EQ(model->tracks.size(), 1);
}

TEST_F(Model3DTest, ChildModelsHaveOneParentAndLeaveWithUnload) {
    Model3D* first = loaded();
    Model3D* second = loaded();
    Model3D* child = loaded();
    callMember(first, "addChildNode", {ASValue::object(child)});
    callMember(first, "addChildNode", {ASValue::object(child)});
    // Attaching a child to the parent it already has leaves the list at one entry.
    EXPECT_EQ(first->childModels.size(), 1) << "a second attachment does not duplicate";
    callMember(second, "addChildNode", {ASValue::object(child)});
    // Attaching to another model takes the child away from the first, so no explicit removal is
    // needed in between.
    EXPECT_EQ(first->childModels.size(), 0);
    ASSERT_EQ(second->childModels.size(), 1);
    EXPECT_EQ(child->parentModel.get(), second);
    // The engine's node tree has to follow the model links, since the child is drawn as part of
    // its parent's scene.
    EXPECT_EQ(child->modelNode->getParent(), second->modelNode.get());
    callMember(first, "removeChildNode", {ASValue::object(child)});
    EXPECT_EQ(child->parentModel.get(), second) << "only its parent removes it";
    callMember(second, "addChildNode", {ASValue::object(ui.hud)});
    // An object that is no model is ignored.
    EXPECT_EQ(second->childModels.size(), 1);
    callMember(child, "unload", {});
    EXPECT_EQ(second->childModels.size(), 0);
    EXPECT_EQ(child->parentModel.get(), nullptr);
}

// Attached models nest no deeper than their bound, a branch counting its own
// levels, and never in a circle: each refusal is logged and changes nothing.
TEST_F(Model3DTest, AttachedModelsNestWithinTheirBoundAndNeverInACircle) {
    // A single line of kMaxNesting models, each the child of the one before: chain[0] is the first
    // level and chain.back() the eighth, the deepest allowed.
    std::vector<Model3D*> chain{loaded()};
    for (int32_t i = 1; i < Model3D::kMaxNesting; ++i) {
        chain.push_back(loaded());
        callMember(chain[i - 1], "addChildNode", {ASValue::object(chain[i])});
        ASSERT_EQ(chain[i]->parentModel.get(), chain[i - 1]);
    }
    // Tries an attachment that must fail: the child keeps whatever parent it had, and the last
    // line logged has to give the expected reason.
    const auto refused = [&](Model3D* parent, Model3D* child, const char* line) {
        ui.host.lines.clear();
        Model3D* before = child->parentModel.get();
        callMember(parent, "addChildNode", {ASValue::object(child)});
        EXPECT_EQ(child->parentModel.get(), before);
        ASSERT_FALSE(ui.host.lines.empty()) << line;
        EXPECT_NE(ui.host.lines.back().find(line), std::string::npos) << ui.host.lines.back();
    };
    refused(chain.back(), loaded(), "3D models nest more than 8 deep");
    // This would also be far too deep, yet the circle is the reason logged, so that test comes
    // first.
    refused(chain.back(), chain[0], "addChildNode of a model under its own descendant");
    // Two levels fit under the sixth model, not under the seventh.
    Model3D* branch = loaded();
    Model3D* leaf = loaded();
    callMember(branch, "addChildNode", {ASValue::object(leaf)});
    // The branch brings two levels. Under chain[6], level 7, the leaf would be on level 9; under
    // chain[5], level 6, it lands on level 8 and fits.
    refused(chain[6], branch, "3D models nest more than 8 deep");
    // chain[5] already has chain[6] as its child. Depth is what counts here, not the number of
    // children.
    callMember(chain[5], "addChildNode", {ASValue::object(branch)});
    EXPECT_EQ(branch->parentModel.get(), chain[5]);
    EXPECT_EQ(leaf->modelNode->getParent(), branch->modelNode.get());
}

TEST_F(Model3DTest, TimelineEndsSendOneReusedEventEachThroughTheEngineTimer) {
    Model3D* model = loaded();
    model->setMember(-1, SwfString("animatorCount"), num(2));
    // Track 1 plays library 1 from its start.
    callMember(model, "setCurrentAnimation", {num(1), num(1)});
    // Two short steps with the engine clock still finish the fade of track 1 while both timelines
    // stay at their start, so the two tracks end together later. The swap moves track 1 from slot
    // 2 to slot 3.
    step(model, 0.01f, 0);
    step(model, 0.01f, 0);
    ASSERT_EQ(model->track(1)->blending, 0);
    ASSERT_EQ(model->track(1)->activeSlot, 3);
    model->addListener(SwfString("timeline_end"), nativeFunctionValue(ui.context, recordEnd), false,
                       0, false);
    // Clip "first" runs 0 to 500 ms; a step of 600 ms ends it on both tracks.
    step(model, 0.02f, 400);
    EXPECT_TRUE(gEnds.empty());
    step(model, 0.02f, 200);
    ASSERT_EQ(gEnds.size(), 2u);
    EXPECT_EQ(gEnds[0].event, gEnds[1].event) << "one reusable event";
    // animatorID is the track's number and animationID the library it plays, so track 1 reports 1
    // for both after its change above.
    EXPECT_EQ(gEnds[0].animatorID, 0);
    EXPECT_EQ(gEnds[0].animationID, 0);
    EXPECT_EQ(gEnds[1].animatorID, 1);
    EXPECT_EQ(gEnds[1].animationID, 1);
    EXPECT_EQ(gEnds[0].clip, 0);
    // Steps above five seconds count as nothing.
    gEnds.clear();
    step(model, 0.02f, 6000);
    EXPECT_TRUE(gEnds.empty());
    // A dead model's timelines call nobody.
    RefPtr<AnimationTrack> track = model->track(0);
    // `track` keeps the track alive on its own. It must not keep the model alive too, so its owner
    // reads null once the model has been collected.
    models.clear();
    ui.collect();
    ASSERT_EQ(track->owner.get(), nullptr);
    // Calls the timeline callback directly, as a timeline outliving its model would; with no owner
    // it has to return before sending anything.
    Model3D::onTimelineEnd(nullptr, track.get());
    EXPECT_TRUE(gEnds.empty());
}

// The model that the listener loads again; a global, since a native function cannot capture it.
Model3D* gReloaded = nullptr;
void reloadOnEnd(FunctionCall&) {
    // An empty record: this test needs only the number of calls.
    gEnds.push_back({});
    // No library list is given and model.bdae has no animation of its own, so the model comes back
    // without tracks.
    gReloaded->load(SwfString("model.bdae"), nullptr);
}

// A listener that loads the model again tears down the scene whose
// animation pass is calling it: the old scene lives until the pass ends.
TEST_F(Model3DTest, AListenerMayReloadTheModelFromATimelineEnd) {
    Model3D* model = loaded();
    gReloaded = model;
    // A pass without engine time, so that the clip is at its start before the listener is added.
    step(model, 0.01f, 0);
    model->addListener(SwfString("timeline_end"), nativeFunctionValue(ui.context, reloadOnEnd),
                       false, 0, false);
    // Passes the clip's end at 500 ms, so the reload happens in the middle of this advance. The
    // model must come out of it with a new scene.
    step(model, 0.01f, 600);
    EXPECT_EQ(gEnds.size(), 1u);
    EXPECT_TRUE(model->sceneManager && model->tracks.size() == 0);
    // The same step again would end another clip if a timeline of the old scene were still
    // running.
    step(model, 0.01f, 600);
    EXPECT_EQ(gEnds.size(), 1u) << "the new load has no tracks";
}

}  // namespace
}  // namespace swf
