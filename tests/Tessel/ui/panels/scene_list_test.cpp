// The Scenes panel over a real document and command manager: the scene
// edits of its lists (movie, list order, current scene, enablement, one undo
// step back to the same saved bytes), renaming in place, the tabs, Mask
// Display, the notifications that drop thumbnails, and the lists' rules.
#include <gtest/gtest.h>

// The model helpers name a variable as Qt names a keyword: they come first.
#include "Tessel/editing/commands/edit_support.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <new>

#include "Tessel/editing/commands/element_commands.h"
#include "Tessel/editing/commands/scene_commands.h"
#include "Tessel/editor/shape_builders.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/progress.h"
#include "Tessel/ui/controls/key_notify_edit.h"
#include "Tessel/ui/controls/tab_ctrl_ex.h"
#include "Tessel/ui/core/skin.h"
#include "Tessel/ui/drawing/drawing.h"
#include "Tessel/ui/panels/scene_list_wnd.h"
#include "support/deadline.h"
#include "support/decimal_comma.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "scene_list_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The edit windows the program installs, over the panel's lists.
class ListWindows : public edit_test::RecordingEditWindows {
public:
    void InsertScene(std::int32_t kind, int index, CSceneBase* scene) override {
        if (CSceneListWnd* list = GetSceneListOfKind(kind)) list->InsertScene(index, scene);
    }
    void DeleteItem(std::int32_t kind, int index) override {
        if (CSceneListWnd* list = GetSceneListOfKind(kind)) list->RemoveScene(index);
    }
    int GetSceneListIndex(const CSceneBase* scene) override {
        CSceneListWnd* list = scene ? GetSceneListOfKind(scene->kind) : nullptr;
        return list ? list->FindScene(scene) : -1;
    }
    int GetSceneListCount(std::int32_t kind) override {
        CSceneListWnd* list = GetSceneListOfKind(kind);
        return list ? list->GetItemCount() : 0;
    }
    int GetSceneListSelection(std::int32_t kind) override {
        CSceneListWnd* list = GetSceneListOfKind(kind);
        return list ? list->GetSingleSelection() : -1;
    }
    void RefreshSceneList(std::int32_t kind) override {
        if (CSceneListWnd* list = GetSceneListOfKind(kind)) list->OnMainMovieChanged();
    }
    void SelectTab(int tab) override {
        if (CScenePanelWnd* panel = GetScenePanelWnd()) panel->SelectTab(tab);
    }
    FocusedWindow GetFocusedWindow() override {
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
            if (qobject_cast<CBkSceneListWnd*>(w)) return FocusedWindow::kBkSceneList;
            if (qobject_cast<CSceneListWnd*>(w)) return FocusedWindow::kSceneList;
        }
        return focus;
    }
};

class Messages : public IMessageSink {
public:
    std::vector<std::string> shown;
    void ShowMessage(const std::string& text, MessageBoxType) override { shown.push_back(text); }
};

class SceneListTest : public edit_test::EditTest {
protected:
    void SetUp() override {
        App();
        EditTest::SetUp();
        SetEditWindows(&lists);
        SetMessageSink(&messages);
        panel = std::make_unique<CScenePanelWnd>();
        panel->resize(200, 600);
        panel->show();
        QApplication::processEvents();
        FireNamedSignal("ChangeMainMovie2", 0);
    }
    void TearDown() override {
        panel.reset();
        SetMessageSink(nullptr);
        EditTest::TearDown();
    }

    CSceneListWnd& List() { return *panel->GetList(0); }
    CSceneListWnd& BkList() { return *panel->GetList(1); }

    // The movie's scene names, the current one starred.
    std::string MovieScenes() {
        std::string out;
        for (const auto& s : Movie().scenes)
            out += (out.empty() ? "" : ",") + s->name + (s.get() == Movie().currentScene ? "*" : "");
        return out;
    }
    std::string ListScenes(CSceneListWnd& list) {
        std::string out;
        for (int i = 0; i < list.GetItemCount(); ++i)
            out += (out.empty() ? "" : ",") + list.GetScene(i)->name + (list.GetSingleSelection() == i ? "*" : "");
        return out;
    }
    // Three scenes, the second current: "Scene 1,Scene 2*,Scene 3".
    void ThreeScenes() {
        ASSERT_TRUE(List().OnInsertNewScene());
        ASSERT_TRUE(List().OnInsertNewScene());
        Manager().Execute(std::make_unique<CSetCurrentSceneCommand>(Movie().scenes[1].get(), false, false));
        ASSERT_EQ(MovieScenes(), "Scene 1,Scene 2*,Scene 3");
    }

