/*
 * Turns one entry of a shape's line style list into an editable width and colour, and those back
 * into a style. SetShape fills the list, LoadStyle copies an entry's values into m_width and
 * m_color, the setters change these copies, and BuildStyle makes a new style from them, which
 * MakeCommand wraps for an entry. The entries hold positions in the outline, so the list has to be
 * rebuilt when the outline's groups change.
 */
#include "Tessel/editing/style_editors/line_style_editor.h"

#include <cmath>
#include <limits>

#include "Tessel/editing/commands/shape_commands.h"
#include "Tessel/editor/shape_tool_model.h"
#include "platform/number_text.h"

std::string FormatLineWidth(std::int32_t twips) {
    std::string out = FormatC("%.2f", twips * 0.05);
    // Zeros are cut only when there is a point, and the point goes last: 200 twips gives "10.00",
    // then "10.", then "10".
    if (out.find('.') != std::string::npos) {
        while (!out.empty() && out.back() == '0') out.pop_back();
        if (!out.empty() && out.back() == '.') out.pop_back();
    }
    return out;
}

std::int32_t LineWidthToTwips(double pixels) {
    const double twips = pixels * 20.0;
    if (!std::isfinite(twips) || twips <= 0.0) return 0;
    // Tested before the cast, because converting a double beyond the int32 range is undefined.
    if (twips >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(twips);
}

CLineStyleEditor::CLineStyleEditor() { m_color.Set(MakeColorRef(255, 0, 0), 255); }

CLineStyleEditor::CLineStyleEditor(CElement* shape) : CLineStyleEditor() { SetShape(shape); }

CLineStyleEditor::~CLineStyleEditor() = default;

void CLineStyleEditor::SetShape(CElement* shape) {
    m_shape = shape;
    RebuildItems();
}

CStagePos CLineStyleEditor::GetOutline() const { return GetShapeOutline(m_shape); }

void CLineStyleEditor::RebuildItems() {
    m_items = ListLineStyles(GetOutline());
    if (m_item >= static_cast<int>(m_items.size())) m_item = -1;
}

CRenderLineStyle* CLineStyleEditor::GetStyle(int item) const {
    if (item < 0 || item >= static_cast<int>(m_items.size())) return nullptr;
    const CStyleListItem& entry = m_items[static_cast<std::size_t>(item)];
    // The outline may have been rebuilt since the list was made.
    if (!IsOutlineGroup(GetOutline(), entry.group)) return nullptr;
    return entry.group.Group()->lineStyles.GetAt(entry.index);
}

bool CLineStyleEditor::LoadStyle(int item) {
    // m_item changes even when false comes back, while the width and colour then keep their former
    // values.
    m_item = item >= 0 && item < static_cast<int>(m_items.size()) ? item : -1;
    const CRenderLineStyle* style = GetStyle(m_item);
    if (!style) return false;
    const CColor color = style->GetColor();
    if (IsNoLine(style)) {
        m_width = 0.0;
        // The alpha is raised to 255 so that a width typed later gives a visible line.
        m_color.Set(MakeColorRef(color.r, color.g, color.b), 255);
    } else {
        m_width = style->GetWidth() * 0.05;
        m_color.Set(color);
    }
    return true;
}

void CLineStyleEditor::SetWidth(double pixels) { m_width = std::isfinite(pixels) && pixels > 0.0 ? pixels : 0.0; }

std::string CLineStyleEditor::GetWidthText() const {
    if (m_width == 0.0) return "0";
    return FormatLineWidth(static_cast<std::int32_t>(std::lround(m_width * 20.0)));
}

CRenderLineStyle* CLineStyleEditor::BuildStyle() const {
    // The channels are kept beneath alpha 0, so LoadStyle finds the colour again.
    if (m_width == 0.0) return new CRenderLineStyle(1, m_color.GetColor(0));
    return new CRenderLineStyle(LineWidthToTwips(m_width), m_color.GetColor());
}

// When null comes back the style has been neither stored nor freed, and stays with the caller.
std::unique_ptr<CChangeLineStyleCommand> CLineStyleEditor::MakeCommand(int item, CRenderLineStyle* style) const {
    if (!m_shape || item < 0 || item >= static_cast<int>(m_items.size())) return nullptr;
    const CStyleListItem& entry = m_items[static_cast<std::size_t>(item)];
    // The outline may have been rebuilt since the list was made.
    if (!IsOutlineGroup(GetOutline(), entry.group)) return nullptr;
    return std::make_unique<CChangeLineStyleCommand>(m_shape, entry.group, entry.index, style);
}
