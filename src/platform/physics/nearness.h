#pragma once
// Whether two convex shapes are within the contact offset of each other, decided by their exact
// geometry where the answer is clear by a safe margin, so a trigger pair needs Bullet's
// closest-point test (GJK, then EPA) only near the limit.
#include <btBulletDynamicsCommon.h>

namespace mewo::platform::physics_detail {

enum class Nearness { Touching, Apart, Unsure };

// What Bullet's closest-point test of shapes `a` and `b` at their poses finds: whether they are
// within `offset`. `objectA` and `objectB` are the shapes of the objects tested: the shape itself,
// or the compound holding it. Boxes, spheres and capsules are taken as Bullet models them, an
// inner box (a point for a sphere, a segment for a capsule) grown by the shape's margin. Bullet
// reports a point only within its contact breaking threshold of the objects (under 0.01 for
// small ones), and near that limit GJK may stop with a distance too large, so touching means
// within the smaller of the two. With `overlapOnly` only shapes that surely overlap count as
// touching (a compound's child is tested only where its bounds meet the other's, which exact
// geometry cannot promise for shapes merely close). Unsure for any other shape, for the pairs
// Bullet answers by formulas of its own (sphere-sphere, capsule-capsule, capsule-sphere), and
// whenever the distance is within `slack` of a limit.
Nearness closestPointsWithin(const btCollisionShape& a, const btTransform& poseA,
                             const btCollisionShape& objectA, const btCollisionShape& b,
                             const btTransform& poseB, const btCollisionShape& objectB, btScalar offset,
                             bool overlapOnly, btScalar slack = 0.002f);

// Bounds on the distance between the surfaces of two boxes, spheres or capsules, one of them a
// box (negative where they overlap: then `lower` is no bound); false for other shapes.
bool distanceBounds(const btCollisionShape& a, const btTransform& poseA, const btCollisionShape& b,
                    const btTransform& poseB, btScalar& lower, btScalar& upper);

}  // namespace mewo::platform::physics_detail
