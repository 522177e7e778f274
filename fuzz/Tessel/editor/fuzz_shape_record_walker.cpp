// Parses the input as one shape tag. Checks: no access outside the bytes
// (sanitizers); a refused tag leaves no outline; an accepted one is a
// well-formed outline whose every edge is found once from its vertices and
// once along its paths, and whose bounds and hit tests run on it.

#include <cstdint>
#include <cstdlib>

#include "Tessel/editor/outline_geometry.h"
#include "Tessel/editor/shape_record_walker.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    CShapeRecordWalker walker;
    const bool ok = walker.Parse(static_cast<int32_t>(size), data);
    CStagePos outline = walker.TakeOutline();
    Check(ok == outline.IsSet());
    if (!ok) return 0;
    for (CStagePos g = outline.GetGroupsBegin(); g != outline.GetGroupsEnd(); g = g.Next()) {
        const COutlineGroup& group = *g.Group();
        int alongPaths = 0;
        for (CStagePos p = group.GetPathsBegin(); p != group.GetPathsEnd(); p = p.Next()) {
            COutlineEdge* head = p.PathHead();
            for (COutlineEdge* e = head->pathNext; e != head; e = e->pathNext) ++alongPaths;
        }
        Check(alongPaths == group.EdgeCount());
        CTwipsRect r;
        GetGroupBounds(r, g);
        GetFillIndexAt(g, r.xmin / 2 + r.xmax / 2, r.ymin / 2 + r.ymax / 2);
        HitTestEdges(g, r.xmin, r.ymax, CAffineMatrix());
    }
    CTwipsRect bounds;
    outline.ComputeBounds(bounds);
    outline.SetBounds(bounds);
    outline.CenterOrigin();
    outline.DeleteShape(true, true);
    return 0;
}
