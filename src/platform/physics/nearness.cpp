#include "nearness.h"

#include <algorithm>

namespace mewo::platform::physics_detail {

namespace {

// A shape as its inner box (half extents, some of them 0) at a pose, grown by `radius`.
struct Rounded {
    const btTransform* pose;
    btVector3 half;
    btScalar radius;
    bool box;
};

bool rounded(const btCollisionShape& s, const btTransform& pose, Rounded& out) {
    if (!(s.getLocalScaling() == btVector3(1, 1, 1))) return false;
    out.pose = &pose;
    out.box = false;
    switch (s.getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            const auto& box = static_cast<const btBoxShape&>(s);
            out.half = box.getHalfExtentsWithoutMargin();
            out.radius = box.getMargin();
            out.box = true;
            break;
        }
        case SPHERE_SHAPE_PROXYTYPE:
            out.half.setValue(0, 0, 0);
            out.radius = static_cast<const btSphereShape&>(s).getRadius();
            break;
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto& capsule = static_cast<const btCapsuleShape&>(s);
            out.half.setValue(0, 0, 0);
            out.half[capsule.getUpAxis()] = capsule.getHalfHeight();
            out.radius = capsule.getRadius();
            break;
        }
        default:
            return false;
    }
    return out.half.x() >= 0 && out.half.y() >= 0 && out.half.z() >= 0 && out.radius >= 0;
}

// The point of the inner shape nearest to `x`.
btVector3 nearestIn(const Rounded& r, const btVector3& x) {
    btVector3 local = r.pose->invXform(x);
    for (int i = 0; i < 3; ++i) local[i] = std::clamp(local[i], -r.half[i], r.half[i]);
    return (*r.pose)(local);
}

// Half the inner shape's extent along the unit axis `n`.
btScalar extent(const Rounded& r, const btVector3& n) {
    const btVector3 local = n * r.pose->getBasis();  // n in the shape's own axes
    return r.half.x() * btFabs(local.x()) + r.half.y() * btFabs(local.y()) + r.half.z() * btFabs(local.z());
}

}  // namespace

bool distanceBounds(const btCollisionShape& a, const btTransform& poseA, const btCollisionShape& b,
                    const btTransform& poseB, btScalar& lower, btScalar& upper) {
    Rounded ra, rb;
    if (!rounded(a, poseA, ra) || !rounded(b, poseB, rb) || (!ra.box && !rb.box)) return false;
    const btScalar grow = ra.radius + rb.radius;

    // At most this far apart: alternating projections between the inner shapes end at a point of
    // each (at a common point where they overlap, at the nearest pair where they do not).
    btVector3 p = poseA.getOrigin();
    btVector3 q = nearestIn(rb, p);
    for (int i = 0; i < 16; ++i) {
        const btVector3 p2 = nearestIn(ra, q);
        const btVector3 q2 = nearestIn(rb, p2);
        const bool settled = (p2 - p).length2() < 1e-12f && (q2 - q).length2() < 1e-12f;
        p = p2;
        q = q2;
        if (settled) break;
    }
    const btVector3 between = q - p;
    upper = between.length() - grow;

    // At least this far apart: the widest gap between the inner shapes' extents along the line
    // between those points and the boxes' own axes.
    btScalar gap = -BT_LARGE_FLOAT;
    auto along = [&](const btVector3& n) {
        const btScalar ca = n.dot(poseA.getOrigin()), cb = n.dot(poseB.getOrigin());
        const btScalar ea = extent(ra, n), eb = extent(rb, n);
        gap = std::max({gap, cb - eb - (ca + ea), ca - ea - (cb + eb)});
    };
    if (between.length2() > 1e-12f) along(between.normalized());
    for (int i = 0; i < 3; ++i) {
        along(poseA.getBasis().getColumn(i));
        along(poseB.getBasis().getColumn(i));
    }
    lower = gap - grow;
    return true;
}

Nearness closestPointsWithin(const btCollisionShape& a, const btTransform& poseA,
                             const btCollisionShape& objectA, const btCollisionShape& b,
                             const btTransform& poseB, const btCollisionShape& objectB, btScalar offset,
                             bool overlapOnly, btScalar slack) {
    btScalar lower, upper;
    if (!distanceBounds(a, poseA, b, poseB, lower, upper)) return Nearness::Unsure;
    const btScalar reported = std::min(objectA.getContactBreakingThreshold(gContactBreakingThreshold),
                                       objectB.getContactBreakingThreshold(gContactBreakingThreshold));
    if (upper <= (overlapOnly ? 0 : std::min(offset, reported)) - slack) return Nearness::Touching;
    if (lower > offset + slack) return Nearness::Apart;
    return Nearness::Unsure;
}

}  // namespace mewo::platform::physics_detail
