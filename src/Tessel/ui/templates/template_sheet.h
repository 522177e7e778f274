#pragma once
// The "Advanced" sheet of a button or movie-clip instance: pages listing the
// texts, shapes and sounds its element shows anywhere in its timeline, with
// the template text dialog and the Edit Shape sheet. Every change shows on
// the stage at once; OK makes all of them one undo step, Cancel takes them
// back.
#include <QDialog>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

#include "Tessel/core/signals/signals.h"
#include "Tessel/editing/style_editors/fill_style_editor.h"
#include "Tessel/editing/style_editors/line_style_editor.h"
#include "Tessel/editing/template_edit/template_edit.h"
#include "Tessel/ui/pages/object_pages.h"

class CColorButton;
class CFontNameComboBox;
class CInstance;
class CNumberEdit;
namespace pagectl {
class CSmartEdit;
}  // namespace pagectl
using CSmartEdit = pagectl::CSmartEdit;
class CStaticShapePreview;
class QComboBox;
class QDoubleSpinBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class CEditMCSheet;
class CChangeFillStyleCommand;
class CChangeLineStyleCommand;

// How the pages ask for a resource and play a sound; the sheet is handed
// one (the program's Replace dialog and sound player, a test's own), and
// without one its Replace and Play buttons do nothing.
class ITemplateResourcePicker {
public:
    virtual ~ITemplateResourcePicker() = default;
    // Kind 2 (shape) or 8 (sound): false when cancelled; otherwise the chosen
    // document element, or null and a file path.
    virtual bool Pick(QWidget* parent, int kind, CElement*& element, std::string& path) = 0;
    virtual void PlaySound(QWidget* parent, CElement* sound) = 0;
};

// --- the template text dialog ----------------------------------------------------

class CEditMCEditTextDialog : public QDialog {
    Q_OBJECT
public:
    CEditMCEditTextDialog(std::vector<CPlacement*> places, CTextElement* element, QWidget* parent = nullptr);
    ~CEditMCEditTextDialog() override;
    // The command of the last rebuild (null when nothing changed); the caller
    // owns it from then on.
    std::unique_ptr<CRefreshSceneCompositeCommand> TakeLiveCommand() { return std::move(m_live); }
    CRefreshSceneCompositeCommand* GetLiveCommand() const { return m_live.get(); }
    TemplateTextFields ReadFields() const;
    // Builds the text again from the fields, undoing the previous rebuild.
    void Rebuild();

    CSmartEdit* GetTextEdit() const { return m_text; }
    QSpinBox* GetSize() const { return m_size; }
    QSpinBox* GetOffsetX() const { return m_offsetX; }
    QSpinBox* GetOffsetY() const { return m_offsetY; }
    QSpinBox* GetSpacing() const { return m_spacing; }
    CColorButton* GetColorButton() const { return m_color; }
    QToolButton* GetBold() const { return m_bold; }
    QToolButton* GetItalic() const { return m_italic; }
    CFontNameComboBox* GetFont() const { return m_font; }

private:
    void OnFieldChanged();
    void OnBoxSizeOption();

    std::vector<CPlacement*> m_places;
    CTextElement* m_element;
    std::unique_ptr<CRefreshSceneCompositeCommand> m_live;
    bool m_initialised = false;
    CSmartEdit* m_text;
    CFontNameComboBox* m_font;
    QSpinBox* m_size;
    CColorButton* m_color;
    QToolButton* m_bold;
    QToolButton* m_italic;
    QSpinBox* m_offsetX;
    QSpinBox* m_offsetY;
    QSpinBox* m_spacing;
    QRadioButton* m_boxOptions[3];
    QDoubleSpinBox* m_width;
    QDoubleSpinBox* m_height;
};

// --- the Edit Shape sheet ----------------------------------------------------------

// The Line page of the Edit Shape sheet: the properties panel's line page
// over the given shape, keeping one live command per line entry executed
// outside the history.
class CEditShapeLinePage2 : public CEditShapeLinePage {
    Q_OBJECT
public:
    explicit CEditShapeLinePage2(CElement* shape, QWidget* parent = nullptr);
    ~CEditShapeLinePage2() override;
    QListWidget* GetList() const { return StyleList(); }
    CNumberEdit* GetWidth() const;
    CLineStyleEditor& Editor() { return GetEditor(); }
};

// The Fill page of the Edit Shape sheet: the properties panel's fill page
// over the given shape, keeping its live fill commands and one composite
// each of image additions and removals.
class CEditShapeFillPage2 : public CEditShapeFillPage {
    Q_OBJECT
public:
    explicit CEditShapeFillPage2(CElement* shape, QWidget* parent = nullptr);
    ~CEditShapeFillPage2() override;
    QListWidget* GetList() const { return StyleList(); }
    QComboBox* GetType() const;
    CColorButton* GetColorButton() const;
    CFillStyleEditor& Editor() { return GetEditor(); }
    // Imports an image file for a bitmap fill (its addition kept in the
    // imports composite) and chooses it; false when the file does not
    // import.
    bool ImportImage(const std::string& path);
};

