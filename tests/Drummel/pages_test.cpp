// The wizard's windows offscreen: the template page over templates of the
// test's own with a host that records its drawing; the sheet's buttons,
// its way back over the pages and its generation.

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QProgressBar>
#include <QUrl>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QFontDatabase>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>
#include <QTest>
#include <QWheelEvent>

#include <cstdlib>
#include <set>
#include <sstream>
#include <functional>

#include "QuorvelPages/history_combo.h"
#include "Drummel/pages/other_pages.h"
#include "Drummel/pages/template_page.h"
#include "Drummel/pages/wizard_sheet.h"
#include "Drummel/module.h"
#include "Drummel/settings.h"
#include "Drummel/strings.h"
#include "Drummel/wizard_error.h"
#include "drummel_support.h"
#include "platform/profile.h"
#include "support/deadline.h"
#include "support/external_tools.h"
#include "support/field_names_check.h"

namespace {

using namespace drummel;
using namespace drummel_test;

// Drives the wizard's sheet and pages offscreen, from the choice of a template to the finished
// generation log. The fixtures build a sheet over templates in a test folder, with a host that
// records its calls and a hook that answers message boxes. Simple tests press the sheet's buttons
// directly; dialogs and the whole wizard block in an event loop, so their steps are queued as
// timers before the blocking call. Wizard settings and the profile outlive a single sheet, so
// set-up resets them first. The one QApplication is made on first use and kept to the end of the
// process, with static arguments because Qt keeps referring to them.
QApplication& App() {
    static int argc = 1;
    static char name[] = "drummel_pages_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Made before any widget of a fixture.
struct WithApp {
    WithApp() { App(); }
};

// A sheet over a template folder of the test's own, with the profile in a
// folder of its own and the message boxes answered.
class WizardWindows : public DrummelTest {
protected:
    // The configuration folder is redirected before a test touches the profile, so histories and
    // layouts land in the test's folder. The settings object is shared by the whole process and is
    // emptied here, or the template chosen in one test would be selected in the next.
    void SetUp() override {
        DrummelTest::SetUp();
        App();
        setenv("TESSEL_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        GetWizardSettings() = {};
        ASSERT_EQ(WriteNavigationTemplates(folder_ / "Templates", {}), S_OK);
    }
    // The environment variable belongs to the process, so it is removed before the folder it names
    // is given up by the base class.
    void TearDown() override {
        unsetenv("TESSEL_CONFIG_HOME");
        DrummelTest::TearDown();
    }
    // The folder is relative to the test's own. The hook is installed before the sheet is handed
    // out, so a message raised by a test's first step is already recorded instead of opening a
    // real box. It captures the fixture, which therefore has to outlive the sheet.
    std::unique_ptr<CWizardSheet> NewSheet(const std::string& folder = "Templates") {
        auto sheet = std::make_unique<CWizardSheet>(app_.Get(), SheetOptions{(folder_ / folder).string()});
        AnswerMessagesOf(*sheet);
        return sheet;
    }
    // The sheet's messages are recorded and answered with answer_.
    void AnswerMessagesOf(CWizardSheet& sheet) {
        sheet.SetMessageHook([this](QWidget*, const QString& text, WizardMessageKind) {
            messages_.push_back(text.toStdString());
            // Read at the moment of the question, so a test can change answer_ between two presses
            // and get a different reply from the same sheet.
            return answer_;
        });
    }
    static CButtonEditPage& ButtonsOf(CWizardSheet& sheet) {
        // The cast is unchecked and relies on this page index holding a button page; the helpers
        // below rely on their indexes in the same way.
        return *static_cast<CButtonEditPage*>(sheet.GetPage(CWizardSheet::kButtonsPage));
    }
    static CGenerateFlashPage& GenerationOf(CWizardSheet& sheet) {
        return *static_cast<CGenerateFlashPage*>(sheet.GetPage(CWizardSheet::kGeneratePage));
    }
    // Adds rows without the dialog. The row added last ends up selected, which the move test
    // builds on.
    static void AddRows(CWizardSheet& sheet, const std::vector<NavigationButton>& rows) {
        for (const NavigationButton& row : rows) ButtonsOf(sheet).AddButton(row);
    }
    static CTemplateList& ListOf(CWizardSheet& sheet) {
        return static_cast<CTemplateSelectPage*>(sheet.GetPage(CWizardSheet::kTemplatePage))->List();
    }

    ComPtr<RecordingApplication> app_ = ComPtr<RecordingApplication>::Adopt(new RecordingApplication);
    std::vector<std::string> messages_;
    QMessageBox::StandardButton answer_ = QMessageBox::Ok;
};

TEST_F(WizardWindows, TheTemplatePageListsDrawsAndRemembers) {
    // Set before the sheet is made, because the page looks for the remembered name when it fills
    // its list.
    GetWizardSettings().templateName = "Sunset Tabs";
    auto sheet = NewSheet();
    sheet->show();
    CTemplateList& list = ListOf(*sheet);
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(sheet->GetActiveIndex(), CWizardSheet::kTemplatePage);
    EXPECT_EQ(sheet->WizardButtons(), CWizardSheet::kNext | CWizardSheet::kDisabledFinish);
    EXPECT_FALSE(sheet->BackButton()->isEnabled());
    EXPECT_FALSE(sheet->FinishButton()->isEnabled());
    const int chosen = list.GetSelection().at(0);
    EXPECT_EQ(list.Item(chosen)->name, "Sunset Tabs");
    EXPECT_EQ(list.ItemTip(chosen), "Sunset Tabs\r\nWarm orange tabs");
    // Every cell's preview is drawn by the host once, centred in its frame.
    list.resize(400, 300);
    // Painted twice on purpose: a preview drawn again by the second paint would add a "Draw" call
    // and break the comparison below.
    list.viewport()->grab();
    list.viewport()->grab();
    // Each button scaled into its picture (86 wide, the cell less the
    // caption band and the frames), centred.
    const QFontMetrics metrics(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    // The cell's 92 pixels less the caption line with one extra pixel and 6 for the frames. With a
    // font 15 high that leaves 92 - 16 - 6 = 70.
    const int pictureHeight = 92 - (metrics.height() + 1) - 6;
    std::vector<std::string> expected;
    for (const NavigationTemplateStyle& style : ShippedNavigationStyles()) {
        // Twips become pixels at 20 to one, and the smaller ratio makes the button fit both ways.
        // A 1000 x 400 template is 50 x 20 pixels; in a picture 86 x 70 the scale is min(1.72,
        // 3.5) = 1.72, giving 86 x 34 after truncation, placed at 0, 18.
        const double wp = style.width * 0.05, hp = style.height * 0.05;
        const double scale = std::min(86 / wp, pictureHeight / hp);
        const int w = static_cast<int>(wp * scale), h = static_cast<int>(hp * scale);
        expected.push_back("Draw " + std::to_string((86 - w) / 2) + " " + std::to_string((pictureHeight - h) / 2) +
                           " " + std::to_string(w) + " " + std::to_string(h) + " 1");
    }
    std::vector<std::string> drawn;
    for (const std::string& call : app_->calls)
        if (call.starts_with("Draw ")) drawn.push_back(call);
    // Sorted on both sides, so the order in which the cells are painted does not matter while a
    // missing or repeated drawing still shows.
    std::sort(expected.begin(), expected.end());
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, expected);

    // Next remembers the choice and its layout.
    CProfile profile(GetWizardProfile().GetPath());
    // Written after the list is filled and just before Next, so the align of 1 expected below
    // shows that the layout is taken from the profile when the page is left.
    profile.WriteProfileInt("Sunset Tabs", "Align", 1);
    sheet->PressNext();
    EXPECT_EQ(sheet->GetActiveIndex(), CWizardSheet::kButtonsPage);
    EXPECT_EQ(GetWizardSettings().templateName, "Sunset Tabs");
    EXPECT_EQ(GetWizardSettings().align, 1);
    EXPECT_EQ(sheet->templatePath, (folder_ / "Templates" / "SunsetTabs.xml").string());
}

TEST_F(WizardWindows, AnUnknownRememberedNameSelectsTheFirstAndDoubleClickGoesOn) {
    GetWizardSettings().templateName = "Gone";
    auto sheet = NewSheet();
    sheet->show();
    CTemplateList& list = ListOf(*sheet);
    // No template bears the remembered name, so the selection falls back to index 0 instead of
    // staying empty.
    EXPECT_EQ(list.GetSelection(), std::vector<int>{0});
    // Empty space below the cells does nothing; a cell goes to the buttons.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, list.viewport()->height() - 3));
    EXPECT_EQ(sheet->GetActiveIndex(), CWizardSheet::kTemplatePage);
    // The plain click comes first, as with a real mouse, and moves the selection to the third
    // cell; the double click then leaves the page with that template as the remembered one.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.GetItemRect(2).center());
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.GetItemRect(2).center());
    EXPECT_EQ(sheet->GetActiveIndex(), CWizardSheet::kButtonsPage);
    EXPECT_EQ(GetWizardSettings().templateName, list.Item(2)->name);
}

TEST_F(WizardWindows, WithoutTemplatesNextAsksForOne) {
    fs::create_directories(folder_ / "Empty");
    // The template file itself names a valid host, but no library file of the same name stands
    // beside it, so the list leaves it out and Next has nothing to take.
    WriteFile("Empty/Broken.xml",
              "<T Type=\"Navigation\" Version=\"1\" Name=\"Broken\"><ValidHost><Tessel/></ValidHost></T>");
    auto sheet = NewSheet("Empty");  // its button library is missing
    EXPECT_EQ(ListOf(*sheet).GetItemCount(), 0);
    sheet->PressNext();
    EXPECT_EQ(messages_, std::vector<std::string>{"Please choose a template from the list below."});
    EXPECT_EQ(sheet->GetActiveIndex(), CWizardSheet::kTemplatePage);
}

TEST_F(WizardWindows, AnEmptyButtonGetsNoPreviewAndAFailedCheckKeepsThePage) {
    fs::create_directories(folder_ / "Empty");
    WriteFile("Empty/Blank.xml",
              "<T Type=\"Navigation\" Version=\"1\" Name=\"Blank\"><ValidHost><Tessel/></ValidHost></T>");
    auto empty = Create<ITSL_Button>(CLSID_TSL_Button);
    // Here the library is present, so the template is listed although its button holds no drawing.
    // That separates an empty button from a missing library, which keeps the template off the
    // list.
    WriteLibrary(empty.Get(), "Empty/Blank.zvb");
    auto sheet = NewSheet("Empty");
    CTemplateList& list = ListOf(*sheet);
    ASSERT_EQ(list.GetItemCount(), 1);
    list.resize(200, 200);
    const QImage shown = list.viewport()->grab().toImage();
    EXPECT_TRUE(app_->calls.empty());  // nothing to scale, nothing drawn
    ASSERT_FALSE(list.Item(0)->picture.isNull());
    // The cell still gets a picture, filled with the list's background colour, so painting has
    // something to show without asking the host.
    EXPECT_EQ(list.Item(0)->picture.pixelColor(5, 5), list.palette().color(QPalette::Base));
    EXPECT_FALSE(shown.isNull());

    try {
        // A false condition first shows the message and then throws, which is how a page stops the
        // move to the next one. Reaching the line after the call means that nothing was thrown.
        CheckPageCondition(sheet.get(), false, kStringChooseButton);
        ADD_FAILURE();
    } catch (const WizardError& error) {
        EXPECT_STREQ(error.what(), "Moving to the next step failed!");
    }
    EXPECT_EQ(messages_, std::vector<std::string>{"Please choose a button."});
    // A condition that holds returns normally; an exception here would fail the test.
    CheckPageCondition(sheet.get(), true, kStringChooseButton);
}

TEST_F(WizardWindows, BackReturnsThroughTheLayoutAndButtonPages) {
    auto sheet = NewSheet();
    sheet->PressNext();
    ASSERT_EQ(sheet->GetActiveIndex(), CWizardSheet::kButtonsPage);
    EXPECT_EQ(sheet->WizardButtons(), CWizardSheet::kBack | CWizardSheet::kNext);
    // Next is refused while the list is empty, so one row has to be added before the layout page
    // can be reached.
    sheet->PressNext();  // no buttons yet
    EXPECT_EQ(messages_.back(), "Click \"Add\" to add one or more buttons.");
    EXPECT_EQ(sheet->GetActiveIndex(), CWizardSheet::kButtonsPage);
    AddRows(*sheet, {{"Home", "index.html", "_self"}});
    sheet->PressNext();
    ASSERT_EQ(sheet->GetActiveIndex(), CWizardSheet::kLayoutPage);
    auto* layout = static_cast<CDetailSetPage*>(sheet->GetPage(CWizardSheet::kLayoutPage));
    EXPECT_TRUE(layout->Horizontal()->isChecked());
    layout->Vertical()->setChecked(true);
    sheet->PressBack();
    EXPECT_EQ(sheet->GetActiveIndex(), CWizardSheet::kButtonsPage);
    sheet->PressBack();
    EXPECT_EQ(sheet->GetActiveIndex(), CWizardSheet::kTemplatePage);
    // Both pages gone back over have left the history, and just the first page's entry remains.
    EXPECT_EQ(sheet->History().Entries(), std::vector<int>{0});
    // The layout page keeps what the user chose there.
    sheet->PressNext();
    sheet->PressNext();
    EXPECT_TRUE(layout->Vertical()->isChecked());
    sheet->PressNext();
    // An align of 1 stands for the vertical layout, and it is in the settings once Next has left
    // the layout page.
    EXPECT_EQ(GetWizardSettings().align, 1);
}

TEST_F(WizardWindows, AnAlignOfNeitherKindChecksNeitherButton) {
    // The value goes into the section named after the template, before the sheet exists. 2 is
    // neither of the two layouts, and the page shows that by leaving both radio buttons unchecked
    // rather than picking one.
    CProfile(GetWizardProfile().GetPath()).WriteProfileInt("Classic Blue", "Align", 2);
    GetWizardSettings().templateName = "Classic Blue";
    auto sheet = NewSheet();
    sheet->PressNext();
    AddRows(*sheet, {{"Home", "index.html", "_self"}});
    sheet->PressNext();
    auto* layout = static_cast<CDetailSetPage*>(sheet->GetPage(CWizardSheet::kLayoutPage));
    EXPECT_FALSE(layout->Horizontal()->isChecked());
    EXPECT_FALSE(layout->Vertical()->isChecked());
}

TEST_F(WizardWindows, CancelAsksFirstAndEndsOnlyOnOk) {
    auto sheet = NewSheet();
    sheet->show();
    // The first press is answered with Cancel, meaning do not quit, and the sheet has to stay
    // open. The same press answered with Ok closes it as rejected.
    answer_ = QMessageBox::Cancel;
    sheet->PressCancel();
    EXPECT_EQ(messages_, std::vector<std::string>{"Do you really want to quit?"});
    EXPECT_TRUE(sheet->isVisible());
    answer_ = QMessageBox::Ok;
    sheet->PressCancel();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
}

TEST_F(WizardWindows, TheLastPageGeneratesAndOffersOnlyFinish) {
    GetWizardSettings().templateName = "Classic Blue";
    auto sheet = NewSheet();
    sheet->show();
    sheet->PressNext();
    AddRows(*sheet, {{"Home", "index.html", "_self"}, {"News", "news.html", "_blank"}});
    sheet->PressNext();
    sheet->PressNext();
    ASSERT_EQ(sheet->GetActiveIndex(), CWizardSheet::kGeneratePage);
    auto* page = static_cast<CGenerateFlashPage*>(sheet->GetPage(CWizardSheet::kGeneratePage));
    (void)QTest::qWaitFor([&] { return page->Result() != 0; }, test_support::ScaledMs(1000));
    EXPECT_EQ(page->Result(), 1);
    // Two buttons of 50 x 20 pixels with margins of 5 and a gap of 2 give 5 + 50 + 2 + 50 + 5 =
    // 112 across and 5 + 20 + 5 = 30 down. The size is set before the host gets its other calls.
    EXPECT_EQ(app_->calls.front(), "SetMovieSize 112 30");
    EXPECT_EQ(sheet->WizardButtons(), CWizardSheet::kFinish);
    EXPECT_FALSE(sheet->CancelButton()->isEnabled());
    EXPECT_NE(page->Log().find("Total buttons: 2"), std::string::npos);
    EXPECT_NE(page->Log().find("Generating button:&nbsp;News"), std::string::npos);
    sheet->PressFinish();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

// ----- The buttons page and its dialog -----

TEST(ButtonStates, FollowTheSelectedRowAndTheRowCount) {
    struct Case {
        int selected, rows;
        ButtonStates states;  // edit, delete, delete all, up, down
    };
    // A selection of -1 means that no row is selected. Edit and delete need a selected row, delete
    // all needs just one row in the list, up needs a row above and down a row below: row 2 of 3 is
    // the last, so it can go up but not down.
    const Case cases[] = {
        {-1, 0, {false, false, false, false, false}},
        {-1, 3, {false, false, true, false, false}},
        {0, 1, {true, true, true, false, false}},
        {0, 3, {true, true, true, false, true}},
        {1, 3, {true, true, true, true, true}},
        {2, 3, {true, true, true, true, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeButtonStates(c.selected, c.rows), c.states) << c.selected << " of " << c.rows;
}

// Runs the steps on the button dialog the next call opens (the call
// blocks while the dialog is open); a dialog still open after them is
// cancelled, so that a failing test does not hang.
void OnButtonDialog(std::function<void(CAddButtonDlg&)> steps) {
    // The timer fires inside the dialog's own event loop, so this has to be called before the
    // click that opens the dialog. The steps are copied because this function returns before they
    // run; what they capture by reference stays alive, since the test waits in that click.
    QTimer::singleShot(0, [steps] {
        auto* dialog = qobject_cast<CAddButtonDlg*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no button dialog";
            return;
        }
        steps(*dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the button dialog is still open";
            // Closing the dialog lets the blocked click return, so the failure is reported instead
            // of hanging the test.
            dialog->done(QDialog::Rejected);
        }
    });
}

QStringList Items(const QComboBox& box) {
    QStringList items;
    for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
    return items;
}

// Joins the three columns with bars, so a row with empty link and target reads as "C||" and a
// value that slipped into another column shows.
std::vector<std::string> Columns(const QTreeWidget& list) {
    std::vector<std::string> rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list.topLevelItem(i);
        rows.push_back((item->text(0) + "|" + item->text(1) + "|" + item->text(2)).toStdString());
    }
    return rows;
}

// Selecting all first makes the typed text replace the old one. Key events are sent instead of
// setting the text, so the box handles the input as it would from a user.
void Type(CHistoryComboBox* box, const QString& text) {
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), text);
}

// Every field of the wizard's pages and of the button dialog is named by
// its label (or its tip where no label stands in front of it), never by
// the value it shows, as the program names them.
TEST_F(WizardWindows, EveryFieldOfEveryPageAndTheButtonDialogIsNamedNotByItsValue) {
    // Declared before the sheet, so it is destroyed after it and covers the windows for their
    // whole life.
    pagectl::CFieldNamer namer(QApplication::instance());
    auto sheet = NewSheet();
    std::vector<std::string> unnamed = tessel_test::UnnamedFields(sheet.get(), "wizard");
    for (CAddButtonDlg::Mode mode : {CAddButtonDlg::kAdd, CAddButtonDlg::kEdit}) {
        // The dialog is checked in both modes, as Edit hides the continue box and has another
        // title. It is filled with values, so that a field named by its content would be caught.
        CAddButtonDlg dialog(ButtonsOf(*sheet), mode, {"Home", "index.html", "_self"}, sheet.get());
        for (std::string& problem : tessel_test::UnnamedFields(&dialog, "button dialog"))
            unnamed.push_back(std::move(problem));
    }
    EXPECT_EQ(unnamed, std::vector<std::string>{});
}

TEST_F(WizardWindows, TheButtonListHasThreeColumnsOfSixteenPixelRows) {
    auto sheet = NewSheet();
    CButtonEditPage& page = ButtonsOf(*sheet);
    QTreeWidget& list = *page.List();
    EXPECT_EQ(list.columnCount(), 3);
    EXPECT_EQ(list.headerItem()->text(0), "Text");
    EXPECT_EQ(list.headerItem()->text(1), "Link");
    EXPECT_EQ(list.headerItem()->text(2), "Target");
    EXPECT_EQ(list.columnWidth(0), 100);
    EXPECT_EQ(list.columnWidth(1), 200);
    EXPECT_EQ(list.columnWidth(2), 60);
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(list.selectionBehavior(), QAbstractItemView::SelectRows);
    AddRows(*sheet, {{"Home", "index.html", "_self"}});
    // The row height can be measured only on a real item, hence the row added just before.
    EXPECT_EQ(list.visualItemRect(list.topLevelItem(0)).height(), 16);
    EXPECT_EQ(page.Title(), "Add Navigation Buttons");
}

TEST_F(WizardWindows, AddingWithContinueKeepsTheDialogAndRemembersTheHistories) {
    auto sheet = NewSheet();
    sheet->show();
    sheet->PressNext();
    CButtonEditPage& page = ButtonsOf(*sheet);
    EXPECT_FALSE(page.EditPushButton()->isEnabled());
    EXPECT_FALSE(page.DeleteAllPushButton()->isEnabled());
    // Queued now and run when the click on Add further down has opened the dialog. That one dialog
    // stays open for both rows.
    OnButtonDialog([&](CAddButtonDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Add Button");
        EXPECT_TRUE(dialog.ContinueBox()->isVisible());
        EXPECT_EQ(dialog.TextBox()->objectName(), "218");
        EXPECT_EQ(dialog.LinkBox()->objectName(), "216");
        EXPECT_EQ(dialog.TargetBox()->objectName(), "217");
        EXPECT_EQ(dialog.ContinueBox()->objectName(), "219");
        EXPECT_EQ(Items(*dialog.TargetBox()), (QStringList{"_self", "_blank", "_parent", "_top"}));
        // An empty text is refused and the dialog stays.
        QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
        EXPECT_EQ(messages_, std::vector<std::string>{"Please enter a text for the button."});
        EXPECT_TRUE(dialog.isVisible());
        Type(dialog.TextBox(), "Home");
        Type(dialog.LinkBox(), "index.html");
        Type(dialog.TargetBox(), "_self");
        dialog.ContinueBox()->setChecked(true);
        QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
        // Still open with its values; the new row is selected behind it.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.TextBox()->currentText(), "Home");
        EXPECT_EQ(dialog.LinkBox()->currentText(), "index.html");
        EXPECT_EQ(dialog.TargetBox()->currentText(), "_self");
        // The first row has already reached the page's list while the dialog is still open, so
        // adding does not wait for the dialog to close.
        EXPECT_EQ(page.SelectedRow(), 0);
        // Enter in a box is OK, not a letter of the text nor a list entry.
        Type(dialog.TextBox(), "News");
        Type(dialog.LinkBox(), "NEWS.html");
        Type(dialog.TargetBox(), "_blank");
        // With the box unchecked the next OK adds its row and closes the dialog, which ends the
        // blocked click on Add.
        dialog.ContinueBox()->setChecked(false);
        QTest::keyClick(dialog.TargetBox()->lineEdit(), Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible());
        // The Enter key must be taken as OK before the combo box can store it as part of an entry.
        EXPECT_FALSE(Items(*dialog.TargetBox()).contains("_blank\n"));
    });
    QTest::mouseClick(page.AddPushButton(), Qt::LeftButton);
    EXPECT_EQ(Columns(*page.List()), (std::vector<std::string>{"Home|index.html|_self", "News|NEWS.html|_blank"}));
    EXPECT_EQ(page.SelectedRow(), 1);
    EXPECT_TRUE(page.EditPushButton()->isEnabled());
    EXPECT_TRUE(page.MoveUpPushButton()->isEnabled());
    EXPECT_FALSE(page.MoveDownPushButton()->isEnabled());

    // The histories, most recent first, in the wizard's profile; targets
    // are offered but not recorded.
    CProfile profile(GetWizardProfile().GetPath());
    // The default of -1 tells a missing count from a stored one: the links were recorded twice,
    // while the same query for the targets further down still returns -1.
    EXPECT_EQ(profile.GetProfileInt("Drummel\\LinkTo", "Count", -1), 2);
    EXPECT_EQ(profile.GetProfileString("Drummel\\LinkTo", "#0"), "NEWS.html");
    EXPECT_EQ(profile.GetProfileString("Drummel\\LinkTo", "#1"), "index.html");
    EXPECT_EQ(profile.GetProfileInt("Drummel\\ButtonText", "Count", -1), 2);
    EXPECT_EQ(profile.GetProfileString("Drummel\\ButtonText", "#0"), "News");
    EXPECT_EQ(profile.GetProfileInt("Drummel\\Target", "Count", -1), -1);

    // The next dialog offers them, and opens with the last values; a link
    // typed in another case replaces its entry at the top.
    OnButtonDialog([&](CAddButtonDlg& dialog) {
        EXPECT_EQ(Items(*dialog.TextBox()), (QStringList{"News", "Home"}));
        EXPECT_EQ(Items(*dialog.LinkBox()), (QStringList{"NEWS.html", "index.html"}));
        EXPECT_EQ(dialog.TextBox()->currentText(), "News");
        EXPECT_EQ(dialog.TargetBox()->currentText(), "_blank");
        Type(dialog.TextBox(), "Home again");
        // The stored links are NEWS.html and index.html. Typing INDEX.HTML matches the second
        // without regard to case, so the list becomes INDEX.HTML, NEWS.html and the count stays 2
        // instead of growing to 3.
        Type(dialog.LinkBox(), "INDEX.HTML");
        QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
    });
    QTest::mouseClick(page.AddPushButton(), Qt::LeftButton);
    EXPECT_EQ(profile.GetProfileString("Drummel\\LinkTo", "#0"), "INDEX.HTML");
    EXPECT_EQ(profile.GetProfileString("Drummel\\LinkTo", "#1"), "NEWS.html");
    EXPECT_EQ(profile.GetProfileInt("Drummel\\LinkTo", "Count", -1), 2);
}

TEST_F(WizardWindows, EditNeedsOneSelectedRowAndChangesIt) {
    auto sheet = NewSheet();
    sheet->show();
    sheet->PressNext();
    CButtonEditPage& page = ButtonsOf(*sheet);
    AddRows(*sheet, {{"Home", "index.html", "_self"}, {"News", "news.html", "_blank"}});
    // Adding rows leaves the last one selected, so the selection is cleared first. OnEdit is then
    // called directly, because without a selection the Edit button is disabled and a click on it
    // would do nothing.
    page.List()->clearSelection();
    page.OnEdit();
    EXPECT_EQ(messages_, std::vector<std::string>{"Please choose a button."});
    page.List()->topLevelItem(0)->setSelected(true);
    OnButtonDialog([&](CAddButtonDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Edit Button");
        EXPECT_FALSE(dialog.ContinueBox()->isVisible());
        EXPECT_EQ(dialog.TextBox()->currentText(), "Home");
        EXPECT_EQ(dialog.LinkBox()->currentText(), "index.html");
        Type(dialog.TextBox(), "Start");
        // The link box is left alone, and the row must keep index.html while text and target
        // change.
        Type(dialog.TargetBox(), "_top");
        QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
    });
    QTest::mouseClick(page.EditPushButton(), Qt::LeftButton);
    EXPECT_EQ(Columns(*page.List()), (std::vector<std::string>{"Start|index.html|_top", "News|news.html|_blank"}));
    // An edit also replaces the page's last values, not just an added button.
    EXPECT_EQ(page.LastValues().text, "Start");
}

TEST_F(WizardWindows, MovesKeepTheColumnsAndDeleteAllAsksFirst) {
    auto sheet = NewSheet();
    sheet->PressNext();
    CButtonEditPage& page = ButtonsOf(*sheet);
    // The last row is selected after adding, so down is disabled at once. Its empty link and
    // target show whether a move carries empty columns along.
    AddRows(*sheet, {{"A", "a.html", "_self"}, {"B", "b.html", "_blank"}, {"C", "", ""}});
    EXPECT_FALSE(page.MoveDownPushButton()->isEnabled());
    // The selection has to follow the moved row for the second click to work: A B C becomes A C B
    // and then C A B.
    QTest::mouseClick(page.MoveUpPushButton(), Qt::LeftButton);
    QTest::mouseClick(page.MoveUpPushButton(), Qt::LeftButton);
    EXPECT_EQ(Columns(*page.List()), (std::vector<std::string>{"C||", "A|a.html|_self", "B|b.html|_blank"}));
    EXPECT_EQ(page.SelectedRow(), 0);
    EXPECT_FALSE(page.MoveUpPushButton()->isEnabled());
    page.List()->clearSelection();
    page.List()->topLevelItem(1)->setSelected(true);
    // A is now the middle row; moving it down gives C B A with A selected as row 2, so the delete
    // that follows removes A and not its neighbour.
    QTest::mouseClick(page.MoveDownPushButton(), Qt::LeftButton);
    EXPECT_EQ(Columns(*page.List()), (std::vector<std::string>{"C||", "B|b.html|_blank", "A|a.html|_self"}));
    EXPECT_EQ(page.SelectedRow(), 2);
    QTest::mouseClick(page.DeletePushButton(), Qt::LeftButton);
    EXPECT_EQ(Columns(*page.List()), (std::vector<std::string>{"C||", "B|b.html|_blank"}));
    // Deleting leaves no row selected, so Edit is disabled although two rows remain.
    EXPECT_FALSE(page.EditPushButton()->isEnabled());

    answer_ = QMessageBox::Cancel;
    QTest::mouseClick(page.DeleteAllPushButton(), Qt::LeftButton);
    EXPECT_EQ(messages_, std::vector<std::string>{"Do you really want to delete all buttons?"});
    EXPECT_EQ(page.List()->topLevelItemCount(), 2);
    answer_ = QMessageBox::Ok;
    QTest::mouseClick(page.DeleteAllPushButton(), Qt::LeftButton);
    EXPECT_EQ(page.List()->topLevelItemCount(), 0);
    EXPECT_FALSE(page.DeleteAllPushButton()->isEnabled());
    // With the list emptied the page is back in its first state, and Next is refused as it is for
    // a list that was empty from the start.
    sheet->PressNext();
    EXPECT_EQ(messages_.back(), "Click \"Add\" to add one or more buttons.");
    EXPECT_EQ(sheet->GetActiveIndex(), CWizardSheet::kButtonsPage);
}

// ----- The generation page -----

// The recording host whose placements can run a step of the test.
class PlacingApplication : public RecordingApplication {
public:
    std::function<void(int)> onPlaced;  // with the number of instances made so far
    int placed = 0;
    HRESULT CreateInstance(ITSL_Object* object, ITSL_Matrix* matrix, ITSL_ColorTransform* cxform,
                           LONG* position) override {
        // The base class records the placement first, so the hook sees it as done. The hook runs
        // inside the generation's own call to the host; the tests therefore queue a timer from it,
        // and the press of Cancel comes later, when the generation pumps events.
        const HRESULT hr = RecordingApplication::CreateInstance(object, matrix, cxform, position);
        ++placed;
        if (onPlaced) onPlaced(placed);
        return hr;
    }
};

// The wizard's entry over the recording host: the sheet of the test's own
// templates, the rows added through the buttons page, the layout taken,
// and once the generation page has its outcome the test's last steps.
class GenerationPage : public WizardWindows {
protected:
    void SetUp() override {
        WizardWindows::SetUp();
        // The runner is a plain function without a place for a context, so it finds the running
        // test through this static pointer, which must be set before the wizard can start.
        current_ = this;
        SetWizardRunner(&RunSheet);
    }
    void TearDown() override {
        // The runner is taken out before the pointer is cleared, so there is no moment at which
        // the runner could be called with a null fixture.
        SetWizardRunner(nullptr);
        current_ = nullptr;
        WizardWindows::TearDown();
    }
    // Goes through the wizard's public Run, which calls RunSheet in place of the normal sheet. Its
    // result then tells the tests how the sheet ended: S_OK after Finish, E_FAIL after Cancel.
    HRESULT RunWizard() {
        auto wizard = ComPtr<CNavigationWizard>::Adopt(new CNavigationWizard(nullptr));
        return wizard->Run(host_.Get());
    }
    // Builds the sheet on the stack, queues the presses that lead to the generation page, starts a
    // poll for the outcome and then blocks in exec until the sheet closes. It returns true just
    // when the sheet was accepted.
    static bool RunSheet(ITSL_Application* application) {
        GenerationPage& test = *current_;
        CWizardSheet sheet(application, SheetOptions{(test.folder_ / "Templates").string()});
        test.AnswerMessagesOf(sheet);
        test.sheet_ = &sheet;
        CGenerateFlashPage& page = GenerationOf(sheet);
        // Runs once exec has started its event loop. The three presses take the template, the rows
        // and the layout in turn. With the sheet as context the timer cannot fire after the sheet
        // is gone.
        QTimer::singleShot(0, &sheet, [&] {
            sheet.PressNext();
            AddRows(sheet, test.rows_);
            sheet.PressNext();
            sheet.PressNext();
        });
        auto* poll = new QTimer(&sheet);
        QObject::connect(poll, &QTimer::timeout, &sheet, [&, poll] {
            const QString outcome = page.Outcome()->text();
            // The end has come when the page is no longer running and its text is one of the two
            // final sentences; before that the poll just returns. A cancelled run may close the
            // sheet without this point being reached, and the poll then goes with its parent, the
            // sheet.
            if (page.Running() ||
                (outcome != "The navigation bar is complete." && outcome != "Making the navigation bar failed."))
                return;
            // Stopped before the test's last steps, so that they run once even if one of them lets
            // events through.
            poll->stop();
            if (test.atEnd_) test.atEnd_(sheet, page);
            // The last steps are expected to close the sheet. If they did not, or a test gave
            // none, closing it here makes exec return and the failure visible.
            if (sheet.isVisible()) {
                ADD_FAILURE() << "the wizard is still open";
                sheet.done(QDialog::Rejected);
            }
        });
        poll->start(10);
        const bool finished = sheet.exec() == QDialog::Accepted;
        // Copied while the page still exists, as the sheet and its pages end with this function.
        // The pointer below is cleared for the same reason.
        test.log_ = page.Log();
        test.sheet_ = nullptr;
        return finished;
    }
    // The log the page shows for the rows: the heading, a step per line
    // and its outcome.
    static std::string Expected(const std::vector<std::string>& lines, const std::vector<bool>& outcomes) {
        std::string log = "<font size=\"3\"><b>Processing-------</b></font><br>";
        for (std::size_t i = 0; i < lines.size(); ++i) {
            log += "<font size=\"2\">&nbsp;&nbsp;" + lines[i] + "...</font>";
            if (i < outcomes.size())
                log += outcomes[i] ? "<font size=\"2\">&nbsp;succeeded.</font><br>"
                                   : "<font size=\"2\">&nbsp;failed.</font><br>";
        }
        return log;
    }

