#pragma once
// The text tool's view of the document: texts shown by stage objects, and
// the commands that insert a typed text or change an edited one.

#include "Tessel/editor/text_tool.h"

class CTextToolDocument : public ITextToolDocument {
public:
    CRichTextElement* GetText(CStagePos object) override;
    CAffineMatrix GetTextMatrix(CStagePos object) override;
    bool InsertText(CStageEditor& editor, std::unique_ptr<CRichTextElement> text) override;
    bool ChangeText(CStageEditor& editor, CRichTextElement* text, std::unique_ptr<CRichTextElement> newState) override;
};
