#pragma once
// The properties panel's pages for one selected object: "Properties" (kind,
// name, mask and placement, template 4209), "Color Transform" (4195), and for
// shapes "Line" (4198) and "Fill" (4193). Every committed edit is one command
// through the stage editor's history (the Edit Shape sheet's Line and Fill
// pages, these two over a fixed shape, keep theirs instead); the logic lives
// in the style editors and placement helpers of the editing layer, the pages
// show it. Controls carry their dialog ids as object names. A page reloading from the model
// runs under its own guard, so a refresh never issues a command.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Tessel/core/geometry/affine_matrix.h"
#include "Tessel/core/geometry/fixed_cxform.h"
#include "Tessel/core/signals/signals.h"
#include "Tessel/editing/style_editors/fill_style_editor.h"
#include "Tessel/editing/style_editors/line_style_editor.h"
#include "Tessel/editing/style_editors/transform_values.h"
#include "Tessel/model/commands/command.h"
#include "Tessel/ui/controls/skin_property_page.h"
#include "Tessel/ui/panels/properties_panel.h"

class CInstance;
class CNumberEdit;
class CStyleColor;
class QLabel;
class QListWidget;

// Template ids of the pages.
inline constexpr int kGeneralPageTemplate = 4209;
inline constexpr int kCxformPageTemplate = 4195;
inline constexpr int kFillPageTemplate = 4193;
inline constexpr int kLinePageTemplate = 4198;

// The profile section of the constrain toggles.
inline constexpr const char* kInstanceMatrixSection = "Property Pages\\InstanceMatrix";

// Shared by the four pages: controls by id and the refresh guard.
class CObjectPageBase : public CSkinPropertyPage, public IPropertyPanelPage {
    Q_OBJECT
public:
    explicit CObjectPageBase(QWidget* parent, int templateId, int contentHeight);
    int GetPageHeight() const override;

    // The control the page made under the id, of the type asked for (two
    // controls of a page may share an id when their types differ); null
    // when there is none.
    template <class T = QWidget>
    T* Control(int id) const {
        const auto [first, last] = m_controls.equal_range(id);
        for (auto it = first; it != last; ++it)
            if (auto* control = dynamic_cast<T*>(it->second)) return control;
        return nullptr;
    }
    CNumberEdit* Number(int id) const;

protected:
    // The colour controls of the fill and line pages are the page's too.
    friend class CStyleColorControls;

    // Names the widget by its id, with a tooltip from the string table.
    template <class T>
    T* Named(T* widget, int id, unsigned tipId = 0) {
        NameControl(widget, id, tipId);
        return widget;
    }
    void NameControl(QWidget* widget, int id, unsigned tipId);
    // Names the widget by its id and keeps it among the page's controls.
    void AddControl(QWidget* widget, int id);
    // Executes through the stage editor's history; false without one.
    static bool Execute(std::unique_ptr<CCommand> command);
    // Whether the instance is shown on the stage: a page edits no other.
    static bool IsOnStage(const CInstance* instance);

    int m_contentHeight;
    // Set while the page shows model values: their change signals are not
    // edits.
    bool m_updating = false;

private:
    // The page's controls by id, as they were made.
    std::multimap<int, QWidget*> m_controls;
};

// "Properties": kind, name, mask, "Advanced..." and the placement fields.
class CEditGeneralPage : public CObjectPageBase {
    Q_OBJECT
public:
    explicit CEditGeneralPage(QWidget* parent = nullptr);
    ~CEditGeneralPage() override;

    void ReloadPage() override { LoadFromSelection(); }
    void LoadFromSelection();
    CInstance* GetInstance() const { return m_instance; }
    const CTransformValues& GetValues() const { return m_values; }

    // The handlers, as the controls reach them.
    void OnNameCommitted();
    void OnMaskClicked();
    void OnAdvanced();
    void OnPositionSizeCommitted();
    void OnScaleSkewCommitted();
    // A field of the size or angle pair committed: its partner follows when
    // the constraint is on. A typed commit of the number the field already
    // showed changes nothing, its partner included.
    void OnPercentCommitted(int id, bool typed);
    void OnSkewCommitted(int id, bool typed);
    void OnConstrainSize();
    void OnConstrainAngle();
    void UpdateEnabledState();

private:
    void CreateControls();
    void ShowValues();
    void RecomputeFromModel();
    void SaveToggles();
    void OnTransform(std::intptr_t argument);

