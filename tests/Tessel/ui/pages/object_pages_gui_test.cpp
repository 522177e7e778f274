// The properties panel's object pages offscreen over a real document: a
// selection on the real stage editor, the panel's queued switch, then
// typing into the pages' fields. Each edit is checked in the model, in the
// saved streams through undo and redo, and in a document saved and opened
// again.
#include <gtest/gtest.h>

// The model's helpers first: they name a variable "signals", a Qt keyword.
#include "Tessel/editing/commands/edit_support.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <tuple>

#include "Tessel/canvas/canvas_support.h"
#include "Tessel/editing/commands/document_edit.h"
#include "Tessel/editing/commands/fill_image_commands.h"
#include "Tessel/editing/commands/instance_commands.h"
#include "Tessel/editing/commands/stage_command_factory.h"
#include "Tessel/editing/commands/transform_commands.h"
#include "Tessel/editing/style_editors/template_items.h"
#include "Tessel/editor/stage/element_refs.h"
#include "Tessel/model/document/conversions.h"
#include "Tessel/model/elements/image_element.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/controls/bitmap_fill_list.h"
#include "Tessel/ui/controls/hex_color_edit.h"
#include "Tessel/ui/controls/number_edit.h"
#include "Tessel/ui/controls/tab_ctrl_ex.h"
#include "Tessel/ui/controls/window_services.h"
#include "Tessel/ui/drawing/static_previews.h"
#include "Tessel/ui/pages/object_pages.h"
#include "support/deadline.h"
#include "support/decimal_comma_qt.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "object_pages_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The panel's view of the document: the real stage editor's selection.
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

class ObjectPagesTest : public edit_test::EditTest {
protected:
    void SetUp() override {
        App();
        EditTest::SetUp();
        InstallEditCommandHooks();
        SetMessageSink(&messages);
        RegisterObjectPages();
        panel = std::make_unique<CPropertiesPanelWnd>();
        panel->SetContext(&context);
        panel->resize(900, 320);
        panel->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        panel.reset();
        UnregisterPropertyPageFactories();
        SetMessageSink(nullptr);
        EditTest::TearDown();
    }

    // A w x h rectangle with a line of 20 twips at (x, 0).
    CInstance* AddShape(std::int32_t x, std::int32_t w = 2000, std::int32_t h = 1000, bool line = true,
                        const std::string& name = {}) {
        CShapeElement* shape = NewShape(w, h);
        if (line) {
            shape->lineStyles.push_back(std::make_unique<CLineStyle>());
            shape->lineStyles.back()->width = 20;
            for (auto& record : shape->records)
                if (auto* change = dynamic_cast<CStyleChangeRecord*>(record.get())) {
                    change->hasLineStyle = 1;
                    change->lineStyle = 1;
                }
            FreeElementOutline(shape);
            EnsureElementOutline(shape);
        }
        CInstance* instance = AddInstance(shape, x, name);
        RefreshCurrentScene(false);
        return instance;
    }
    // Selects the instance and lets the panel's queued switch run.
    void SelectOne(CInstance* instance) {
        Select({instance});
        // As the stage's own selection fires it.
        panel->OnSelect();
        QApplication::processEvents();
        QApplication::processEvents();
    }
    template <class Page>
    Page* PageOf(int page) {
        return dynamic_cast<Page*>(panel->GetPageWindow(page));
    }
    CEditGeneralPage* General() { return PageOf<CEditGeneralPage>(kPageObjectGeneral); }
    CEditCxformPage* Cxform() { return PageOf<CEditCxformPage>(kPageColorTransform); }
    CEditShapeFillPage* Fill() { return PageOf<CEditShapeFillPage>(kPageFill); }
    CEditShapeLinePage* Line() { return PageOf<CEditShapeLinePage>(kPageLine); }
    std::vector<std::string> Tabs() {
        std::vector<std::string> titles;
        CPageTabCtrl* tabs = panel->GetContainer(kTabObject);
        for (int i = 0; i < tabs->GetItemCount(); ++i) titles.push_back(tabs->GetItemText(i).toStdString());
        return titles;
    }
    // Types over the field's text and presses Enter.
    static void Type(QLineEdit* box, const QString& text) {
        box->setFocus();
        box->selectAll();
        if (text.isEmpty()) QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
        QApplication::processEvents();
    }
    static CMatrix MatrixOf(const CInstance* instance) { return instance->matrix; }
    int HistorySize() { return static_cast<int>(Manager().GetHistory().size()); }

    // The document saved, opened again and the same object selected.
    CInstance* SaveAndReopen(std::size_t index) {
        const auto path = Folder() / "reopened.zva";
        EXPECT_TRUE(doc->OnSaveDocument(path.string()));
        panel->SetContext(nullptr);
        doc.reset();
        doc = std::make_unique<CTesselDoc>();
        EXPECT_TRUE(doc->OnOpenDocument(path.string()));
        panel->SetContext(&context);
        CInstance* instance = Scene().instances.at(index).get();
        SelectOne(instance);
        return instance;
    }

    StageContext context;
    canvas_test::RecordingMessages messages;
    std::unique_ptr<CPropertiesPanelWnd> panel;
};

