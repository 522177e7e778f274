#pragma once
// The text tool (21): text boxes typed and edited in place on the stage.
#include "Tessel/editor/stage_tools.h"

class CTextTool : public CStageTool {
public:
    explicit CTextTool(CStageEditor* e) : CStageTool(e, 21, 0x81, 0, 0) {}
    int GetCursorId() const override { return 0; }
};
