// The demo's behaviour graphs as the build compiles them, run in a recording
// host, and a golden trace of a graph compiled from the test data.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "kqtools/graph_source.h"
#include "recording_host.h"
#include "state_graph.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<uint8_t> Compile(const std::string& path) {
    kqtools::GraphSource graph;
    std::string error;
    EXPECT_TRUE(kqtools::CompileGraphSource(ReadText(path), graph, error)) << path << ": " << error;
    return kqtools::WriteGraphFile(graph);
}

TEST(DemoGraph, CharacterIdlesWalksAndComesBackAtThree) {
    GraphFiles files;
    std::vector<uint8_t> bytes = ReadFile(KQ_DEMO_GRAPH_DIR "/demo_character.graphml");
    ASSERT_FALSE(bytes.empty());
    files.Add("demo_character.graphml", bytes);
    RecordingHost host;
    {
        CStateGraphInstance instance(host, nullptr);
        ASSERT_TRUE(instance.Load("demo_character.graphml"));
        instance.Start(true);
        std::vector<std::string> entries;
        size_t seen = 0;
        for (int step = 0; step < 50; ++step) {
            const int32_t now = instance.ElapsedMs();
            instance.Update(100);
            for (; seen < host.entered.size(); ++seen) {
                entries.push_back(std::to_string(now) + " " + host.entered[seen] + " counter " +
                                  std::to_string(host.Variable("counter")));
            }
        }
        // Counter values are read after the whole update, so the walk entries
        // of one update show the count they left.
        EXPECT_EQ(entries, (std::vector<std::string>{
                               "0 idle counter 0",
                               "2000 walk counter 1",
                               "3000 walk counter 2",
                               "4000 walk counter 0",
                               "4000 idle counter 0",
                           }));
        EXPECT_EQ(host.clips, (std::vector<std::string>{"idle", "walk", "walk", "walk", "idle"}));
        EXPECT_EQ(host.speed, 2.5f);
    }
    ClearStateGraphCache();
}

// The actions a host ran, in order, as "ID P1".
std::vector<std::string> ActionsOf(const RecordingHost& host) {
    std::vector<std::string> out;
    for (const std::string& line : host.trace) {
        const size_t at = line.find(": action ");
        if (at != std::string::npos) {
            std::istringstream words(line.substr(at + 9));
            std::string id, p1;
            words >> id >> p1;
            out.push_back(id + " " + p1);
        }
    }
    return out;
}

// A demo graph as the build compiles it, started in a recording host and
// run in steps of 100 ms.
class DemoGraphRun {
public:
    explicit DemoGraphRun(const std::string& name) {
        std::vector<uint8_t> bytes = ReadFile(KQ_DEMO_GRAPH_DIR "/" + name);
        EXPECT_FALSE(bytes.empty()) << name;
        files.Add(name, bytes);
        instance = std::make_unique<CStateGraphInstance>(host, nullptr);
        loaded = instance->Load(name);
        if (loaded) {
            instance->Start(true);
        }
    }
    ~DemoGraphRun() {
        instance.reset();
        ClearStateGraphCache();
    }
    void Run(int32_t ms) {
        for (int32_t t = 0; t < ms; t += 100) {
            instance->Update(100);
        }
    }

    GraphFiles files;
    RecordingHost host;
    std::unique_ptr<CStateGraphInstance> instance;
    bool loaded = false;
};

