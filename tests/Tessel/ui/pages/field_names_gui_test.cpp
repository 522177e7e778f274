// Every page, sheet and dialog of the program offscreen, from one table:
// each field that it shows (every tab and page of it in turn) is named by
// its label, or by its tip where no label stands in front of it, never by
// the value it holds, as a screen reader reads the name; every button and
// slider has a name.
#include <gtest/gtest.h>

// The model helpers name a variable as Qt names a keyword: they come first.
#include "Tessel/editing/commands/edit_support.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QuorvelPages/field_names.h"
#include "Tessel/editing/commands/document_edit.h"
#include "Tessel/editing/commands/stage_command_factory.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/ui/controls/tab_ctrl_ex.h"
#include "Tessel/ui/core/browser_list.h"
#include "Tessel/ui/core/properties_modes.h"
#include "Tessel/ui/dialogs/avi_setup_dialog.h"
#include "Tessel/ui/dialogs/browser_dialogs.h"
#include "Tessel/ui/dialogs/color_palette_popup.h"
#include "Tessel/ui/dialogs/dlg_about.h"
#include "Tessel/ui/dialogs/dlg_choose_directory.h"
#include "Tessel/ui/dialogs/dlg_param_list.h"
#include "Tessel/ui/dialogs/dlg_progress.h"
#include "Tessel/ui/dialogs/export_dialogs.h"
#include "Tessel/ui/dialogs/grid_dialog.h"
#include "Tessel/ui/dialogs/ie_fix_dlg.h"
#include "Tessel/ui/dialogs/open_url_dlg.h"
#include "Tessel/ui/dialogs/sheet_publish.h"
#include "Tessel/ui/dialogs/small_dialogs.h"
#include "Tessel/ui/dialogs/test_import_dlg.h"
#include "Tessel/ui/dialogs/update_manager.h"
#include "Tessel/ui/pages/movie_pages.h"
#include "Tessel/ui/pages/object_pages.h"
#include "Tessel/ui/pages/options_sheet.h"
#include "Tessel/ui/pages/text_tool_page.h"
#include "Tessel/ui/panels/properties_panel.h"
#include "Tessel/ui/prompts/dlg_check_message_box.h"
#include "Tessel/ui/prompts/input_box.h"
#include "Tessel/ui/script/action_page.h"
#include "Tessel/ui/templates/component_param_page.h"
#include "Tessel/ui/templates/dlg_new_from_template.h"
#include "Tessel/ui/templates/dlg_replace_resource.h"
#include "Tessel/ui/templates/dlg_template_banner.h"
#include "Tessel/ui/templates/template_sheet.h"
#include "Tessel/ui/timeline/effect_wnd.h"
#include "Tessel/ui/timeline/select_effect_dlg.h"
#include "support/field_names_check.h"

// The shape tool page's header and the Edit Shape sheet's name the fill
// types alike; the registration is all the test takes of the former.
void RegisterShapeToolPage();

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "field_names_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The panel's view of the document: the stage editor's selection.
class StageContext : public IPropertiesContext {
public:
    bool HasTemplateDescriptor() const override { return false; }
    int GetSelectionCount() const override {
        return GetStageEditor().HasState() ? GetStageEditor().GetSelection().GetCount() : 0;
    }
    const void* GetFirstSelectedInstance() const override { return ::GetFirstSelectedInstance(); }
    int GetTypeCode(const void* instance) const override {
        const auto* i = static_cast<const CInstance*>(instance);
        return i && i->element ? i->element->typeCode : 0;
    }
    bool ShapeHasLine(const void* instance) const override { return InstanceShapeHasLine(instance); }
    bool ShapeHasFill(const void* instance) const override { return InstanceShapeHasFill(instance); }
    void SetTool(int, bool) override {}
};

class QuietMessages : public IMessageSink {
public:
    void ShowMessage(const std::string&, MessageBoxType) override {}
};

// The publish wizard's view of the program: a movie, and nothing done.
class PublishHost : public IPublishHost {
public:
    std::string GetDefaultSwfName() override { return "Movie.swf"; }
    std::string GetExportPath() override { return {}; }
    void SetExportPath(const std::string&) override {}
    bool ExportSwf(QWidget*, const std::string&, bool) override { return false; }
    CPublishMovie GetMovie() override {
        CPublishMovie movie;
        movie.width = 320;
        movie.height = 240;
        return movie;
    }
    bool OpenUrl(const std::string&) override { return false; }
    std::string GetPlayerFolder() override { return {}; }
};