TEST_F(ObjectPagesTest, ObjectTabShowsTitledPagesAndLineAndFillOnlyForTheirStyles) {
    CInstance* lined = AddShape(0);
    CInstance* bare = AddShape(3000, 400, 200, false);
    SelectOne(lined);
    EXPECT_EQ(Tabs(), (std::vector<std::string>{"Properties", "Line", "Fill", "Color Transform"}));
    ASSERT_TRUE(General());
    EXPECT_EQ(General()->GetInstance(), lined);
    EXPECT_EQ(General()->Control<QLabel>(1400)->text(), "Shape");
    SelectOne(bare);
    EXPECT_EQ(Tabs(), (std::vector<std::string>{"Properties", "Fill", "Color Transform"}));
    EXPECT_EQ(General()->GetInstance(), bare);
}

TEST_F(ObjectPagesTest, TypedPositionsAreOneUndoStepAndReopenTheSame) {
    CInstance* instance = AddShape(0);
    SelectOne(instance);
    CEditGeneralPage* page = General();
    ASSERT_TRUE(page);
    struct Case {
        int field;
        const char* typed;
        std::int32_t x, y;
    };
    for (const Case& c : {Case{1182, "12.34", 247, 0}, Case{1182, "-12.34", -247, 0}, Case{1183, "5", -247, 100}}) {
        const int before = HistorySize();
        CheckUndoRedoOf([&] { Type(page->Number(c.field), c.typed); });
        EXPECT_EQ(HistorySize(), before + 1) << c.typed;
        EXPECT_EQ(instance->matrix.translateX, c.x) << c.typed;
        EXPECT_EQ(instance->matrix.translateY, c.y) << c.typed;
        EXPECT_EQ(page->Number(1182)->text().toStdString(), c.x == 247 ? "12.4" : "-12.4");
    }
    EXPECT_TRUE(messages.Take().empty());
    // Undo and redo reach the page through "Transform".
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(page->Number(1183)->text().toStdString(), "0");
    ASSERT_TRUE(Manager().Redo());
    EXPECT_EQ(page->Number(1183)->text().toStdString(), "5");
    // The Y commit left X as it was, though the field shows it rounded.
    const std::string width = page->Number(1184)->text().toStdString();
    instance = SaveAndReopen(0);
    EXPECT_EQ(instance->matrix.translateX, -247);
    EXPECT_EQ(General()->Number(1182)->text().toStdString(), "-12.4");
    EXPECT_EQ(General()->Number(1183)->text().toStdString(), "5");
    EXPECT_EQ(General()->Number(1184)->text().toStdString(), width);
}

// Typed into the Properties page of a shape scaled one way, rotated or
// skewed, a position or size is in the saved matrix as typed and the other
// fields keep their values to the twips; the same number again, or a text
// the field refuses, changes nothing and adds no undo step. (Each field read
// back rounded to a tenth moved and resized the shape a little at every
// commit.)
TEST_F(ObjectPagesTest, TypedPositionsAndSizesStayAsTypedAndMoveNothingElse) {
    const auto composed = [](float sx, float sy, float ax, float ay) {
        CAffineMatrix m;
        m.Compose(sx, sy, ax, ay, 2000, 2000);
        return m;
    };
    struct Start {
        const char* what;
        CAffineMatrix matrix;
    };
    const Start starts[] = {
        {"at 100 %", CAffineMatrix(1.0f, 0.0f, 0.0f, 1.0f, 2000, 2000)},
        {"scaled across", CAffineMatrix(1.3f, 0.0f, 0.0f, 1.0f, 2000, 2000)},
        {"rotated", composed(1.0f, 1.0f, 30.0f, 30.0f)},
        {"skewed", composed(1.1f, 0.9f, 12.0f, -25.0f)},
    };
    std::size_t index = 0;
    for (const Start& start : starts) {
        SCOPED_TRACE(start.what);
        // A 120 x 80 pixel rectangle with a line of one pixel: 121 x 81.
        CInstance* instance = AddShape(0, 2400, 1600);
        Manager().Execute(std::make_unique<CSetInstanceMatrixCommand>(instance, start.matrix));
        SelectOne(instance);
        CEditGeneralPage* page = General();
        ASSERT_TRUE(page);
        CStagePos object;
        GetInstanceStageObject(object, instance);
        CTwipsRect bounds;
        object.GetBounds(bounds);
        const auto values = [&] {
            CAffineMatrix m;
            MatrixToAffineMatrix(instance->matrix, m);
            CTransformValues v;
            ComputeTransformValues(v, bounds, m);
            return std::make_tuple(v.x, v.y, v.width, v.height);
        };
        // The matrix's terms bit for bit.
        const auto bits = [](const CMatrix& m) {
            return std::make_tuple(std::bit_cast<std::uint32_t>(m.scaleX), std::bit_cast<std::uint32_t>(m.scaleY),
                                   std::bit_cast<std::uint32_t>(m.rotateSkew0),
                                   std::bit_cast<std::uint32_t>(m.rotateSkew1), m.translateX, m.translateY);
        };
        const auto unchanged = [&](const char* what, const std::function<void()>& type) {
            const auto was = bits(instance->matrix);
            const int steps = HistorySize();
            type();
            EXPECT_EQ(HistorySize(), steps) << what;
            EXPECT_EQ(bits(instance->matrix), was) << what;
        };
        // Each field's own text again, and refused texts: nothing happens.
        for (const int field : {1182, 1183, 1184, 1004, 1186, 1005, 1191, 1010}) {
            unchanged("the same number", [&] { Type(page->Number(field), page->Number(field)->text()); });
            unchanged("the same number with a zero", [&] {
                const QString shown = page->Number(field)->text();
                Type(page->Number(field), shown + (shown.contains('.') ? "0" : ".0"));
            });
            unchanged("no number", [&] { Type(page->Number(field), "abc"); });
            EXPECT_EQ(messages.Take().size(), 1u) << field;
        }
        // Typed values: each lands as typed, the others stay.
        struct Typed {
            int field;
            const char* text;
            int index;  // of x, y, width, height
            std::int32_t twips;
        };
        for (const Typed& typed : {Typed{1184, "150", 2, 3000}, Typed{1183, "105.5", 1, 2110}, Typed{1182, "37.35", 0, 747},
                                   Typed{1004, "90.5", 3, 1810}, Typed{1184, "121.05", 2, 2421}}) {
            auto expected = values();
            std::get<0>(expected) = typed.index == 0 ? typed.twips : std::get<0>(expected);
            std::get<1>(expected) = typed.index == 1 ? typed.twips : std::get<1>(expected);
            std::get<2>(expected) = typed.index == 2 ? typed.twips : std::get<2>(expected);
            std::get<3>(expected) = typed.index == 3 ? typed.twips : std::get<3>(expected);
            const int steps = HistorySize();
            Type(page->Number(typed.field), typed.text);
            EXPECT_EQ(HistorySize(), steps + 1) << typed.text;
            EXPECT_EQ(values(), expected) << typed.text;
        }
        // A percent typed, the size unconstrained: the other percent and
        // the skews show what they showed.
        auto* constrain = page->Control<QAbstractButton>(1187);
        if (constrain->isChecked()) constrain->click();
        const auto others = [&] {
            return std::make_tuple(page->Number(1005)->text(), page->Number(1191)->text(), page->Number(1010)->text());
        };
        const auto before = others();
        const int percentSteps = HistorySize();
        Type(page->Number(1186), "80");
        EXPECT_EQ(HistorySize(), percentSteps + 1);
        EXPECT_EQ(page->Number(1186)->text(), "80");
        EXPECT_EQ(others(), before);
        // Five entries of Y 100 after Width 150.
        Type(page->Number(1184), "150");
        Type(page->Number(1183), "100");
        const auto settled = values();
        for (int i = 0; i < 5; ++i) unchanged("Y again", [&] { Type(page->Number(1183), "100"); });
        EXPECT_EQ(values(), settled);
        EXPECT_EQ(std::get<2>(settled), 3000);
        EXPECT_TRUE(messages.Take().empty());
        // The saved document holds the same.
        instance = SaveAndReopen(index);
        EXPECT_EQ(values(), settled);
        ++index;
    }
}

