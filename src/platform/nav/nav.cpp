/*
 * Voxelises the scene's static colliders into a Recast navigation mesh, answers point and path
 * queries on it through Detour, and walks agents over it with a Detour crowd. NavImpl owns the
 * mesh, the query and the crowd. The Navigation methods and the agents reach them through it, and
 * an agent's index_ is its slot in the crowd, or -1 while it has none. A bake drops all three,
 * rebuilds them and places the known agents again. Each step first carries agent changes into the
 * crowd, then updates it, then writes positions and turns back to the transforms.
 */
#include "nav.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/engine_internal.h"
#include "platform/physics/physics.h"

namespace mewo::platform {

MEWO_SERVICE(Navigation, ServiceOrder::Navigation)

namespace nav_detail {

namespace {
// A bit in the polygon flags. The bake sets it and both filters, the query's and the crowd's, ask
// for it, so the three must agree.
constexpr unsigned short kWalkable = 1;
// Sizes the stack buffers for polygons and corners. A path that needs more polygons is cut short,
// which CalculatePath reports as failure and remaining() treats as a partial path.
constexpr int kMaxPath = 512;
// The crowd is set up for agents up to this radius, so paramsOf clamps to the same value.
constexpr float kMaxAgentRadius = 2;
constexpr float kArrival = 0.05f;  // closer than this to the end of the path is there

class Context : public rcContext {
  public:
    Context() : rcContext(true) {}

  protected:
    // Only errors reach the log; Recast's progress and warning messages are dropped. The length is
    // passed on with the text, so the view needs no terminator.
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        if (category == RC_LOG_ERROR)
            Log::warning(
                fmt::format("navigation bake: {}", std::string_view(msg, static_cast<std::size_t>(len))));
    }
};

// Hands a vector to Recast and Detour as three floats, which relies on x, y and z lying next to
// each other. The pointer lasts only as long as the vector it came from.
const float* v3(const Vector3& v) {
    return &v.x;
}
Vector3 fromArray(const float* p) {
    return {p[0], p[1], p[2]};
}

// Shown once built: the object and every ancestor active (scene objects are still dormant when a
// freshly built scene is baked).
void collect(const GameObject& obj, bool parentShown, std::vector<Vector3>& verts, std::vector<int>& tris) {
    // A hidden object ends the walk here, so nothing below it is gathered either. navStatic, by
    // contrast, counts for the object alone: children of an object without it are still visited.
    const bool shown = parentShown && obj.activeSelf() && !obj.pendingDestroy();
    if (!shown) return;
    if (obj.navStatic)
        for (auto& c : obj.components())
            if (auto* col = dynamic_cast<const Collider*>(c.get()); col && col->enabled() && !col->isTrigger)
                col->appendWorldTriangles(verts, tris);
    for (const Transform* child : obj.transform().children()) collect(child->gameObject(), true, verts, tris);
}
}  // namespace

// The largest side of the bake's grid, in cells: 1.6 km at the default cell size.
constexpr int kMaxGridCells = 8192;

struct NavImpl {
    Navigation& owner;
    // Null until a bake succeeds. build() frees the mesh again when its query can't be made, so
    // after a bake a mesh implies a query; the crowd can still be missing.
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtCrowd* crowd = nullptr;
    int capacity = 0;
    int polygons = 0;
    int sourceTriangles = 0;
    std::int64_t steps = 0;  // navigation steps so far: remaining distances hold for one
    dtQueryFilter filter;
    // Not owned. An agent stays listed while it is off the mesh, with index_ at -1, so that a
    // later step or bake can place it.
    std::vector<NavMeshAgent*> agents;  // shown and enabled, in the order they came

    explicit NavImpl(Navigation& o) : owner(o) {
        filter.setIncludeFlags(kWalkable);
        filter.setExcludeFlags(0);
    }
    ~NavImpl() {
        // Agents can outlive the service. Clearing nav_ keeps their own destructor and OnDisable
        // from calling back into it.
        for (NavMeshAgent* a : agents) {
            a->index_ = -1;
            a->nav_ = nullptr;
        }
        freeMesh();
    }

