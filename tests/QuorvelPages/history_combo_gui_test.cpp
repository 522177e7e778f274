// The combo boxes with a history and completion, offscreen: the history
// kept in a profile section (the application's or one the user gives),
// moved and cut as entries are added, and the completion that highlights
// without changing what was typed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "QuorvelPages/history_combo.h"
#include "platform/profile.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "history_combo_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

QStringList Items(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
    return items;
}

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        folder = fs::temp_directory_path() / ("custom_edits_history_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        saved = GetAppProfile().GetPath();
        GetAppProfile().SetPath(folder / "profile.ini");
    }
    void TearDown() override {
        GetAppProfile().SetPath(saved);
        fs::remove_all(folder);
    }
    fs::path folder;
    fs::path saved;
};

TEST_F(HistoryTest, MostRecentFirstAtMostTheMaximum) {
    CHistoryComboBox box;
    // Without a section saving touches nothing (the whole profile would go).
    GetAppProfile().WriteProfileString("Other", "Keep", "1");
    box.addItem("x");
    EXPECT_EQ(box.SaveHistory(), 0);
    EXPECT_FALSE(box.DeleteHistoryKey());
    EXPECT_EQ(GetAppProfile().GetProfileString("Other", "Keep"), "1");
    box.clear();

    box.SetHistorySection("getURL", 16);
    for (int i = 0; i < 17; ++i) {
        box.setEditText(QString("http://u%1").arg(i));
        box.AddToHistory(true);
    }
    ASSERT_EQ(box.count(), 16);
    EXPECT_EQ(box.itemText(0), "http://u16");
    EXPECT_EQ(box.itemText(15), "http://u1");  // the oldest dropped
    // An entry already there moves up instead of repeating.
    box.setEditText("http://u5");
    box.AddToHistory(true);
    EXPECT_EQ(box.count(), 16);
    EXPECT_EQ(box.itemText(0), "http://u5");
    EXPECT_EQ(box.findText("http://u5"), 0);
    box.setEditText("HTTP://U6");
    box.AddToHistory(false);
    EXPECT_EQ(box.itemText(0), "HTTP://U6");
    EXPECT_EQ(box.count(), 16);
    EXPECT_EQ(box.SaveHistory(), 16);
    EXPECT_EQ(GetAppProfile().GetProfileInt("getURL", "Count", 0), 16);
    // A count beyond the maximum reads the maximum.
    GetAppProfile().WriteProfileInt("getURL", "Count", 20);
    GetAppProfile().WriteProfileString("getURL", "#16", "beyond");
    CHistoryComboBox again;
    again.SetHistorySection("getURL", 16);
    EXPECT_EQ(again.LoadHistory(), 16);
    EXPECT_EQ(again.itemText(0), "HTTP://U6");
    EXPECT_EQ(again.findText("beyond"), -1);
}

TEST(AutoCompletion, HighlightsTheMatchAndKeepsTheTypedText) {
    App();
    QWidget window;
    auto* box = new CAutoCompletionComboBox(&window);
    box->addItems({"apple", "Banana", "band", "cherry"});
    box->setCurrentIndex(-1);
    window.show();
    box->setFocus();
    QTest::keyClicks(box->lineEdit(), "ba");
    EXPECT_EQ(box->lineEdit()->text(), "ba");
    EXPECT_EQ(box->lineEdit()->cursorPosition(), 2);
    EXPECT_EQ(box->currentIndex(), 1);
    EXPECT_TRUE(box->IsDroppedDown());
    EXPECT_EQ(box->FindCompletion("BAND"), 2);  // an equal item wins over a prefix
    EXPECT_EQ(box->FindCompletion("zz"), -1);
    // Escape restores the typed text with no list selection.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    box->HandleListKey(&escape);
    EXPECT_FALSE(box->IsDroppedDown());
    EXPECT_EQ(box->lineEdit()->text(), "ba");
    EXPECT_EQ(box->currentIndex(), -1);
    // Delete removes the highlighted item, not text.
    box->lineEdit()->setText("");
    QTest::keyClicks(box->lineEdit(), "ch");
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    EXPECT_TRUE(box->HandleListKey(&del));
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->findText("cherry"), -1);
    EXPECT_EQ(box->lineEdit()->text(), "ch");
    box->hidePopup();
}

