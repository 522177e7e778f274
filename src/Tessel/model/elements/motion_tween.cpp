/*
 * Fills the frames between two key frames of a motion tween. Placements are paired by index with
 * those of the next key frame, and each pair has its matrices worked out first and its colours
 * after. A matrix is taken apart into pivot position, axis lengths and axis angles, which are
 * eased separately and put together again, because blending raw matrix elements would shrink a
 * shape halfway through a turn. With a usable guide path, positions come from eased distances
 * along a copy of that path. State 0 is the source and stays unwritten; the end values belong to
 * the next key frame.
 */
#include "Tessel/model/elements/motion_tween.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Tessel/core/geometry/curves.h"
#include "Tessel/core/values/truncate.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/timeline.h"

namespace {

// Single-precision pi, as the tween tables were built with it.
constexpr float kPi = 3.14159274f;
constexpr float kTwoPi = 2.0f * kPi;
// Pivot moves of at most this many twips on both axes are no move.
constexpr int kMinMove = 20;
// A path at exactly this distance still matches; FindGuidePath refuses only larger ones.
constexpr double kGuideReach = 20.0;

// Length of a matrix's x axis.
float AxisX(const CMatrix& m) {
    // AngleX uses the same threshold, so for a nearly vertical axis length and angle both ignore
    // the tiny scaleX.
    if (std::fabs(m.scaleX) < 1e-6f) return std::fabs(m.rotateSkew0);
    return std::sqrt(m.rotateSkew0 * m.rotateSkew0 + m.scaleX * m.scaleX);
}

float AxisY(const CMatrix& m) {
    if (std::fabs(m.scaleY) < 1e-6f) return std::fabs(m.rotateSkew1);
    return std::sqrt(m.rotateSkew1 * m.rotateSkew1 + m.scaleY * m.scaleY);
}

// Inverse of the rebuilding in TweenMatrix, where scaleX is cos * length and rotateSkew0 is sin *
// length. An axis with both elements zero yields -pi/2.
float AngleX(const CMatrix& m) {
    if (std::fabs(m.scaleX) < 1e-6f) return m.rotateSkew0 > 0 ? kPi / 2 : -kPi / 2;
    return std::atan2(m.rotateSkew0, m.scaleX);
}

// The sign of rotateSkew1 is turned so that a plain rotation gives the same angle as AngleX: at 30
// degrees rotateSkew1 is -0.5 and scaleY 0.866, which gives 30 degrees again.
float AngleY(const CMatrix& m) {
    if (std::fabs(m.scaleY) < 1e-6f) return m.rotateSkew1 > 0 ? -kPi / 2 : kPi / 2;
    return std::atan2(-m.rotateSkew1, m.scaleY);
}

// Unit direction from one point to another; false for coinciding points.
bool UnitDirection(float x0, float y0, float x1, float y1, double& ux, double& uy) {
    const double dx = double(x1) - x0, dy = double(y1) - y0;
    const double length = std::sqrt(dx * dx + dy * dy);
    // The negated test also catches a NaN length; ux and uy then keep the caller's values.
    if (!(length > 0.0)) return false;
    ux = dx / length;
    uy = dy / length;
    return true;
}

// The first anchor of the list exactly at p; when none, the curve nearest to
// p is split there and the new anchor returned; null when that fails.
CPointList::Node* AnchorAt(CPointList& path, const IntPoint& p) {
    for (CPointList::Node* n = path.First(); n != path.Sentinel(); n = n->next)
        if (n->kind == CPointList::kAnchor && n->x == p.x && n->y == p.y) return n;
    CPointList::Node* curveStart = nullptr;
    IntPoint nearest;
    if (!std::isfinite(path.NearestCurvePoint(p, curveStart, nearest)) || !curveStart) return nullptr;
    const int before = path.Count();
    path.SplitCurveAt(curveStart, p);
    // An unchanged count means no anchor was added, so the nodes after curveStart are still the
    // old ones and must not be taken for the new anchor.
    if (path.Count() == before) return nullptr;
    CPointList::Node* anchor = curveStart->next->next;
    if (anchor == path.Sentinel() || anchor->kind != CPointList::kAnchor) return nullptr;
    return anchor;
}

}  // namespace