    void freeMesh() {
        // The crowd and the query both point into the mesh, so the mesh goes last. The agents'
        // index_ values are not touched here; bake() resets them beforehand.
        dtFreeCrowd(crowd);
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
        crowd = nullptr;
        query = nullptr;
        mesh = nullptr;
        capacity = 0;
        polygons = 0;
    }

    const float* extents() const { return v3(owner.settings.searchExtents); }

    // Finds the polygon nearest to p inside a box reaching `half` (or the settings' search
    // extents) to each side. onMesh is written only on success.
    bool snap(const Vector3& p, dtPolyRef& ref, Vector3& onMesh, const float* half = nullptr) const {
        if (!query) return false;
        ref = 0;
        float nearest[3];
        // Detour reports success with a zero reference when the box holds no polygon, so both the
        // status and the reference are tested.
        if (dtStatusFailed(query->findNearestPoly(v3(p), half ? half : extents(), &filter, &ref, nearest)) ||
            !ref)
            return false;
        onMesh = fromArray(nearest);
        return true;
    }

    // ---- the bake --------------------------------------------------------------------------
    void bake() {
        // The slots belong to the crowd about to be freed. Destinations are kept, and place() asks
        // for them again on the new mesh.
        for (NavMeshAgent* a : agents) a->index_ = -1;
        freeMesh();
        std::vector<Vector3> verts;
        std::vector<int> tris;
        Engine& e = Engine::get();
        for (GameObject* r : e.sceneRoots()) collect(*r, true, verts, tris);
        for (GameObject* r : e.persistentRoots()) collect(*r, true, verts, tris);
        // Three indices make one triangle. The count stands even if no mesh comes of it.
        sourceTriangles = static_cast<int>(tris.size() / 3);
        if (!tris.empty()) build(verts, tris);
        // Leaves room for as many agents again, but never less than 16: 5 agents give 16 slots, 20
        // give 40. Without a mesh this leaves the crowd null.
        rebuildCrowd(std::max(16, static_cast<int>(agents.size()) * 2));
    }

    void build(const std::vector<Vector3>& verts, const std::vector<int>& tris) {
        const NavMeshBuildSettings& s = owner.settings;
        Context ctx;
        rcConfig cfg{};
        cfg.cs = s.cellSize;
        cfg.ch = s.cellHeight;
        cfg.walkableSlopeAngle = s.agentSlope;
        // Recast wants these in whole cells, and each is rounded to the cautious side: height and
        // radius up, climb down. With cells 0.2 high, a height of 0.5 becomes 3 cells and a climb
        // of 0.5 becomes 2.
        cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
        cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / cfg.ch));
        cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
        // Twelve world units expressed in cells: 24 at a cell size of 0.5.
        cfg.maxEdgeLen = static_cast<int>(12 / cfg.cs);
        cfg.maxSimplificationError = 1.3f;
        // Both areas are in cells, so their size in the world changes with cellSize. Isolated
        // regions under 64 cells are dropped, and those under 400 are merged into a neighbour
        // where possible.
        cfg.minRegionArea = 8 * 8;
        cfg.mergeRegionArea = 20 * 20;
        // Detour takes no more than six vertices per polygon; with a higher number
        // dtCreateNavMeshData would refuse the mesh.
        cfg.maxVertsPerPoly = 6;
        cfg.detailSampleDist = cfg.cs * 6;
        cfg.detailSampleMaxError = cfg.ch;
        const float* vp = v3(verts.front());
        const int nv = static_cast<int>(verts.size());
        const int nt = static_cast<int>(tris.size() / 3);
        rcCalcBounds(vp, nv, cfg.bmin, cfg.bmax);
        // Recast sizes its grid from the bounds in ints: a floor scaled to 1e30 would overflow the
        // cell count (and a NaN one poison it), so the grid is checked before anything is built.
        const double across = (double(cfg.bmax[0]) - cfg.bmin[0]) / cfg.cs;
        const double deep = (double(cfg.bmax[2]) - cfg.bmin[2]) / cfg.cs;
        const double tall = double(cfg.bmax[1]) - cfg.bmin[1];
        // Written as !(x > 0) so that a NaN cell size is caught as well as zero or a negative one.
        // Height is measured in cellHeight units, the other two sides in cellSize.
        if (!(cfg.cs > 0) || !(cfg.ch > 0) || !std::isfinite(across) || !std::isfinite(deep) ||
            !std::isfinite(tall) || across > kMaxGridCells || deep > kMaxGridCells ||
            tall / cfg.ch > kMaxGridCells) {
            Log::error(fmt::format(
                "[nav] navigation bake skipped: the walkable colliders span {:g} x {:g} x {:g} m, "
                "more than {} cells of {:g} m a side; there is no navigation mesh",
                double(cfg.bmax[0]) - cfg.bmin[0], tall, double(cfg.bmax[2]) - cfg.bmin[2], kMaxGridCells,
                cfg.cs));
            return;
        }
        rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

