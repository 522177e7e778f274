// Renaming a library element from the resource views over a real document:
// one undoable step, undone and redone to the same saved bytes.
#include <gtest/gtest.h>

// The model helpers name a variable as Qt names a keyword: they come first.
#include "Tessel/editing/commands/edit_support.h"

#include <QApplication>
#include <QLineEdit>

#include "Tessel/editor/stage_editor.h"
#include "Tessel/ui/resources/resource_props.h"
#include "Tessel/ui/resources/resource_item.h"
#include "Tessel/ui/resources/resource_thumb_list.h"

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "resource_rename_doc_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class ResourceRenameDoc : public edit_test::EditTest {
protected:
    void SetUp() override {
        App();
        EditTest::SetUp();
    }
};

TEST_F(ResourceRenameDoc, AnElementRenamesAsOneUndoableStep) {
    CShapeElement* shape = NewShape(200);
    shape->name = "Star";
    AddInstance(shape, 0, "one");
    CResourceItemInfo item(shape);
    CheckUndoRedoOf([&] {
        CResourceThumbObjPropertiesDialog page(item);
        EXPECT_EQ(page.GetNameEdit()->text(), "Star");
        EXPECT_EQ(page.GetFields().type->text(), "Shape");
        page.GetNameEdit()->setText("  Moon ");
        page.GetNameEdit()->setModified(true);
        EXPECT_TRUE(page.OnApply());
    });
    EXPECT_EQ(shape->name, "Moon");
    EXPECT_FALSE(Manager().CanRedo());
    // An unchanged name adds no step.
    CResourceThumbRenameDialog dialog(item);
    EXPECT_EQ(dialog.GetNameEdit()->text(), "Moon");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(shape->name, "Star");
}

}  // namespace