// Under a German locale the page takes "110,5" and "110.5" alike, shows
// each with a point, and the saved matrix holds the number typed.
TEST_F(ObjectPagesTest, PositionsAndSizesTakeTheUsersDecimalComma) {
    TESSEL_UNDER_DECIMAL_COMMA_QT(comma);
    CInstance* instance = AddShape(0, 2400, 1600);
    SelectOne(instance);
    CEditGeneralPage* page = General();
    ASSERT_TRUE(page);
    Type(page->Number(1182), "110,5");
    Type(page->Number(1183), "20.5");
    Type(page->Number(1184), "150,5");
    Type(page->Number(1186), "80,5");
    EXPECT_TRUE(messages.Take().empty());
    EXPECT_EQ(page->Number(1182)->text().toStdString(), "110.5");
    EXPECT_EQ(page->Number(1183)->text().toStdString(), "20.5");
    EXPECT_EQ(page->Number(1186)->text().toStdString(), "80.5");
    instance = SaveAndReopen(0);
    EXPECT_EQ(instance->matrix.translateY, 410);
    EXPECT_FLOAT_EQ(instance->matrix.scaleX, 0.805f);
    EXPECT_FLOAT_EQ(instance->matrix.scaleY, 0.805f);
    EXPECT_EQ(General()->Number(1182)->text().toStdString(), "110.5");
}

// Delete takes the shown object off the stage: the panel leaves its pages
// and greys the Object tab, and the stale page edits nothing, neither the
// deleted object nor the history. Undo brings the object back unselected.
TEST_F(ObjectPagesTest, ADeletedObjectsPagesGoAndEditNothing) {
    CInstance* kept = AddShape(5000);
    CInstance* deleted = AddShape(0);
    SelectOne(deleted);
    CPageTabCtrl* outer = panel->GetOuterTabs();
    ASSERT_EQ(outer->GetCurSel(), kTabObject);
    CEditGeneralPage* page = General();
    ASSERT_TRUE(page);
    const CMatrix before = deleted->matrix;
    const int steps = HistorySize();

    windows.focus = FocusedWindow::kCanvas;
    DeleteFromFocusedWindow();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(HistorySize(), steps + 1);
    EXPECT_TRUE(GetStageEditor().GetSelection().IsEmpty());
    EXPECT_EQ(outer->GetCurSel(), kTabMovie);
    EXPECT_FALSE(outer->IsItemEnabled(kTabObject));

    Type(page->Number(1182), "50");
    Type(page->Number(1184), "300");
    EXPECT_EQ(HistorySize(), steps + 1);
    EXPECT_EQ(deleted->matrix.translateX, before.translateX);
    EXPECT_EQ(deleted->matrix.scaleX, before.scaleX);

    // Undo with another object selected: that one stays selected and shown.
    SelectOne(kept);
    ASSERT_EQ(outer->GetCurSel(), kTabObject);
    ASSERT_TRUE(Manager().Undo());
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(Selected(), (std::vector<CInstance*>{kept}));
    EXPECT_EQ(outer->GetCurSel(), kTabObject);
    EXPECT_EQ(General()->GetInstance(), kept);
    ASSERT_EQ(Scene().instances.size(), 2u);
    EXPECT_NE(deleted->stageObject, nullptr);
}

