// Configuring a pack effect end to end: Config... opens the program's sheet
// over a real document, the effect pack's own page (created by the plug-in
// module of the build tree) shows the effect's values, a number typed there
// and OK become one undo step, and Undo and Redo give back the saved
// document of before and after.
#include <gtest/gtest.h>
// The model's helpers first: they name a variable "signals", a Qt keyword.
#include "Tessel/editing/commands/edit_support.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <functional>

#include "Tessel/editing/effects/effect_configure.h"
#include "Tessel/editing/effects/effect_windows.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/ui/pages/effect_pages.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"

namespace {

namespace fs = std::filesystem;

const CLSID kClock = MakeGuid("{16651253-C128-4BC3-9825-CC714ED64F81}");

QApplication& App() {
    static int argc = 1;
    static char name[] = "effect_config_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The program's sheet, as the application installs it; `drive` plays the
// user once the sheet is up.
class SheetWindows : public IEffectWindows {
public:
    void* GetMainWindow() override { return nullptr; }
    bool ShowPropertySheet(void* parent, int x, int y, const std::string& title, ITSL_Parameters* edited,
                           const std::vector<CLSID>& pages, int startPage) override {
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [this, timer] {
            auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!sheet || !sheet->isVisible()) return;
            timer->stop();
            timer->deleteLater();
            if (drive) drive(sheet);
            else sheet->reject();
        });
        timer->start();
        return ShowEffectPropertySheet(static_cast<QWidget*>(parent), x, y, title, edited, pages, startPage,
                                       [this](const std::string& text) { messages.push_back(text); });
    }
    bool AskSaveFileName(const std::string&, const std::string&, const std::string&, const std::string&,
                         std::string&) override {
        return false;
    }

    std::function<void(QDialog*)> drive;
    std::vector<std::string> messages;
};

class RecordingSink : public IMessageSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

class EffectConfigTest : public edit_test::EditTest {
protected:
    void SetUp() override {
        App();
        EditTest::SetUp();
        // The effect pack and its pages come from the build tree's registry,
        // copied so that nothing is written into it.
        const fs::path registry = Folder() / "build-registry.reg";
        fs::copy_file(TESSEL_BUILD_REGISTRY, registry, fs::copy_options::overwrite_existing);
        SetRegistryFile(registry);
        ASSERT_TRUE(RegisterEffectPageFactories());
        SetEffectWindows(&sheet);
        SetMessageSink(&sink);
    }
    void TearDown() override {
        SetMessageSink(nullptr);
        SetEffectWindows(nullptr);
        EditTest::TearDown();
    }
    // A shape with a Clock effect whose radius is set.
    CEffectInstance& AddClock(CInstance*& instance, int radius) {
        instance = AddInstance(NewShape(100), 0, "shape");
        auto effect = std::make_unique<CEffectInstance>(kClock);
        effect->start = 0;
        effect->length = 20;
        instance->effects.push_back(std::move(effect));
        CEffectInstance& clock = *instance->effects.back();
        if (clock.parameters) {
            CComVariant v;
            v.vt = VT_I4;
            v.lVal = radius;
            CComBSTR name("Radius");
            clock.parameters->SetValue(name.Get(), v);
        }
        RefreshCurrentScene(false);
        return clock;
    }
    static int IntOf(ITSL_Parameters* parameters, const char* key) {
        CComVariant v;
        CComBSTR name(key);
        if (!parameters || FAILED(parameters->GetValue(name.Get(), v.Receive())) || v.vt != VT_I4) return -999;
        return v.lVal;
    }

    SheetWindows sheet;
    RecordingSink sink;
};

TEST_F(EffectConfigTest, APackPageEditIsOneUndoStepOfTheSavedDocument) {
    CInstance* instance = nullptr;
    CEffectInstance& clock = AddClock(instance, 120);
    ASSERT_TRUE(clock.generator) << "the effect pack is not registered in the build tree";
    ASSERT_TRUE(clock.parameters);

    QString shown;
    int tabs = 0;
    QString tab;
    sheet.drive = [&](QDialog* dialog) {
        auto* tabWidget = dialog->findChild<QTabBar*>();
        if (tabWidget) {
            tabs = tabWidget->count();
            tab = tabWidget->tabText(tabWidget->currentIndex());
        }
        // The pack's page, opened first, with its radius field.
        QWidget* page = dialog->findChild<QWidget*>(QStringLiteral("Settings"));
        auto* radius = page ? page->findChild<QLineEdit*>(QStringLiteral("270")) : nullptr;
        if (!radius) {
            dialog->reject();
            return;
        }
        shown = radius->text();
        radius->setFocus();
        radius->selectAll();
        QTest::keyClicks(radius, "345");
        QPushButton* ok = nullptr;
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("OK")) ok = button;
        if (ok) QTest::mouseClick(ok, Qt::LeftButton);
        else dialog->reject();
    };

    CheckUndoRedoOf([&] { ASSERT_TRUE(ConfigureEffect(*instance, &clock)); });
    EXPECT_EQ(shown, "120");
    EXPECT_EQ(tabs, 2);  // the program's Effect tab, then the pack's page
    EXPECT_EQ(tab, QStringLiteral("Settings"));
    EXPECT_TRUE(sheet.messages.empty());
    EXPECT_TRUE(sink.messages.empty());
    // After the last redo the effect holds the typed radius; one undo
    // brings back the old one.
    EXPECT_EQ(IntOf(clock.parameters.Get(), "Radius"), 345);
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(IntOf(clock.parameters.Get(), "Radius"), 120);
    EXPECT_FALSE(Manager().CanUndo());
}

