#pragma once
// Motion tweening: the eased value tables and the distribution of a tween's
// frames along a guide path. The key frame's own tween operations are in
// key_frame.h.

#include <memory>
#include <vector>

#include "Tessel/core/geometry/point_list.h"

class CLayer;

// n values from a towards b (b itself would be value n), with quadratic
// easing: ease -100 starts slowly, 0 is linear, 100 ends slowly.
void EaseValues(float a, float b, int n, int ease, std::vector<float>& out);

// A guide path found for a tween: a copy of the layer's path with anchors
// at both ends of the motion.
struct GuidePathMatch {
    std::unique_ptr<CPointList> path;
    CPointList::Node* from = nullptr;
    CPointList::Node* to = nullptr;
    // True when `to` is reached from `from` by following the list backwards.
    bool backwards = false;
};

// The guide path of the layer that passes within 20 twips of both (ax, ay)
// and (bx, by); false when there is none.
bool FindGuidePath(const CLayer& layer, int ax, int ay, int bx, int by, GuidePathMatch& out);

// n positions along the path from `from` to `to`, spaced by the eased
// distance travelled.
void DistributeAlongPath(const GuidePathMatch& match, int ease, int n, std::vector<float>& x, std::vector<float>& y);