TEST_F(ObjectPagesTest, PercentsSkewsAndConstraints) {
    CInstance* instance = AddShape(0);
    SelectOne(instance);
    CEditGeneralPage* page = General();
    auto* size = page->Control<QAbstractButton>(1187);
    auto* angle = page->Control<QAbstractButton>(1192);
    ASSERT_TRUE(size->isChecked());  // a fresh profile has both on
    ASSERT_TRUE(angle->isChecked());
    // Constrained: the partner follows before the single command.
    int before = HistorySize();
    Type(page->Number(1186), "150");
    EXPECT_EQ(HistorySize(), before + 1);
    EXPECT_EQ(page->Number(1005)->text().toStdString(), "150");
    EXPECT_FLOAT_EQ(instance->matrix.scaleX, 1.5f);
    EXPECT_FLOAT_EQ(instance->matrix.scaleY, 1.5f);
    // Unconstrained, a percent below 1 applies as 1 %.
    size->click();
    EXPECT_EQ(HistorySize(), before + 1);  // switching off issues nothing
    Type(page->Number(1186), "0.5");
    EXPECT_NEAR(instance->matrix.scaleX, 0.01f, 1e-6);
    EXPECT_FLOAT_EQ(instance->matrix.scaleY, 1.5f);
    EXPECT_EQ(page->Number(1186)->text().toStdString(), "1");
    // Switching the angle constraint off and on copies the skew at once.
    angle->click();
    Type(page->Number(1191), "30");
    EXPECT_EQ(page->Number(1010)->text().toStdString(), "0");
    before = HistorySize();
    angle->click();
    EXPECT_EQ(HistorySize(), before + 1);
    EXPECT_EQ(page->Number(1010)->text().toStdString(), "30");
    // The toggles are kept for the next run when the page goes.
    panel.reset();
    EXPECT_EQ(GetAppProfile().GetProfileInt(kInstanceMatrixSection, "Constrain Size", -1), 0);
    EXPECT_EQ(GetAppProfile().GetProfileInt(kInstanceMatrixSection, "Constrain Angle", -1), 1);
}

TEST_F(ObjectPagesTest, NamesAreTrimmedCheckedAndUnique) {
    CInstance* other = AddShape(3000, 400, 200, true, "taken");
    CInstance* instance = AddShape(0);
    SelectOne(instance);
    auto* name = General()->Control<QLineEdit>(1101);
    struct Case {
        const char* typed;
        const char* stored;
        bool message;
    };
    for (const Case& c : {Case{"_a1", "_a1", false}, Case{"1a", "_a1", false}, Case{"a-b", "_a1", false},
                          Case{"a b", "_a1", false}, Case{"  ab  ", "ab", false}, Case{"x", "x", false},
                          Case{"taken", "x", true}, Case{"", "", false}, Case{"x", "x", false},
                          Case{" x", "x", true}}) {
        Type(name, c.typed);
        EXPECT_EQ(instance->name, c.stored) << c.typed;
        const auto shown = messages.Take();
        EXPECT_EQ(shown, c.message ? std::vector<std::string>{"The specified name already exists!"}
                                   : std::vector<std::string>{})
            << c.typed;
    }
    EXPECT_EQ(other->name, "taken");
    CheckUndoRedoOf([&] { Type(name, "renamed"); });
}

TEST_F(ObjectPagesTest, LockDisablesThePagesOfTheShownInstanceOnly) {
    CInstance* instance = AddShape(0);
    CInstance* other = AddShape(3000);
    SelectOne(instance);
    ASSERT_TRUE(General()->Number(1182)->isEnabled());
    Select({other});
    ASSERT_TRUE(Manager().Execute(std::make_unique<CLockCommand>(true)));
    // The panel still shows the first instance (the switch did not run).
    EXPECT_TRUE(General()->Number(1182)->isEnabled());
    EXPECT_TRUE(Cxform()->Control<QWidget>(1476)->isEnabled());
    Select({instance});
    ASSERT_TRUE(Manager().Execute(std::make_unique<CLockCommand>(true)));
    for (int id : {1101, 1475, 1182, 1183, 1184, 1004, 1186, 1005, 1187, 1191, 1010, 1192, 1675})
        EXPECT_FALSE(General()->Control<QWidget>(id)->isEnabled()) << id;
    for (int id : {1476, 1477, 1478, 1479, 1203, 1200, 1185, 1650})
        EXPECT_FALSE(Cxform()->Control<QWidget>(id)->isEnabled()) << id;
    EXPECT_FALSE(Fill()->Control<QWidget>(1481)->isEnabled());
    EXPECT_FALSE(Line()->Control<QWidget>(1164)->isEnabled());
    ASSERT_TRUE(Manager().Undo());
    EXPECT_TRUE(General()->Number(1182)->isEnabled());
    EXPECT_TRUE(Fill()->Control<QWidget>(1481)->isEnabled());
}