// OK on a sheet whose values nobody changed makes no undo step: neither on
// the effect's sheet nor on the object's common page alone, once both sets
// hold what the sheet writes (as a saved document's do).
TEST_F(EffectConfigTest, OkOnTheValuesAsTheyWereMakesNoUndoStep) {
    CInstance* instance = nullptr;
    CEffectInstance& clock = AddClock(instance, 120);
    ASSERT_TRUE(clock.generator) << "the effect pack is not registered in the build tree";
    QString typed;
    int tabs = 0;
    sheet.drive = [&](QDialog* dialog) {
        if (auto* bar = dialog->findChild<QTabBar*>()) tabs = bar->count();
        QWidget* page = dialog->findChild<QWidget*>(QStringLiteral("Settings"));
        auto* radius = page ? page->findChild<QLineEdit*>(QStringLiteral("270")) : nullptr;
        if (radius && !typed.isEmpty()) {
            radius->setFocus();
            radius->selectAll();
            QTest::keyClicks(radius, typed);
        }
        QPushButton* ok = nullptr;
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("OK")) ok = button;
        if (ok) QTest::mouseClick(ok, Qt::LeftButton);
        else dialog->reject();
    };
    typed = "200";
    ASSERT_TRUE(ConfigureEffect(*instance, &clock));
    EXPECT_EQ(IntOf(clock.parameters.Get(), "Radius"), 200);
    ASSERT_TRUE(Manager().CanUndo());

    typed.clear();
    EXPECT_TRUE(ConfigureEffect(*instance, &clock));
    EXPECT_EQ(tabs, 2);
    EXPECT_TRUE(ConfigureEffect(*instance, nullptr));
    EXPECT_EQ(tabs, 1);
    EXPECT_EQ(IntOf(clock.parameters.Get(), "Radius"), 200);
    // The history holds the one change.
    ASSERT_TRUE(Manager().Undo());
    EXPECT_EQ(IntOf(clock.parameters.Get(), "Radius"), 120);
    EXPECT_FALSE(Manager().CanUndo());
    EXPECT_TRUE(sink.messages.empty());
}

// Parameter sets compare by their names and values, in whatever order, a
// number written back as another type of the same value included.
TEST_F(EffectConfigTest, ParameterSetsCompareByNameAndValue) {
    const auto set = [](std::vector<std::pair<const char*, CComVariant>> values) {
        ComPtr<ITSL_Parameters> made = CreateParameterSet();
        for (auto& [name, value] : values) made->SetValue(CComBSTR(name).Get(), value);
        return made;
    };
    const CComVariant text(std::string_view("abc")), other(std::string_view("abd"));
    const struct {
        const char* what;
        ComPtr<ITSL_Parameters> a, b;
        bool same;
    } cases[] = {
        {"empty", set({}), set({}), true},
        {"in another order", set({{"x", CComVariant(LONG(1))}, {"y", text}}),
         set({{"y", text}, {"x", CComVariant(LONG(1))}}), true},
        {"an integer as a double", set({{"x", CComVariant(LONG(3))}}), set({{"x", CComVariant(3.0)}}), true},
        {"another number", set({{"x", CComVariant(LONG(3))}}), set({{"x", CComVariant(3.5)}}), false},
        {"another text", set({{"x", text}}), set({{"x", other}}), false},
        {"a number for a text", set({{"x", text}}), set({{"x", CComVariant(LONG(3))}}), false},
        {"a name more", set({{"x", text}}), set({{"x", text}, {"y", text}}), false},
        {"another name", set({{"x", text}}), set({{"y", text}}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SameParameterValues(c.a.Get(), c.b.Get()), c.same) << c.what;
        EXPECT_EQ(SameParameterValues(c.b.Get(), c.a.Get()), c.same) << c.what;
    }
}

}  // namespace
