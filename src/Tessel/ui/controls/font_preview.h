#pragma once
// CDlgFontPreview: the small tooltip-like window beside the font box's open
// list, showing the highlighted font's name written in that font at the
// size and style of the text being edited. It never takes the focus.
#include <QRect>
#include <QWidget>

#include "Tessel/ui/controls/font_name_combo.h"

class CTextLabel;

// The window's rectangle for a label of the size shown at (x, y): grown by
// 5 pixels on every side, its top-left at (x, y), moved up so that it ends
// at the screen's bottom when it would go below; never moved sideways.
QRect FontPreviewRect(int x, int y, QSize labelSize, int screenHeight);

class CDlgFontPreview : public QWidget, public IFontPreviewPopup {
    Q_OBJECT
public:
    explicit CDlgFontPreview(QWidget* parent = nullptr);
    ~CDlgFontPreview() override;
    void ShowPreview(int x, int y, const QString& face, int pointSize, bool bold, bool italic);
    CTextLabel* GetLabel() const { return m_label; }

    // IFontPreviewPopup.
    void ShowAt(int x, int y, const std::string& face, int pointSize, bool bold, bool italic) override;
    void Hide() override { hide(); }
    QSize GetSize(const std::string& face, int pointSize, bool bold, bool italic) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void SetLabel(const QString& face, int pointSize, bool bold, bool italic);

    CTextLabel* m_label;
};