// Treats the change as motion with start speed v and constant acceleration acc, chosen so that
// step n lands exactly on b. From 0 to 100 with n = 4, ease 0 gives 0, 25, 50, 75; ease 100 gives
// v = 50 and acc = -12.5, so 0, 43.75, 75, 93.75. With n of zero or less the table is empty.
void EaseValues(float a, float b, int n, int ease, std::vector<float>& out) {
    out.assign(std::size_t(n > 0 ? n : 0), a);
    if (n <= 0) return;
    const float d = b - a;
    // In float: an ease from a damaged record may be any int.
    const float v = d / n * (static_cast<float>(ease) + 100.0f) * 0.01f;
    const float acc = (d - n * v) * 2 / (float(n) * float(n));
    for (int i = 1; i < n; ++i) out[std::size_t(i)] = a + i * (v + i * acc * 0.5f);
}

// Finds the nearest path for each end separately and accepts only if both ends choose the same
// one. On equal distances the earlier path wins, since only a smaller distance replaces the best.
// The out parameter is written only on success.
bool FindGuidePath(const CLayer& layer, int ax, int ay, int bx, int by, GuidePathMatch& out) {
    const IntPoint a{ax, ay}, b{bx, by};
    double bestA = 65536.0, bestB = 65536.0;
    const CPointList* pathA = nullptr;
    const CPointList* pathB = nullptr;
    IntPoint nearA, nearB;
    for (const auto& path : layer.guidePaths) {
        CPointList::Node* start = nullptr;
        IntPoint point;
        const double da = path->NearestCurvePoint(a, start, point);
        if (da < bestA) {
            bestA = da;
            pathA = path.get();
            nearA = point;
        }
        const double db = path->NearestCurvePoint(b, start, point);
        if (db < bestB) {
            bestB = db;
            pathB = path.get();
            nearB = point;
        }
    }
    // Ends that project onto the same point leave no stretch of path to travel.
    if (bestA > kGuideReach || bestB > kGuideReach || !pathA || pathA != pathB || nearA == nearB) return false;

    // AnchorAt may split curves, so it works on a copy and the layer's own path keeps its nodes.
    // The from and to pointers refer to nodes of this copy and live only as long as it does.
    auto copy = std::make_unique<CPointList>();
    copy->PrependList(*pathA);
    CPointList::Node* from = AnchorAt(*copy, nearA);
    if (!from) return false;
    CPointList::Node* to = AnchorAt(*copy, nearB);
    if (!to || to == from) return false;
    // Assumed until the forward walk from the start anchor meets the end anchor.
    bool backwards = true;
    for (CPointList::Node* n = from->next; n != copy->Sentinel(); n = n->next)
        if (n == to) {
            backwards = false;
            break;
        }
    out.path = std::move(copy);
    out.from = from;
    out.to = to;
    out.backwards = backwards;
    return true;
}