        rcHeightfield* solid = rcAllocHeightfield();
        rcCompactHeightfield* chf = rcAllocCompactHeightfield();
        rcContourSet* cset = rcAllocContourSet();
        rcPolyMesh* pmesh = rcAllocPolyMesh();
        rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
        // Zero is Recast's null area. Marking changes only the triangles within the slope limit;
        // steeper ones are still rasterised, as obstacles.
        std::vector<unsigned char> areas(static_cast<std::size_t>(nt), 0);
        bool ok =
            solid && chf && cset && pmesh && dmesh &&
            rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch);
        if (ok) {
            rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, vp, nv, tris.data(), nt, areas.data());
            ok = rcRasterizeTriangles(&ctx, vp, nv, tris.data(), areas.data(), nt, *solid, cfg.walkableClimb);
        }
        if (ok) {
            // The order matters. The first filter makes low obstacles walkable when they are
            // within climbing height of a walkable span, and would undo the ledge filter's work if
            // it ran after it.
            rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
            rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
            rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
            // Each stage reads what the one before produced, and the chain stops at the first
            // failure. Eroding by the agent's radius leaves the area where its centre may be, so
            // paths on the mesh already keep that distance from walls.
            ok = rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf) &&
                 rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf) && rcBuildDistanceField(&ctx, *chf) &&
                 rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea) &&
                 rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset) &&
                 rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh) &&
                 rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError,
                                       *dmesh);
        }
        unsigned char* data = nullptr;
        int dataSize = 0;
        if (ok && pmesh->npolys > 0) {
            // Recast leaves the flags at zero, and the filters pass only polygons that carry
            // kWalkable. Without this loop no query would find anything.
            for (int i = 0; i < pmesh->npolys; ++i)
                pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkable : 0;
            dtNavMeshCreateParams p{};
            p.verts = pmesh->verts;
            p.vertCount = pmesh->nverts;
            p.polys = pmesh->polys;
            p.polyAreas = pmesh->areas;
            p.polyFlags = pmesh->flags;
            p.polyCount = pmesh->npolys;
            p.nvp = pmesh->nvp;
            p.detailMeshes = dmesh->meshes;
            p.detailVerts = dmesh->verts;
            p.detailVertsCount = dmesh->nverts;
            p.detailTris = dmesh->tris;
            p.detailTriCount = dmesh->ntris;
            // These three are in world units, unlike the cell counts of the same names in cfg.
            p.walkableHeight = s.agentHeight;
            p.walkableRadius = s.agentRadius;
            p.walkableClimb = s.agentClimb;
            rcVcopy(p.bmin, pmesh->bmin);
            rcVcopy(p.bmax, pmesh->bmax);
            p.cs = cfg.cs;
            p.ch = cfg.ch;
            p.buildBvTree = true;
            if (!dtCreateNavMeshData(&p, &data, &dataSize)) {
                Log::warning("navigation bake: the mesh is too large for one tile");
                data = nullptr;
            }
            polygons = pmesh->npolys;
        }
        // Reached on success and failure alike; the free functions accept null, so a failed
        // allocation needs no path of its own. The tile data is a separate block and outlives
        // them.
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(chf);
        rcFreeContourSet(cset);
        rcFreePolyMesh(pmesh);
        rcFreePolyMeshDetail(dmesh);
        if (!data) {
            polygons = 0;
            return;
        }
        mesh = dtAllocNavMesh();
        // With DT_TILE_FREE_DATA the mesh owns the data once init succeeds. Until then it is still
        // ours, hence the dtFree on failure.
        if (!mesh || dtStatusFailed(mesh->init(data, dataSize, DT_TILE_FREE_DATA))) {
            dtFree(data);
            freeMesh();
            return;
        }
        query = dtAllocNavMeshQuery();
        // 4096 is the size of the search's node pool. A long search that runs out of nodes ends in
        // a partial path.
        if (!query || dtStatusFailed(query->init(mesh, 4096))) freeMesh();
    }

    // ---- the crowd ---------------------------------------------------------------------------
    void rebuildCrowd(int want) {
        // Each slot number is void once the old crowd is gone. The loop at the end gives out new
        // ones to the agents that stand near the mesh.
        for (NavMeshAgent* a : agents) a->index_ = -1;
        dtFreeCrowd(crowd);
        crowd = nullptr;
        capacity = 0;
        if (!mesh) return;
        crowd = dtAllocCrowd();
        if (!crowd || !crowd->init(want, kMaxAgentRadius, mesh)) {
            dtFreeCrowd(crowd);
            crowd = nullptr;
            return;
        }
        capacity = want;
        // The crowd plans with filters of its own, separate from NavImpl's, so the flags are set
        // here too. Index 0 is the queryFilterType that paramsOf names.
        dtQueryFilter* f = crowd->getEditableFilter(0);
        f->setIncludeFlags(kWalkable);
        f->setExcludeFlags(0);
        // Starts from the crowd's defaults, changes the sampling and writes them back to slot 0,
        // the obstacleAvoidanceType used by the agents.
        dtObstacleAvoidanceParams params = *crowd->getObstacleAvoidanceParams(0);
        params.velBias = 0.5f;
        params.adaptiveDivs = 7;
        params.adaptiveRings = 2;
        params.adaptiveDepth = 3;
        crowd->setObstacleAvoidanceParams(0, &params);
        for (NavMeshAgent* a : agents) place(*a);
    }

    dtCrowdAgentParams paramsOf(const NavMeshAgent& a) const {
        dtCrowdAgentParams p{};
        p.radius = std::clamp(a.radius, 0.01f, kMaxAgentRadius);
        p.height = std::max(a.height, 0.01f);
        p.maxAcceleration = std::max(a.acceleration, 0.0f);
        p.maxSpeed = std::max(a.speed, 0.0f);
        // The ranges grow with the agent: a radius of 0.5 looks for neighbours within 6 units and
        // for path shortcuts within 15.
        p.collisionQueryRange = p.radius * 12;
        p.pathOptimizationRange = p.radius * 30;
        p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                        DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
        p.obstacleAvoidanceType = 0;
        p.separationWeight = 2;
        p.queryFilterType = 0;
        p.userData = const_cast<NavMeshAgent*>(&a);
        return p;
    }

    // Puts the agent into the crowd where its transform stands, when the mesh is near.
    bool place(NavMeshAgent& a) {
        if (!crowd) return false;
        dtPolyRef ref;
        Vector3 at;
        if (!snap(a.transform().position(), ref, at)) return false;
        // Counts the slots in use rather than the list, since agents away from the mesh take none.
        // At 16 of 16 the crowd is rebuilt with 32.
        if (static_cast<int>(std::count_if(agents.begin(), agents.end(),
                                           [](auto* x) { return x->index_ >= 0; })) >= capacity) {
            rebuildCrowd(capacity * 2);  // re-places everyone, this agent included
            return a.index_ >= 0;
        }
        const dtCrowdAgentParams p = paramsOf(a);
        const int idx = crowd->addAgent(v3(at), &p);
        if (idx < 0) return false;
        a.index_ = idx;
        // What the crowd was told. step() compares these with the public fields to notice a change
        // made since.
        a.builtSpeed_ = a.speed;
        a.builtAcceleration_ = a.acceleration;
        a.builtRadius_ = a.radius;
        a.builtHeight_ = a.height;
        // Records the transform as seen now, so that the next step doesn't take it for moved by
        // someone else.
        a.version_ = a.transform().version();
        a.warnedOffMesh_ = false;
        // Takes up a journey that a bake or a crowd rebuild interrupted. Stopped or arrived agents
        // stay put.
        if (a.hasDestination_ && !a.stopped_ && !a.arrived_) requestTarget(a);
        return true;
    }

    void unplace(NavMeshAgent& a) {
        if (crowd && a.index_ >= 0) crowd->removeAgent(a.index_);
        a.index_ = -1;
    }

    // Needs an agent that holds a slot. The destination is snapped again because its polygon
    // reference may belong to an earlier mesh.
    bool requestTarget(NavMeshAgent& a) {
        dtPolyRef ref;
        Vector3 at;
        if (!snap(a.destination_, ref, at)) return false;
        return crowd->requestMoveTarget(a.index_, ref, v3(at));
    }

    void halt(NavMeshAgent& a) {
        if (!crowd || a.index_ < 0) return;
        crowd->resetMoveTarget(a.index_);
        dtCrowdAgent* ag = crowd->getEditableAgent(a.index_);
        // Dropping the target alone would let the agent coast, so its actual, desired and adjusted
        // velocities are cleared too.
        dtVset(ag->vel, 0, 0, 0);
        dtVset(ag->dvel, 0, 0, 0);
        dtVset(ag->nvel, 0, 0, 0);
    }

    void add(NavMeshAgent& a) {
        if (std::find(agents.begin(), agents.end(), &a) != agents.end()) return;
        // Listed before it is placed: place() may rebuild the crowd, and that places only the
        // agents in the list.
        agents.push_back(&a);
        place(a);
    }

    void remove(NavMeshAgent& a) {
        unplace(a);
        std::erase(agents, &a);
    }

    // ---- the step ------------------------------------------------------------------------------
    void step(double dt) {
        if (crowd) {
            for (NavMeshAgent* a : std::vector<NavMeshAgent*>(agents)) {
                // Agents without a slot are tried again each step, so one that was away from the
                // mesh joins once it is near enough.
                if (a->index_ < 0) {
                    place(*a);
                    continue;
                }
                if (a->transform().version() != a->version_) {
                    // Moved by someone else: pick it up from where it was put.
                    unplace(*a);
                    place(*a);
                    continue;
                }
                if (a->speed != a->builtSpeed_ || a->acceleration != a->builtAcceleration_ ||
                    a->radius != a->builtRadius_ || a->height != a->builtHeight_) {
                    const dtCrowdAgentParams p = paramsOf(*a);
                    crowd->updateAgentParameters(a->index_, &p);
                    a->builtSpeed_ = a->speed;
                    a->builtAcceleration_ = a->acceleration;
                    a->builtRadius_ = a->radius;
                    a->builtHeight_ = a->height;
                }
            }
            // With no time passed the crowd stands still, but the loop below still writes
            // positions back.
            if (dt > 0) crowd->update(static_cast<float>(dt), nullptr);
            for (NavMeshAgent* a : agents) {
                if (a->index_ < 0) continue;
                dtCrowdAgent* ag = crowd->getEditableAgent(a->index_);
                if (a->stopped_) {
                    // Cleared after the update, so nothing it added turns the agent below or
                    // carries into the next step.
                    dtVset(ag->vel, 0, 0, 0);
                    dtVset(ag->dvel, 0, 0, 0);
                    dtVset(ag->nvel, 0, 0, 0);
                } else if (a->hasDestination_ && !a->arrived_ &&
                           ag->targetState == DT_CROWDAGENT_TARGET_VALID && ag->ncorners == 1 &&
                           (ag->cornerFlags[0] & DT_STRAIGHTPATH_END)) {
                    // The distance counts only when a single corner is left and it is the path's
                    // end; before that the first corner is just a bend. Height is ignored. A
                    // stoppingDistance of 0 arrives within 0.05, one of 1.5 within 1.5.
                    const float left = dtVdist2D(ag->npos, ag->cornerVerts);
                    if (left <= std::max(kArrival, a->stoppingDistance)) {
                        a->arrived_ = true;
                        halt(*a);
                    }
                }
                Transform& t = a->transform();
                const Vector3 pos = fromArray(ag->npos);
                if (pos != t.position()) t.setPosition(pos);
                // Without the vertical part, an agent on a slope turns but doesn't tilt.
                const Vector3 flat(ag->vel[0], 0, ag->vel[2]);
                if (a->updateRotation && glm::length(flat) > 0.01f && dt > 0) {
                    const Quaternion want = lookRotation(flat);
                    const Quaternion have = t.rotation();
                    // A quaternion and its negative are the same rotation, hence the absolute
                    // value. The cap at 1 keeps a rounding error from making acos return NaN.
                    const float angle =
                        glm::degrees(2 * std::acos(std::min(1.0f, std::fabs(glm::dot(want, have)))));
                    // Degrees allowed this step. At 120 degrees per second and a dt of 0.05 that
                    // is 6, so a 90 degree turn goes 6/90 of the way; a smaller remainder is taken
                    // whole.
                    const float maxTurn = a->angularSpeed * static_cast<float>(dt);
                    t.setRotation(
                        angle <= maxTurn || angle < 1e-3f ? want : glm::slerp(have, want, maxTurn / angle));
                }
                // Taken after our own writes; otherwise the next step would see them as a foreign
                // move and place the agent anew.
                a->version_ = t.version();
            }
        }
        // Also for agents without a slot. From here remainingDistance() measures instead of
        // answering infinity.
        for (NavMeshAgent* a : agents) a->pending_ = false;
        ++steps;
    }

    // Plans a path from where the agent is to its destination and adds up its length. Zero without
    // a slot, infinity when either end is off the mesh or no path is found.
    float remaining(const NavMeshAgent& a) const {
        if (!query || a.index_ < 0) return 0;
        const dtCrowdAgent* ag = crowd->getAgent(a.index_);
        dtPolyRef startRef = ag->corridor.getFirstPoly(), endRef;
        Vector3 end;
        if (!snap(a.destination_, endRef, end)) return std::numeric_limits<float>::infinity();
        const Vector3 start = fromArray(ag->npos);
        if (!startRef) {
            Vector3 ignored;
            if (!snap(start, startRef, ignored)) return std::numeric_limits<float>::infinity();
        }
        dtPolyRef path[kMaxPath];
        int n = 0;
        if (dtStatusFailed(
                query->findPath(startRef, endRef, v3(start), v3(end), &filter, path, &n, kMaxPath)) ||
            n == 0)
            return std::numeric_limits<float>::infinity();
        float corners[kMaxPath * 3];
        unsigned char flags[kMaxPath];
        dtPolyRef refs[kMaxPath];
        int nc = 0;
        Vector3 target = end;
        // Detour returns the way to the nearest polygon it reached when the goal can't be reached
        // or a limit cuts the search short.
        if (path[n - 1] != endRef) {
            // Partial path: as far as the mesh goes, then the rest in a straight line.
            bool overPoly = false;
            float closest[3];
            query->closestPointOnPoly(path[n - 1], v3(end), closest, &overPoly);
            target = fromArray(closest);
        }
        query->findStraightPath(v3(start), v3(target), path, n, corners, flags, refs, &nc, kMaxPath);
        float total = 0;
        Vector3 prev = start;
        for (int i = 0; i < nc; ++i) {
            const Vector3 c = fromArray(corners + 3 * i);
            total += glm::length(c - prev);
            prev = c;
        }
        // On a full path the last corner is the end, so this adds nothing: corners (0,0,0),
        // (3,0,0), (3,0,4) give 3 + 4 = 7. If a partial path stopped there with the end at
        // (3,0,6), it would add 2 and give 9.
        return total + glm::length(end - prev);
    }
};

}  // namespace nav_detail