    CInstance* m_instance = nullptr;
    CAffineMatrix m_matrix;
    CTransformValues m_values;
    bool m_togglesSaved = false;
    CScopedSignalListener m_transformListener;
    CScopedSignalListener m_renameListener;
    CScopedSignalListener m_maskListener;
    CScopedSignalListener m_lockListener;
};

// "Color Transform": none, fade to alpha, fade to colour, advanced.
class CEditCxformPage : public CObjectPageBase {
    Q_OBJECT
public:
    explicit CEditCxformPage(QWidget* parent = nullptr);
    ~CEditCxformPage() override;

    void ReloadPage() override { LoadFromSelection(); }
    void LoadFromSelection();
    CInstance* GetInstance() const { return m_instance; }
    int GetMode() const { return m_mode; }

    void OnModeClicked(int mode);
    void OnAlphaCommitted();
    void OnColorCommitted();
    void OnAdvancedCommitted();
    void OnSetTransparency();
    void UpdateEnabledState();

private:
    void CreateControls();
    void ShowValues(bool all);
    void Commit(const CFixedCxform& cxform);
    bool TransparencyEnabled() const;

    CInstance* m_instance = nullptr;
    int m_mode = 0;
    std::uint32_t m_colorWord = 0;
    CFixedCxform m_cxform;
    CScopedSignalListener m_lockListener;
    CScopedSignalListener m_cxformListener;
};

// The colour controls the fill and line pages share: button, hue slider,
// square, R, G, B, A with sliders, hex text and preview.
class CStyleColorControls;

// What the fill and line pages share: the list of the shape's styles, the
// refresh from the model and where an edit goes. On the properties panel a
// page follows the selection, every edit is one step of the history and a
// locked instance disables the controls. Given a fixed shape (the Edit Shape
// sheet) a page edits that shape only, has no lock state and keeps what it
// executes outside the history: per list entry one live command, the latest
// edit of that entry, the previous one undone first.
class CShapeStylePage : public CObjectPageBase {
    Q_OBJECT
public:
    ~CShapeStylePage() override;

    void ReloadPage() override { Refresh(nullptr); }
    // The shape to show; null: the fixed shape, or else the first selected
    // instance's element.
    void Refresh(CElement* shape);
    virtual void LoadSelectedStyle() = 0;
    virtual void UpdateLockState() = 0;

    // Whether the page keeps its commands (a fixed shape) rather than
    // executing them through the history.
    bool KeepsCommands() const { return m_fixedShape != nullptr; }
    // The live style commands by list entry; the owner of the page takes
    // them over.
    std::map<int, std::unique_ptr<CCommand>>& LiveCommands() { return m_live; }
    // The live style commands of this page and of those sharing the order,
    // oldest first. Each keeps the shape's records as they were before it
    // ran, so they are taken back newest first and run again oldest first.
    const std::vector<CCommand*>& CommandOrder() const { return *m_order; }
    // Pages editing the same shape keep one order.
    void ShareCommandOrder(const CShapeStylePage& other) { m_order = other.m_order; }
    // Hands over the live command (null when the page has none such).
    std::unique_ptr<CCommand> TakeLiveCommand(const CCommand* command);

protected:
    // fixedShape null: the page follows the selection.
    CShapeStylePage(QWidget* parent, int templateId, int contentHeight, int listId, unsigned itemStringId,
                    CElement* fixedShape);
    virtual CElement* EditedShape() const = 0;
    virtual void SetEditedShape(CElement* shape) = 0;
    virtual int ItemCount() const = 0;
    // After the list was filled again, before the style loads.
    virtual void OnListRefilled() {}
    // Ends construction: edits count from now on. A page with a fixed
    // shape shows all of its content (at least the size given) and loads
    // the shape.
    void Initialised(int sheetWidth, int sheetHeight);

    // Wires the list's selection; on the panel also refreshes on the
    // style signal of the shape and follows its lock.
    void WatchShape(std::string_view styleSignal);
    QListWidget* StyleList() const;
    int CurrentItem() const;
    // False while an instance of the shape is locked (never with a fixed
    // shape).
    bool IsEditable() const;
    // Applies a style command to the list entry: through the history, or
    // in place of the entry's live command.
    bool ExecuteStyle(int item, std::unique_ptr<CCommand> command);
    // With a fixed shape: executes the command as a child of the composite,
    // created when missing.
    static bool ExecuteKept(std::unique_ptr<CCompositeCommand>& holder, std::unique_ptr<CCommand> command);