TEST_F(ObjectPagesTest, AdvancedFollowsTheRuleOnceTheSheetIsLent) {
    CShapeElement* shape = NewShape(100);
    auto* clip = new CMovieClipElement(shape, CMatrix(), CCxform());
    Symbols().AddRef(clip);
    EnsureElementOutline(clip);
    CInstance* instance = AddInstance(clip, 0);
    RefreshCurrentScene(false);
    SelectOne(instance);
    auto* advanced = General()->Control<QPushButton>(1675);
    EXPECT_EQ(General()->Control<QLabel>(1400)->text(), "Movie Clip");
    EXPECT_FALSE(advanced->isEnabled());  // no sheet lent
    CInstance* opened = nullptr;
    QWidget* opener = nullptr;
    CWindowServices services;
    services.templateSheet = [&](CInstance* i, QWidget* from) {
        opened = i;
        opener = from;
    };
    LendWindowServices(panel.get(), &services);
    General()->ReloadPage();
    ASSERT_TRUE(advanced->isEnabled());
    advanced->click();
    EXPECT_EQ(opened, instance);
    EXPECT_EQ(opener, General());
    LendWindowServices(panel.get(), nullptr);
}

// ------------------------------------------------------------- cxform

TEST_F(ObjectPagesTest, ColourTransformModesCommitOneStepEach) {
    CInstance* instance = AddShape(0);
    SelectOne(instance);
    CEditCxformPage* page = Cxform();
    ASSERT_TRUE(page);
    CFixedCxform fixed;
    auto current = [&] {
        CxformToFixedCxform(instance->cxform, fixed);
        return fixed;
    };
    // Fade to alpha: the radio applies the shown 100 %, then 50 is typed.
    CheckUndoRedoOf([&] { page->Control<QRadioButton>(1477)->click(); }, "identity");
    EXPECT_EQ(instance->colorMode, 1);
    CheckUndoRedoOf([&] { Type(page->Number(1203), "50"); });
    EXPECT_EQ(current().aMul, 0x8000);
    // Fade to colour: the radio shows the instance's colour word (white at
    // 0); red picked, then 50 typed.
    page->Control<QRadioButton>(1478)->click();
    EXPECT_EQ(page->Number(1200)->text().toStdString(), "0");
    page->Control<CColorButton>(1199)->SetColor(MakeColorRef(255, 0, 0), 255);
    CheckUndoRedoOf([&] { Type(page->Number(1200), "50"); });
    EXPECT_EQ(current().rMul, 0x8000);
    // The document keeps whole colour units: 127.5 is stored as 127.
    EXPECT_EQ(current().rAdd, 127 << 16);
    EXPECT_EQ(instance->fadeColor, 0x800000FFu);
    // Advanced shows the transform; Fade to alpha then drops its offsets.
    page->Control<QRadioButton>(1479)->click();
    EXPECT_EQ(page->Number(1185)->text().toStdString(), "50");
    EXPECT_EQ(page->Number(1007)->text().toStdString(), "127");
    Type(page->Number(1100), "-100");
    EXPECT_EQ(current().aMul, -0x10000);
    EXPECT_EQ(page->Number(1100)->text().toStdString(), "-100");
    page->Control<QRadioButton>(1477)->click();
    EXPECT_EQ(page->Number(1203)->text().toStdString(), "0");
    CFixedCxform alphaOnly;
    alphaOnly.aMul = 0;
    EXPECT_EQ(current(), alphaOnly);
    // Undo fires "ChangeCxform": the page reloads even for another instance.
    CInstance* other = AddShape(3000);
    Select({other});
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(page->GetInstance(), other);
    EXPECT_EQ(page->GetMode(), 0);
    // The transparency button: only for shapes with a bitmap fill.
    EXPECT_FALSE(page->Control<QWidget>(1650)->isEnabled());
}

// ------------------------------------------------------------- fill and line

class FillPagesTest : public ObjectPagesTest {
protected:
    std::string WritePng(const std::string& name, bool valid) {
        const auto path = Folder() / name;
        if (valid) {
            QImage image(4, 2, QImage::Format_RGB32);
            image.fill(Qt::blue);
            EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        } else {
            std::ofstream(path, std::ios::binary) << "\x89PNG\r\n\x1a\nnot really";
        }
        return path.string();
    }
    void ChooseType(CEditShapeFillPage* page, int index) {
        page->Control<QComboBox>(1165)->setCurrentIndex(index);
        page->OnFillTypeChanged();
    }
    CRenderFill* StyleOf(CEditShapeFillPage* page, int item = 0) { return page->GetEditor().GetStyle(item); }
};

