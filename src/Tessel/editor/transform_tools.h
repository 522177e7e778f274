#pragma once
// The Transform (0) and Reshape (1) tools: select, move, scale, rotate, skew
// and move the pivot; drag outline vertices, control points and edges.
#include "Tessel/editor/stage_tools.h"

class CTransformTool : public CStageTool {
public:
    explicit CTransformTool(CStageEditor* e) : CStageTool(e, 0, 0xE2, 0, 0) {}
    int GetCursorId() const override { return 0; }
};
class CReshapeTool : public CStageTool {
public:
    explicit CReshapeTool(CStageEditor* e) : CStageTool(e, 1, 0xE6, 131, 131) {}
};