// Flattens the curves between the two anchors into points, sums up the distance to each point,
// then places frame i at the eased distance targets[i]. The end of the path would be frame n, so
// it is not among the results.
void DistributeAlongPath(const GuidePathMatch& match, int ease, int n, std::vector<float>& x, std::vector<float>& y) {
    x.assign(std::size_t(n > 0 ? n : 0), 0.0f);
    y.assign(x.size(), 0.0f);
    if (n <= 0 || !match.path) return;
    const CPointList& path = *match.path;
    FlattenedCurve run;
    const CPointList::Node* node = match.from;
    // Each step takes one curve (anchor, control, anchor); the walk never
    // crosses the list's ends and never runs longer than the list.
    for (int steps = 0; node != match.to && steps <= path.Count(); ++steps) {
        const CPointList::Node* n1 = match.backwards ? node->prev : node->next;
        if (n1 == path.Sentinel()) break;
        const CPointList::Node* n2 = match.backwards ? n1->prev : n1->next;
        if (n2 == path.Sentinel()) break;
        QuadCurve curve;
        path.GetCurve(node, curve, match.backwards);
        QuadCurveFlatten(curve, run);
        node = n2;
    }
    // Without a curve to follow, the start anchor becomes the only point, so that points[0] and
    // lengths.back() exist below.
    if (run.points.empty()) run.points.push_back({match.from->x, match.from->y});

    std::vector<double> lengths(run.points.size(), 0.0);
    for (std::size_t j = 1; j < run.points.size(); ++j) {
        const double dx = double(run.points[j].x) - run.points[j - 1].x;
        const double dy = double(run.points[j].y) - run.points[j - 1].y;
        lengths[j] = lengths[j - 1] + std::sqrt(dx * dx + dy * dy);
    }
    std::vector<float> targets;
    EaseValues(0.0f, static_cast<float>(lengths.back()), n, ease, targets);
    x[0] = static_cast<float>(run.points[0].x);
    y[0] = static_cast<float>(run.points[0].y);
    // Carried over from frame to frame: for an ease from -100 to 100 the targets never decrease,
    // so the search need not restart.
    std::size_t j = 1;
    const std::size_t last = run.points.size() - 1;
    for (int i = 1; i < n; ++i) {
        const double t = targets[std::size_t(i)];
        while (j < last && lengths[j] < t) ++j;
        // One point makes no segment, and points[1] would be past the end.
        if (last == 0) {
            x[std::size_t(i)] = x[0];
            y[std::size_t(i)] = y[0];
            continue;
        }
        const IntPoint& p0 = run.points[j - 1];
        const IntPoint& p1 = run.points[j];
        const double span = lengths[j] - lengths[j - 1];
        // With lengths 0, 100, 300 and t = 150, j is 2, span 200 and f 0.25. A target beyond the
        // whole length, or a segment of almost no length, takes the segment's end point instead,
        // which also avoids dividing by zero.
        if (span > 1e-6 && t <= lengths[j]) {
            const double f = std::max(0.0, (t - lengths[j - 1]) / span);
            x[std::size_t(i)] = static_cast<float>(p0.x + (double(p1.x) - p0.x) * f);
            y[std::size_t(i)] = static_cast<float>(p0.y + (double(p1.y) - p0.y) * f);
        } else {
            x[std::size_t(i)] = static_cast<float>(p1.x);
            y[std::size_t(i)] = static_cast<float>(p1.y);
        }
    }
}

// ---------------------------------------------------------------------------
// Key-frame tween operations

void CKeyFrame::CreateMotionTween() {
    flags = (flags & ~kStatic) | kMotionTween;
    // The motion-tween flag set above stays even when tweening is impossible; just the can-tween
    // flag is dropped and the states are left alone. The loop below relies on this check, as it
    // uses next and its placements by index without testing them.
    if (!CanTween()) {
        flags &= ~kCanTweenFlag;
        return;
    }
    const CKeyFrame* next = GetNextKeyFrame();
    for (std::size_t i = 0; i < placements.size(); ++i) TweenPlacement(*placements[i], *next->placements[i]);
}

void CKeyFrame::TweenPlacement(CPlacement& p, const CPlacement& q) {
    // Has to come first: while the slots share one state, writing frame i would change frame 0
    // too.
    p.MakePerFrame();
    TweenMatrix(p, q);
    if (tweenColor == 1) {
        TweenColor(p, q);
        return;
    }
    // Without a colour tween every frame repeats the first frame's colour transform, replacing
    // what earlier per-frame states held.
    const CPlacementFrame* first = p.GetFrame(0);
    if (!first) return;
    for (int i = 1; i < p.GetFrameCount(); ++i) p.GetFrame(i)->cxform = first->cxform;
}