    static inline GenerationPage* current_ = nullptr;
    ComPtr<PlacingApplication> host_ = ComPtr<PlacingApplication>::Adopt(new PlacingApplication);
    std::vector<NavigationButton> rows_ = {{"Home", "index.html", "_self"}, {"News", "news.html", "_blank"}};
    std::function<void(CWizardSheet&, CGenerateFlashPage&)> atEnd_;
    CWizardSheet* sheet_ = nullptr;
    std::string log_;
};

TEST_F(GenerationPage, SuccessLeavesOnlyFinishAndTheWizardSucceeds) {
    atEnd_ = [&](CWizardSheet& sheet, CGenerateFlashPage& page) {
        // The run has three steps, the main scene and the two buttons, and the bar's range of 30
        // gives 10 to each.
        EXPECT_EQ(page.Progress()->maximum(), 30);
        EXPECT_EQ(page.Progress()->value(), 30);
        EXPECT_EQ(sheet.WizardButtons(), CWizardSheet::kFinish);
        EXPECT_TRUE(sheet.FinishButton()->isEnabled());
        EXPECT_FALSE(sheet.NextButton()->isEnabled());
        EXPECT_FALSE(sheet.BackButton()->isEnabled());
        EXPECT_FALSE(sheet.CancelButton()->isEnabled());
        EXPECT_EQ(page.Result(), 1);
        // The view shows the log's text, at its last line.
        const QString shown = page.Browser()->toPlainText();
        EXPECT_TRUE(shown.startsWith("Processing-------"))
            << QString(shown.toUtf8().toHex(' ')).toStdString().substr(0, 80);
        EXPECT_TRUE(shown.contains("Generating button: News...")) << shown.toStdString();
        QScrollBar* bar = page.Browser()->verticalScrollBar();
        // The view has followed the log to its end, so the statistics are in sight without
        // scrolling.
        EXPECT_EQ(bar->value(), bar->maximum());
        sheet.PressFinish();
    };
    EXPECT_EQ(RunWizard(), S_OK);
    EXPECT_TRUE(messages_.empty());
    const std::string expected =
        Expected({"Preparing to create the main scene", "Generating button:&nbsp;Home", "Generating button:&nbsp;News"},
                 {true, true, true});
    // This has to be a fatal check: if the log were shorter than the expected start, the substr
    // after it would throw instead of reporting the difference.
    ASSERT_EQ(log_.substr(0, expected.size()), expected);
    EXPECT_EQ(
        log_.substr(expected.size()),
        "<br><font size=\"3\"><b>Statistics-------</b></font><br><font size=\"2\">&nbsp;Total buttons: 2</font><br><br>"
        "<font size=\"2\">When the wizard has finished, choose \"File > Publish...\" to publish the navigation "
        "bar.</font>");
    EXPECT_EQ(host_->placed, 2);
    // The template chosen (the first of the list) is remembered.
    EXPECT_EQ(CProfile(GetWizardProfile().GetPath()).GetProfileString("", "TemplateName"),
              GetWizardSettings().templateName);
    EXPECT_FALSE(GetWizardSettings().templateName.empty());
}

TEST_F(GenerationPage, FailureLeavesOnlyCancelAndTheWizardFails) {
    // The log checked below ends in the failed step for Home, so after the first failure the
    // second button is not tried.
    host_->createResult = E_FAIL;
    atEnd_ = [&](CWizardSheet& sheet, CGenerateFlashPage& page) {
        EXPECT_EQ(page.Result(), 0);
        EXPECT_EQ(page.Outcome()->text(), "Making the navigation bar failed.");
        // Finish is still offered but disabled, so Cancel is the one way out of the page.
        EXPECT_EQ(sheet.WizardButtons(), CWizardSheet::kDisabledFinish);
        EXPECT_FALSE(sheet.FinishButton()->isEnabled());
        EXPECT_FALSE(sheet.NextButton()->isEnabled());
        EXPECT_FALSE(sheet.BackButton()->isEnabled());
        EXPECT_TRUE(sheet.CancelButton()->isEnabled());
        EXPECT_EQ(page.Progress()->maximum(), 30);
        // Two of the three steps are in the log, the scene and the failed button, and the bar
        // stands at 20 of 30.
        EXPECT_EQ(page.Progress()->value(), 20);
        sheet.PressCancel();
    };
    EXPECT_EQ(RunWizard(), E_FAIL);
    EXPECT_EQ(log_, Expected({"Preparing to create the main scene", "Generating button:&nbsp;Home"}, {true, false}));
    ASSERT_EQ(messages_.size(), 2u);  // the error, then the question of Cancel
    EXPECT_EQ(messages_[1], "Do you really want to quit?");
    // The fallback "none" comes back, so a failed run has written no template name to the profile;
    // compare the successful run, which stores it.
    EXPECT_EQ(CProfile(GetWizardProfile().GetPath()).GetProfileString("", "TemplateName", "none"), "none");
}

TEST_F(GenerationPage, ACancelDuringTheButtonsStopsAfterTheCurrentOneAndClosesAfterwards) {
    rows_ = {{"A", "a", ""}, {"B", "b", ""}, {"C", "c", ""}, {"D", "d", ""}};
    bool visibleAfterCancel = false, runningAfterCancel = false;
    host_->onPlaced = [&](int placed) {
        // Acts on the second of four buttons, which leaves two that a stopped generation must not
        // place.
        if (placed != 2) return;
        // Pressed while the generation pumps events after this button.
        QTimer::singleShot(0, [&] {
            ASSERT_NE(sheet_, nullptr);
            sheet_->PressCancel();
            // Noted right after the press: the question has been answered with Ok, yet the sheet
            // is still visible and the generation still running. Closing at once would destroy the
            // page while its code is on the stack.
            visibleAfterCancel = sheet_->isVisible();
            runningAfterCancel = GenerationOf(*sheet_).Running();
        });
    };
    EXPECT_EQ(RunWizard(), E_FAIL);
    EXPECT_TRUE(visibleAfterCancel);
    EXPECT_TRUE(runningAfterCancel);
    EXPECT_EQ(messages_, std::vector<std::string>{"Do you really want to quit?"});
    // B had been placed when Cancel came, so it is completed: two placements, two scripts and a
    // log whose last line has succeeded. C and D do not appear at all.
    EXPECT_EQ(host_->placed, 2);
    EXPECT_EQ(host_->scripts.size(), 2u);
    EXPECT_EQ(log_,
              Expected({"Preparing to create the main scene", "Generating button:&nbsp;A", "Generating button:&nbsp;B"},
                       {true, true, true}));
}

TEST_F(GenerationPage, ACancelDeclinedDuringTheButtonsLetsTheGenerationFinish) {
    host_->onPlaced = [&](int placed) {
        if (placed != 1) return;
        QTimer::singleShot(0, [&] {
            // The question is asked and answered within PressCancel, so the answer is changed just
            // around that call and later messages get Ok again.
            answer_ = QMessageBox::Cancel;
            sheet_->PressCancel();
            answer_ = QMessageBox::Ok;
        });
    };
    atEnd_ = [&](CWizardSheet& sheet, CGenerateFlashPage& page) {
        EXPECT_EQ(page.Result(), 1);
        sheet.PressFinish();
    };
    EXPECT_EQ(RunWizard(), S_OK);
    EXPECT_EQ(host_->placed, 2);
}

// Gives the text the form in which the HTML reader prints it, so the two can be compared as
// strings. Quotes and backslashes get a backslash, and other bytes pass unchanged, so the text
// must hold no control characters.
std::string JsonString(const std::string& text) {
    std::string json = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') json += '\\';
        json += c;
    }
    return json + "\"";
}

