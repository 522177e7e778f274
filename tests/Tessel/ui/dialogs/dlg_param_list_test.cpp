// The Values dialog over its list, offscreen.
#include "Tessel/ui/dialogs/dlg_param_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "Tessel/ui/controls/array_edit.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/controls/window_services.h"

namespace {

using Values = std::vector<std::string>;

QApplication& App() {
    static int argc = 1;
    static char name[] = "param_values_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class ValuesDialog : public ::testing::Test {
protected:
    void SetUp() override { App(); }
};

// Which of Delete, Move up, Move down are enabled ("Add item" always is).
std::string Enabled(const CDlgParamList& dialog) {
    std::string out;
    EXPECT_TRUE(dialog.GetButton(1675)->isEnabled());
    for (int id : {1676, 1677, 1678}) out += dialog.GetButton(id)->isEnabled() ? "1" : "0";
    return out;
}

TEST_F(ValuesDialog, EmptyListOffersOnlyAdd) {
    CDlgParamList dialog;
    dialog.SetValues({});
    EXPECT_EQ(Enabled(dialog), "000");
    QTest::mouseClick(dialog.GetButton(1675), Qt::LeftButton);
    EXPECT_EQ(dialog.GetValues(), Values{"0"});
    EXPECT_EQ(dialog.GetList()->GetCurrent(), 0);
    EXPECT_EQ(dialog.GetList()->topLevelItem(0)->text(0), "1");
    // One row: it can be deleted, not moved.
    EXPECT_EQ(Enabled(dialog), "100");
    QTest::mouseClick(dialog.GetButton(1676), Qt::LeftButton);
    EXPECT_TRUE(dialog.GetValues().empty());
    EXPECT_EQ(Enabled(dialog), "000");
}

TEST_F(ValuesDialog, RowsMoveAndDeleteKeepingTheCurrentRow) {
    CDlgParamList dialog;
    dialog.SetValues({"a", "b", "c"});
    CValueListCtrl* list = dialog.GetList();
    // The last row inserted is current: it cannot move down.
    EXPECT_EQ(list->GetCurrent(), 2);
    EXPECT_EQ(Enabled(dialog), "110");
    QTest::mouseClick(dialog.GetButton(1677), Qt::LeftButton);
    EXPECT_EQ(dialog.GetValues(), (Values{"a", "c", "b"}));
    EXPECT_EQ(list->GetCurrent(), 1);
    EXPECT_EQ(Enabled(dialog), "111");
    QTest::mouseClick(dialog.GetButton(1677), Qt::LeftButton);
    EXPECT_EQ(list->GetCurrent(), 0);
    EXPECT_EQ(Enabled(dialog), "101");
    // Deleting the last of three makes row 2 current.
    list->SetCurrent(2);
    QTest::mouseClick(dialog.GetButton(1676), Qt::LeftButton);
    EXPECT_EQ(dialog.GetValues(), (Values{"c", "a"}));
    EXPECT_EQ(list->GetCurrent(), 1);
    EXPECT_EQ(list->topLevelItem(1)->text(0), "2");
    // No current row: Add appends.
    list->SetCurrent(-1);
    QTest::mouseClick(dialog.GetButton(1675), Qt::LeftButton);
    EXPECT_EQ(dialog.GetValues(), (Values{"c", "a", "0"}));
    EXPECT_EQ(list->GetCurrent(), 2);
}

TEST_F(ValuesDialog, InPlaceEditStoresABlankForEmpty) {
    CDlgParamList dialog;
    dialog.SetValues({"a", "b"});
    dialog.show();
    CValueListCtrl* list = dialog.GetList();
    list->SetCurrent(0);
    list->EditCurrent();
    ASSERT_TRUE(list->GetEdit()->isVisible());
    list->GetEdit()->setText("x,y");
    list->CommitEdit();
    EXPECT_EQ(list->GetValues(), (Values{"x,y", "b"}));
    list->EditCurrent();
    list->GetEdit()->clear();
    // OK with the edit still open commits it.
    dialog.accept();
    EXPECT_EQ(dialog.GetValues(), (Values{" ", "b"}));
}

// The array field opens the dialog its window was lent; OK gives the field
// the joined, escaped list.
TEST_F(ValuesDialog, ArrayFieldEditsThroughTheDialog) {
    CWindowServices services;
    services.paramValues = &GetParamListDialog();
    CArrayEdit field;
    LendWindowServices(&field, &services);
    field.SetArrayText("[a,b/,c,]");
    int changes = 0;
    QObject::connect(&field, &CArrayEdit::valueChanged, [&] { ++changes; });
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<CDlgParamList*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetValues(), (Values{"a", "b,c"}));
        QTest::mouseClick(dialog->GetButton(1675), Qt::LeftButton);
        dialog->accept();
    });
    QTest::mouseDClick(&field, Qt::LeftButton);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(field.GetValues(), (Values{"a", "b,c", "0"}));
    EXPECT_EQ(field.GetListText(), "a,b/,c,0,");
}

}  // namespace