// Needs p to be per-frame already. Nothing happens for a span of one frame, which has nothing
// between the ends.
void CKeyFrame::TweenMatrix(CPlacement& p, const CPlacement& q) {
    const CPlacementFrame* first = p.GetFrame(0);
    const CPlacementFrame* other = q.GetFrame(0);
    const int n = length;
    if (!first || !other || n <= 1) return;
    const CMatrix s = first->matrix;
    const CMatrix e = other->matrix;
    const double px = p.pointX, py = p.pointY, qx = q.pointX, qy = q.pointY;

    // 1. Pivots at both ends.
    const int d = TruncToInt32(px * s.scaleX + py * s.rotateSkew1 + s.translateX);
    const int iy = TruncToInt32(px * s.rotateSkew0 + py * s.scaleY + s.translateY);
    const int m = TruncToInt32(qx * e.scaleX + qy * e.rotateSkew1 + e.translateX);
    const int ny = TruncToInt32(qx * e.rotateSkew0 + qy * e.scaleY + e.translateY);

    // 2. Positions.
    std::vector<float> xs, ys;
    bool guided = false;
    // Widened to 64 bits because the difference of two int32 values can overflow. When the pivot
    // hardly moves, it is held at its start for all frames and no guide path is looked up.
    if (tweenPosition && (std::abs(std::int64_t(m) - d) > kMinMove || std::abs(std::int64_t(ny) - iy) > kMinMove)) {
        GuidePathMatch match;
        if (followGuidePath && owner && FindGuidePath(*owner, d, iy, m, ny, match)) {
            DistributeAlongPath(match, positionEase, n, xs, ys);
            guided = true;
        } else {
            EaseValues(float(d), float(m), n, positionEase, xs);
            EaseValues(float(iy), float(ny), n, positionEase, ys);
        }
    } else {
        xs.assign(std::size_t(n), float(d));
        ys.assign(std::size_t(n), float(iy));
    }

    // 3. Axis lengths.
    std::vector<float> sx, sy;
    if (tweenScale) {
        EaseValues(AxisX(s), AxisX(e), n, scaleEase, sx);
        EaseValues(AxisY(s), AxisY(e), n, scaleEase, sy);
    } else {
        sx.assign(std::size_t(n), AxisX(s));
        sy.assign(std::size_t(n), AxisY(s));
    }

    // 4, 5. Axis angles.
    const float a0 = AngleX(s), b0 = AngleY(s);
    std::vector<float> ax, ay;
    if (rotationMode != kNoRotation) {
        float a1 = AngleX(e), b1 = AngleY(e);
        const float da = a1 - a0, db = b1 - b0;
        const float k = static_cast<float>(rotationCount);
        switch (rotationMode) {
        case kAutoRotation:
            // Takes the shorter way round: from 170 to -170 degrees the difference is -340, so the
            // end becomes 190 and the turn is 20 degrees.
            if (da > kPi) a1 -= kTwoPi; else if (da < -kPi) a1 += kTwoPi;
            if (db > kPi) b1 -= kTwoPi; else if (db < -kPi) b1 += kTwoPi;
            break;
        case kClockwise:
            // Forces a growing angle plus k full turns. With k = 0 and a difference of -90 degrees
            // the end moves up by 360, giving a turn of 270; the counter-clockwise case mirrors
            // this.
            a1 += kTwoPi * (da < 0 ? k + 1 : k);
            b1 += kTwoPi * (db < 0 ? k + 1 : k);
            break;
        case kCounterClockwise:
            a1 -= kTwoPi * (da > 0 ? k + 1 : k);
            b1 -= kTwoPi * (db > 0 ? k + 1 : k);
            break;
        default:
            break;
        }
        EaseValues(a0, a1, n, rotationEase, ax);
        EaseValues(b0, b1, n, rotationEase, ay);
    } else {
        ax.assign(std::size_t(n), a0);
        ay.assign(std::size_t(n), b0);
    }

    // 6. Turning with the path.
    if (orientToPath && guided && n > 1) {
        double u0x = 1.0, u0y = 0.0;
        const bool hasStart = UnitDirection(xs[0], ys[0], xs[1], ys[1], u0x, u0y);
        for (int i = 1; i <= n - 2 && hasStart; ++i) {
            double ux = 0.0, uy = 0.0;
            if (!UnitDirection(xs[std::size_t(i)], ys[std::size_t(i)], xs[std::size_t(i) + 1], ys[std::size_t(i) + 1], ux, uy))
                continue;
            // Signed angle from the current direction back to the first one, hence the subtraction
            // below: a path going from (1, 0) to (0, 1) gives -90 degrees and so adds 90.
            const float delta = static_cast<float>(std::atan2(ux * u0y - uy * u0x, ux * u0x + uy * u0y));
            ax[std::size_t(i)] -= delta;
            ay[std::size_t(i)] -= delta;
        }
        // The last frame has no following position to take a direction from, so it gets the angles
        // of the end matrix.
        ax[std::size_t(n) - 1] = AngleX(e);
        ay[std::size_t(n) - 1] = AngleY(e);
    }

    // 7. The states: the pivot lands on the position.
    for (int i = 1; i < n; ++i) {
        CPlacementFrame* state = p.GetFrame(i);
        if (!state) break;
        const std::size_t k = std::size_t(i);
        CMatrix& out = state->matrix;
        out.scaleX = std::cos(ax[k]) * sx[k];
        out.rotateSkew0 = std::sin(ax[k]) * sx[k];
        out.rotateSkew1 = -std::sin(ay[k]) * sy[k];
        out.scaleY = std::cos(ay[k]) * sy[k];
        // Solves the pivot equation of step 1 for the translation, using the new linear part,
        // which therefore has to be set first. With pivot (100, 0), a 90 degree turn at scale 1
        // and position (500, 300), the translation is (500, 200).
        out.translateX = TruncToInt32(xs[k] - px * out.scaleX - py * out.rotateSkew1);
        out.translateY = TruncToInt32(ys[k] - px * out.rotateSkew0 - py * out.scaleY);
    }
}