// The program's own tab strips switch the panel's pages.
const tessel_test::PageSwitch kTabStrips{
    [](QWidget* widget) {
        auto* strip = dynamic_cast<CTabCtrlEx*>(widget);
        return strip ? strip->GetItemCount() : 0;
    },
    [](QWidget* widget, int index) { dynamic_cast<CTabCtrlEx*>(widget)->SetCurSel(index, true); },
};

class FieldNames : public edit_test::EditTest {
protected:
    void SetUp() override {
        App();
        EditTest::SetUp();
        InstallEditCommandHooks();
        SetMessageSink(&messages);
        namer = std::make_unique<pagectl::CFieldNamer>(&App());
    }
    void TearDown() override {
        namer.reset();
        SetMessageSink(nullptr);
        EditTest::TearDown();
    }

public:
    // A text of a few characters on the stage.
    CInstance* AddText() {
        auto text = std::make_unique<CTextElement>();
        std::int32_t x = 0;
        for (char16_t c : std::u16string(u"text")) {
            auto character = std::make_unique<CTextChar>();
            character->code = c;
            character->x = x += 200;
            character->height = 240;
            text->chars.push_back(std::move(character));
        }
        text->bounds = CElementRect{0, 0, x + 200, 240};
        CTextElement* raw = text.get();
        Symbols().AddRef(text.release());
        return AddInstance(raw, 3000, "label");
    }
    // A clip holding a text and a shape in its first frame, on the stage.
    CInstance* AddClip() {
        auto* clip = new CMovieClipElement;
        Symbols().AssignElementId(clip);
        Symbols().AddRef(clip);
        CLayer* layer = clip->GetTimeline()->AddLayer(std::make_unique<CLayer>("Layer", 1));
        CInstance* text = AddText();
        CInstance* shape = AddShape();
        layer->keyFrames.front()->AddPlacement(text->element, CMatrix(), CCxform(), 0, nullptr);
        layer->keyFrames.front()->AddPlacement(shape->element, CMatrix(), CCxform(), 0, nullptr);
        CInstance* instance = AddInstance(clip, 6000, "clip");
        RefreshCurrentScene(false);
        return instance;
    }
    // A rectangle with a line and a fill.
    CInstance* AddShape() {
        CShapeElement* shape = NewShape(2000, 1000);
        shape->lineStyles.push_back(std::make_unique<CLineStyle>());
        shape->lineStyles.back()->width = 20;
        for (auto& record : shape->records)
            if (auto* change = dynamic_cast<CStyleChangeRecord*>(record.get())) {
                change->hasLineStyle = 1;
                change->lineStyle = 1;
            }
        FreeElementOutline(shape);
        EnsureElementOutline(shape);
        return AddInstance(shape, 0, "box");
    }

    QuietMessages messages;
    PublishHost publishHost;
    std::unique_ptr<pagectl::CFieldNamer> namer;
};

// A window of the table, made over the fixture's document.
struct Surface {
    const char* name;
    std::function<std::unique_ptr<QWidget>(FieldNames&)> open;
};

template <class Window, class... Args>
std::function<std::unique_ptr<QWidget>(FieldNames&)> Make(Args... args) {
    return [=](FieldNames&) -> std::unique_ptr<QWidget> { return std::make_unique<Window>(args...); };
}

