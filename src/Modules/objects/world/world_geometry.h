// Geometry routines the world objects share: the general 4×4 inverse, the
// Euler angles of a rotation matrix and segment tests. Matrices are the
// engine's (16 floats in storage order, rows the transformed axes,
// translation in 12 to 14).
#pragma once

#include "vertix/core/aabbox3d.h"
#include "vertix/core/matrix4.h"
#include "vertix/core/vector3d.h"

// The inverse of `m` by cofactors into `out`. The 2×2 sub-determinants are
// single precision and the determinant is summed in double; when its
// magnitude is 1e-8 or less the matrix counts as singular: false, and `out`
// keeps what it held. `out` may be `m` itself.
bool InvertMatrix4(const vertix::core::matrix4& m, vertix::core::matrix4& out);

// The rotation of `m` as three angles in degrees (x, y, z), each in
// [0, 360). Near a pitch of ±90 degrees the x angle is 0 and z takes the
// whole turn.
vertix::core::vector3df MatrixToEulerDegrees(const vertix::core::matrix4& m);

// Clips the parameter range [0, 1] of the segment `start`→`end` against the
// box's slabs on x, then y, then z. An axis rejects the segment when the
// segment's extent on it misses the slab; otherwise the range narrows to
// where the segment is inside the slab (0 when the start lies inside, 1 when
// the end does). True when the range is still non-empty after z, with its
// ends in `entry` and `exit`. A segment ending exactly on a face touches the
// box with entry = exit = 1.
bool IntersectSegmentBox(const vertix::core::aabbox3df& box, const vertix::core::vector3df& start,
                         const vertix::core::vector3df& end, float& entry, float& exit);

// The shortest distance between the segments p0→p1 and q0→q1 (the clamped
// closest points; parallel below a denominator of 1e-8). A second segment
// shorter than 1e-4 counts as a point.
float SegmentDistance(const vertix::core::vector3df& p0, const vertix::core::vector3df& p1,
                      const vertix::core::vector3df& q0, const vertix::core::vector3df& q1);
