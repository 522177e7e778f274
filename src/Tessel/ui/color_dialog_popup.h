#pragma once
// The colour popup the program installs until its own palette popup comes:
// the desktop's colour dialog, opened beside the colour button without
// blocking it. OK picks the colour (the alpha stays the button's); the
// advanced dialog is the same dialog with its alpha channel, modal.
#include <QColorDialog>
#include <QPointer>
#include <QRect>

#include "Tessel/ui/flat_button.h"

class CColorDialogPopup : public IColorPopup {
public:
    CColorDialogPopup();
    ~CColorDialogPopup() override;

    void SetColor(std::uint32_t colorRef, int alpha) override;
    std::uint32_t GetColor() const override { return m_color; }
    QSize GetSize() const override;
    void ShowAt(const QRect& rect) override;
    void Hide() override;
    bool IsVisible() const override;
    void SetListener(std::function<void()> picked, std::function<void()> moreColors) override;
    bool RunAdvancedDialog(QWidget* parent, bool alphaEnabled, std::uint32_t& colorRef, int& alpha) override;

    QColorDialog* GetDialog() const { return m_dialog; }

private:
    QPointer<QColorDialog> m_dialog;
    std::uint32_t m_color = kNoColor;
    int m_alpha = 255;
    std::function<void()> m_picked;
    std::function<void()> m_moreColors;
};
