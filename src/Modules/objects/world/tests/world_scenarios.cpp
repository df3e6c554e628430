/*
 * Drives the dock grid and a road crossing through fixed inputs and returns what they did as text.
 * Each run builds its own level and its own trace, appends lines as it goes and hands back the
 * whole text. Because that text is compared exactly, the order of the steps, the ids and the
 * number formats all belong to the result.
 */
#include "world_scenarios.h"

#include <cstdarg>
#include <cstdio>

#include "dock_doubles.h"
#include "road_doubles.h"

namespace {

class Trace {
public:
    // The format attribute counts the implicit object pointer as argument 1, so the format string
    // is 2 and the values start at 3.
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char line[512];
        va_list args;
        va_start(args, format);
        // A line is cut to 511 characters without notice; the newline is added afterwards and is
        // therefore kept.
        std::vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        text += line;
        text += '\n';
    }
    std::string text;
};

// Every id brings its own leading space, so callers put %s straight after the colon. The ids keep
// the order of the vector, which makes the order of a query's answer part of the trace.
std::string Join(const std::vector<CDockPoint*>& points) {
    std::string ids;
    for (const CDockPoint* point : points) {
        ids += ' ' + std::to_string(point->id);
    }
    return ids.empty() ? " (none)" : ids;
}

std::string Join(const std::vector<DockCandidate>& candidates) {
    std::string text;
    char entry[64];
    for (const DockCandidate& candidate : candidates) {
        // One decimal keeps tiny float differences in the score out of the trace.
        std::snprintf(entry, sizeof(entry), " %d:%.1f", candidate.id,
                      static_cast<double>(candidate.score));
        text += entry;
    }
    return text.empty() ? " (none)" : text;
}

const char* PhaseName(int32_t phase) {
    static const char* const kNames[] = {"green", "yellow", "red"};
    // A phase outside 0 to 2 prints as "?" instead of reading past the table.
    return phase >= 0 && phase < 3 ? kNames[phase] : "?";
}

}  // namespace

std::string RunGridQueryScenario() {
    Trace trace;
    DockSettings values;
    values.startX = -300.5f;
    values.endX = 4000.0f;
    values.endY = 2000.0f;
    values.grab = 3000.0f;
    DockLevel level(values);
    CDockGrid& grid = level.docks->grid;
    trace.Line("grid %d x %d, %d cells of %d", grid.columns, grid.rows, grid.CellCount(),
               grid.layout.cellSize);
    // Several probes are close neighbours, such as x 4699 and 4700 or y 2999 and 3000, so that a
    // change in rounding or bounds handling shows up.
    const Vec3 probes[] = {Vec3(-300.5f, 0, 0), Vec3(-1299, 0, 0), Vec3(-1300.5f, 0, 0),
                           Vec3(4699, 10, 0),   Vec3(4700, 10, 0), Vec3(0, -999, 0),
                           Vec3(0, 2999, 0),    Vec3(0, 3000, 0)};
    for (const Vec3& probe : probes) {
        trace.Line("cell of (%g, %g): %d", static_cast<double>(probe.x),
                   static_cast<double>(probe.y), grid.CellIndexOf(probe));
    }
    // One point is placed per cell, with id 100 + cell, so the neighbourhood lines below can be
    // read back as cell numbers. The arithmetic assumes row-major cells 1000 wide from x −300.5:
    // column 2, row 1 gives (2199.5, 1500). It has to follow any change to the settings above.
    for (int32_t cell = 0; cell < grid.CellCount(); ++cell) {
        const int32_t column = cell % grid.columns;
        const int32_t row = cell / grid.columns;
        level.AddFixed(100 + cell, Vec3(-300.5f + 1000.0f * static_cast<float>(column) + 500.0f,
                                        1000.0f * static_cast<float>(row) + 500.0f, 0.0f));
    }
    const Vec3 centres[] = {Vec3(0, 0, 0),       Vec3(4500, 500, 0), Vec3(-200, 1500, 0),
                            Vec3(4500, 2500, 0), Vec3(9000, 500, 0), Vec3(1700, 1500, 0)};
    for (const Vec3& centre : centres) {
        trace.Line("around (%g, %g):%s", static_cast<double>(centre.x),
                   static_cast<double>(centre.y), Join(grid.QueryNeighbourhood(centre)).c_str());
    }
    // Queries from the hero's eye, facing east, over cells wide enough that
    // every point lies around the hero.
    DockSettings wide;
    wide.endX = 8000.0f;
    wide.endY = 8000.0f;
    wide.size = 4000.0f;
    wide.grab = 3000.0f;
    DockLevel open(wide);
    open.hero->forward = Vec3(1, 0, 0);
    trace.Line("query grid %d x %d of %d, grab range %g", open.docks->grid.columns,
               open.docks->grid.rows, open.docks->grid.layout.cellSize,
               static_cast<double>(wide.grab));
    struct Query {
        const char* label;
        float heroX;
        Vec3 where;
        bool multi;
        int32_t abilities;
    };
    const int32_t both = IDockHero::kAbilityFixedDock | IDockHero::kAbilityMovingDock;
    // The hero stands at y 500, so the distances can be read from the rows: x 1000 is 500 ahead of
    // him, and x 3500 is 3000 ahead, equal to the grab setting. An offset of (1000, 1000) is 45°
    // off his forward axis, and (1000, 1050) is about 46.4°.
    const Query queries[] = {
        {"at the minimum distance", 500, Vec3(1000, 500, 200), false, both},
        {"inside the minimum distance", 500, Vec3(999, 500, 200), false, both},
        {"at the grab range, single", 500, Vec3(3500, 500, 200), false, both},
        {"at the grab range, multi", 500, Vec3(3500, 500, 200), true, both},
        {"1e-3 past the grab range", 500, Vec3(3500.001f, 500, 200), true, both},
        {"at the vertical limit", 500, Vec3(1500, 500, 1200), false, both},
        {"past the vertical limit", 500, Vec3(1500, 500, 1201), false, both},
        {"on the cone's edge", 500, Vec3(1500, 1500, 200), false, both},
        {"just outside the cone", 500, Vec3(1500, 1550, 200), false, both},
        {"without ability 32", 500, Vec3(1500, 500, 200), false, IDockHero::kAbilityMovingDock},
        {"inside the east edge", 7000, Vec3(7999, 500, 200), false, both},
        {"past the east edge", 7000, Vec3(8200, 500, 200), false, both},
    };
    // Ids run on from 500 in row order, so inserting a row renumbers those after it in the trace.
    int32_t id = 500;
    for (const Query& query : queries) {
        open.hero->position = Vec3(query.heroX, 500, 0);
        open.docks->SetMultiCandidate(query.multi);
        open.heroState.abilities = query.abilities;
        CDockPoint* point = open.AddFixed(id++, query.where);
        // The log is emptied just before the search, so the ray count belongs to this query alone.
        open.world.log.clear();
        std::vector<DockCandidate> found;
        open.docks->FindGrabTargets(*open.hero, -1, false, found, 500.0f * 500.0f);
        trace.Line("%s (cell %d):%s, %zu ray(s)", query.label, point->gridCell, Join(found).c_str(),
                   open.world.log.size());
        // The point is taken out and destroyed so that the next query meets only its own. Its cell
        // must be printed before this, as the pointer is dead afterwards.
        open.docks->grid.Remove(*point).reset();
    }
    return trace.text;
}

