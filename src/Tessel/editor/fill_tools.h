#pragma once
// The ink bottle (7), paint bucket (8) and fill transform (9) tools.
#include "Tessel/editor/stage_tools.h"

// Cursor 122 over a shape edge, else 123.
class CInkBottleTool : public CStageTool {
public:
    explicit CInkBottleTool(CStageEditor* e) : CStageTool(e, 7, 16, 123, 123) {}
    bool OnSetCursor(std::uint32_t flags, const CTwipsPoint& point) override;
};
class CGradientTool : public CStageTool {
public:
    explicit CGradientTool(CStageEditor* e) : CStageTool(e, 8, 8, 121, 121) {}
};
class CFillTransformTool : public CStageTool {
public:
    explicit CFillTransformTool(CStageEditor* e) : CStageTool(e, 9, 8, 125, 125) {}
};