// Eases the four channels separately, each as a multiplier and an offset reached through member
// pointers. Like TweenMatrix it needs per-frame states and leaves state 0 as it is.
void CKeyFrame::TweenColor(CPlacement& p, const CPlacement& q) {
    const CPlacementFrame* first = p.GetFrame(0);
    const CPlacementFrame* other = q.GetFrame(0);
    const int n = length;
    if (!first || !other || n <= 1) return;
    const CCxform s = first->cxform;
    const CCxform e = other->cxform;
    struct Channel {
        float CCxform::*mul;
        std::int32_t CCxform::*add;
    };
    static constexpr Channel kChannels[] = {
        {&CCxform::redMul, &CCxform::redAdd},
        {&CCxform::greenMul, &CCxform::greenAdd},
        {&CCxform::blueMul, &CCxform::blueAdd},
        {&CCxform::alphaMul, &CCxform::alphaAdd},
    };
    std::vector<float> muls, adds;
    for (const Channel& channel : kChannels) {
        EaseValues(s.*channel.mul, e.*channel.mul, n, colorEase, muls);
        EaseValues(float(s.*channel.add), float(e.*channel.add), n, colorEase, adds);
        for (int i = 1; i < n; ++i) {
            CPlacementFrame* state = p.GetFrame(i);
            if (!state) break;
            state->cxform.*channel.mul = muls[std::size_t(i)];
            // The added half makes an offset of 10.6 become 11 instead of 10.
            state->cxform.*channel.add = TruncToInt32(adds[std::size_t(i)] + 0.5);
        }
    }
}
