// Road closures: missions close a way through the road network by marking
// its crossings closed (the driving part stops before a closed crossing)
// and by putting each forbidden next road node into the closed-turn set of
// the road node before it (neither spawning nor driving takes a closed
// turn). Only the random route is remembered, as the scripted route.
#include <algorithm>
#include <cmath>
#include <vector>

#include "city_manager.h"
#include "road_graph.h"
#include "traffic_manager.h"
#include "vertix/logger.h"

namespace {

void setTurnClosed(CRoadNode* from, CRoadNode* to, bool close) {
    if (from == nullptr || to == nullptr) {
        return;
    }
    if (close) {
        from->blockedNeighbours.insert(to);
    } else {
        from->blockedNeighbours.erase(to);
    }
}

// The step r -> s (s a road node's vertex): from a crossing no other arm
// may turn into s; from a road node the one move is closed.
void closeStep(const RoadVertex* r, const RoadVertex* s, bool close) {
    if (r == nullptr || s == nullptr || s->roadNode == nullptr) {
        return;
    }
    if (r->junction != nullptr) {
        for (CRoadNode* arm : r->junction->GetRoadList()) {
            if (arm != s->roadNode) {
                setTurnClosed(arm, s->roadNode, close);
            }
        }
    } else {
        setTurnClosed(r->roadNode, s->roadNode, close);
    }
}

void removeBlockedTraffic(const CCityManager& city) {
    if (CTrafficManager* traffic = city.GetTrafficManager()) {
        traffic->RemoveBlockedVehicles();
    }
}

// The start of a closure: a crossing's vertex, or null after saying why.
RoadVertex* closureStart(const CCityManager& city, int32_t id, const char* operation) {
    RoadVertex* vertex = city.FindVertexById(id);
    if (vertex == nullptr) {
        vertix::logf(vertix::ELL_WARNING, "%s: id %d names no road vertex: nothing closed",
                     operation, id);
        return nullptr;
    }
    if (!vertex->IsJunction()) {
        vertix::logf(vertix::ELL_WARNING, "%s: %d is no crossing: nothing closed", operation, id);
        return nullptr;
    }
    return vertex;
}

bool namesVertex(const CCityManager& city, int32_t id, const char* operation) {
    if (city.FindVertexById(id) != nullptr) {
        return true;
    }
    vertix::logf(vertix::ELL_WARNING, "%s: id %d names no road vertex: nothing closed", operation,
                 id);
    return false;
}

// The walk of a segment from crossing r through s straight on until the
// vertex of id `endId`. A way that runs round a ring without reaching it
// would never end, so the walk takes no more steps than the graph has
// vertices (closing a step twice changes nothing).
void walkSegment(const CCityManager& city, RoadVertex* r, RoadVertex* s, int32_t endId,
                 bool close) {
    r->junction->SetBlocked(close);
    size_t steps = 0;
    const size_t limit = city.Vertices().size();
    while (s != nullptr && steps++ <= limit) {
        if (s->junction != nullptr) {
            s->junction->SetBlocked(close);
        } else {
            closeStep(r, s, close);
        }
        if (s->id == endId) {
            break;
        }
        RoadVertex* next = s->NextStraight(r);
        r = s;
        s = next;
    }
}

int32_t turnClassAt(const RoadVertex* junction, const RoadVertex* from, const RoadVertex* to) {
    if (junction->junction == nullptr || from->roadNode == nullptr || to->roadNode == nullptr) {
        return -1;
    }
    int32_t exits = 0;
    return junction->junction->GetTurnKind(from->roadNode, to->roadNode, exits);
}

}  // namespace

void CCityManager::CloseSegment(int32_t a, int32_t b, int32_t c, bool close) {
    RoadVertex* r = closureStart(*this, a, "CloseSegment");
    if (r == nullptr || !namesVertex(*this, b, "CloseSegment") ||
        !namesVertex(*this, c, "CloseSegment")) {
        return;
    }
    walkSegment(*this, r, FindVertexById(b), c, close);
    if (close) {
        removeBlockedTraffic(*this);
    }
}

void CCityManager::CloseLoop(int32_t a, int32_t b, int32_t c, int32_t d, bool close) {
    // Both halves are checked first, so a bad id leaves no half closed.
    if (closureStart(*this, a, "CloseLoop") == nullptr ||
        closureStart(*this, d, "CloseLoop") == nullptr || !namesVertex(*this, b, "CloseLoop") ||
        !namesVertex(*this, c, "CloseLoop")) {
        return;
    }
    CloseSegment(a, b, d, close);
    CloseSegment(d, c, a, close);
}