    ListWindows lists;
    Messages messages;
    std::unique_ptr<CScenePanelWnd> panel;
};

TEST_F(SceneListTest, ANewDocumentShowsItsSceneSelected) {
    EXPECT_EQ(MovieScenes(), "Scene 1*");
    EXPECT_EQ(ListScenes(List()), "Scene 1*");
    EXPECT_EQ(BkList().GetItemCount(), 0);
    EXPECT_EQ(panel->GetTabCtrl()->GetItemText(0), "Main");
    EXPECT_EQ(panel->GetTabCtrl()->GetItemText(1), "Auxiliary");
    EXPECT_TRUE(List().isVisible());
    EXPECT_FALSE(BkList().isVisible());
    // One scene: no move, no delete, no cut.
    EXPECT_FALSE(List().IsCommandEnabled(CSceneListWnd::kMoveUp));
    EXPECT_FALSE(List().IsCommandEnabled(CSceneListWnd::kMoveDown));
    EXPECT_FALSE(List().IsCommandEnabled(CSceneListWnd::kDelete));
    EXPECT_FALSE(List().IsCommandEnabled(CSceneListWnd::kCut));
    EXPECT_TRUE(List().IsCommandEnabled(CSceneListWnd::kDuplicate));
    // The panel's toolbar: Add, Insert, Delete, Move Up, Move Down.
    auto enabled = [&] {
        std::string out;
        for (QAction* action : panel->GetToolBar()->actions()) out += action->isEnabled() ? '1' : '0';
        return out;
    };
    EXPECT_EQ(enabled(), "11000");
    ASSERT_TRUE(List().OnInsertNewScene());
    EXPECT_EQ(enabled(), "11110");
    // Undo elsewhere (the frame's Undo) reaches the toolbar too.
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(enabled(), "11000");
}

// Mean difference per channel between two pictures of one size.
double Difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 255;
    double total = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return total / (3.0 * a.width() * a.height());
}

// The toolbar's buttons show the program's own strips, a 16-pixel cell per
// button, over the panel colour: the enabled strip one pixel above the
// middle, the disabled strip for a disabled button, the pressed background
// under a pressed button's picture (moved one pixel right and down), the
// hot background under the pointer.
TEST_F(SceneListTest, TheToolbarShowsItsOwnStripsOverThePanelColourAndBackgrounds) {
    const QImage strips[2] = {LoadPicture(590), LoadPicture(624)};
    const QImage hot = LoadPicture(639), pressed = LoadPicture(572);
    for (const QImage& picture : {strips[0], strips[1]}) ASSERT_EQ(picture.size(), QSize(80, 16));
    ASSERT_FALSE(hot.isNull());
    ASSERT_FALSE(pressed.isNull());
    const QColor panelColour = QColor::fromRgb(0xFF000000u | GetSkinColors().SkinPanelBack);
    QToolBar* bar = panel->GetToolBar();
    const QList<QAction*> actions = bar->actions();
    ASSERT_EQ(actions.size(), 5);
    auto button = [&](int b) { return qobject_cast<QToolButton*>(bar->widgetForAction(actions[b])); };
    auto shown = [&](int b) { return button(b)->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    auto expected = [&](int b, const QImage& back, int strip, QPoint shift) {
        QImage image(button(b)->size(), QImage::Format_RGB32);
        image.fill(panelColour);
        QPainter painter(&image);
        if (!back.isNull()) painter.drawImage(image.rect(), back, back.rect());
        painter.drawImage(QPoint((image.width() - 16) / 2, (image.height() - 16) / 2) + shift,
                          StripImage(strips[strip], b, 16));
        return image;
    };
    // One scene: Add and Insert enabled, Delete and the moves disabled.
    for (int b = 0; b < 5; ++b) {
        ASSERT_NE(button(b), nullptr);
        EXPECT_EQ(button(b)->size(), QSize(23, 22)) << b;
        EXPECT_LT(Difference(shown(b), expected(b, {}, b < 2 ? 0 : 1, QPoint(0, -1))), 1.0) << "button " << b;
    }
    // The cells differ: each button shows its own picture.
    EXPECT_GT(Difference(expected(0, {}, 0, QPoint(0, -1)), expected(1, {}, 0, QPoint(0, -1))), 1.0);
    EXPECT_GT(Difference(expected(3, {}, 0, QPoint(0, -1)), expected(3, {}, 1, QPoint(0, -1))), 1.0);

    button(0)->setDown(true);
    EXPECT_LT(Difference(shown(0), expected(0, pressed, 0, QPoint(1, 0))), 1.0);
    button(0)->setDown(false);

    QTest::mouseMove(button(1), button(1)->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(1)->underMouse(); }, test_support::ScaledMs(5000)));
    EXPECT_LT(Difference(shown(1), expected(1, hot, 0, QPoint(0, -1))), 1.0);
    // A disabled button under the pointer stays plain.
    QTest::mouseMove(button(4), button(4)->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return button(4)->underMouse(); }, test_support::ScaledMs(5000)));
    EXPECT_LT(Difference(shown(4), expected(4, {}, 1, QPoint(0, -1))), 1.0);
}