TEST_F(HistoryTest, HistoryReadsAndWritesTheSection) {
    EXPECT_TRUE(ReadHistory(GetAppProfile(), "getURL", 16).empty());
    std::vector<std::string> entries;
    for (int i = 0; i < 16; ++i) entries.push_back("http://u" + std::to_string(i));
    EXPECT_EQ(WriteHistory(GetAppProfile(), "getURL", entries), 16);
    EXPECT_EQ(GetAppProfile().GetProfileInt("getURL", "Count", 0), 16);
    EXPECT_EQ(GetAppProfile().GetProfileString("getURL", "#0"), "http://u0");
    EXPECT_EQ(ReadHistory(GetAppProfile(), "getURL", 16), entries);
    // A damaged count reads no more than the maximum; holes and empty
    // values are skipped.
    GetAppProfile().WriteProfileInt("getURL", "Count", 20);
    GetAppProfile().WriteProfileString("getURL", "#3", "");
    GetAppProfile().DeleteProfileEntry("getURL", "#5");
    const std::vector<std::string> read = ReadHistory(GetAppProfile(), "getURL", 16);
    ASSERT_EQ(read.size(), 14u);
    EXPECT_EQ(read[3], "http://u4");
    EXPECT_EQ(read.back(), "http://u15");
    // Writing again replaces the section.
    EXPECT_EQ(WriteHistory(GetAppProfile(), "getURL", {"a"}), 1);
    EXPECT_EQ(GetAppProfile().GetProfileString("getURL", "#1"), "");
}

TEST_F(HistoryTest, HistoryWithoutSectionTouchesNothing) {
    // Saving a history that was never given a section must not delete the
    // whole profile.
    GetAppProfile().WriteProfileString("Settings", "Keep", "me");
    EXPECT_EQ(WriteHistory(GetAppProfile(), "", {"a", "b"}), 0);
    EXPECT_FALSE(DeleteHistorySection(GetAppProfile(), ""));
    EXPECT_EQ(GetAppProfile().GetProfileString("Settings", "Keep"), "me");
    EXPECT_TRUE(ReadHistory(GetAppProfile(), "", 16).empty());
}


// A box as the wizard's button dialog has it: its own profile and the list
// keys always on.
class HistoryBox : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        profile_ = std::make_unique<CProfile>(folder_ / "wizard.ini");
    }
    void Keep(CHistoryComboBox& box) {
        box.SetProfile(*profile_);
        box.SetListKeysAlways(true);
    }
    test_support::TempFolder folder_{"history-box"};
    std::unique_ptr<CProfile> profile_;

    // The section as the file holds it: "Count", then "#i" in order.
    std::vector<std::string> Stored(const std::string& section) {
        std::vector<std::string> stored;
        CProfile profile(profile_->GetPath());
        const CProfileData data = profile.Snapshot();
        for (const auto& s : data.Sections()) {
            if (s.name != section) continue;
            for (const auto& entry : s.entries) {
                if (const auto* number = std::get_if<std::int32_t>(&entry.value))
                    stored.push_back(entry.name + "=" + std::to_string(*number));
                else if (const auto* text = std::get_if<std::string>(&entry.value))
                    stored.push_back(entry.name + "=" + *text);
            }
        }
        return stored;
    }
    void Write(const std::string& section, int count, const std::vector<std::string>& entries) {
        CProfile profile(profile_->GetPath());
        profile.WriteProfileInt(section, "Count", count);
        for (std::size_t i = 0; i < entries.size(); ++i)
            profile.WriteProfileString(section, "#" + std::to_string(i), entries[i]);
    }
};