// ---- Navigation -------------------------------------------------------------------------------------
Navigation::Navigation() : impl_(std::make_unique<nav_detail::NavImpl>(*this)) {
    // Created by the first agent or query of a scene that is already built: bake it now.
    impl_->bake();
}

// Defined here because deleting impl_ needs the complete NavImpl.
Navigation::~Navigation() = default;

void Navigation::bake() {
    impl_->bake();
}
bool Navigation::hasMesh() const {
    return impl_->mesh != nullptr;
}
int Navigation::polygonCount() const {
    return impl_->polygons;
}
int Navigation::triangleCount() const {
    return impl_->sourceTriangles;
}
void Navigation::navigationStep(double dt) {
    impl_->step(dt);
}
// The old mesh describes the scene that was left, so a new one is baked from the objects now
// present.
void Navigation::sceneSwitched() {
    impl_->bake();
}

bool Navigation::SamplePosition(const Vector3& source, NavMeshHit& hit, float maxDistance) {
    hit = NavMeshHit{};
    // Turns away NaN as well as negative distances, with hit already reset.
    if (!(maxDistance >= 0)) return false;
    auto& nav = Engine::get().service<Navigation>().impl();
    const float reach = std::min(maxDistance, 1e4f);
    const Vector3 half(reach, reach, reach);
    dtPolyRef ref;
    Vector3 at;
    if (!nav.snap(source, ref, at, &half.x)) return false;
    const float d = glm::length(at - source);
    // The search box reaches further at its corners than at its sides. With a maxDistance of 1, a
    // point 0.9 away on both x and z lies in the box but 1.27 away, and is refused.
    if (d > maxDistance) return false;
    hit = {at, d, true};
    return true;
}