struct SceneEdit {
    const char* name;
    std::function<bool(CSceneListWnd&)> edit;
    const char* movie;  // after the edit, the current scene starred
    bool moveUp, moveDown, remove;
};

TEST_F(SceneListTest, EachEditIsOneUndoStepOverTheSavedDocument) {
    const SceneEdit edits[] = {
        {"new scene", [](CSceneListWnd& l) { return l.OnInsertNewScene(); }, "Scene 1,Scene 2,Scene 3,Scene 4*", true,
         false, true},
        {"insert scene", [](CSceneListWnd& l) { return l.OnInsertScene(); }, "Scene 1,Scene 4*,Scene 2,Scene 3", true,
         true, true},
        {"move up", [](CSceneListWnd& l) { return l.OnMoveUp(); }, "Scene 2*,Scene 1,Scene 3", false, true, true},
        {"move down", [](CSceneListWnd& l) { return l.OnMoveDown(); }, "Scene 1,Scene 3,Scene 2*", true, false, true},
        {"drag before the first", [](CSceneListWnd& l) { return l.DropScene(1, 0, true, false); },
         "Scene 2*,Scene 1,Scene 3", false, true, true},
        {"drag after the last", [](CSceneListWnd& l) { return l.DropScene(1, 2, false, false); },
         "Scene 1,Scene 3,Scene 2*", true, false, true},
        {"ctrl-drop copy before itself", [](CSceneListWnd& l) { return l.DropScene(1, 1, true, true); },
         "Scene 1,Copy of Scene 2*,Scene 2,Scene 3", true, true, true},
        {"duplicate", [](CSceneListWnd& l) { return l.OnDuplicateScene(); },
         "Scene 1,Scene 2,Scene 3,Copy of Scene 2*", true, false, true},
    };
    for (const SceneEdit& e : edits) {
        SCOPED_TRACE(e.name);
        NewDocument();
        FireNamedSignal("ChangeMainMovie2", 0);
        ThreeScenes();
        Manager().Clear();
        const int steps = static_cast<int>(Manager().GetHistory().size());
        CheckUndoRedoOf([&] { ASSERT_TRUE(e.edit(List())); });
        EXPECT_EQ(static_cast<int>(Manager().GetHistory().size()), steps + 1);
        EXPECT_EQ(MovieScenes(), e.movie);
        EXPECT_EQ(ListScenes(List()), e.movie) << "the list follows the movie";
        EXPECT_EQ(List().IsCommandEnabled(CSceneListWnd::kMoveUp), e.moveUp);
        EXPECT_EQ(List().IsCommandEnabled(CSceneListWnd::kMoveDown), e.moveDown);
        EXPECT_EQ(List().IsCommandEnabled(CSceneListWnd::kDelete), e.remove);
        ASSERT_TRUE(Manager().Undo());
        EXPECT_EQ(MovieScenes(), "Scene 1,Scene 2*,Scene 3");
        EXPECT_EQ(ListScenes(List()), "Scene 1,Scene 2*,Scene 3");
    }
}

