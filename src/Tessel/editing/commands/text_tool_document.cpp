/*
 * Connects the text tool to the undoable commands of the document. Reading gives the live element
 * and matrix of a stage object; both changes go through the editor's command manager and are
 * refused without an editor state.
 */
#include "Tessel/editing/commands/text_tool_document.h"

#include "Tessel/editing/commands/content_commands.h"
#include "Tessel/editing/commands/element_commands.h"
#include "Tessel/editing/commands/shape_commands.h"
#include "Tessel/editor/stage_editor.h"

CRichTextElement* CTextToolDocument::GetText(CStagePos object) {
    CElement* element = object.IsValid() ? GetStageObjectElement(object) : nullptr;
    if (!element || element->typeCode != ElementType::kText) return nullptr;
    return dynamic_cast<CRichTextElement*>(element);
}

CAffineMatrix CTextToolDocument::GetTextMatrix(CStagePos object) {
    CAffineMatrix matrix;
    if (object.IsValid()) object.GetMatrix(matrix);
    return matrix;
}

bool CTextToolDocument::InsertText(CStageEditor& editor, std::unique_ptr<CRichTextElement> text) {
    // On refusal the unique_ptr still owns the text, which is destroyed with it.
    if (!text || !editor.HasState()) return false;
    // The command owns the element from here.
    return editor.GetCommandManager().Execute(std::make_unique<CInsertElementCommand>(text.release()));
}

bool CTextToolDocument::ChangeText(CStageEditor& editor, CRichTextElement* text,
                                   std::unique_ptr<CRichTextElement> newState) {
    if (!text || !newState || !editor.HasState()) return false;
    // The edited text is passed as a plain pointer and stays where it is; only newState changes
    // owner.
    return editor.GetCommandManager().Execute(std::make_unique<CChangeTextCommand>(text, std::move(newState)));
}