// The dialogs, sheets and panels the program opens (the properties panel's
// pages are walked below; the plug-ins' pages and wizard are checked in the
// plug-ins' own page tests, the main window in its own tests).
std::vector<Surface> Dialogs() {
    return {
        {"AVI setup", Make<CAVISetupDlg>(400, 300)},
        {"GIF setup", Make<CGIFSetupDlg>(400, 300)},
        {"import image", Make<CImportImageDialog>()},
        {"import SWF", Make<CImportSwfDlg>()},
        {"parameter list", Make<CDlgParamList>()},
        {"grid", [](FieldNames&) -> std::unique_ptr<QWidget> { return std::make_unique<CPropGrid>(GetStageEditor()); }},
        {"go to scene", Make<CGotoSceneDlg>()},
        {"add class path", Make<CDlgAddClassPath>(std::string("."))},
        {"comment", Make<CDlgComment>(std::string("old"))},
        {"select text", Make<CDlgSelectTextChanging>(std::vector<std::string>{"One", "Two"})},
        {"change button text", Make<CDlgChangeButtonText>(std::string("Old"))},
        {"progress", [](FieldNames&) -> std::unique_ptr<QWidget> {
             return std::make_unique<CDlgProgressWnd>(nullptr, "Export", "Exporting");
         }},
        {"update progress", Make<CDlgCheckForUpdatesProgress>()},
        {"update settings", Make<CDlgCheckForUpdatesSettings>(true, 7)},
        {"new folder", Make<CDlgNewFolder>()},
        {"choose folder", Make<CDlgChooseDirectory>()},
        {"about", Make<CDlgAbout>()},
        {"test import", Make<CTestImportDlg>()},
        {"browser fix", Make<CIeFixDlg>()},
        {"open URL", Make<COpenUrlDlg>()},
        {"add browser", Make<CDlgAddBrowser>()},
        {"browsers", [](FieldNames&) -> std::unique_ptr<QWidget> {
             static CBrowserList list([] { return std::vector<CDetectedBrowser>{{"Found", "/usr/bin/found"}}; });
             return std::make_unique<CDlgExternalBrowsers>(list);
         }},
        {"advanced colour", Make<CDlgColorAdvanced>()},
        {"input box", [](FieldNames&) -> std::unique_ptr<QWidget> {
             return std::make_unique<CInputBox>(nullptr, "Rename", "Name:", "old");
         }},
        {"check message box", [](FieldNames&) -> std::unique_ptr<QWidget> {
             return std::make_unique<CDlgCheckMessageBox>("Text", "Do not show again", false, 0, "Tavisto", nullptr);
         }},
        {"options", [](FieldNames&) -> std::unique_ptr<QWidget> { return std::make_unique<COptionsSheet>(105, nullptr); }},
        {"new from template", Make<CDlgNewFromTemplate>()},
        {"publish wizard", [](FieldNames& test) -> std::unique_ptr<QWidget> {
             return std::make_unique<CSheetPublish>(134, test.publishHost, nullptr);
         }},
        {"apply effect settings", Make<CApplyEffectSettingsDlg>(false)},
        {"select effect", [](FieldNames&) -> std::unique_ptr<QWidget> {
             return std::make_unique<CSelectEffectDlg>(nullptr, nullptr, CSelectEffectDlg::Context{});
         }},
        {"colour popup", Make<CColorPalettePopup>()},
        {"timeline", Make<CEffectWnd>()},
        {"replace resource", Make<CDlgReplaceResource>(8)},
        {"edit shape", [](FieldNames& test) -> std::unique_ptr<QWidget> {
             return std::make_unique<CEditMCShapeSheet>(test.AddShape()->element);
         }},
        {"advanced", [](FieldNames& test) -> std::unique_ptr<QWidget> {
             return std::make_unique<CEditMCSheet>(test.AddClip());
         }},
        {"banner template", Make<CDlgTemplateBanner>(nullptr, std::string())},
        {"edit clip text", [](FieldNames& test) -> std::unique_ptr<QWidget> {
             CInstance* text = test.AddText();
             return std::make_unique<CEditMCEditTextDialog>(std::vector<CPlacement*>{},
                                                            static_cast<CTextElement*>(text->element));
         }},
    };
}

}  // namespace