TEST_F(SceneListTest, DroppingNextToItselfBeepsAndChangesNothing) {
    ThreeScenes();
    const int steps = static_cast<int>(Manager().GetHistory().size());
    const auto before = Snapshot();
    EXPECT_FALSE(List().DropScene(1, 1, true, false));
    EXPECT_FALSE(List().DropScene(1, 1, false, false));
    EXPECT_FALSE(List().DropScene(1, 0, false, false));
    EXPECT_FALSE(List().DropScene(1, 2, true, false));
    EXPECT_EQ(static_cast<int>(Manager().GetHistory().size()), steps);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(SceneMoveTarget(0, 2, false), 2);
    EXPECT_EQ(SceneMoveTarget(2, 0, true), 0);
    EXPECT_EQ(SceneMoveTarget(0, 1, true), -1);
}

TEST_F(SceneListTest, RenamingInPlace) {
    ThreeScenes();
    CSceneBase* second = Movie().scenes[1].get();
    // To another scene's name in another case: message 468, the old name
    // back, the box still open.
    List().BeginRename();
    ASSERT_TRUE(List().IsRenaming());
    CKeyNotifyEdit* box = List().GetRenameBox();
    ASSERT_TRUE(box && box->isVisible());
    EXPECT_EQ(box->text(), "Scene 2");
    box->setText("scene 1");
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0], "Another scene with the name you specified already exists.");
    EXPECT_EQ(box->text(), "Scene 2");
    EXPECT_TRUE(List().IsRenaming());
    EXPECT_EQ(second->name, "Scene 2");
    // Escape cancels.
    box->setText("Nothing");
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_FALSE(List().IsRenaming());
    EXPECT_EQ(second->name, "Scene 2");
    // Empty changes nothing.
    const int steps = static_cast<int>(Manager().GetHistory().size());
    List().BeginRename();
    box->setText("");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(second->name, "Scene 2");
    EXPECT_EQ(static_cast<int>(Manager().GetHistory().size()), steps);
    // A different case of its own name is a rename, one undo step.
    CheckUndoRedoOf([&] {
        List().BeginRename();
        box->setText("SCENE 2");
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(second->name, "SCENE 2");
    EXPECT_FALSE(List().IsRenaming());
    EXPECT_EQ(static_cast<int>(Manager().GetHistory().size()), steps + 1);
    // F2 on the focused list opens the box.
    List().setFocus();
    QTest::keyClick(&List(), Qt::Key_F2);
    EXPECT_TRUE(List().IsRenaming());
    List().EndRename(false);
}

TEST_F(SceneListTest, AssistiveToolsReadTheScenesAsItems) {
    ThreeScenes();
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(&List());
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->role(), QAccessible::List);
    EXPECT_EQ(strip->text(QAccessible::Name), "Main");
    auto items = [&] {
        std::string out;
        for (int i = 0; i < List().GetItemCount(); ++i) {
            QAccessibleInterface* item = strip->child(i);
            out += (out.empty() ? "" : ",") + item->text(QAccessible::Name).toStdString() +
                   (item->state().selected ? "*" : "");
        }
        return out;
    };
    EXPECT_EQ(items(), "Scene 1,Scene 2*,Scene 3");
    EXPECT_EQ(strip->child(0)->text(QAccessible::Description),
              QString::fromStdString(FormatSceneTip(Movie(), *Movie().scenes[0])).trimmed());
    // The strip's buttons stay reachable after the scenes.
    bool addFound = false;
    for (int i = List().GetItemCount(); i < strip->childCount(); ++i) {
        QAccessibleInterface* other = strip->child(i);
        addFound |= other->text(QAccessible::Name) == "Add Scene";
        for (int j = 0; j < other->childCount(); ++j) addFound |= other->child(j)->text(QAccessible::Name) == "Add Scene";
    }
    EXPECT_TRUE(addFound);
    // Pressing an item makes its scene the current one; the items follow
    // the scenes as they move, and the undo moves them back.
    strip->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(MovieScenes(), "Scene 1,Scene 2,Scene 3*");
    ASSERT_TRUE(List().OnMoveUp());
    EXPECT_EQ(items(), "Scene 1,Scene 3*,Scene 2");
    for (int i = 0; i < List().GetItemCount(); ++i) EXPECT_EQ(strip->indexOfChild(strip->child(i)), i);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(items(), "Scene 1,Scene 2,Scene 3*");
}