bool Navigation::HasMesh() {
    // Looks the service up without creating it, so merely asking doesn't set off a bake.
    auto* nav = Engine::get().findService<Navigation>();
    return nav && nav->hasMesh();
}

bool Navigation::CalculatePath(const Vector3& from, const Vector3& to, std::vector<Vector3>& corners) {
    corners.clear();
    auto& nav = Engine::get().service<Navigation>().impl();
    dtPolyRef a, b;
    Vector3 start, end;
    // Both ends are moved onto the mesh, so the first and last corners may differ from the points
    // given. This also fails when there is no mesh, which keeps the query below from being used
    // while null.
    if (!nav.snap(from, a, start) || !nav.snap(to, b, end)) return false;
    dtPolyRef path[nav_detail::kMaxPath];
    int n = 0;
    // Unlike remaining(), this accepts only a path that ends in the goal's polygon; a partial one
    // returns false with corners left empty.
    if (dtStatusFailed(
            nav.query->findPath(a, b, &start.x, &end.x, &nav.filter, path, &n, nav_detail::kMaxPath)) ||
        n == 0 || path[n - 1] != b)
        return false;
    float pts[nav_detail::kMaxPath * 3];
    unsigned char flags[nav_detail::kMaxPath];
    dtPolyRef refs[nav_detail::kMaxPath];
    int nc = 0;
    nav.query->findStraightPath(&start.x, &end.x, path, n, pts, flags, refs, &nc, nav_detail::kMaxPath);
    for (int i = 0; i < nc; ++i) corners.emplace_back(pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]);
    return nc > 0;
}