TEST_F(WizardWindows, TheLogIsHtmlWhoseCaptionsAreText) {
    // The captions cover what could be mistaken for HTML: a link, a script, an entity, both kinds
    // of quotes and a bare ampersand beside a tag. If "&amp;" were copied into the log as it is,
    // it would read back as a single "&".
    const std::vector<std::string> captions = {"<a href=\"app:/bin/sh\">x</a>", "<script>alert(1)</script>", "&amp;",
                                               "\"double\" 'single'", "関 & <b>"};
    std::vector<NavigationButton> rows;
    for (const std::string& caption : captions) rows.push_back({caption, "http://example.com/", "_blank"});
    auto sheet = NewSheet();
    sheet->show();
    sheet->PressNext();
    AddRows(*sheet, rows);
    sheet->PressNext();
    sheet->PressNext();
    CGenerateFlashPage& page = GenerationOf(*sheet);
    (void)QTest::qWaitFor([&] { return page.Result() != 0; }, test_support::ScaledMs(2000));
    ASSERT_EQ(page.Result(), 1);
    // The view shows the captions as typed.
    const QString shown = page.Browser()->toPlainText();
    for (const std::string& caption : captions)
        EXPECT_TRUE(shown.contains(QString::fromStdString(caption))) << caption;

    const fs::path readers = test_support::NodeReaders();
    if (readers.empty()) TESSEL_MISSING_TOOL("npm parse5 (tests/support/node)");
    const std::string file = WriteFile("log.html", page.Log());
    // Error output is merged into the normal output, so that the failure message below carries
    // what the reader complained about.
    const auto parsed = test_support::RunCommand("node " + test_support::ShellQuote(readers / "html.mjs") + " " +
                                                 test_support::ShellQuote(file) + " 2>&1");
    ASSERT_EQ(parsed.status, 0) << parsed.output;
    std::vector<std::string> texts;
    std::set<std::string> elements;
    std::istringstream lines(parsed.output);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_FALSE(line.starts_with("error ")) << line;
        // Each output line begins with its kind: the 8 characters of "element " or the 5 of "text
        // " are cut off, and the rest is kept.
        if (line.starts_with("element ")) elements.insert(line.substr(8));
        if (line.starts_with("text ")) texts.push_back(line.substr(5));
    }
    // These are the tags of the log's own layout. An "a" or "script" in the set would mean that a
    // caption had become markup.
    EXPECT_EQ(elements, (std::set<std::string>{"font", "b", "br"}));
    for (const std::string& caption : captions) {
        // The &nbsp; entities of the log come back from the parser as U+00A0, so the expected line
        // has those characters where the log's source has the entities.
        const std::string line = JsonString("\u00a0\u00a0Generating button:\u00a0" + caption + "...");
        EXPECT_NE(std::find(texts.begin(), texts.end(), line), texts.end()) << line << "\n" << parsed.output;
    }
}