TEST_F(FillPagesTest, FillTypesColoursAndUndoRefresh) {
    CInstance* instance = AddShape(0);
    SelectOne(instance);
    CEditShapeFillPage* page = Fill();
    ASSERT_TRUE(page);
    auto* list = page->Control<QListWidget>(1481);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "Fill 1");
    CheckUndoRedoOf([&] { Type(page->Number(1007), "200"); });
    auto* solid = dynamic_cast<CRenderSolidFill*>(StyleOf(page));
    ASSERT_TRUE(solid);
    EXPECT_EQ(solid->GetColor().r, 200);
    Type(page->Number(1022), "50");
    EXPECT_EQ(static_cast<CRenderSolidFill*>(StyleOf(page))->GetColor().a, 127);
    // The hex field applies what is typed, once Enter commits it.
    auto* hex = page->Control<CHexColorEdit>(1106);
    hex->setFocus();
    hex->selectAll();
    QTest::keyClicks(hex, "#12ab3c");
    QTest::keyClick(hex, Qt::Key_Return);
    EXPECT_EQ(static_cast<CRenderSolidFill*>(StyleOf(page))->GetColor(), CColor(0x12, 0xab, 0x3c, 127));
    // Solid -> Linear on 0..2000 x 0..1000 (with the line: -10 .. 2010).
    CheckUndoRedoOf([&] { ChooseType(page, kFillTypeLinear); });
    const CAffineMatrix linear = StyleOf(page)->GetMatrix();
    EXPECT_EQ(StyleOf(page)->GetFillType(), kRenderFillLinearGradient);
    EXPECT_EQ(linear.tx, 1000);
    EXPECT_EQ(linear.ty, 500);
    // The gradient starts from the solid colour.
    const auto& stops = static_cast<CRenderGradientFill*>(StyleOf(page))->GetStops();
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(CColor(stops[0].color), CColor(0x12, 0xab, 0x3c, 127));
    ChooseType(page, kFillTypeRadial);
    EXPECT_EQ(StyleOf(page)->GetMatrix(), linear);
    // None keeps the colour with alpha 0; undo fires "ChangeFillStyle" and
    // the page shows the radial gradient again.
    ChooseType(page, kFillTypeNone);
    EXPECT_TRUE(IsNoneFill(StyleOf(page)));
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(page->Control<QComboBox>(1165)->currentIndex(), kFillTypeRadial);
    EXPECT_EQ(list->currentRow(), 0);
    // The refresh pushed nothing: the undone step can still be redone.
    EXPECT_TRUE(Manager().CanRedo());
    EXPECT_TRUE(messages.Take().empty());
}

// A colour typed into the hex field of the Fill or the Line page is no
// colour letter by letter: the shape keeps its colour and the history its
// steps until Enter or the field losing the keyboard commits the text, which
// then applies once, one undo step. Committing the colour the shape has
// already, or a text that names no colour, takes no step and gives the
// field the shape's colour back.
TEST_F(FillPagesTest, ATypedColourAppliesOnceWhenCommitted) {
    CInstance* instance = AddShape(0);
    SelectOne(instance);
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get(), test_support::ScaledMs(5000)));
    struct Page {
        const char* name;
        std::function<CObjectPageBase*()> page;
        std::function<CColor()> colour;
    } pages[] = {
        {"fill", [&] { return Fill(); }, [&] { return static_cast<CRenderSolidFill*>(StyleOf(Fill()))->GetColor(); }},
        {"line", [&] { return Line(); }, [&] { return Line()->GetEditor().GetStyle(0)->GetColor(); }},
    };
    CPageTabCtrl* tabs = panel->GetContainer(kTabObject);
    for (const Page& p : pages) {
        CObjectPageBase* page = p.page();
        ASSERT_TRUE(page) << p.name;
        // The page's tab brings it up: its fields can take the keyboard.
        for (int i = 0; i < tabs->GetItemCount(); ++i)
            if (tabs->GetPage(i) == page || tabs->GetPage(i)->isAncestorOf(page)) tabs->SetCurSel(i, true);
        QApplication::processEvents();
        ASSERT_TRUE(page->isVisible()) << p.name;
        auto* hex = page->Control<CHexColorEdit>(1106);
        auto* red = page->Number(1007);
        const CColor before = p.colour();
        const int steps = HistorySize();
        hex->setFocus();
        ASSERT_TRUE(hex->hasFocus()) << p.name;
        hex->selectAll();
        QTest::keyClicks(hex, "#123456");
        EXPECT_EQ(hex->text(), "#123456") << p.name;
        EXPECT_EQ(p.colour(), before) << p.name << ": typing applied a colour";
        EXPECT_EQ(HistorySize(), steps) << p.name;
        QTest::keyClick(hex, Qt::Key_Return);
        EXPECT_EQ(HistorySize(), steps + 1) << p.name;
        const CColor typed = p.colour();
        EXPECT_EQ(std::tuple(int(typed.r), int(typed.g), int(typed.b)), std::tuple(0x12, 0x34, 0x56)) << p.name;
        EXPECT_EQ(red->text(), "18") << p.name;
        // Enter again, and leaving the field unchanged, take no step.
        QTest::keyClick(hex, Qt::Key_Return);
        red->setFocus();
        EXPECT_EQ(HistorySize(), steps + 1) << p.name;

        // Typed, then the keyboard taken by another field: one step.
        hex->setFocus();
        hex->selectAll();
        QTest::keyClicks(hex, "abcdef");
        EXPECT_EQ(HistorySize(), steps + 1) << p.name;
        red->setFocus();
        EXPECT_EQ(HistorySize(), steps + 2) << p.name;
        const CColor left = p.colour();
        EXPECT_EQ(std::tuple(int(left.r), int(left.g), int(left.b)), std::tuple(0xab, 0xcd, 0xef)) << p.name;
        // The field writes the committed colour its own way.
        EXPECT_EQ(hex->text().toLower(), "#abcdef") << p.name;

        // The same colour written another way, and an empty text: no step,
        // the field shows the shape's colour again.
        for (const char* text : {"ABCDEF", ""}) {
            hex->setFocus();
            hex->selectAll();
            if (*text)
                QTest::keyClicks(hex, text);
            else
                QTest::keyClick(hex, Qt::Key_Delete);
            QTest::keyClick(hex, Qt::Key_Return);
            EXPECT_EQ(HistorySize(), steps + 2) << p.name << " '" << text << "'";
            EXPECT_EQ(hex->text().toLower(), "#abcdef") << p.name << " '" << text << "'";
        }
        // One Undo takes the whole typed colour back.
        ASSERT_TRUE(Manager().Undo());
        const CColor undone = p.colour();
        EXPECT_EQ(std::tuple(int(undone.r), int(undone.g), int(undone.b)), std::tuple(0x12, 0x34, 0x56)) << p.name;
        ASSERT_TRUE(Manager().Redo());
    }
}