// ---- NavMeshAgent -----------------------------------------------------------------------------------
NavMeshAgent::~NavMeshAgent() {
    if (nav_) nav_->impl().remove(*this);
}

void NavMeshAgent::OnEnable() {
    // May create the service, which bakes at once; the agent is added after that.
    nav_ = &Engine::get().service<Navigation>();
    // A re-shown agent starts afresh, as it was put down anew.
    hasDestination_ = arrived_ = pending_ = false;
    nav_->impl().add(*this);
}

void NavMeshAgent::OnDisable() {
    if (nav_) nav_->impl().remove(*this);
    nav_ = nullptr;
}

void NavMeshAgent::OnDestroy() {
    if (nav_) nav_->impl().remove(*this);
    nav_ = nullptr;
}

bool NavMeshAgent::SetDestination(const Vector3& target) {
    if (!nav_ || index_ < 0) {
        // Logged once rather than on each call. place() clears the mark, so an agent that loses
        // the mesh again is reported again.
        if (!warnedOffMesh_) {
            warnedOffMesh_ = true;
            Log::error(fmt::format("NavMeshAgent on {}: SetDestination needs an agent on the navigation mesh",
                                   gameObject().path()));
        }
        return false;
    }
    auto& nav = nav_->impl();
    dtPolyRef ref;
    Vector3 at;
    // A target away from the mesh leaves the current journey as it was.
    if (!nav.snap(target, ref, at)) return false;
    // The point already asked for, still on its way there: the request stands. Asking again would
    // plan the path and gather the agent's surroundings afresh (every frame, for a follower).
    if (hasDestination_ && !arrived_ && !stopped_ && at == destination_) {
        // A request that was dropped or has failed doesn't stand, and is made again below.
        const unsigned char state = nav.crowd->getAgent(index_)->targetState;
        if (state != DT_CROWDAGENT_TARGET_NONE && state != DT_CROWDAGENT_TARGET_FAILED) return true;
    }
    destination_ = at;
    hasDestination_ = true;
    arrived_ = false;
    // Until the next step remainingDistance() answers infinity, so a caller that checks right
    // after asking doesn't mistake the agent for arrived.
    pending_ = true;
    remainingFrame_ = -1;
    // A stopped agent only remembers the destination; setIsStopped(false) sends it on its way.
    if (!stopped_) nav.crowd->requestMoveTarget(index_, ref, &at.x);
    return true;
}