TEST_F(SceneListTest, EnterInTheBoxNeverClosesADialog) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new CKeyNotifyEdit(&dialog, 7);
    auto* other = new QPushButton("OK", &dialog);
    other->setDefault(true);
    layout->addWidget(edit);
    layout->addWidget(other);
    std::vector<std::pair<int, int>> notes;
    QObject::connect(edit, &CKeyNotifyEdit::notify, [&](int id, int code) { notes.emplace_back(id, code); });
    bool accepted = false;
    QObject::connect(&dialog, &QDialog::accepted, [&] { accepted = true; });
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, test_support::ScaledMs(5000)));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(accepted);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(edit->text(), "");
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], std::make_pair(7, CKeyNotifyEdit::kNotifyEnter));
    EXPECT_EQ(notes[1], std::make_pair(7, CKeyNotifyEdit::kNotifyEscape));
    // Shift+Tab moves forward like Tab.
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(other->hasFocus());
}

TEST_F(SceneListTest, TheAuxiliaryTabIsAnUndoableSwitch) {
    // A background scene through the add button of the background list.
    panel->OnTabChanged(1);
    panel->SelectTab(1);
    ASSERT_TRUE(BkList().OnInsertNewScene());
    EXPECT_EQ(Movie().bkScenes.size(), 1u);
    EXPECT_EQ(Movie().bkScenes[0]->name, "AuxScene 1");
    EXPECT_EQ(Movie().currentScene, Movie().bkScenes[0].get());
    EXPECT_EQ(ListScenes(BkList()), "AuxScene 1*");
    // Back to Main: one step, undone to the background scene and its tab.
    const int steps = static_cast<int>(Manager().GetHistory().size());
    panel->GetTabCtrl()->SetCurSel(0, true);
    EXPECT_EQ(Movie().currentScene, Movie().scenes[0].get());
    EXPECT_EQ(static_cast<int>(Manager().GetHistory().size()), steps + 1);
    EXPECT_TRUE(List().isVisible());
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(Movie().currentScene, Movie().bkScenes[0].get());
    EXPECT_EQ(panel->GetCurrentTab(), 1);
    EXPECT_TRUE(BkList().isVisible());
    EXPECT_FALSE(List().isVisible());
}

TEST_F(SceneListTest, NotificationsDropThumbnails) {
    ThreeScenes();
    QApplication::processEvents();
    List().grab();
    BkList().OnMainMovieChanged();
    ASSERT_NE(List().GetThumbnail(0), nullptr) << "painting renders the thumbnails";
    // Mask Display: the scene list renders again, the switch is kept.
    // The list's buttons and the switch show the program's drawn pictures.
    for (const char* id : {"1000", "1001", "1002"}) {
        auto* button = List().findChild<CEBitmapBtn*>(id);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_TRUE(button->UsesPngImages()) << id;
    }
    CEBitmapBtn* mask = panel->GetMaskDisplayButton();
    const bool was = mask->isChecked();
    ASSERT_TRUE(mask->UsesPngImages());
    EXPECT_EQ(mask->GetShownImage(), was ? kEBitmapPressed : kEBitmapNormal);
    panel->OnToggleMaskDisplay();
    EXPECT_EQ(mask->isChecked(), !was);
    EXPECT_EQ(mask->GetCheck() != 0, !was);
    // The switch shows its pressed picture while on.
    EXPECT_EQ(mask->GetShownImage(), was ? kEBitmapNormal : kEBitmapPressed);
    EXPECT_EQ(GetStageEditor().GetMaskDisplay() != 0, !was);
    EXPECT_EQ(List().GetThumbnail(0), nullptr);
    List().grab();
    // A change of the current scene drops only its own thumbnail.
    FireNamedSignal("ModifyCurrentScene2", 0);
    EXPECT_NE(List().GetThumbnail(0), nullptr);
    EXPECT_EQ(List().GetThumbnail(1), nullptr);
    panel.reset();
    EXPECT_EQ(GetAppProfile().GetProfileInt("Scene Set", "Mask Display", -1), was ? 0 : 1);
}