// A drag in the hue bar previews all along and applies once, on release.
TEST_F(FillPagesTest, HueDragPreviewsAndAppliesOnRelease) {
    CInstance* instance = AddShape(0);
    SelectOne(instance);
    CEditShapeFillPage* page = Fill();
    Type(page->Number(1007), "255");  // pure red: saturation and value full
    Type(page->Number(1008), "0");
    Type(page->Number(1009), "0");
    const CColor before = static_cast<CRenderSolidFill*>(StyleOf(page))->GetColor();
    auto* hue = page->Control<QWidget>(1002);
    auto* preview = page->Control<CStaticFillStyle>(1026);
    auto previewColor = [&] { return static_cast<CRenderSolidFill*>(preview->GetFillStyle())->GetColor(); };
    const int steps = HistorySize();
    QTest::mousePress(hue, Qt::LeftButton, {}, QPoint(5, 20));
    const CColor first = previewColor();
    QTest::mouseMove(hue, QPoint(5, 50));
    EXPECT_NE(previewColor(), first);
    EXPECT_EQ(static_cast<CRenderSolidFill*>(StyleOf(page))->GetColor(), before);
    EXPECT_EQ(HistorySize(), steps);
    QTest::mouseRelease(hue, Qt::LeftButton, {}, QPoint(5, 50));
    EXPECT_EQ(HistorySize(), steps + 1);
    EXPECT_EQ(static_cast<CRenderSolidFill*>(StyleOf(page))->GetColor(), previewColor());
}

// The transform fields follow the fill type. The hidden height scale shares
// its id with the bitmap list, and still applies.
TEST_F(FillPagesTest, TransformFieldsFollowTheTypeAndTheHiddenScaleApplies) {
    CInstance* instance = AddShape(0);
    SelectOne(instance);
    CEditShapeFillPage* page = Fill();
    auto* angleLabel = page->findChild<QLabel*>(QStringLiteral("1491-label"));
    auto* yOffsetLabel = page->findChild<QLabel*>(QStringLiteral("1184-label"));
    auto* yAngleLabel = page->findChild<QLabel*>(QStringLiteral("1012-label"));
    ChooseType(page, kFillTypeLinear);
    EXPECT_EQ(angleLabel->text(), "Ang&le:");
    EXPECT_TRUE(yOffsetLabel->isHidden());
    EXPECT_TRUE(yAngleLabel->isHidden());
    EXPECT_TRUE(page->Number(1184)->isHidden());
    ChooseType(page, kFillTypeRadial);
    EXPECT_EQ(angleLabel->text(), "X-Ang&le:");
    EXPECT_FALSE(yOffsetLabel->isHidden());
    EXPECT_FALSE(yAngleLabel->isHidden());
    ASSERT_TRUE(page->Control<CBitmapFillList>(1011));
    const CAffineMatrix before = StyleOf(page)->GetMatrix();
    CheckUndoRedoOf([&] { Type(page->Number(1011), "50"); });
    // The scales are the matrix's own, in percent; the width keeps what
    // its field shows (one decimal).
    const CAffineMatrix after = StyleOf(page)->GetMatrix();
    EXPECT_FLOAT_EQ(after.d, 0.5f);
    EXPECT_EQ(after.a, before.a);
    // Each field's own number again, or a refused text: the fill stays and
    // no step is added.
    for (const int field : {1183, 1184, 1491, 1011, 1012}) {
        const CAffineMatrix was = StyleOf(page)->GetMatrix();
        const int steps = HistorySize();
        Type(page->Number(field), page->Number(field)->text());
        Type(page->Number(field), "abc");
        EXPECT_EQ(HistorySize(), steps) << field;
        EXPECT_EQ(StyleOf(page)->GetMatrix(), was) << field;
    }
    messages.Take();
}