    bool m_initialised = false;

private:
    int m_listId;
    unsigned m_itemStringId;
    CElement* m_fixedShape;
    std::map<int, std::unique_ptr<CCommand>> m_live;
    std::shared_ptr<std::vector<CCommand*>> m_order = std::make_shared<std::vector<CCommand*>>();
    std::optional<CScopedSignalListener> m_styleListener;
    std::optional<CScopedSignalListener> m_lockListener;
    std::optional<CScopedSignalListener> m_documentListener;
};

// "Fill": the fill styles of the selected shape.
class CEditShapeFillPage : public CShapeStylePage {
    Q_OBJECT
public:
    explicit CEditShapeFillPage(QWidget* parent = nullptr);
    ~CEditShapeFillPage() override;

    CFillStyleEditor& GetEditor() { return m_editor; }
    // The file the import asks for; empty: cancelled. The page's own asks
    // through the "Insert Image" file dialog.
    void SetImageChooser(std::function<std::string()> chooser) { m_chooseImage = std::move(chooser); }
    const std::vector<CElement*>& GetImages() const { return m_images; }

    void LoadSelectedStyle() override;
    void OnFillTypeChanged();
    void OnBitmapChosen();
    void OnOffsetSizeCommitted();
    void OnScaleAngleCommitted();
    // Asks for an image file and imports it; the new image, or null.
    CElement* ImportImage();
    // Imports the file (a message when it does not import); the new image,
    // or null.
    CElement* ImportImageFile(const std::string& path);
    void OnDeleteImage();
    void UpdateLockState() override;
    // The colour controls changed the page colour: show and apply.
    void ColorChanged(bool apply);

    // With a fixed shape: the image additions and removals, each one
    // composite.
    std::unique_ptr<CCompositeCommand>& Imports() { return m_imports; }
    std::unique_ptr<CCompositeCommand>& Removals() { return m_removals; }

protected:
    CEditShapeFillPage(QWidget* parent, int templateId, CElement* fixedShape);
    CElement* EditedShape() const override { return m_editor.GetShape(); }
    void SetEditedShape(CElement* shape) override { m_editor.SetShape(shape); }
    int ItemCount() const override { return static_cast<int>(m_editor.GetItems().size()); }
    void OnListRefilled() override { RefillBitmapList(); }

private:
    void CreateControls();
    void ShowTypeControls();
    void ShowTransform();
    void ShowColor();
    void UpdatePreview();
    void ApplyStyle();
    void RefillBitmapList();
    void SelectImage(CElement* image, bool notify);
    int SelectedImageRow() const;
    void SyncStopsFromControl();
    void OnGradientNotify();

    CFillStyleEditor m_editor;
    std::vector<CElement*> m_images;
    std::unique_ptr<CStyleColorControls> m_colors;
    std::function<std::string()> m_chooseImage;
    std::unique_ptr<CCompositeCommand> m_imports;
    std::unique_ptr<CCompositeCommand> m_removals;
    std::optional<CScopedSignalListener> m_imageListener;
    // The labels of the transform fields that change with the fill type.
    QLabel* m_xAngleLabel = nullptr;
    QLabel* m_yOffsetLabel = nullptr;
    QLabel* m_yAngleLabel = nullptr;
};

// "Line": the line styles of the selected shape.
class CEditShapeLinePage : public CShapeStylePage {
    Q_OBJECT
public:
    explicit CEditShapeLinePage(QWidget* parent = nullptr);
    ~CEditShapeLinePage() override;

    CLineStyleEditor& GetEditor() { return m_editor; }

    void LoadSelectedStyle() override;
    void OnWidthCommitted();
    void UpdateLockState() override;
    void ColorChanged(bool apply);

protected:
    CEditShapeLinePage(QWidget* parent, int templateId, CElement* fixedShape);
    CElement* EditedShape() const override { return m_editor.GetShape(); }
    void SetEditedShape(CElement* shape) override { m_editor.SetShape(shape); }
    int ItemCount() const override { return static_cast<int>(m_editor.GetItems().size()); }

private:
    void CreateControls();
    void ShowColor();
    void ApplyStyle();

    CLineStyleEditor m_editor;
    std::unique_ptr<CStyleColorControls> m_colors;
};

// Registers the four pages with the properties panel.
void RegisterObjectPages();
// Whether the instance's shape offers the Line or the Fill page.
bool InstanceShapeHasLine(const void* instance);
bool InstanceShapeHasFill(const void* instance);