class CEditMCShapeSheet : public QDialog {
    Q_OBJECT
public:
    explicit CEditMCShapeSheet(CElement* shape, QWidget* parent = nullptr);
    ~CEditMCShapeSheet() override;
    CEditShapeLinePage2* GetLinePage() const { return m_line; }
    CEditShapeFillPage2* GetFillPage() const { return m_fill; }
    QTabWidget* GetTabs() const { return m_tabs; }
    // Undoes what the pages hold; on OK with changes the result holds all of
    // it again. Called by done().
    void Settle(bool ok);
    std::unique_ptr<CCompositeCommand> TakeResult() { return std::move(m_result); }
    void done(int result) override;

private:
    CElement* m_shape;
    QTabWidget* m_tabs;
    CEditShapeLinePage2* m_line = nullptr;
    CEditShapeFillPage2* m_fill = nullptr;
    std::unique_ptr<CCompositeCommand> m_result;
    bool m_settled = false;
};

// --- the Advanced sheet's pages ------------------------------------------------

class CEditMCTextPage : public QWidget {
    Q_OBJECT
public:
    explicit CEditMCTextPage(CEditMCSheet& sheet);
    QListWidget* GetList() const { return m_list; }
    CStaticShapePreview* GetPreview() const { return m_preview; }
    void UpdatePreview();
    void OnEditText();
    // The dialog's result, as the page takes it after the dialog closed.
    void TakeDialogResult(CEditMCEditTextDialog& dialog, bool ok);

private:
    void OnModifyCurrentScene();
    CEditMCSheet& m_sheet;
    QListWidget* m_list;
    CStaticShapePreview* m_preview;
    std::unique_ptr<CScopedSignalListener> m_listener;
};

class CEditMCShapePage : public QWidget {
    Q_OBJECT
public:
    explicit CEditMCShapePage(CEditMCSheet& sheet);
    QListWidget* GetList() const { return m_list; }
    CStaticShapePreview* GetPreview() const { return m_preview; }
    void OnEditShape();
    void OnReplaceShape();
    // A chosen replacement: a document element or a file.
    void ReplaceWith(CElement* element, const std::string& path);
    // The Edit Shape sheet's result, as the page takes it.
    void TakeShapeSheetResult(CEditMCShapeSheet& sheet);

private:
    void OnModifyCurrentScene();
    void ShowSelected();
    CEditMCSheet& m_sheet;
    QListWidget* m_list;
    CStaticShapePreview* m_preview;
    std::unique_ptr<CScopedSignalListener> m_listener;
};

class CEditMCSoundPage : public QWidget {
    Q_OBJECT
public:
    explicit CEditMCSoundPage(CEditMCSheet& sheet);
    QListWidget* GetList() const { return m_list; }
    QPushButton* GetButton(int id) const;
    void OnPlaySound();
    void OnReplaceSound();
    void ReplaceWith(CElement* element, const std::string& path);
    void OnRemoveSound();
    void RefreshItems(bool removed);
    void UpdateButtons();

private:
    CEditMCSheet& m_sheet;
    QListWidget* m_list;
    QPushButton* m_play;
    QPushButton* m_replace;
    QPushButton* m_remove;
};

class CEditMCSheet : public QDialog {
    Q_OBJECT
public:
    explicit CEditMCSheet(CInstance* instance, QWidget* parent = nullptr, ITemplateResourcePicker* picker = nullptr);
    ~CEditMCSheet() override;
    ITemplateResourcePicker* GetPicker() const { return m_picker; }
    CTemplateItems& Items() { return m_items; }
    CTemplateSession& Session() { return m_session; }
    bool IsButton() const { return m_button; }
    QTabWidget* GetTabs() const { return m_tabs; }
    CEditMCTextPage* GetTextPage() const { return m_text; }
    CEditMCShapePage* GetShapePage() const { return m_shape; }
    CEditMCSoundPage* GetSoundPage() const { return m_sound; }
    // Settles the pages' commands: one undo step on OK, none otherwise.
    void done(int result) override;
    std::string ItemName(CTemplateItem& item, TemplateItemKind kind) const {
        return GetTemplateItemName(item, kind, m_button);
    }

private:
    CInstance* m_instance;
    ITemplateResourcePicker* m_picker;
    bool m_button = false;
    CTemplateItems m_items;
    CTemplateSession m_session;
    QTabWidget* m_tabs;
    CEditMCTextPage* m_text = nullptr;
    CEditMCShapePage* m_shape = nullptr;
    CEditMCSoundPage* m_sound = nullptr;
    bool m_settled = false;
};

// Runs the sheet for the instance over the active window, modally, with the
// picker; the sheet is lent the services of the window of `opener` (the page
// whose "Advanced..." button asked).
void ShowTemplateSheet(CInstance* instance, ITemplateResourcePicker* picker, QWidget* opener);