namespace {

TEST_F(FieldNames, EveryFieldOfEveryDialogAndSheetIsNamedNotByItsValue) {
    std::vector<std::string> unnamed;
    for (const Surface& surface : Dialogs()) {
        std::unique_ptr<QWidget> window = surface.open(*this);
        ASSERT_TRUE(window) << surface.name;
        for (std::string& problem : tessel_test::UnnamedFields(window.get(), surface.name, {kTabStrips}))
            unnamed.push_back(std::move(problem));
    }
    EXPECT_EQ(unnamed, std::vector<std::string>{});
}

// The properties panel in each of its modes, every tab of each: the movie,
// the scene, the text and shape tools, and a shape's and a text's pages.
TEST_F(FieldNames, EveryFieldOfEveryPropertiesPageIsNamedNotByItsValue) {
    RegisterObjectPages();
    RegisterMovieAndScenePages();
    RegisterTextToolPage();
    RegisterShapeToolPage();
    RegisterActionPage();
    RegisterComponentParamPage();
    StageContext context;
    auto panel = std::make_unique<CPropertiesPanelWnd>();
    panel->SetContext(&context);
    panel->resize(900, 320);
    panel->show();
    CInstance* shape = AddShape();
    CInstance* text = AddText();
    RefreshCurrentScene(false);
    const struct {
        const char* name;
        std::function<void()> show;
    } modes[] = {
        {"movie", [&] { panel->OnMoviePropSet(); }},
        {"scene", [&] { panel->OnScenePropSet(); }},
        {"text tool", [&] { panel->OnToolPropSet(kPanelToolText); }},
        {"shape tool", [&] { panel->OnToolPropSet(kPanelToolReshape + 1); }},
        {"shape", [&] {
             Select({shape});
             panel->OnSelect();
         }},
        {"text", [&] {
             Select({text});
             panel->OnSelect();
         }},
    };
    std::vector<std::string> unnamed;
    for (const auto& mode : modes) {
        mode.show();
        QApplication::processEvents();
        QApplication::processEvents();
        for (std::string& problem : tessel_test::UnnamedFields(panel.get(), mode.name, {kTabStrips}))
            unnamed.push_back(std::move(problem));
    }
    EXPECT_EQ(unnamed, std::vector<std::string>{});
    panel.reset();
    UnregisterPropertyPageFactories();
}

// The rule itself: a caption made just before a field names it (and takes
// it as its buddy), a caption left of it in a grid row names it, a field
// after a picture, a unit or another field is named by its tip, and a
// combo box answers with its label for a name and its item for a value;
// buttons and sliders are named by their own caption or name.
TEST_F(FieldNames, ACaptionInFrontOrTheTipNamesAFieldAndAComboKeepsItsItemAsValue) {
    QWidget window;
    auto* grid = new QGridLayout(&window);
    auto* typeCaption = new QLabel(QStringLiteral("&Type:"));
    grid->addWidget(typeCaption, 0, 0);
    auto* type = new QComboBox;
    type->addItems({QStringLiteral("Static"), QStringLiteral("Dynamic")});
    grid->addWidget(type, 0, 1);
    auto* size = new QSpinBox;
    size->setValue(24);
    size->setToolTip(QStringLiteral("Font Size"));
    grid->addWidget(size, 0, 2);
    auto* width = new QLineEdit(QStringLiteral("400"));
    grid->addWidget(width, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Width:")), 1, 0);  // made after its field
    auto* plain = new QLineEdit(QStringLiteral("x"));
    grid->addWidget(plain, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("%")), 2, 2);  // the unit of the field before
    auto* hex = new QLineEdit(QStringLiteral("#FF0000"));
    hex->setToolTip(QStringLiteral("Hex"));
    grid->addWidget(hex, 2, 3);
    // A button showing a picture only and a slider need a name of their
    // own; a scroll bar does not.
    grid->addWidget(new QPushButton, 3, 0);
    grid->addWidget(new QPushButton(QStringLiteral("&Reset")), 3, 1);
    auto* zoom = new QSlider(Qt::Horizontal);
    zoom->setAccessibleName(QStringLiteral("Zoom"));
    grid->addWidget(zoom, 3, 2);
    grid->addWidget(new QSlider(Qt::Horizontal), 3, 3);
    grid->addWidget(new QScrollBar(Qt::Horizontal), 4, 0);
    window.show();
    QApplication::processEvents();

    EXPECT_EQ(typeCaption->buddy(), type);
    EXPECT_EQ(pagectl::FieldName(type), "Type:");
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(type);
    EXPECT_EQ(access->text(QAccessible::Value), "Static");
    EXPECT_EQ(access->role(), QAccessible::ComboBox);
    EXPECT_TRUE(access->state().expandable);
    EXPECT_FALSE(access->state().expanded);
    ASSERT_TRUE(access->textInterface());
    EXPECT_EQ(access->textInterface()->text(0, -1), "Static");
    ASSERT_EQ(access->childCount(), 1);
    EXPECT_EQ(access->child(0)->object(), type->view());
    EXPECT_EQ(pagectl::FieldName(size), "Font Size");
    EXPECT_EQ(pagectl::FieldName(width), "Width:");
    EXPECT_EQ(pagectl::FieldName(plain), "") << "nothing stands in front of it";
    EXPECT_EQ(pagectl::FieldName(hex), "Hex") << "a unit names no field";
    EXPECT_EQ(tessel_test::UnnamedFields(&window, "window"),
              (std::vector<std::string>{"window QLineEdit '': name '', value 'x'",
                                        "window QPushButton '': name '', value ''",
                                        "window QSlider '': name '', value '0'"}));
}

}  // namespace