// A document's movie made where the previous one was freed is another
// movie: until the list hears of it, the list hands out none of the freed
// scenes and paints none of them (the sanitizer build reports a read of
// freed memory), and the notification fills it with the new scenes.
TEST_F(SceneListTest, AMovieMadeAtAFreedMoviesAddressIsAnotherMovie) {
    CMovie* const documentMovie = GetDocumentMovie();
    alignas(CMovie) unsigned char place[sizeof(CMovie)];
    auto* first = new (place) CMovie;
    first->scenes.push_back(std::make_unique<CScene>(first));
    first->scenes[0]->name = "Old";
    SetDocumentMovie(first);
    List().OnMainMovieChanged();
    ASSERT_EQ(ListScenes(List()), "Old");

    first->~CMovie();
    auto* second = new (place) CMovie;
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    second->scenes.push_back(std::make_unique<CScene>(second));
    second->scenes.push_back(std::make_unique<CScene>(second));
    second->scenes[0]->name = "New 1";
    second->scenes[1]->name = "New 2";
    ASSERT_EQ(List().GetItemCount(), 1);
    EXPECT_EQ(List().GetScene(0), nullptr);
    EXPECT_EQ(List().GetSelectedScene(), nullptr);
    EXPECT_FALSE(List().IsCommandEnabled(CSceneListWnd::kDuplicate));
    List().grab();
    List().OnMainMovieChanged();
    EXPECT_EQ(ListScenes(List()), "New 1,New 2");
    List().grab();

    second->~CMovie();
    SetDocumentMovie(documentMovie);
    List().OnMainMovieChanged();
    BkList().OnMainMovieChanged();
}

TEST_F(SceneListTest, MouseDragMovesCtrlDragCopiesAndAClickOnTheLabelRenames) {
    ThreeScenes();
    panel->resize(200, 1200);
    QApplication::processEvents();
    CSceneListWnd& list = List();
    QWidget* view = list.viewport();
    const QRect first = list.GetItemRect(0), last = list.GetItemRect(2);
    ASSERT_GT(last.bottom(), first.bottom());
    ASSERT_LT(last.bottom(), view->height()) << "all three items in view";
    auto drag = [&](QPoint from, QPoint to, Qt::KeyboardModifiers keys) {
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
        for (int step = 1; step <= 4; ++step) {
            const QPoint at = from + (to - from) * step / 4;
            QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, keys);
            QApplication::sendEvent(view, &move);
        }
        QTest::mouseRelease(view, Qt::LeftButton, keys, to);
    };
    // Scene 1 dropped below the lower half of the last item.
    drag(first.center(), QPoint(last.center().x(), last.bottom() - 2), Qt::NoModifier);
    EXPECT_EQ(MovieScenes(), "Scene 2,Scene 3,Scene 1*");
    EXPECT_EQ(ListScenes(list), "Scene 2,Scene 3,Scene 1*");
    // With Ctrl the same gesture copies Scene 2 in front of the first item.
    drag(list.GetItemRect(0).center(), QPoint(first.center().x(), first.top() + 2), Qt::ControlModifier);
    EXPECT_EQ(MovieScenes(), "Copy of Scene 2*,Scene 2,Scene 3,Scene 1");
    // The press made Scene 2 current, the drop copied it: undo the copy.
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(MovieScenes(), "Scene 2*,Scene 3,Scene 1");

    // A click on the label of the selected item of the focused list opens
    // the rename box after the delay.
    list.setFocus();
    const QPoint label = list.GetLabelRect(0).center();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, label);
    EXPECT_FALSE(list.IsRenaming());
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.IsRenaming(); }, test_support::ScaledMs(2000)));
    EXPECT_EQ(list.GetRenameBox()->text(), "Scene 2");
    // A change of the current scene cancels it.
    Manager().Execute(std::make_unique<CSetCurrentSceneCommand>(Movie().scenes[1].get(), false, false));
    EXPECT_FALSE(list.IsRenaming());
}

