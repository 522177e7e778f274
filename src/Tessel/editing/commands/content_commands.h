#pragma once
// Commands that change the content of library elements: the text of a text
// element, the name of an element, and the shape placed in a movie-clip
// template.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/core/values/matrix.h"
#include "Tessel/editing/commands/timeline_command.h"

class CPlacement;

// The element's own record (its Save) as bytes.
std::vector<std::uint8_t> SerializeElement(const CElement& element);
// Replaces everything the element's record holds by the bytes' (a fresh
// element of its kind reads them and is copied over it). False when the
// bytes do not read; the element is then unchanged.
bool ReloadElement(CElement& element, const std::vector<std::uint8_t>& bytes);

// A text edited on the stage: the element's record before and after. The
// element keeps its ids.
class CChangeTextCommand : public CShapeEditCommand {
public:
    static constexpr std::int32_t kType = 115;
    // Takes over the new-state element, whose record becomes the new state.
    CChangeTextCommand(CElement* text, std::unique_ptr<CElement> newState);
    bool Execute() override;
    bool Unexecute() override;

private:
    // False when the state's record does not read back: nothing changed.
    bool Apply(const std::vector<std::uint8_t>& state, bool placeNew);

    std::vector<std::uint8_t> m_newState;
    std::vector<std::uint8_t> m_oldState;
    CElement* m_text;
};

class CRenameSymbolCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 508;
    CRenameSymbolCommand(CElement* element, std::string name);
    bool Execute() override;
    bool Unexecute() override;

private:
    void Exchange();
    std::string m_name;
    CElement* m_element;
};

// Puts another element into a template's placement, each frame's matrix
// moved by the offsets. The container's ids are allocated, not exchanged.
class CReplaceTemplateShapeCommand : public CTimelineEditCommand {
public:
    static constexpr std::int32_t kType = 210;
    CReplaceTemplateShapeCommand(CPlacement* placement, CElement* element, std::int32_t dx, std::int32_t dy);
    bool Execute() override;
    bool Unexecute() override;

private:
    void Exchange();
    CPlacement* m_placement;
    CElement* m_element;
    std::vector<CMatrix> m_matrices;
};

class CTextElement;

// The static texts of a button: its timeline walked depth first (layers,
// key frames, placements in order), entering the buttons and movie clips it
// places; every placement of a static text is visited, an element placed
// more than once once per placement.
void ForEachButtonStaticText(CElement* button, const std::function<void(CPlacement*, CTextElement*)>& visit);
// The text as one line: the runs of every paragraph, each paragraph followed
// by a blank, trimmed of white space at both ends; "[Empty]" for no text.
std::string GetPlainText(const CTextElement& text);
inline constexpr const char* kEmptyTextLabel = "[Empty]";

// Puts a new text in place of every static text of a button whose plain text
// is the old text: one new one-line text per old text element (added to
// the library by child commands), each placed centred where the old one
// was, scaled to the old box unless the box is to fit the new text. The
// button keeps its ids.
class CChangeButtonTextCommand : public CTimelineEditCompositeCommand {
public:
    static constexpr std::int32_t kType = 113;
    // fitBox 0 keeps the old text box size, 1 fits the box to the new text.
    CChangeButtonTextCommand(CElement* button, std::string newText, std::string oldText, int fitBox);
    bool Execute() override;
    bool Unexecute() override;

private:
    struct Replacement {
        CPlacement* placement;
        CMatrix matrix;
        CElement* element;
    };
    void CollectReplacements();
    void Exchange();

    CElement* m_button;
    std::string m_newText;
    std::string m_oldText;
    int m_fitBox;
    std::vector<Replacement> m_replacements;
};

class CImageElement;
class CInstance;
class CRenderBitmap;

// Gives one colour of an instance's image another alpha, re-encoding the
// image as PNG.
class CSetImageTransparencyCommand : public CCommand {
public:
    static constexpr std::int32_t kType = 120;
    // colour as the colour button gives it, 0x00BBGGRR; the low byte of alpha.
    CSetImageTransparencyCommand(CInstance* instance, std::uint32_t color, std::uint32_t alpha);
    ~CSetImageTransparencyCommand() override;
    bool Execute() override;
    bool Unexecute() override;
    // The dialog's live view: every pixel of the colour gets the alpha; the
    // former alphas are kept for Restore.
    void Preview(bool refresh);
    void Restore(bool refresh);

private:
    void Refresh();

    CInstance* m_instance;
    std::uint32_t m_color;  // 0x00RRGGBB
    std::uint8_t m_alpha;
    CRenderBitmap* m_bitmap = nullptr;
    std::vector<std::uint8_t> m_savedAlpha;
    bool m_previewed = false;
    std::unique_ptr<CImageElement> m_holder;
    CImageElement* m_image = nullptr;
};
