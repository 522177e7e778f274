#pragma once
// CPropGrid: the "Grid" dialog of View > Grid > Edit Grid...: the stage
// editor's grid colour, cell width and height (4 to 40 pixels), and
// whether the grid shows and objects snap to it. Every change applies at
// once; closing keeps them all.
#include <QDialog>

class QCheckBox;
class CColorButton;
class CNumberEdit;
class CStageEditor;

class CPropGrid : public QDialog {
    Q_OBJECT
public:
    explicit CPropGrid(CStageEditor& editor, QWidget* parent = nullptr);
    CNumberEdit* GetWidthField() const { return m_width; }
    CNumberEdit* GetHeightField() const { return m_height; }
    CColorButton* GetColorButton() const { return m_color; }
    QCheckBox* GetShowBox() const { return m_show; }
    QCheckBox* GetSnapBox() const { return m_snap; }
    // A colour was picked (0xRRGGBB).
    void SetColor(std::uint32_t rgb);
    std::uint32_t GetColor() const { return m_rgb; }
    // Hands the fields and colour to the stage editor.
    void ApplySettings();

private:
    void ShowColor();

    CStageEditor& m_editor;
    CColorButton* m_color;
    CNumberEdit* m_width;
    CNumberEdit* m_height;
    QCheckBox* m_show;
    QCheckBox* m_snap;
    std::uint32_t m_rgb = 0xC0C0C0;
};