TEST_F(SceneListTest, ThumbnailsShowTheSceneWithItsBackgroundScenesUnderMaskDisplay) {
    // A black rectangle over the whole 400 x 300 stage, on a green movie.
    CShapeElement* black = NewShape(8000, 6000);
    Movie().backgroundColor = 0x00FF00;  // 0x00BBGGRR
    auto centre = [&] {
        FireNamedSignal("ChangeMainMovie2", 0);
        List().grab();
        const QImage* thumbnail = List().GetThumbnail(0);
        return thumbnail ? thumbnail->pixelColor(thumbnail->width() / 2, thumbnail->height() / 2) : QColor();
    };
    if (!GetStageEditor().GetMaskDisplay()) panel->OnToggleMaskDisplay();
    EXPECT_GT(centre().green(), 220) << "an empty scene shows the movie's colour";
    AddInstance(black, 0);
    EXPECT_LT(centre().green(), 30) << "the scene's own instance";
    Scene().instances.clear();

    // The rectangle in a background scene that Scene 1 shows under its own
    // instances: at 0.3 alpha while Mask Display is on, not at all when off.
    auto back = std::make_unique<CBkScene>();
    back->name = "Back";
    back->instances.push_back(std::make_unique<CInstance>(black, CMatrix(), CCxform()));
    auto& scene = static_cast<CScene&>(Scene());
    scene.usedBkScenes = {back.get(), nullptr};
    Movie().bkScenes.push_back(std::move(back));
    const int masked = centre().green();
    EXPECT_GT(masked, 160);
    EXPECT_LT(masked, 200);
    panel->OnToggleMaskDisplay();
    EXPECT_GT(centre().green(), 220);
    scene.usedBkScenes.clear();
}

TEST_F(SceneListTest, DrawnShapesShowInTheThumbnailAsInTheReopenedDocument) {
    // A rectangle away from the stage's origin, an oval and a thick line, each
    // handed over by its drawing tool's builder as the tools do.
    CRef<CRenderFill> red(new CRenderSolidFill(CColor(0xFFE03010u)));
    CRef<CRenderLineStyle> blue(new CRenderLineStyle(100, CColor(0xFF1040C0u)));
    CStagePos rectangle, oval, line;
    BuildRectangleShape(rectangle, 4400, 3200, 7200, 5400, blue.Get(), red.Get(), true);
    BuildOvalShape(oval, 800, 600, 3000, 2600, blue.Get(), red.Get());
    BuildLineShape(line, 800, 4400, 3600, 5600, blue.Get());
    for (CStagePos drawn : {rectangle, oval, line})
        ASSERT_TRUE(Manager().Execute(std::make_unique<CDrawShapeCommand>(drawn)));
    auto thumbnail = [&] {
        List().grab();
        const QImage* image = List().GetThumbnail(0);
        return image ? image->convertToFormat(QImage::Format_RGB32) : QImage();
    };
    const QImage drawnThumbnail = thumbnail();
    ASSERT_FALSE(drawnThumbnail.isNull());

    // The same document opened again builds its shapes from the saved records.
    const std::string path = (Folder() / "drawn.zva").string();
    ASSERT_TRUE(doc->OnSaveDocument(path));
    NewDocument();
    ASSERT_TRUE(doc->OnOpenDocument(path));
    ASSERT_EQ(Scene().instances.size(), 3u);
    FireNamedSignal("ChangeMainMovie2", 0);
    const QImage reopened = thumbnail();
    ASSERT_EQ(reopened.size(), drawnThumbnail.size());

    auto isRed = [](QRgb c) { return qRed(c) > 180 && qGreen(c) < 110 && qBlue(c) < 90; };
    auto isBlue = [](QRgb c) { return qBlue(c) > 120 && qRed(c) < 110; };
    int red0 = 0, blue0 = 0, differing = 0;
    for (int y = 0; y < reopened.height(); ++y) {
        for (int x = 0; x < reopened.width(); ++x) {
            const QRgb a = drawnThumbnail.pixel(x, y), b = reopened.pixel(x, y);
            red0 += isRed(b);
            blue0 += isBlue(b);
            if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 60)
                ++differing;
        }
    }
    EXPECT_GT(red0, 200) << "the reopened document's thumbnail shows the fills";
    EXPECT_GT(blue0, 40) << "the reopened document's thumbnail shows the lines";
    EXPECT_LT(differing, reopened.width() * reopened.height() / 100)
        << "the thumbnail of the shapes just drawn differs from the reopened document's in " << differing
        << " pixels";
}