void CCityManager::ApplyRoute(const std::vector<int32_t>& ids, bool close) {
    if (ids.empty()) {
        return;
    }
    if (closureStart(*this, ids.front(), "ApplyRoute") == nullptr) {
        return;
    }
    for (int32_t id : ids) {
        if (!namesVertex(*this, id, "ApplyRoute")) {
            return;
        }
    }
    // The ids up to the first crossing are visited again at the end, so
    // the circuit closes on its first crossing. The first id is a crossing,
    // so the list grows by that one id only.
    std::vector<int32_t> walk = ids;
    int32_t lastJunction = -1;
    int32_t firstAfter = -1;
    for (size_t i = 0; i < walk.size(); ++i) {
        const int32_t id = walk[i];
        RoadVertex* v = FindVertexById(id);
        if (v->IsJunction()) {
            if (lastJunction == -1) {
                walk.push_back(id);
            } else {
                walkSegment(*this, FindVertexById(lastJunction), FindVertexById(firstAfter), id,
                            close);
                firstAfter = -1;
            }
            lastJunction = id;
        } else if (lastJunction == -1) {
            walk.push_back(id);
        } else if (firstAfter == -1) {
            firstAfter = id;
        }
    }
    if (close) {
        removeBlockedTraffic(*this);
    }
}

void CCityManager::CloseRouteAwayFromPlayer(int32_t a, int32_t count) {
    RoadVertex* j = closureStart(*this, a, "CloseRouteAwayFromPlayer");
    const CGameObject* player = CGameObject::Player();
    if (j == nullptr || player == nullptr) {
        return;
    }
    const Vec3 centre = j->junction->position;
    Vec3 dir = player->position - centre;
    dir.normalize();
    const CRoadNode* best = nullptr;
    float bestDot = 0.0f;
    for (const CRoadNode* arm : j->junction->GetRoadList()) {
        if (arm == nullptr || arm->flagB) {
            continue;
        }
        Vec3 in = centre - arm->position;
        in.normalize();
        const float dot = in.dotProduct(dir);
        if (best == nullptr || dot > bestDot) {
            best = arm;
            bestDot = dot;
        }
    }
    if (best != nullptr && best->id >= 1) {
        BuildClosedRoute(a, best->id, count);
    }
}

void CCityManager::BuildClosedRoute(int32_t a, int32_t b, int32_t count) {
    RoadVertex* q = closureStart(*this, a, "BuildClosedRoute");
    if (q == nullptr || !namesVertex(*this, b, "BuildClosedRoute")) {
        return;
    }
    RoadVertex* r = FindVertexById(b);
    mScriptedRoute.clear();
    q->junction->SetBlocked(true);
    mScriptedRoute.push_back(q);
    int32_t lastTurn = -1;
    int32_t n = count;
    while (n >= 2) {
        mScriptedRoute.push_back(r);
        --n;
        RoadVertex* next = r;
        if (r->junction == nullptr) {
            closeStep(q, r, true);
            for (RoadVertex* neighbour : r->neighbours) {
                if (neighbour != nullptr && neighbour != q) {
                    next = neighbour;
                    break;
                }
            }
        } else {
            r->junction->SetBlocked(true);
            struct Exit {
                RoadVertex* vertex;
                int32_t turn;
            };
            std::vector<Exit> exits;
            for (RoadVertex* neighbour : r->neighbours) {
                if (neighbour == nullptr || neighbour == q ||
                    (neighbour->roadNode != nullptr && neighbour->roadNode->flagB)) {
                    continue;
                }
                const int32_t turn = turnClassAt(r, q, neighbour);
                if (turn != -1) {
                    exits.push_back({neighbour, turn});
                }
            }
            // No same turn twice in a row while there is another way; the
            // last exit always stays.
            while (exits.size() > 1) {
                const auto same = std::find_if(exits.begin(), exits.end(),
                                               [&](const Exit& e) { return e.turn == lastTurn; });
                if (same == exits.end()) {
                    break;
                }
                exits.erase(same);
            }
            if (!exits.empty()) {
                const Exit& pick =
                    exits[static_cast<size_t>(RandomBelow(static_cast<int32_t>(exits.size())))];
                next = pick.vertex;
                if (pick.turn == 1 || pick.turn == 3) {
                    lastTurn = pick.turn;
                }
            }
        }
        if (next == r) {
            break;
        }
        q = r;
        r = next;
    }
    removeBlockedTraffic(*this);
}

void CCityManager::ClearRoute() {
    for (auto it = mScriptedRoute.begin(); it != mScriptedRoute.end(); ++it) {
        const auto after = std::next(it);
        if (after == mScriptedRoute.end()) {
            break;
        }
        RoadVertex* x = *it;
        RoadVertex* y = *after;
        if (x->junction != nullptr) {
            x->junction->SetBlocked(false);
            closeStep(x, y, false);
        } else if (y->roadNode != nullptr) {
            setTurnClosed(x->roadNode, y->roadNode, false);
        }
    }
    if (!mScriptedRoute.empty() && mScriptedRoute.back()->junction != nullptr) {
        mScriptedRoute.back()->junction->SetBlocked(false);
    }
    mScriptedRoute.clear();
}
