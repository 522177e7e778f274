/*
 * Runs CSetComponentParamsCommand through the command manager and checks the values, sizes,
 * matrix, history and signals after execute, undo and redo. The fixture places a scroll bar in the
 * scene and listens to two signals: one reports a changed component and stays quiet on a first
 * run, the other reaches the scene's views on every change. Turning the horizontal parameter on or
 * off also swaps the component's dimensions, so an undo has to restore more than the text values.
 */
#include "Tessel/editing/components/component_params_command.h"

#include <gtest/gtest.h>

#include "Tessel/core/signals/signals.h"
#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/commands/command_manager.h"
#include "components_test_util.h"

namespace {

using namespace components_test;

// Keeps the arguments and not just a count, since the signal passes the changed instance as an
// integer.
class CountingListener : public CSignalListener {
public:
    void OnSignal(std::intptr_t argument) override { arguments.push_back(argument); }
    std::vector<std::intptr_t> arguments;
};

// Comparing complete saved bytes catches any saved field that an undo fails to restore, including
// ones no test names.
std::vector<std::uint8_t> SavedBytes(const CElement& element) {
    CByteWriter writer;
    element.Save(writer);
    std::vector<std::uint8_t> bytes(writer.GetSize());
    writer.Flatten(bytes.data());
    return bytes;
}

class ComponentParamsCommandTest : public ComponentsTest {
protected:
    void SetUp() override {
        ComponentsTest::SetUp();
        auto component = std::make_unique<CComponentElement>();
        component->id = "EScrollBar";
        component->defaultWidth = 16;
        component->defaultHeight = 100;
        component->previewWidth = 32;
        component->previewHeight = 50;
        component->params = {{"label", "a", "string", "edit", "", "", false},
                             {"horizontal", "false", "bool", "select", "true,false", "", false}};
        // The raw pointer is kept for the tests, and the symbol table gets its reference before
        // the instance starts to use the element.
        component_ = component.release();
        Symbols().AddRef(component_);
        // The scales 2 and 0.5 differ, so an exchange of the two axes is visible in the matrix.
        Scene().instances.push_back(std::make_unique<CInstance>(component_, CMatrix(2, 0.5f, 0, 0, 0, 0), CCxform()));
        instance_ = Scene().instances.back().get();
        // The signals are members of the fixture and are found by name, so they have to be
        // registered before the first edit and removed again in TearDown.
        CSignalRegistry::Instance()->Register("ModifyComponent", &signal_);
        signal_.Connect(&listener_);
        CSignalRegistry::Instance()->Register("ModifyCurrentScene2", &sceneSignal_);
        sceneSignal_.Connect(&sceneListener_);
    }
    void TearDown() override {
        CSignalRegistry::Instance()->Remove("ModifyCurrentScene2");
        CSignalRegistry::Instance()->Remove("ModifyComponent");
        ComponentsTest::TearDown();
    }
    // A new command per call, as separate edits would make; merging is left to the manager. The
    // values list covers all parameters in their order.
    bool Edit(std::vector<std::string> values) {
        return manager_.Execute(std::make_unique<CSetComponentParamsCommand>(instance_, std::move(values)));
    }
    std::vector<std::string> Values() const {
        std::vector<std::string> values;
        for (std::size_t i = 0; i < component_->GetParamCount(); ++i) values.push_back(component_->GetParam(i).value);
        return values;
    }

    CComponentElement* component_ = nullptr;
    CInstance* instance_ = nullptr;
    CCommandManager manager_;
    CSignal signal_;
    CountingListener listener_;
    CSignal sceneSignal_;
    CountingListener sceneListener_;  // "ModifyCurrentScene2": thumbnails and views
};

TEST_F(ComponentParamsCommandTest, EditsMergeIntoOneStepThatUndoesExactly) {
    const auto before = SavedBytes(*component_);
    // This edit changes the label alone. The horizontal value stays false, so sizes and matrix are
    // left as they are.
    ASSERT_TRUE(Edit({"b", "false"}));
    EXPECT_EQ(Values(), (std::vector<std::string>{"b", "false"}));
    EXPECT_TRUE(listener_.arguments.empty()) << "the first run is shown by the page already";
    // The scene's views (its thumbnail among them) hear of every change.
    EXPECT_EQ(sceneListener_.arguments.size(), 1u);
    ASSERT_TRUE(Edit({"c", "true"}));
    EXPECT_EQ(Values(), (std::vector<std::string>{"c", "true"}));
    // A horizontal scroll bar lies on its side now.
    EXPECT_EQ(component_->defaultWidth, 100);
    EXPECT_EQ(component_->previewHeight, 32);
    // The instance's scales trade places along with the sizes, from 2 by 0.5 to 0.5 by 2, so each
    // scale stays with the side it applied to.
    EXPECT_FLOAT_EQ(instance_->matrix.scaleX, 0.5f);
    EXPECT_FLOAT_EQ(instance_->matrix.scaleY, 2.0f);
    EXPECT_EQ(manager_.GetHistory().size(), 1u) << "edits of one instance in a row are one step";

    // One undo goes back past both edits, to the label "a" and the upright sizes, not to the state
    // between them.
    ASSERT_TRUE(manager_.Undo());
    EXPECT_EQ(SavedBytes(*component_), before);
    EXPECT_FLOAT_EQ(instance_->matrix.scaleX, 2.0f);
    // Undo does raise the component signal, because this change did not come from the page and the
    // page has to be told which instance to show.
    ASSERT_EQ(listener_.arguments.size(), 1u);
    EXPECT_EQ(listener_.arguments[0], reinterpret_cast<std::intptr_t>(instance_));

    ASSERT_TRUE(manager_.Redo());
    EXPECT_EQ(Values(), (std::vector<std::string>{"c", "true"}));
    // Redo has to swap the dimensions again, not just write the values back.
    EXPECT_EQ(component_->defaultWidth, 100);
    EXPECT_EQ(listener_.arguments.size(), 2u);
    EXPECT_EQ(sceneListener_.arguments.size(), 4u) << "two edits, an undo and a redo";
}

TEST_F(ComponentParamsCommandTest, OtherInstancesStartANewStep) {
    auto other = std::make_unique<CComponentElement>();
    other->params = {{"label", "x", "string", "edit", "", "", false}};
    CComponentElement* raw = other.release();
    Symbols().AddRef(raw);
    // The vector may move its contents when it grows, but it holds pointers to instances, so
    // instance_ stays valid.
    Scene().instances.push_back(std::make_unique<CInstance>(raw, CMatrix(), CCxform()));
    ASSERT_TRUE(Edit({"b", "false"}));
    ASSERT_TRUE(manager_.Execute(
        std::make_unique<CSetComponentParamsCommand>(Scene().instances.back().get(), std::vector<std::string>{"y"})));
    // The second command targets another instance, so it must not merge, even though it directly
    // follows the first.
    EXPECT_EQ(manager_.GetHistory().size(), 2u);
    EXPECT_EQ(component_->defaultWidth, 16) << "the horizontal value did not change";
    // Takes back the newest step alone: the other component returns to "x" while the edit of the
    // scroll bar stays.
    ASSERT_TRUE(manager_.Undo());
    EXPECT_EQ(raw->GetParam(0).value, "x");
    EXPECT_EQ(Values(), (std::vector<std::string>{"b", "false"}));
}

}  // namespace
