// The AVI settings dialog under the offscreen platform: proportional sizing
// as fields are left, Reset, the range message that keeps the dialog open,
// the enabled states and the profile values written on OK.
#include "Tessel/ui/dialogs/avi_setup_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <filesystem>

#include "Tessel/model/commands/message_sink.h"
#include "Tessel/ui/controls/ebitmap_btn.h"
#include "platform/profile.h"
#include "ui_test_app.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the message box, which would wait for a click. Texts pile up in order, so the test
// can count messages as well as read them; the box type is ignored.
class Sink : public IMessageSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

template <class T>
T* Find(QDialog& dialog, const char* name) {
    // The search matches type and object name together, so a renamed widget and one of another
    // class both give null. The failure is recorded with the name before the caller uses the
    // pointer.
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Types into the field as the user does: focus, edit, leave.
void Type(QLineEdit* edit, const QString& text) {
    // The dialog is not shown in this test, so focus events are sent by hand. sendEvent delivers
    // them at once, and the dialog has reacted by the time Type returns.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(edit, &in);
    edit->setText(text);
    // setText does not emit textEdited, which Qt keeps for edits by the user, so it is emitted
    // here.
    emit edit->textEdited(text);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &out);
}

TEST(AviSetupDialog, SizingRangesEnabledStatesAndProfile) {
    EnsureTestApp();
    const fs::path profile = fs::temp_directory_path() / ("tessel-avi-dialog-" + std::to_string(::getpid()) + ".ini");
    // A file left by an earlier process with the same id would change the defaults checked below.
    fs::remove(profile);
    GetAppProfile().SetPath(profile);
    Sink sink;
    // The sink is a local object, so the pointer must be taken back before the test returns.
    SetMessageSink(&sink);
    {
        CAVISetupDlg dialog(400, 300);
        // Every mnemonic label leads to its field, so none shows a bare "&".
        EXPECT_EQ(LabelsWithoutBuddy(dialog), QStringList());
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (label->text() == "&Sample rate:") EXPECT_EQ(label->buddy(), Find<QComboBox>(dialog, "SampleRate"));
        auto* width = Find<QLineEdit>(dialog, "Width");
        auto* height = Find<QLineEdit>(dialog, "Height");
        EXPECT_EQ(width->text(), "400");
        EXPECT_EQ(Find<CEBitmapBtn>(dialog, "Constrain")->GetCheck(), 1);
        Type(width, "200");
        // Constrain is on by default and keeps 400:300, so 200 * 300 / 400 gives 150.
        EXPECT_EQ(height->text(), "150");
        Type(height, "100");
        // It works the other way round too: 100 * 400 / 300 is 133.3, kept as 133.
        EXPECT_EQ(width->text(), "133");
        Find<QPushButton>(dialog, "Reset")->click();
        EXPECT_EQ(width->text(), "400");
        EXPECT_EQ(height->text(), "300");

        auto* codec = Find<QComboBox>(dialog, "VideoCodec");
        EXPECT_EQ(codec->itemText(0), "Uncompressed");
        EXPECT_FALSE(Find<QPushButton>(dialog, "About")->isEnabled());
        EXPECT_FALSE(Find<QPushButton>(dialog, "Configure")->isEnabled());
        // Fatal, because the following steps select the second entry. That choice stays until OK
        // and is what the second dialog finds again.
        ASSERT_GT(codec->count(), 1);
        codec->setCurrentIndex(1);
        EXPECT_TRUE(Find<QPushButton>(dialog, "About")->isEnabled());
        Find<QPushButton>(dialog, "About")->click();
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_NE(sink.messages[0].find(codec->itemText(1).toStdString()), std::string::npos);

        auto* sound = Find<QCheckBox>(dialog, "EnableSound");
        sound->setChecked(false);
        EXPECT_FALSE(Find<QComboBox>(dialog, "BitRate")->isEnabled());
        sound->setChecked(true);
        EXPECT_TRUE(Find<QComboBox>(dialog, "BitRate")->isEnabled());
        Find<QComboBox>(dialog, "BitRate")->setCurrentIndex(5);

        // 9 and 4001 keep the dialog open with the range message.
        Find<CEBitmapBtn>(dialog, "Constrain")->click();
        // One below the lower limit of 10, with the height still at a valid 300. Empty settings
        // show that accept() refused, and this is message two because the About text was the
        // first.
        Type(width, "9");
        dialog.accept();
        EXPECT_FALSE(dialog.GetSettings());
        EXPECT_EQ(sink.messages.size(), 2u);
        Type(width, "4001");
        dialog.accept();
        EXPECT_FALSE(dialog.GetSettings());
        Type(width, "10");
        // Both limits are themselves valid. Constrain had to be switched off for this: at 4:3 a
        // height of 4000 would turn the width into 5333.
        Type(height, "4000");
        dialog.accept();
        ASSERT_TRUE(dialog.GetSettings());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.GetSettings()->width, 10);
        EXPECT_EQ(dialog.GetSettings()->height, 4000);
        EXPECT_EQ(dialog.GetSettings()->bitRate, 160);
    }
    // The defaults passed here and in the next line, 0 and -1, differ from the expected values, so
    // a key that was not written fails the check.
    EXPECT_EQ(GetAppProfile().GetProfileInt("Export AVI", "Bit rate", 0), 160);
    EXPECT_EQ(GetAppProfile().GetProfileInt("Export AVI", "Constrain", -1), 0);
    {
        // A fresh dialog shows that the stored values are also read back, with Constrain off and
        // the second codec selected.
        CAVISetupDlg dialog(400, 300);
        EXPECT_EQ(Find<CEBitmapBtn>(dialog, "Constrain")->GetCheck(), 0);
        // isVisible() would be false for any child of a dialog that is not shown; isVisibleTo asks
        // whether the label would appear along with it.
        EXPECT_FALSE(Find<QLabel>(dialog, "Link")->isVisibleTo(&dialog));
        EXPECT_EQ(Find<QComboBox>(dialog, "VideoCodec")->currentIndex(), 1);
    }
    SetMessageSink(nullptr);
    fs::remove(profile);
}

}  // namespace