void NavMeshAgent::setIsStopped(bool stopped) {
    if (stopped == stopped_) return;
    stopped_ = stopped;
    remainingFrame_ = -1;
    // Without a slot the flag alone is enough: place() reads it when the agent joins the crowd.
    if (!nav_ || index_ < 0) return;
    if (stopped)
        nav_->impl().halt(*this);
    else if (hasDestination_ && !arrived_)
        nav_->impl().requestTarget(*this);
}

Vector3 NavMeshAgent::velocity() const {
    if (!nav_ || index_ < 0 || stopped_) return Vector3(0);
    const dtCrowdAgent* ag = nav_->impl().crowd->getAgent(index_);
    return {ag->vel[0], ag->vel[1], ag->vel[2]};
}

float NavMeshAgent::remainingDistance() const {
    if (!hasDestination_) return 0;
    // Tested before the slot, so a fresh request reads as infinity even if the agent has just lost
    // its place.
    if (pending_) return std::numeric_limits<float>::infinity();
    if (!nav_ || index_ < 0) return 0;
    const std::int64_t step = nav_->impl().steps;
    // Measuring plans a whole path, so the result is kept for the step. SetDestination and
    // setIsStopped write -1, which no step count equals, to force a new one.
    if (remainingFrame_ != step) {
        remaining_ = nav_->impl().remaining(*this);
        remainingFrame_ = step;
    }
    return remaining_;
}

bool NavMeshAgent::Warp(const Vector3& position) {
    if (!nav_) return false;
    auto& nav = nav_->impl();
    dtPolyRef ref;
    Vector3 at;
    // Checked before anything changes, so a failed warp leaves the agent and its journey alone.
    if (!nav.snap(position, ref, at)) return false;
    nav.unplace(*this);
    // Cleared before place(), which would otherwise ask for the old destination again. The
    // transform is moved first as well, since place() reads the position and version from it.
    hasDestination_ = arrived_ = pending_ = false;
    transform().setPosition(at);
    return nav.place(*this);
}

void NavMeshAgent::ResetPath() {
    // The flags are cleared even without a slot, so place() won't resume the journey later; halt()
    // then does nothing.
    hasDestination_ = arrived_ = pending_ = false;
    if (nav_) nav_->impl().halt(*this);
}

MEWO_REGISTER(NavMeshAgent)

}  // namespace mewo::platform
