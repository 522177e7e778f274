#pragma once
// CSetTransparencyDlg ("Set Transparency"): makes one colour of an image
// transparent or translucent. The stage shows each choice of colour or
// alpha at once as a preview (the previous preview taken back first); OK
// records the last one as one undoable step, Cancel and closing take the
// preview back.
#include <QDialog>

#include <memory>

class CColorButton;
class CDropSliderButton;
class CInstance;
class CNumberEdit;
class CSetImageTransparencyCommand;

inline constexpr int kTransparencyTemplate = 570;

class CSetTransparencyDlg : public QDialog {
    Q_OBJECT
public:
    // The image instance to change (not owned).
    explicit CSetTransparencyDlg(CInstance* image, QWidget* parent = nullptr);
    ~CSetTransparencyDlg() override;

    // Hands the held preview to the stage editor's command manager (one
    // undo step) and closes.
    void accept() override;
    // Takes the previous preview back and applies the colour and alpha the
    // controls show now.
    void PreviewStep();

    CColorButton* GetColorButton() const { return m_colorButton; }
    CNumberEdit* GetAlphaEdit() const { return m_alphaEdit; }
    CDropSliderButton* GetSliderButton() const { return m_slider; }
    const CSetImageTransparencyCommand* GetPreviewCommand() const { return m_preview.get(); }

private:
    void DropPreview();

    CInstance* m_image;
    std::unique_ptr<CSetImageTransparencyCommand> m_preview;
    CColorButton* m_colorButton;
    CNumberEdit* m_alphaEdit;
    CDropSliderButton* m_slider;
};