TEST_F(HistoryBox, LoadsSavesAndMovesEntriesAsTheProfileSays) {
    struct Case {
        const char* name;
        int count;                                    // stored "Count"
        std::vector<std::string> stored;              // stored "#i"
        int maximum;
        std::vector<std::string> removeTo;            // entries kept before saving (empty: all)
        std::string added;                            // typed and added (case-insensitive), when set
        QStringList loaded;                           // the list after loading
        std::vector<std::string> saved;               // the section after saving
    };
    std::vector<std::string> ten;
    for (int i = 0; i < 10; ++i) ten.push_back("e" + std::to_string(i));
    std::vector<std::string> forty;
    for (int i = 0; i < 40; ++i) forty.push_back("f" + std::to_string(i));
    QStringList firstSixteen;
    for (int i = 0; i < 16; ++i) firstSixteen << QString("f%1").arg(i);
    const Case cases[] = {
        {"three of ten saved", 10, ten, 16, {"e0", "e1", "e2"}, "", QStringList{"e0", "e1", "e2", "e3", "e4", "e5", "e6",
         "e7", "e8", "e9"}, {"#0=e0", "#1=e1", "#2=e2", "Count=3"}},
        {"a count above the maximum", 40, forty, 16, {}, "", firstSixteen, {}},
        {"empty entries skipped", 4, {"a", "", "b", ""}, 16, {}, "", QStringList{"a", "b"},
         {"#0=a", "#1=b", "Count=2"}},
        {"another case moves to the top", 3, {"one.html", "two.html", "Three.html"}, 16, {}, "THREE.HTML",
         QStringList{"one.html", "two.html", "Three.html"}, {"#0=THREE.HTML", "#1=one.html", "#2=two.html", "Count=3"}},
        {"adding beyond the maximum drops the oldest", 2, {"x", "y"}, 2, {}, "z", QStringList{"x", "y"},
         {"#0=z", "#1=x", "Count=2"}},
        {"no count reads nothing", 0, {"ghost"}, 16, {}, "", QStringList{}, {"Count=0"}},
        {"a negative count reads nothing", -5, {"ghost"}, 16, {}, "", QStringList{}, {"Count=0"}},
        {"any bytes load as text", 1, {std::string("\xff\xfe<b>", 5)}, 16, {}, "", QStringList{QString::fromUtf8("\xff\xfe<b>", 5)},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string section = std::string("Drummel\\") + c.name;
        Write(section, c.count, c.stored);
        CHistoryComboBox box;
        Keep(box);
        box.SetHistorySection(section, c.maximum);
        EXPECT_EQ(box.LoadHistory(), c.loaded.size());
        EXPECT_EQ(Items(box), c.loaded);
        if (c.saved.empty()) continue;
        if (!c.removeTo.empty())
            while (box.count() > static_cast<int>(c.removeTo.size())) box.removeItem(box.count() - 1);
        if (!c.added.empty()) {
            box.setEditText(QString::fromStdString(c.added));
            box.AddToHistory(false);
            EXPECT_EQ(box.currentText(), QString::fromStdString(c.added));
        }
        EXPECT_EQ(box.SaveHistory(), box.count());
        EXPECT_EQ(Stored(section), c.saved);
    }
}

TEST_F(HistoryBox, DeletingAHistoryTakesItsSubsectionsAndTypingDoesNotDropTheList) {
    Write("Drummel\\LinkTo", 1, {"a"});
    Write("Drummel\\LinkTo\\Old", 1, {"b"});
    Write("Drummel\\ButtonText", 1, {"c"});
    CHistoryComboBox box;
    Keep(box);
    box.SetHistorySection("Drummel\\LinkTo", 16);
    EXPECT_TRUE(box.DeleteHistoryKey());
    EXPECT_TRUE(Stored("Drummel\\LinkTo").empty());
    EXPECT_TRUE(Stored("Drummel\\LinkTo\\Old").empty());
    EXPECT_EQ(Stored("Drummel\\ButtonText"), (std::vector<std::string>{"Count=1", "#0=c"}));

    // Completion is off: typing the start of an entry neither drops the
    // list down nor completes the text.
    box.addItem("alpha.html");
    box.setEditText("");
    box.show();
    QTest::keyClicks(box.lineEdit(), "al");
    EXPECT_FALSE(box.IsDroppedDown());
    EXPECT_FALSE(box.view()->isVisible());
    EXPECT_EQ(box.currentText(), "al");
    EXPECT_EQ(box.completer(), nullptr);
    // A list of one selected entry: Down takes it into the edit.
    box.showPopup();
    box.view()->setCurrentIndex(box.model()->index(0, 0));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(box.lineEdit(), &down);
    EXPECT_EQ(box.lineEdit()->text(), "alpha.html");
    EXPECT_EQ(box.lineEdit()->selectedText(), "alpha.html");
    box.hidePopup();
}

}  // namespace
