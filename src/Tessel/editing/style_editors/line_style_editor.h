#pragma once
// The editing logic of a line page, free of windows, selection and
// notifications: the list of a shape's line styles, the width in pixels and
// colour of the line being edited, and the line style a page applies.
//
// A line of width 1 twip whose colour has alpha 0 stands for no line: it is
// shown as width 0 with an opaque colour, and a width of 0 makes it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/editing/style_editors/style_color.h"
#include "Tessel/editing/style_editors/style_lists.h"
#include "Tessel/swf/render/render_paint.h"

class CChangeLineStyleCommand;
class CElement;

// Twips as pixels with up to two decimals, trailing zeros cut: 20 -> "1",
// 25 -> "1.25", 1 -> "0.05".
std::string FormatLineWidth(std::int32_t twips);
// Typed pixels to twips, the fraction cut (0.33 -> 6); never below 0.
std::int32_t LineWidthToTwips(double pixels);

class CLineStyleEditor {
public:
    // Width 1 pixel, pure red at 100 %.
    CLineStyleEditor();
    explicit CLineStyleEditor(CElement* shape);
    ~CLineStyleEditor();
    CLineStyleEditor(const CLineStyleEditor&) = delete;
    CLineStyleEditor& operator=(const CLineStyleEditor&) = delete;

    void SetShape(CElement* shape);
    CElement* GetShape() const { return m_shape; }
    CStagePos GetOutline() const;
    void RebuildItems();
    const std::vector<CStyleListItem>& GetItems() const { return m_items; }
    // The style of an entry; null outside the list.
    CRenderLineStyle* GetStyle(int item) const;

    // Loads the entry's style (-1: none): width and colour. False without a
    // style (the page disables its controls then).
    bool LoadStyle(int item);
    int GetLoadedItem() const { return m_item; }

    // The width in pixels (0: no line).
    double GetWidth() const { return m_width; }
    void SetWidth(double pixels);
    // The width as the edit shows it.
    std::string GetWidthText() const;
    CStyleColor& Color() { return m_color; }
    const CStyleColor& Color() const { return m_color; }
    void SetColor(COLORREF color, int alpha) { m_color.Set(color, alpha); }

    // A new unreferenced line style of the width and colour.
    CRenderLineStyle* BuildStyle() const;
    // The command that puts the style into the entry; null outside the list.
    std::unique_ptr<CChangeLineStyleCommand> MakeCommand(int item, CRenderLineStyle* style) const;

private:
    CElement* m_shape = nullptr;
    std::vector<CStyleListItem> m_items;
    int m_item = -1;
    double m_width = 1.0;
    CStyleColor m_color;
};