// A scene's tip shows its times as in the C locale under a decimal comma
// too, as the program's number fields read numbers.
TEST(SceneListRules, TipIsAlikeUnderADecimalComma) {
    CMovie movie;
    movie.scenes.push_back(std::make_unique<CScene>(&movie));
    movie.scenes.back()->name = "Scene 1";
    const auto check = [&](const char* where) {
        EXPECT_EQ(FormatSceneTip(movie, *movie.scenes[0]), "Scene 1\nStart: 1 (0.0s)\nDuration: 1 (0.1s)") << where;
    };
    check("in the C locale");
    TESSEL_UNDER_DECIMAL_COMMA(comma);
    check("under a decimal comma");
}

TEST(SceneListRules, GeometryNamesAndTips) {
    EXPECT_EQ(SceneFilmMargin(200), 8);
    EXPECT_EQ(ScenePerforationSize(200), 7);
    EXPECT_EQ(SceneFilmMargin(250), 10);
    EXPECT_EQ(ScenePerforationSize(250), 8);
    EXPECT_EQ(SceneThumbnailHeight(400, 300, 200), 150);
    EXPECT_EQ(SceneThumbnailHeight(100, 5000, 200), 300);
    EXPECT_EQ(SceneThumbnailHeight(5000, 1, 200), 1);

    CMovie movie;
    auto add = [&](const char* name) {
        movie.scenes.push_back(std::make_unique<CScene>(&movie));
        movie.scenes.back()->name = name;
    };
    add("Scene 1");
    add("scene 3");
    EXPECT_EQ(MakeNewSceneName(movie, false), "Scene 2");
    add("SCENE 2");
    EXPECT_EQ(MakeNewSceneName(movie, false), "Scene 4");
    EXPECT_EQ(MakeNewSceneName(movie, true), "AuxScene 1");

    EXPECT_EQ(FormatSceneTip(movie, *movie.scenes[0]), "Scene 1\nStart: 1 (0.0s)\nDuration: 1 (0.1s)");
    EXPECT_EQ(FormatSceneTip(movie, *movie.scenes[1]), "scene 3\nStart: 2 (0.1s)\nDuration: 1 (0.1s)");
    movie.bkScenes.push_back(std::make_unique<CBkScene>());
    movie.bkScenes.back()->name = "Back";
    EXPECT_EQ(FormatSceneTip(movie, *movie.bkScenes[0]), "Back\nStart: 0 (-0.1s)\nDuration: 1 (0.1s)");

    EXPECT_EQ(CheckSceneRename(movie, *movie.scenes[2], "scene 1"), SceneRenameCheck::kDuplicate);
    EXPECT_EQ(CheckSceneRename(movie, *movie.scenes[2], "Scene 2"), SceneRenameCheck::kRename);
    EXPECT_EQ(CheckSceneRename(movie, *movie.scenes[2], "SCENE 2"), SceneRenameCheck::kNothing);
    EXPECT_EQ(CheckSceneRename(movie, *movie.scenes[2], ""), SceneRenameCheck::kNothing);
    // A background scene's name does not clash with a main scene's.
    EXPECT_EQ(CheckSceneRename(movie, *movie.bkScenes[0], "Scene 1"), SceneRenameCheck::kRename);
}

}  // namespace