TEST(DemoGraph, StreetFighterJoinsWaitsForTheTokenStrikesAndRecovers) {
    DemoGraphRun graph("street_fight.graphml");
    ASSERT_TRUE(graph.loaded);
    RecordingHost& host = graph.host;
    host.conditions[174] = 100;  // at full health
    graph.Run(500);
    EXPECT_TRUE(ActionsOf(host).empty()) << "nobody detected yet";
    host.conditions[166] = 1;  // the hero comes near
    graph.Run(500);
    host.conditions[139] = 1;  // the formation hands out the token
    graph.Run(200);
    host.conditions[152] = 1;  // within the attack range
    graph.Run(200);
    host.conditions[139] = 0;  // the turn ends with the strike
    graph.Run(1700);
    EXPECT_EQ(ActionsOf(host),
              (std::vector<std::string>{"178 0", "557 1", "170 0", "185 0", "225 0", "175 1",
                                        "224 0", "173 0", "185 0", "225 0"}));
    EXPECT_NE(std::find(host.clips.begin(), host.clips.end(), "combat_attack01"), host.clips.end());
    // A hit's reaction sends it to the hurt state, and the down mark to its
    // defeat, which is counted once; it then leaves the fight.
    host.conditions[180] = 1;
    graph.Run(200);
    host.conditions[171] = 1;
    graph.Run(500);
    const std::vector<std::string> actions = ActionsOf(host);
    ASSERT_GE(actions.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(actions.end() - 3, actions.end()),
              (std::vector<std::string>{"211 0", "122 0", "557 0"}));
}

// A blow that starts no hurt reaction (the hero's plain strikes) gives no
// down mark: the street fighter leaves the fight on its hit points alone,
// wherever it stands in its turn, and a hit point given back later does not
// bring it in again.
TEST(DemoGraph, StreetFighterBeatenWithoutADownMarkLeavesTheFight) {
    struct Case {
        const char* where;
        int32_t token;
        int32_t inRange;
        int32_t waitMs;
    };
    const Case cases[] = {{"waiting", 0, 0, 300},
                          {"circling", 0, 0, 3300},
                          {"approaching", 1, 0, 300},
                          {"recovering", 1, 1, 1400}};
    for (const Case& c : cases) {
        DemoGraphRun graph("street_fight.graphml");
        ASSERT_TRUE(graph.loaded);
        RecordingHost& host = graph.host;
        host.conditions[174] = 100;
        host.conditions[166] = 1;
        graph.Run(300);
        host.conditions[139] = c.token;
        host.conditions[152] = c.inRange;
        graph.Run(c.waitMs);
        host.conditions[174] = 0;  // beaten, no hurt reaction, no down mark
        graph.Run(100);
        host.conditions[174] = 5;  // a finishing move gives a hit point back
        graph.Run(4000);
        const std::vector<std::string> actions = ActionsOf(host);
        ASSERT_GE(actions.size(), 2u) << c.where;
        EXPECT_EQ(std::vector<std::string>(actions.end() - 2, actions.end()),
                  (std::vector<std::string>{"122 0", "557 0"}))
            << c.where;
        EXPECT_EQ(std::count(actions.begin(), actions.end(), "122 0"), 1) << c.where;
    }
}

// A blow of reaction 2 raises the hero's hurt flag, which every ground and
// strike state answers with the hurt reaction: the reaction's state takes the
// flag, or the hero would fall into it again as soon as it is over.
TEST(DemoGraph, TheHerosHurtReactionTakesTheBlowsFlag) {
    DemoGraphRun graph("hero.graphml");
    ASSERT_TRUE(graph.loaded);
    RecordingHost& host = graph.host;
    host.conditions[283] = 1000;  // far from the chase's first waypoint
    graph.Run(200);
    ASSERT_FALSE(host.entered.empty());
    EXPECT_EQ(host.entered.back(), "idle");
    host.conditions[291] = 1;  // the hurt flag is up
    graph.Run(100);
    EXPECT_EQ(host.entered.back(), "fight_hurt");
    const std::vector<std::string> actions = ActionsOf(host);
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions.back(), "444 1024");
}

TEST(DemoGraph, EnemyGroupChoosesStrikesAndChoosesAgainWhenItsTargetIsDown) {
    DemoGraphRun graph("enemy_group.graphml");
    ASSERT_TRUE(graph.loaded);
    RecordingHost& host = graph.host;
    graph.Run(300);
    host.conditions[465] = 1;  // a target was found
    graph.Run(300);
    host.conditions[465] = 0;
    host.conditions[466] = 1;  // and is down
    graph.Run(100);
    const std::vector<std::string> actions = ActionsOf(host);
    ASSERT_GE(actions.size(), 3u);
    EXPECT_EQ(actions.front(), "648 0");
    EXPECT_NE(std::find(actions.begin(), actions.end(), "649 0"), actions.end());
    EXPECT_EQ(actions.back(), "648 0");
}