TEST_F(FillPagesTest, ImagesImportAndDeleteWithTheirChecks) {
    CInstance* instance = AddShape(0);
    CInstance* other = AddShape(3000);
    SelectOne(instance);
    CEditShapeFillPage* page = Fill();
    std::string chosen = WritePng("damaged.png", false);
    page->SetImageChooser([&] { return chosen; });
    const auto elements = Symbols().GetCounts().size();
    // A damaged file: the message, no image, the fill as it was.
    ChooseType(page, kFillTypeTiled);
    auto shown = messages.Take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("Failed to import '"), std::string::npos) << shown[0];
    EXPECT_EQ(Symbols().GetCounts().size(), elements);
    EXPECT_EQ(page->Control<QComboBox>(1165)->currentIndex(), kFillTypeSolid);
    EXPECT_EQ(StyleOf(page)->GetFillType(), kRenderFillSolid);
    // A good one: imported (one step), then the fill (another).
    chosen = WritePng("good.png", true);
    const int before = HistorySize();
    ChooseType(page, kFillTypeTiled);
    EXPECT_EQ(HistorySize(), before + 2);
    ASSERT_EQ(page->GetImages().size(), 1u);
    CElement* image = page->GetImages()[0];
    EXPECT_EQ(CFillStyleEditor::GetFillImage(StyleOf(page)), image);
    EXPECT_EQ(StyleOf(page)->GetMatrix(), CAffineMatrix(20, 0, 0, 20, 0, 0));
    // A bitmap fill offers the transparency dialog on the Color Transform
    // page, unless the instance is locked.
    Cxform()->ReloadPage();
    EXPECT_TRUE(Cxform()->Control<QWidget>(1650)->isEnabled());
    instance->locked = 1;
    Cxform()->UpdateEnabledState();
    EXPECT_FALSE(Cxform()->Control<QWidget>(1650)->isEnabled());
    instance->locked = 0;
    // Used by another shape too: refused with 307.
    SelectOne(other);
    ChooseType(page, kFillTypeClipped);
    SelectOne(instance);
    page->OnDeleteImage();
    shown = messages.Take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Can not delete this image because it is used by other symbol(s) as fill style.");
    EXPECT_TRUE(Symbols().Contains(image));
    // The other shape gives it up; deleting the only image turns the fill to
    // None first, and undo gives back reference, fill and list.
    SelectOne(other);
    ChooseType(page, kFillTypeSolid);
    SelectOne(instance);
    const auto saved = Snapshot();
    page->OnDeleteImage();
    EXPECT_TRUE(messages.Take().empty());
    EXPECT_FALSE(Symbols().Contains(image));
    EXPECT_TRUE(IsNoneFill(StyleOf(page)));
    EXPECT_TRUE(page->GetImages().empty());
    ASSERT_TRUE(Manager().Undo());
    EXPECT_TRUE(Symbols().Contains(image));
    EXPECT_EQ(page->GetImages().size(), 1u);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(CFillStyleEditor::GetFillImage(StyleOf(page)), image);
    EXPECT_EQ(Snapshot(), saved);
}

// Another document (File > New, File > Open) in place of the one whose
// shape the fill and line pages show: they let go of the shape, and the
// fill page of the document's images, so that reading the image list as a
// screen reader does (each item's name and description) reads nothing of
// the document that went.
TEST_F(FillPagesTest, AnotherDocumentTakesItsShapeAndImagesOffThePages) {
    const std::string saved = (Folder() / "without-images.zva").string();
    ASSERT_TRUE(doc->OnSaveDocument(saved));
    const struct {
        const char* title;
        std::function<bool()> replace;
    } ways[] = {
        {"File > New", [&] { return doc->OnNewDocument(); }},
        {"File > Open", [&] { return doc->OnOpenDocument(saved); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.title);
        SelectOne(AddShape(0));
        CEditShapeFillPage* page = Fill();
        ASSERT_TRUE(page);
        std::string chosen = WritePng("good.png", true);
        page->SetImageChooser([&] { return chosen; });
        ChooseType(page, kFillTypeTiled);
        ASSERT_EQ(page->GetImages().size(), 1u);
        auto* bitmaps = page->findChild<CBitmapFillList*>();
        ASSERT_TRUE(bitmaps);
        ASSERT_EQ(bitmaps->GetItemCount(), 1);
        ASSERT_NE(Line()->GetEditor().GetShape(), nullptr);
        ASSERT_TRUE(way.replace());
        EXPECT_EQ(page->GetEditor().GetShape(), nullptr);
        EXPECT_EQ(Line()->GetEditor().GetShape(), nullptr);
        EXPECT_TRUE(page->GetImages().empty());
        EXPECT_EQ(bitmaps->GetItemCount(), 0);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(bitmaps);
        ASSERT_NE(accessible, nullptr);
        for (int i = 0; i < accessible->childCount(); ++i) {
            QAccessibleInterface* child = accessible->child(i);
            ASSERT_NE(child, nullptr);
            child->text(QAccessible::Name);
            child->text(QAccessible::Description);
            child->state();
        }
    }
}

TEST_F(FillPagesTest, LineWidthsAndColours) {
    CInstance* instance = AddShape(0);
    SelectOne(instance);
    CEditShapeLinePage* page = Line();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Control<QListWidget>(1480)->item(0)->text(), "Line 1");
    EXPECT_EQ(page->Number(1164)->text().toStdString(), "1");
    CRenderLineStyle* style = nullptr;
    auto current = [&] { return style = page->GetEditor().GetStyle(0); };
    CheckUndoRedoOf([&] { Type(page->Number(1164), "0.33"); });
    EXPECT_EQ(current()->GetWidth(), 6);
    Type(page->Number(1164), "0");
    EXPECT_EQ(current()->GetWidth(), 1);
    EXPECT_EQ(current()->GetColor().a, 0);
    // Shown as width 0 at 100 % after a reload.
    page->ReloadPage();
    EXPECT_EQ(page->Number(1164)->text().toStdString(), "0");
    EXPECT_EQ(page->Number(1022)->text().toStdString(), "100");
    Type(page->Number(1007), "255");
    EXPECT_EQ(current()->GetColor().r, 255);
    EXPECT_EQ(current()->GetColor().a, 0);  // still no line
    Type(page->Number(1164), "2.5");
    EXPECT_EQ(current()->GetWidth(), 50);
    EXPECT_EQ(current()->GetColor(), CColor(255, 0, 0, 255));
    instance = SaveAndReopen(0);
    EXPECT_EQ(Line()->Number(1164)->text().toStdString(), "2.5");
    EXPECT_EQ(Line()->Number(1007)->text().toStdString(), "255");
}

}  // namespace