// Stands in for the desktop's handler of web links: records every address
// handed to it.
class LinkRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<std::string> urls;
public slots:
    // Called by Qt through the name "Open" given at registration, so it has to remain a slot that
    // takes a QUrl.
    void Open(const QUrl& url) { urls.push_back(url.toString().toStdString()); }
};

TEST_F(WizardWindows, TheLogViewOpensOnlyWebLinksAndIgnoresF5AndItsMenu) {
    // Every scheme the cases name has a handler, so that one let through by
    // mistake is recorded too instead of reaching the desktop.
    const QStringList schemes = {"http", "https", "app", "file", "javascript", "mailto"};
    LinkRecorder desktop;
    for (const QString& scheme : schemes) QDesktopServices::setUrlHandler(scheme, &desktop, "Open");
    std::vector<std::string>& opened = desktop.urls;
    struct Case {
        const char* url;
        bool opens;
    };
    // The mix covers schemes in upper case and an address with no scheme at all. The decision must
    // depend on the scheme alone and ignore its case, so "APP:xterm" is refused while the "HTTPS:"
    // address opens.
    const Case cases[] = {{"app:/bin/sh", false}, {"APP:xterm", false},         {"file:///etc/passwd", false},
                          {"javascript:alert(1)", false}, {"mailto:a@b.c", false}, {"relative.html", false},
                          {"http://example.com/", true}, {"HTTPS://example.com/a", true}};
    for (const Case& c : cases) EXPECT_EQ(OpenLogLink(QUrl(c.url)), c.opens) << c.url;
    // QUrl turns the scheme into lower case, so the address given with HTTPS is recorded with
    // https.
    EXPECT_EQ(opened, (std::vector<std::string>{"http://example.com/", "https://example.com/a"}));

    // A click on a link in the view is only reported: nothing is followed.
    auto sheet = NewSheet();
    CGenerateFlashPage& page = GenerationOf(*sheet);
    sheet->SetActivePage(CWizardSheet::kGeneratePage);
    CBrowser& view = *page.Browser();
    EXPECT_TRUE(view.IsCreated());
    // The page has already created its view, so a second creation is refused. The placeholder has
    // the page as parent and is freed with it at the latest.
    EXPECT_FALSE(view.CreateFromPlaceholder(new QWidget(&page)));
    opened.clear();
    view.SetBodyHtml("<b>log</b><br>line");
    // Emitting the signal stands in for the click, so the test needs no link at a known place in
    // the view.
    emit view.anchorClicked(QUrl("app:/bin/sh"));
    emit view.anchorClicked(QUrl("http://example.com/"));
    EXPECT_EQ(opened, std::vector<std::string>{"http://example.com/"});
    // With an empty source and openLinks off, the view has not loaded the address itself; the web
    // link reached the desktop handler and the other one went nowhere.
    EXPECT_TRUE(view.source().isEmpty());
    EXPECT_FALSE(view.openLinks());
    // The body was set as text and has no source to be read from again, so a reload would lose it.
    // The text must be unchanged, with the br shown as a line break.
    QTest::keyClick(&view, Qt::Key_F5);
    EXPECT_EQ(view.toPlainText(), "log\nline");
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), view.viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(view.viewport(), &menu);
    // The event is accepted, so it does not travel on to a parent that might open a menu, and no
    // popup has appeared.
    EXPECT_TRUE(menu.isAccepted());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // The handlers are registered for the whole process and point to a local object, so they are
    // removed before the test ends.
    for (const QString& scheme : schemes) QDesktopServices::unsetUrlHandler(scheme);
}

}  // namespace

#include "pages_test.moc"