// The HUD panels run's board brings up a panel only once the one before has
// reported and the run's frame has come: a panel left unanswered holds the
// rest back, however late it gets.
TEST(DemoGraph, TheHudPanelsBoardWaitsForEachOutcomeAndItsFrame) {
    DemoGraphRun graph("hud_panels.graphml");
    ASSERT_TRUE(graph.loaded);
    RecordingHost& host = graph.host;
    const auto frame = [&](int32_t value) { host.conditions[486] = value; };
    frame(29);
    graph.Run(300);
    EXPECT_TRUE(ActionsOf(host).empty());
    frame(30);
    graph.Run(200);
    frame(90);
    graph.Run(300);
    // The arrow is shown by index once the board has seeded its direction.
    EXPECT_EQ(ActionsOf(host),
              (std::vector<std::string>{"375 0", "382 0", "9005 2", "624 27"}));
    // The arrow never reports: no tap panel even long after its frame.
    frame(400);
    graph.Run(500);
    EXPECT_EQ(ActionsOf(host).size(), 4u);
    host.conditions[199] = 1;
    graph.Run(200);
    EXPECT_EQ(ActionsOf(host).back(), "624 16");
    // The taps report before the mail's frame: the mail waits for it.
    frame(319);
    host.conditions[198] = 1;
    graph.Run(300);
    EXPECT_EQ(ActionsOf(host).back(), "624 16");
    frame(320);
    graph.Run(200);
    EXPECT_EQ(ActionsOf(host).back(), "613 0");
}

TEST(DemoGraph, GoldenTraceOfTwoInstances) {
    GraphFiles files;
    files.Add("golden_patrol.graphml", Compile(KQ_BEHAVIOUR_TEST_DATA "/golden_patrol.graph"));
    files.Add("golden_step.graphml", Compile(KQ_BEHAVIOUR_TEST_DATA "/golden_step.graph"));
    RecordingHost a("a");
    RecordingHost b("b");
    a.conditions[40] = 1;
    b.conditions[41] = 1;
    std::vector<std::string> trace;
    {
        CStateGraphInstance first(a, nullptr);
        CStateGraphInstance second(b, nullptr);
        ASSERT_TRUE(first.Load("golden_patrol.graphml"));
        ASSERT_TRUE(second.Load("golden_patrol.graphml"));
        EXPECT_EQ(first.Graph(), second.Graph());
        for (int step = 0; step < 20; ++step) {
            for (auto* pair : {&first, &second}) {
                if (!pair->IsRunning() && !pair->Pending()) {
                    pair->Start(true);
                }
            }
            trace.push_back("update " + std::to_string(step) + " at " +
                            std::to_string(first.ElapsedMs()));
            first.Update(100);
            second.Update(100);
            if (step == 12) {
                b.conditions[41] = 0;
            }
            for (RecordingHost* host : {&a, &b}) {
                trace.insert(trace.end(), host->trace.begin(), host->trace.end());
                host->trace.clear();
            }
        }
    }
    ClearStateGraphCache();
    std::string actual;
    for (const std::string& line : trace) {
        actual += line + "\n";
    }
    // The golden file changes only by hand: on a difference the run's trace is
    // left beside the test's temporary files for review and copying.
    const std::string golden = ReadText(KQ_BEHAVIOUR_TEST_DATA "/golden_patrol.trace");
    if (actual != golden) {
        const std::string path = ::testing::TempDir() + "golden_patrol.trace.actual";
        std::ofstream(path, std::ios::binary) << actual;
        ADD_FAILURE() << "The trace differs from tests/data/golden_patrol.trace; the run's "
                         "trace is in "
                      << path;
    }
}

}  // namespace