std::string RunLightCycleScenario() {
    Trace trace;
    RoadLevel level;
    // Nodes 0 and 1 face each other along y, nodes 2 and 3 along x.
    const Vec3 where[4] = {Vec3(0, 1000, 0), Vec3(0, -1000, 0), Vec3(1000, 0, 0),
                           Vec3(-1000, 0, 0)};
    CrossingRecord record;
    CTrafficLight* lights[4] = {};
    for (int32_t i = 0; i < 4; ++i) {
        level.AddNode(20000001 + i, where[i]);
        lights[i] = level.AddLight(20000011 + i);
        // Slots 0 to 3 of the record hold the node ids and slots 4 to 7 the light ids, in matching
        // order: node 20000002 in slot 1 goes with light 20000012 in slot 5.
        record.ids[static_cast<size_t>(i)] = 20000001 + i;
        record.ids[static_cast<size_t>(4 + i)] = 20000011 + i;
    }
    record.cycleSeconds = 12;
    CRoadCrossing* crossing = level.AddCrossing(20000100, Vec3(), record);
    crossing->Activate();
    auto show = [&](int32_t time) {
        trace.Line("%6d ms  A %-6s B %-6s  lights %d %d %d %d  timer %d countdown %d", time,
                   PhaseName(crossing->phaseA), PhaseName(crossing->phaseB), lights[0]->GetLightState(),
                   lights[1]->GetLightState(), lights[2]->GetLightState(), lights[3]->GetLightState(),
                   crossing->timer, crossing->countdown);
    };
    // Records the state that activation leaves, before any time has passed.
    show(0);
    int32_t lastA = crossing->phaseA;
    int32_t lastB = crossing->phaseB;
    for (int32_t time = 500; time <= 60000; time += 500) {
        crossing->Update(500);
        // Only a change of phase writes a line, so a change in the lights or the timer alone goes
        // unseen until the next one.
        if (crossing->phaseA != lastA || crossing->phaseB != lastB) {
            show(time);
            lastA = crossing->phaseA;
            lastB = crossing->phaseB;
        }
    }
    // A single long step, two and a half times the 12 seconds set above, shows whether pausing
    // holds the phases.
    crossing->paused = true;
    crossing->Update(30000);
    trace.Line("paused for 30000 ms: A %s B %s", PhaseName(crossing->phaseA),
               PhaseName(crossing->phaseB));
    return trace.text;
}
