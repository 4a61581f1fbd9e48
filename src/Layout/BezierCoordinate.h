#pragma once
// One coordinate of a point on a cubic Bezier curve, for the bounding box of
// curves read from PDF pages.

// The coordinate at parameter t of the curve with control values p0 (start),
// p1, p2 and p3 (end), rounded half away from zero. The Bernstein form is
// evaluated in long double in the nested order
//   t*(t*(u*(3*p2 - p3) + p3)) + u*(u*(t*(3*p1 - p0) + p0)),  u = 1 - t,
// with 3*p1, 3*p2 and the differences formed in 64-bit integers, so that no
// control value of the int range can overflow. t = 0 gives p0 and t = 1 gives
// p3 exactly; a t outside 0..1 goes through the same polynomial.
int GetBezierCoordinate(int p0, int p1, int p2, int p3, double t);
