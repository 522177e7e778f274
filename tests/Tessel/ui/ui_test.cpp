// Shared windows and drawing under the offscreen platform: menu measures,
// tiling and PNG decoding, the file dialog's memory, the clipboard's MIME
// types, and the shell's dialogs and bars driven by keys and clicks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QListView>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusTipEvent>
#include <QStyleOptionMenuItem>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <csignal>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

#include "Tessel/ui/drawing/drawing.h"
#include "Tessel/ui/dialogs/file_dialog.h"
#include "Tessel/ui/controls/flat_button.h"
#include "Tessel/ui/shell/menu_style.h"
#include "Tessel/ui/dialogs/browser_dialogs.h"
#include "Tessel/ui/core/browser_list.h"
#include "Tessel/ui/dialogs/dlg_progress.h"
#include "Tessel/ui/dialogs/export_dialogs.h"
#include "Tessel/ui/prompts/input_box.h"
#include "Tessel/ui/dialogs/open_url_dlg.h"
#include "Tessel/ui/pages/options_sheet.h"
#include "Tessel/ui/panels/progress_status_bar.h"
#include "Tessel/ui/shell/qt_services.h"
#include "Tessel/ui/shell/splash_wnd.h"
#include "Tessel/model/commands/message_sink.h"
#include "platform/profile.h"
#include "platform/string_table.h"
#include "support/deadline.h"
#include "ui_test_app.h"

namespace fs = std::filesystem;
using test_support::ScaledMs;

namespace {
// Tests call this first so that an application exists before they touch widgets, fonts or the
// clipboard. Qt's qApp is null until an application object is made, so EnsureTestApp has to come
// before the dereference.
QApplication& App() {
    EnsureTestApp();
    return *qApp;
}

// Encodes in memory, so the decoder is fed real PNG bytes without a file. The buffer writes
// straight into the byte array, which must therefore be declared before it and outlive it.
QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A length is cut into whole tiles from offset 0, with the remainder as a shorter last piece. An
// exact multiple leaves no empty piece behind, and a length or a tile of 0 gives no pieces, since
// a tile of 0 could never advance.
TEST(Drawing, TilePiecesAsTable) {
    struct Case {
        int length;
        int tile;
        std::vector<std::pair<int, int>> pieces;
    };
    const Case cases[] = {
        {25, 10, {{0, 10}, {10, 10}, {20, 5}}},
        {7, 10, {{0, 7}}},
        {20, 10, {{0, 10}, {10, 10}}},
        {0, 10, {}},
        {5, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, int>> pieces;
        for (const CTilePiece& piece : TilePieces(c.length, c.tile)) pieces.emplace_back(piece.offset, piece.length);
        EXPECT_EQ(pieces, c.pieces) << c.length << "/" << c.tile;
    }
}

TEST(Drawing, PngDecodesInMemoryPremultiplied) {
    App();
    // The source holds plain, not premultiplied, colours, so the decoder itself has to multiply by
    // alpha. With alpha 128 the integer sums are 200 * 128 / 255 = 100, 100 * 128 / 255 = 50 and
    // 50 * 128 / 255 = 25, rounded down. The opaque white pixel must come through unchanged.
    QImage rgba(2, 1, QImage::Format_ARGB32);
    rgba.setPixel(0, 0, qRgba(200, 100, 50, 128));
    rgba.setPixel(1, 0, qRgba(255, 255, 255, 255));
    QImage decoded = DecodePngPremultiplied(Png(rgba));
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.format(), QImage::Format_ARGB32_Premultiplied);
    // The stored words are read from the scan line itself, so the check sees the premultiplied
    // values exactly as they lie in memory.
    QRgb first = reinterpret_cast<const QRgb*>(decoded.constScanLine(0))[0];
    EXPECT_EQ(qRed(first), 200 * 128 / 255);
    EXPECT_EQ(qGreen(first), 100 * 128 / 255);
    EXPECT_EQ(qBlue(first), 50 * 128 / 255);
    EXPECT_EQ(qAlpha(first), 128);
    EXPECT_EQ(reinterpret_cast<const QRgb*>(decoded.constScanLine(0))[1], qRgba(255, 255, 255, 255));

    // An image without an alpha channel is refused with a null image, even though it is a valid
    // PNG. Bytes that are no PNG and a resource number with nothing behind it end the same way, so
    // callers have one failure to test for.
    QImage rgb(2, 2, QImage::Format_RGB888);
    rgb.fill(Qt::red);
    EXPECT_TRUE(DecodePngPremultiplied(Png(rgb)).isNull());
    EXPECT_TRUE(DecodePngPremultiplied(QByteArray("not a png")).isNull());
    EXPECT_TRUE(LoadPngResource(99999).isNull());
}

TEST(Drawing, TilesTransparentAndGradientPixels) {
    App();
    // The tile is red in columns 0 to 4 and blue in 5 to 9. Across 25 pixels the copies start at
    // 0, 10 and 20, so x = 17 falls on column 7, blue, and x = 22 on column 2 of the cut last
    // copy, red.
    QImage tile(10, 4, QImage::Format_ARGB32);
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 4; ++y) tile.setPixel(x, y, x < 5 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    QImage target(25, 4, QImage::Format_ARGB32);
    target.fill(Qt::black);
    {
        // The painter lives in a block of its own so that it has finished with the image before
        // the pixels are read back.
        QPainter painter(&target);
        TileBitmap(painter, target.rect(), tile, tile.rect(), true);
    }
    EXPECT_EQ(target.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(17, 0), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(22, 0), qRgb(255, 0, 0));  // the piece starts from the tile's start

    QImage magenta(2, 1, QImage::Format_ARGB32);
    magenta.setPixel(0, 0, qRgb(255, 0, 255));
    magenta.setPixel(1, 0, qRgb(0, 255, 0));
    QImage canvas(2, 1, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        // Pixels equal to the key colour are left out: the magenta one lets the white canvas show
        // through, while the green one is copied.
        DrawTransparentBitmap(painter, 0, 0, magenta, qRgb(255, 0, 255));
    }
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(1, 0), qRgb(0, 255, 0));

    QImage gradient(100, 2, QImage::Format_ARGB32);
    {
        QPainter painter(&gradient);
        DrawGradientRect(painter, gradient.rect(), Qt::black, Qt::white, true);
    }
    // The end pixels need not be pure black and white. Over 100 pixels one step is about 2.6
    // levels, so the margin of 8 allows for roughly three pixels of rounding at either end.
    EXPECT_LT(qRed(gradient.pixel(0, 0)), 8);
    EXPECT_GT(qRed(gradient.pixel(99, 0)), 247);
}

TEST(MenuStyle, MeasuresItemsAndSeparators) {
    App();
    CMenuEx style;
    QStyleOptionMenuItem option;
    option.font = QApplication::font();
    option.menuItemType = QStyleOptionMenuItem::Separator;
    // A separator is 10 pixels high whatever contents size is passed in; the 5 given here plays no
    // part.
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_MenuItem, &option, QSize(50, 5), nullptr).height(), 10);
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.text = QStringLiteral("Export Movie...\tCtrl+E");
    QFontMetrics metrics(option.font);
    QSize item = style.sizeFromContents(QStyle::CT_MenuItem, &option, QSize(50, 5), nullptr);
    // The font sets the height only once it is taller than 16 pixels: a font 14 high gives 16 + 9
    // = 25, one 20 high gives 20 + 9 = 29.
    EXPECT_EQ(item.height(), std::max(metrics.height(), 16) + 9);
    // The text is measured in one piece, with the tab and the shortcut in it. The caller's width
    // of 50 does not enter the sum, so a change to any of the paddings in the style has to be
    // repeated here.
    EXPECT_EQ(item.width(), metrics.horizontalAdvance("    ") + 16 + 16 + metrics.horizontalAdvance(option.text) + 4 + 8);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_MenuPanelWidth), 1);
}

class Profiled : public ::testing::Test {
protected:
    // The application comes first, then the folder, then the profile is pointed into it, so what a
    // test stores never reaches the user's own settings. The process id in the name keeps test
    // processes running side by side apart.
    void SetUp() override {
        App();
        folder_ = fs::temp_directory_path() / ("tessel-ui-" + std::to_string(::getpid()));
        fs::create_directories(folder_ / "a");
        fs::create_directories(folder_ / "b");
        GetAppProfile().SetPath(folder_ / "profile.ini");
    }
    // Tests in one process share the same folder name, so it has to be removed after each one;
    // otherwise files and stored settings would carry over into the next.
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(Profiled, FileDialogsRememberFilterAndFolderByName) {
    // The input is a run of label and pattern pairs split by bars and closed by a double bar. Each
    // pair becomes one Qt name filter, so the position in the result is the filter index that the
    // dialogs store.
    EXPECT_EQ(CFileDialogEx::ToNameFilters("Flash Movie (*.swf)|*.swf|AVI movie (*.avi)|*.avi||"),
              (QStringList{"Flash Movie (*.swf)", "AVI movie (*.avi)"}));
    // A label without brackets gets them from the pattern half, with the semicolons turned into
    // spaces as Qt expects.
    EXPECT_EQ(CFileDialogEx::ToNameFilters("Pictures|*.png;*.jpg||"), QStringList{"Pictures (*.png *.jpg)"});
    // The dialog matches what the brackets hold: the pattern half, spaced.
    EXPECT_EQ(CFileDialogEx::ToNameFilters("Audio Files (*.wav;*.mp3)|*.wav;*.mp3|Vector (*.wmf)|*.wmf;*.ai|"
                                           "All Files (*.*)|*.*||"),
              (QStringList{"Audio Files (*.wav *.mp3)", "Vector (*.wmf *.ai)", "All Files (*)"}));
    // The extension comes from the first pattern in the brackets, so "*.png *.jpg" gives png.
    // Where that pattern names no single extension, because of a wildcard, a missing closing
    // bracket or an empty filter, the fallback passed as second argument is returned.
    const struct {
        const char* filter;
        const char* extension;
    } extensions[] = {{"Animated GIF (*.gif)", "gif"}, {"Pictures (*.png *.jpg)", "png"}, {"All Files (*.*)", "swf"},
                      {"Any (*)", "swf"}, {"Parts (*.z?s)", "swf"}, {"Broken (*.gif", "swf"}, {"", "swf"}};
    for (const auto& e : extensions) EXPECT_EQ(CFileDialogEx::FilterExtension(e.filter, "swf"), e.extension) << e.filter;
    {
        CFileDialogEx dialog("Export", false, "swf", "Flash Movie (*.swf)|*.swf|AVI movie (*.avi)|*.avi||", "x", nullptr);
        // movie.avi is never created: a path that is not an existing folder is stored as its
        // parent, here the folder "a". The index counts from 0, so 1 is the AVI filter.
        dialog.StoreChoice((folder_ / "a" / "movie.avi").string(), 1);
    }
    {
        // A folder itself is stored as it is.
        CFileDialogEx dialog("Open", true, "zva", "Tavisto Document (*.zva)|*.zva||", "", nullptr);
        dialog.StoreChoice((folder_ / "b").string(), 0);
    }
    CProfile& profile = GetAppProfile();
    // The dialog's name is part of the profile section, which keeps the Export and Open choices
    // apart. The default of -1 cannot be mistaken for a stored index, so a value that was never
    // written would fail here.
    EXPECT_EQ(profile.GetProfileInt("File Dialogs\\Export", "Filter Index", -1), 1);
    EXPECT_EQ(profile.GetProfileString("File Dialogs\\Export", "Last Path"), (folder_ / "a").string());
    EXPECT_EQ(profile.GetProfileString("File Dialogs\\Open", "Last Path"), (folder_ / "b").string());
    // A new dialog of the same name must start from what the first one stored: filter 1 and the
    // folder "a", although it is given neither.
    CFileDialogEx again("Export", false, "swf", "Flash Movie (*.swf)|*.swf|AVI movie (*.avi)|*.avi||", "", nullptr);
    EXPECT_EQ(again.selectedNameFilter(), "AVI movie (*.avi)");
    EXPECT_EQ(again.directory().absolutePath().toStdString(), (folder_ / "a").string());
}

TEST_F(Profiled, FileDialogDetailsShowSizesTypesAndDatesWhole) {
    App();
    std::ofstream(folder_ / "a" / "picture.png", std::ios::binary) << std::string(16 * 1024 + 300, 'x');
    // The folder is written before the dialog is made, because the dialog takes its starting
    // folder from the profile when it is constructed.
    GetAppProfile().WriteProfileString("File Dialogs\\Open", "Last Path", (folder_ / "a").string());
    CFileDialogEx dialog("Open", true, "png", "Pictures (*.png)|*.png||", "", nullptr);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.resize(620, 400);
    dialog.show();
    // The view is looked up by the object name it has inside Qt's own file dialog. The assertion
    // stops the test before a null pointer could be used.
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    int row = -1;
    // Qt's file system model fills in from another thread, so the row may appear late and its
    // details later still. The row is searched again on each pass because sorting can move it, and
    // the wait ends once the date in column 3 has text.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < view->model()->rowCount(root); ++r)
            if (view->model()->index(r, 0, root).data().toString() == "picture.png") row = r;
        return row >= 0 && !view->model()->index(row, 3, root).data().toString().isEmpty();
    }, ScaledMs(5000)));
    // Lets resizes and layout still waiting in the queue take effect before the columns are
    // measured.
    QCoreApplication::processEvents();
    // What a cell has room for: its width less the text margins of the style.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    // Columns 1 to 3 hold size, type and date. Eliding to the room available returns the text
    // unchanged only if it fits whole. With a style metric of 2 the margin is 3, so a section of
    // 100 pixels leaves room for 94.
    for (int column = 1; column <= 3; ++column) {
        const QString text = view->model()->index(row, column, view->rootIndex()).data().toString();
        const int room = view->header()->sectionSize(column) - 2 * margin;
        EXPECT_EQ(view->fontMetrics().elidedText(text, Qt::ElideRight, room), text)
            << "column " << column << " cuts '" << text.toStdString() << "' to " << room << " pixels";
    }
    EXPECT_GT(view->header()->sectionSize(0), 100) << "the name keeps the room left";
}

// The files the export dialog lists in its folder, sorted, once they are
// the expected ones and have stayed so for a moment, or as they stand when
// the time is up. The dialog's model reads the folder and applies a new
// type's filter later, in steps: a list that has stayed still for a while
// may still be an old one on a busy machine.
QStringList ListedFiles(QFileDialog& dialog, const QStringList& expected) {
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    // A gtest ASSERT can only be used in a function returning void, so the failure is recorded
    // here and an empty list returned instead.
    EXPECT_NE(view, nullptr);
    if (!view) return {};
    // Rows the view hides are left out, so the result is what a user would see. The root index is
    // fetched on each call because it can change while the folder loads. Sorting frees the
    // comparison from the view's order.
    const auto listed = [view] {
        QStringList names;
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row)
            if (!view->isRowHidden(row)) names << view->model()->index(row, 0, root).data().toString();
        names.sort();
        return names;
    };
    QStringList names = listed();
    QElapsedTimer unchanged;
    unchanged.start();
    (void)QTest::qWaitFor([&] {
        // Any change restarts the clock, so success needs the expected list to have stood for 100
        // ms without a break. If the time runs out, the latest list is returned and the caller's
        // comparison shows what was there instead.
        QStringList now = listed();
        if (now != names) {
            names = std::move(now);
            unchanged.restart();
            return false;
        }
        return names == expected && unchanged.elapsed() >= ScaledMs(100);
    }, ScaledMs(10000));
    return names;
}

TEST_F(Profiled, EachExportTypeListsOnlyItsOwnFiles) {
    App();
    // One file for each export type, all with the same base name, so a list that shows a wrong
    // file can only come from the filter.
    for (const char* name : {"movie.swf", "movie.avi", "movie.gif"}) std::ofstream(folder_ / "a" / name) << "x";
    GetAppProfile().WriteProfileString("File Dialogs\\Export", "Last Path", (folder_ / "a").string());
    // This dialog is made before a filter index is stored, so it does not start from the
    // remembered type; the second dialog, made after the index is written, does.
    CDlgExport dialog("Export", "swf", "movie", LoadStringId(510), nullptr);
    dialog.show();
    const QStringList filters = dialog.nameFilters();
    // The indexes used below, up to filters[2] and expected[2], rely on there being exactly three
    // types, in the order SWF, AVI, GIF.
    ASSERT_EQ(filters.size(), 3);
    const QStringList expected[] = {{"movie.swf"}, {"movie.avi"}, {"movie.gif"}};
    {
        // The type chosen last time is the one the dialog opens with.
        GetAppProfile().WriteProfileInt("File Dialogs\\Export", "Filter Index", 2);
        CDlgExport again("Export", "swf", "movie", LoadStringId(510), nullptr);
        again.show();
        EXPECT_EQ(again.selectedNameFilter(), filters[2]);
        EXPECT_EQ(ListedFiles(again, expected[2]), expected[2]);
        // The name typed without an extension is a GIF file.
        EXPECT_EQ(again.GetPathName(), (folder_ / "a" / "movie.gif").string());
    }
    // The type chosen as the user does, in the dialog's type box.
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    // The order visits each type and then returns to GIF, so that a type is also chosen again
    // after others have been active, when an old list could still be showing.
    for (int i : {2, 1, 0, 2}) {
        // Setting the index from code does not emit the signals Qt sends for a user's choice, so
        // both forms of it, by index and by text, are emitted by hand.
        types->setCurrentIndex(i);
        emit types->activated(i);
        emit types->textActivated(types->itemText(i));
        EXPECT_EQ(ListedFiles(dialog, expected[i]), expected[i]) << filters[i].toStdString();
        // The name was given as "movie" without an extension, so the path has to take its ending
        // from the type just chosen.
        EXPECT_EQ(dialog.GetPathName(), (folder_ / "a" / expected[i][0].toStdString()).string());
    }
}

TEST(Clipboard, PrivateFormatsTravelAsMimeTypes) {
    App();
    // The private name is put in lower case, its dots and spaces become hyphens, and it goes
    // behind a fixed prefix. The standard text format is an exception and maps to plain text, so
    // other programs can read it.
    EXPECT_EQ(CQtClipboardTransport::MimeType("Vandrel.Tavisto.Bkgnd Scene"), "application/x-tavisto-vandrel-tavisto-bkgnd-scene");
    EXPECT_EQ(CQtClipboardTransport::MimeType("CF_TEXT"), "text/plain");
    CQtClipboardTransport clipboard;
    // The text block carries its closing zero byte, and the read below expects it back: the round
    // trip must not trim it.
    std::vector<NamedClipboardBlock> blocks = {{"Vandrel.Tavisto.Scene", {1, 2, 3}}, {"CF_TEXT", {'h', 'i', 0}}};
    ASSERT_TRUE(clipboard.SetBlocks(blocks));
    EXPECT_TRUE(clipboard.IsFormatAvailable("Vandrel.Tavisto.Scene"));
    EXPECT_FALSE(clipboard.IsFormatAvailable("Vandrel.Tavisto.Sound"));
    std::vector<std::uint8_t> data;
    ASSERT_TRUE(clipboard.GetData("Vandrel.Tavisto.Scene", data));
    EXPECT_EQ(data, (std::vector<std::uint8_t>{1, 2, 3}));
    ASSERT_TRUE(clipboard.GetData("CF_TEXT", data));
    EXPECT_EQ(data, (std::vector<std::uint8_t>{'h', 'i', 0}));
    // Asking for a format that was never put there reports failure through the return value,
    // matching what IsFormatAvailable says about it.
    EXPECT_FALSE(clipboard.GetData("Vandrel.Tavisto.Sound", data));
}

TEST(ProgressDialog, AWorkerDrivesItWhileTheEventLoopRuns) {
    App();
    for (int result : {CDlgProgress::kCompleted, CDlgProgress::kStopped}) {
        // The dialog and the flag are made anew for each result and declared before the worker,
        // which holds references to them; they must stay alive until the join.
        CDlgProgressWnd dialog(nullptr, "Export", "Exporting");
        std::atomic<bool> cancel{false};
        std::thread worker([&] {
            // The thread starts before RunModal does, so the worker first waits for the dialog to
            // be ready. The calls after it come from the worker while the window thread runs the
            // event loop, and they must all have landed by the time RunModal returns.
            dialog.WaitReady();
            dialog.SetText("Writing");
            // Above the range on purpose: 150 is held at 100, which the bar's value shows at the
            // end.
            dialog.SetPercent(150);
            dialog.SetCancelFlag(&cancel);
            dialog.SetCancelFlag(nullptr);
            dialog.PostEndDialog(result);
        });
        EXPECT_EQ(dialog.RunModal(), result);
        worker.join();
        EXPECT_FALSE(cancel);
        EXPECT_EQ(dialog.GetBar()->value(), 100);
        EXPECT_EQ(dialog.GetPrompt()->text(), "Writing");
    }
}

TEST(ProgressDialog, KeysCancelAndPercentRules) {
    App();
    CDlgProgressWnd dialog(nullptr, "Export", "Exporting");
    std::atomic<bool> cancel{false};
    // The two threads take turns through this counter. At 1 the percentages have been sent, at 2
    // the window thread has checked the dialog without a cancel flag, and at 3 the flag is in
    // place so Escape can be tried. Changing one side's order without the other would leave a
    // thread spinning.
    std::atomic<int> step{0};
    std::thread worker([&] {
        dialog.WaitReady();
        // Both calls are held at 100, and the second changes nothing, so it must not count as an
        // update. The fall to 40 does count, which shows that progress may also go backwards.
        dialog.SetPercent(250);
        dialog.SetPercent(250);
        dialog.SetPercent(40);
        step = 1;
        while (step != 2) std::this_thread::yield();
        dialog.SetCancelFlag(&cancel);
        step = 3;
        while (!cancel) std::this_thread::yield();
        dialog.PostEndDialog(CDlgProgress::kStopped);
    });
    // The callback runs on the window thread from inside RunModal's event loop, which is what
    // allows it to press keys in a dialog that is already running.
    QTimer::singleShot(0, [&] {
        while (step != 1) QCoreApplication::processEvents();
        // One more pass after the step is seen, so that updates the worker queued just before it
        // are taken in before the bar is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.GetBar()->value(), 40);
        EXPECT_EQ(dialog.GetBarUpdates(), 2);  // 100 once, then 40
        // Enter and Cancel without a flag leave it open.
        QTest::keyClick(&dialog, Qt::Key_Return);
        QTest::mouseClick(dialog.GetCancelButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(cancel);
        step = 2;
        while (step != 3) std::this_thread::yield();
        QCoreApplication::processEvents();
        // With a flag installed, Escape must set it. The worker's last loop leaves on nothing
        // else, so a lost key press would keep the dialog open.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(dialog.RunModal(), CDlgProgress::kStopped);
    worker.join();
    EXPECT_TRUE(cancel);
}

TEST(ProgressDialog, AWaitingWorkerIsReleasedByCancel) {
    App();
    // The dialog never runs: Cancel still ends the worker's wait.
    CDlgProgressWnd dialog(nullptr, "Export", "Exporting");
    std::atomic<bool> cancel{false};
    dialog.SetCancelFlag(&cancel);
    std::thread worker([&] { dialog.WaitReady(); });
    // The worker may reach its wait before or after this call; either way Cancel has to release
    // it, or the join would never return.
    dialog.PressCancel();
    worker.join();
    EXPECT_TRUE(cancel);
}

// Notes when the watched window first shows, in milliseconds of the clock.
class ShowSpy : public QObject {
public:
    explicit ShowSpy(const QElapsedTimer& clock) : m_clock(clock) {}
    // Records the first Show alone and passes the event on, so the dialog behaves as it would
    // without the spy.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && shownAt < 0) shownAt = m_clock.elapsed();
        return QObject::eventFilter(watched, event);
    }
    qint64 shownAt = -1;

private:
    // Held by reference, so restarting the test's clock also moves the zero point of the time
    // recorded here. The clock has to outlive the spy.
    const QElapsedTimer& m_clock;
};

TEST(ProgressDialog, WorkRunsOffTheWindowThreadAndShowsTheDialogOnlyWhenLong) {
    App();
    QElapsedTimer clock;
    clock.start();
    ShowSpy spy(clock);
    CDlgProgressWnd* made = nullptr;
    // The factory hangs the spy on the dialog before handing it over. Ownership goes to the
    // caller, so the raw pointer kept in "made" is good only while that caller keeps the dialog.
    // The lambda refers to locals of this test, which is why the factory is reset at the end.
    SetProgressDialogFactory([&](void* parent, const std::string& title, const std::string& text) {
        auto dialog = std::make_unique<CDlgProgressWnd>(static_cast<QWidget*>(parent), title, text);
        dialog->installEventFilter(&spy);
        made = dialog.get();
        return std::unique_ptr<CDlgProgress>(std::move(dialog));
    });
    std::atomic<bool> cancel{false};

    // Short work ends without the dialog showing.
    std::thread::id worker;
    // The work notes the thread it ran on; a different id from this one proves that it left the
    // window thread.
    EXPECT_TRUE(RunWithProgress(nullptr, "Import", "Converting", cancel, [&] { worker = std::this_thread::get_id(); }));
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(spy.shownAt, -1);

    // Long work: the dialog shows after the delay, busy; the window thread
    // runs its timers all along; Cancel, pressed once the dialog has been
    // up a while, reaches the work and the run reports it stopped.
    QTimer ticker;
    // The largest time between two ticks of a 10 ms timer tells how long the window thread was
    // ever kept from its events.
    qint64 last = -1, longestGap = 0, cancelledAt = -1;
    int ticksShown = 0;
    bool busy = false;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (last >= 0) longestGap = std::max(longestGap, now - last);
        last = now;
        // The order of these checks matters. Until the spy has seen a dialog, "made" may still
        // point at one from the finished short run, so it must not be looked at; after the cancel
        // nothing more is to be pressed.
        if (spy.shownAt < 0 || cancelledAt >= 0 || !made || !made->isVisible()) return;
        // A maximum of 0 is how Qt's progress bar is put in its busy state, without a percentage.
        busy = made->GetBar()->maximum() == 0;
        // Thirty ticks of 10 ms are about 0.3 s of visible dialog. The time is taken before the
        // click so that the delay measured later includes the handling of the click itself.
        if (++ticksShown == 30) {
            cancelledAt = now;
            QTest::mouseClick(made->GetCancelButton(), Qt::LeftButton);
        }
    });
    ticker.start(10);
    // Times from here on count from the start of the long run, so the moment the dialog shows can
    // be compared directly with the delay.
    clock.restart();
    last = -1;
    bool workSawCancel = false;
    const bool finished = RunWithProgress(nullptr, "Import", "Converting", cancel, [&] {
        // The work normally ends through the cancel flag. The limit turns a Cancel that never
        // arrives into a failed check instead of a test that hangs.
        const auto end = std::chrono::steady_clock::now() + test_support::Scaled(std::chrono::seconds(20));
        while (!cancel.load() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
        workSawCancel = cancel.load();
    });
    const qint64 endedAt = clock.elapsed();
    ticker.stop();
    EXPECT_FALSE(finished);
    EXPECT_TRUE(workSawCancel);
    EXPECT_TRUE(busy);
    // The lower bound leaves 20 ms of slack because Qt's ordinary timers may fire slightly early.
    // The upper bounds are scaled for slow machines.
    EXPECT_GE(spy.shownAt, kProgressShowDelayMs - 20);
    EXPECT_LE(spy.shownAt, test_support::ScaledMs(500));
    ASSERT_GE(cancelledAt, 0);
    EXPECT_LE(endedAt - cancelledAt, test_support::ScaledMs(300));
    EXPECT_LE(longestGap, test_support::ScaledMs(300)) << "the window thread stalled";

    // What the work throws comes back on the calling thread.
    cancel = false;
    EXPECT_THROW(RunWithProgress(nullptr, "Import", "Converting", cancel, [] { throw std::runtime_error("bad"); }),
                 std::runtime_error);
    SetProgressDialogFactory(nullptr);
}

TEST(InputBox, EnterEscapeAndValidator) {
    App();
    // Static because the validator is a plain function pointer, and a lambda that captures
    // anything cannot become one.
    static int calls = 0;
    auto refuseEmpty = [](int user, const char* text) -> int {
        ++calls;
        EXPECT_EQ(user, 7);
        // For empty text 0x100 is returned: not zero as an int, but its low byte is 0, so Enter is
        // refused. For other text it is 0x101 with a low byte of 1, which accepts.
        return text[0] != 0 ? 0x100 | 1 : 0x100;  // only the low byte counts
    };
    // The caption and the prompt are given as string numbers. 99999 has no string, so the prompt
    // stays empty; the 7 is handed through to the validator.
    CInputBox box(nullptr, 392, 99999, "old", refuseEmpty, 7);
    EXPECT_EQ(box.windowTitle(), "Rename Effect Settings");
    EXPECT_EQ(box.GetPrompt()->text(), "");
    EXPECT_EQ(box.GetEdit()->text(), "old");
    // Queued before exec, the callback runs inside the box's own event loop. The first Enter meets
    // an empty text and leaves the box open, the second closes it. Two calls in total show that
    // the validator is asked on Enter and not while typing.
    QTimer::singleShot(0, [&] {
        box.GetEdit()->clear();
        QTest::keyClick(box.GetEdit(), Qt::Key_Return);
        EXPECT_TRUE(box.isVisible());
        QTest::keyClicks(box.GetEdit(), "new name");
        QTest::keyClick(box.GetEdit(), Qt::Key_Return);
    });
    EXPECT_EQ(box.exec(), QDialog::Accepted);
    EXPECT_EQ(box.GetText(), "new name");
    EXPECT_EQ(calls, 2);

    std::string result = "untouched";
    QTimer::singleShot(0, [] {
        // ShowInputBox makes its box itself, so the test has to reach it through the active modal
        // widget. After Escape the call returns 0 and the caller's string stays as it was.
        QWidget* active = QApplication::activeModalWidget();
        ASSERT_NE(active, nullptr);
        QTest::keyClick(active, Qt::Key_Escape);
    });
    EXPECT_EQ(ShowInputBox("Caption", "Prompt", "text", &result), 0);
    EXPECT_EQ(result, "untouched");
}

TEST(StatusBar, ProgressClampsAndSitsOverTheFirstPane) {
    App();
    // The bar sits 2 pixels in from each edge and is at most 200 wide. A 600 pixel pane gives 200,
    // a 150 pixel one gives 150 - 4 = 146; the height is 22 - 4 = 18 in both cases.
    EXPECT_EQ(CProgressStatusBar::ProgressRect(QRect(0, 0, 600, 22)), QRect(2, 2, 200, 18));
    EXPECT_EQ(CProgressStatusBar::ProgressRect(QRect(0, 0, 150, 22)), QRect(2, 2, 146, 18));
    CProgressStatusBar bar;
    bar.resize(500, 24);
    bar.show();
    bar.BeginProgress();
    EXPECT_TRUE(bar.GetProgressBar()->isVisible());
    EXPECT_EQ(bar.GetProgressBar()->geometry(), QRect(2, 2, 200, 20));
    bar.SetProgress(150);
    EXPECT_EQ(bar.GetProgressBar()->value(), 100);
    bar.SetProgress(-5);
    EXPECT_EQ(bar.GetProgressBar()->value(), 0);
    bar.EndProgress();
    EXPECT_FALSE(bar.GetProgressBar()->isVisible());
    // With the progress bar hidden, the idle prompt beneath it must be what the status bar shows
    // again.
    EXPECT_EQ(bar.currentMessage(), "For Help, press F1");
}

TEST(StatusBar, TheIdlePromptComesBackWhenAPromptGoes) {
    App();
    QMainWindow frame;
    auto* bar = new CProgressStatusBar(&frame);
    frame.setStatusBar(bar);
    frame.show();
    const QString idle = "For Help, press F1";
    EXPECT_EQ(bar->currentMessage(), idle);
    // A menu item's tip while the pointer is on it, and the empty tip the
    // frame gets when it leaves.
    QStatusTipEvent tip("Undo the last action");
    // The main window turns a status tip into a message on its own status bar, and sendEvent
    // returns only after that, so the text can be checked at once.
    QApplication::sendEvent(&frame, &tip);
    EXPECT_EQ(bar->currentMessage(), "Undo the last action");
    // Braces are needed here: with round brackets the line would declare a function instead of an
    // event.
    QStatusTipEvent gone{QString()};
    QApplication::sendEvent(&frame, &gone);
    EXPECT_EQ(bar->currentMessage(), idle);
    // A message shown for a while.
    bar->showMessage("Saved", 20);
    EXPECT_EQ(bar->currentMessage(), "Saved");
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->currentMessage() == idle; }, ScaledMs(2000)));
    bar->clearMessage();
    EXPECT_EQ(bar->currentMessage(), idle);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    // Returning false lets the paint go ahead, so counting does not change what is drawn.
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Steps a progress bar as a long load does, without the event loop, and
// checks every step against the bar's tenth of a second, whatever the
// machine's pace: a step painted at once comes at least 100 ms after the
// last step painted at once (timed from before that step: no less than the
// bar's own clock), and a step held off less than 100 ms after it (timed
// from after that step: no more than the bar's own clock).
class ProgressSteps {
public:
    // The bar's own clock starts somewhere inside BeginProgress, so one timer is started before it
    // and one after, to bracket it. The counter is installed last, which leaves paints from the
    // start out of the count.
    explicit ProgressSteps(CProgressStatusBar& bar) : m_bar(bar) {
        m_before.start();
        m_bar.BeginProgress();
        m_after.start();
        m_bar.GetProgressBar()->installEventFilter(&m_counter);
    }
    void Step(int percent) {
        // Read before the call, so it can never exceed what the bar's clock says. If the bar marks
        // its paint at 5 ms and this timer starts at 6, a step held off at 104 reads 98 here and
        // 99 on the bar.
        const qint64 sinceAfter = m_after.elapsed();
        QElapsedTimer call;
        call.start();
        const int paints = m_counter.paints;
        m_bar.SetProgress(percent);
        EXPECT_EQ(m_bar.GetProgressBar()->value(), percent);
        // No events are processed inside this method, so a paint counted by now happened within
        // SetProgress itself, not later from the queue.
        if (m_counter.paints > paints) {
            EXPECT_GE(m_before.elapsed(), 100) << "painted at once within a tenth of a second of the last";
            // The bracket moves to the paint just made: the timer started before the call becomes
            // the early edge and a fresh one the late edge. A step held off leaves both alone,
            // because the bar goes on counting from its last paint.
            m_before = call;
            m_after.start();
            ++atOnce;
            lastHeldOff = false;
        } else {
            EXPECT_LT(sinceAfter, 100) << "held off a tenth of a second after the last paint";
            ++heldOff;
            lastHeldOff = true;
        }
    }
    int Paints() const { return m_counter.paints; }

    int atOnce = 0, heldOff = 0;
    bool lastHeldOff = false;

private:
    CProgressStatusBar& m_bar;
    // Declared in the test after the bar, this object goes first, and Qt drops the event filter
    // when the counter is destroyed.
    PaintCounter m_counter;
    QElapsedTimer m_before, m_after;
};

TEST(StatusBar, ProgressIsPaintedAtOnceAtMostTenTimesASecond) {
    App();
    CProgressStatusBar bar;
    bar.resize(500, 24);
    bar.show();
    // Gets the paints due from showing the bar out of the queue before the steps are counted.
    QApplication::processEvents();
    ProgressSteps steps(bar);
    // A load's steps in quick succession: the bar takes each value, and the
    // event loop paints the last one. (Each step moves the bar by a tenth:
    // Qt's bar repaints at once only a change of more than a chunk of its
    // groove, so a step due to be painted at once always is.)
    for (int percent = 10; percent <= 70; percent += 10) steps.Step(percent);
    EXPECT_GE(steps.heldOff, 1);
    const int before = steps.Paints();
    // A further paint can be demanded only if the last step was held off; if it was painted at
    // once, nothing need be waiting in the queue.
    const bool waiting = steps.lastHeldOff;
    QApplication::processEvents();
    if (waiting) EXPECT_GT(steps.Paints(), before) << "the event loop paints the value held off";
    // Steps of a long load without the event loop: after a tenth of a second
    // without a paint, a step is painted at once (both values are a tenth or
    // more past every value painted before).
    const int atOnce = steps.atOnce;
    QElapsedTimer waited;
    waited.start();
    int percent = 80;
    // Ends at the first step painted at once, or fails after the time limit. The values swap
    // between 80 and 90 so that each step is a real change, and the 1 ms sleep lets time pass
    // without running any events.
    while (steps.atOnce == atOnce && waited.elapsed() < ScaledMs(5000)) {
        steps.Step(percent);
        percent = percent == 80 ? 90 : 80;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GT(steps.atOnce, atOnce);
    bar.EndProgress();
}

TEST(Splash, NeedsItsPicture) {
    App();
    // The picture lives in the program's resources, which this test lacks.
    CSplashWnd splash;
    // Without a picture both ways of showing the splash report failure, by false and by null.
    // Closing is then called with no splash up, as a caller that ignores the failure would do.
    EXPECT_FALSE(splash.Show());
    EXPECT_EQ(ShowSplashWnd(), nullptr);
    CloseSplashWnd();
}

TEST_F(Profiled, OptionsSheetStoresOnOkOnly) {
    // The options live outside the fixture, so any left from an earlier test are dropped before
    // this profile is filled, and again at the end so that nothing from it stays behind.
    FreeAppOptions();
    CProfile& profile = GetAppProfile();
    profile.WriteProfileString("options", "Class Path", "/a;/b;/c;");
    {
        COptionsSheet sheet(105, nullptr);
        EXPECT_EQ(sheet.windowTitle(), "Options");
        EXPECT_NE(sheet.GetPage(COptionsSheet::kGeneral), nullptr);
        // A page is made when it is first activated: the sheet opens with General in place and
        // Design still null. A page must therefore be activated before its controls are looked up.
        EXPECT_EQ(sheet.GetPage(COptionsSheet::kDesign), nullptr);
        sheet.SetActivePage(COptionsSheet::kDesign);
        QWidget* design = sheet.GetPage(COptionsSheet::kDesign);
        // The controls are found by object names, which are their numbers as text.
        auto* border = design->findChild<QCheckBox*>("1310");
        auto* tips = design->findChild<QCheckBox*>("1308");
        auto* center = design->findChild<QCheckBox*>("1309");
        border->setChecked(false);
        // The click clears box 1308, and box 1309, which depends on it, must be disabled as a
        // result.
        tips->click();
        EXPECT_FALSE(center->isEnabled());
        sheet.SetActivePage(COptionsSheet::kGeneral);
        sheet.GetPage(COptionsSheet::kGeneral)->findChild<QCheckBox*>("1674")->setChecked(true);
        // Changes were made on two pages, and Cancel must drop both: the border option keeps its
        // value and the loop setting is still absent from the profile.
        sheet.reject();
    }
    EXPECT_TRUE(GetAppOptions().showCanvasBorder);
    EXPECT_EQ(profile.GetProfileInt("General", "Loop Effect", -1), -1);
    {
        // The sheet opens where it was left.
        COptionsSheet sheet(105, nullptr);
        EXPECT_EQ(sheet.GetTabs()->currentIndex(), COptionsSheet::kGeneral);
        sheet.SetActivePage(COptionsSheet::kActionScript);
        auto* as = static_cast<COptionsPageAS*>(sheet.GetPage(COptionsSheet::kActionScript));
        QListWidget* list = as->GetList();
        // The stored string ends with a semicolon, which must not add an empty fourth entry.
        ASSERT_EQ(list->count(), 3);
        // From /a, /b, /c, removing row 1 leaves /a, /c with row 0 current; removing row 1 again
        // leaves /a. Removing that empties the list, and button 1661 must then be disabled.
        list->setCurrentRow(1);
        as->OnRemovePath();
        EXPECT_EQ(list->currentRow(), 0);
        list->setCurrentRow(1);
        as->OnRemovePath();
        EXPECT_EQ(list->currentRow(), 0);
        as->OnRemovePath();
        EXPECT_EQ(list->count(), 0);
        EXPECT_FALSE(as->findChild<CFlatBitmapButton*>("1661")->isEnabled());
        // Replaces the folder dialog with a fixed answer. Adding it twice keeps both entries, so
        // duplicates are allowed, and the newest one becomes current.
        sheet.SetFolderChooser([](QWidget*, const std::string&) { return std::optional<std::string>("/new"); });
        as->OnAddPath();
        as->OnAddPath();
        EXPECT_EQ(list->currentRow(), 1);
        EXPECT_TRUE(as->findChild<CFlatBitmapButton*>("1664")->isEnabled());
        EXPECT_FALSE(as->findChild<CFlatBitmapButton*>("1665")->isEnabled());

        sheet.SetActivePage(COptionsSheet::kPreview);
        auto* preview = static_cast<COptionsPagePreview*>(sheet.GetPage(COptionsSheet::kPreview));
        EXPECT_EQ(preview->GetList()->item(0)->text(), "System temporary directory");
        EXPECT_FALSE(preview->findChild<QPushButton*>("1030")->isEnabled());
        // Two moves take the first of the three entries as far as it can go, at which point button
        // 1116 has to be disabled, as 1030 was at the start.
        preview->OnMove(1);
        preview->OnMove(1);
        EXPECT_FALSE(preview->findChild<QPushButton*>("1116")->isEnabled());
        preview->findChild<QCheckBox*>("1611")->setChecked(true);
        sheet.accept();
    }
    EXPECT_EQ(GetAppOptions().previewOrder, (std::array<int, 3>{0, 1, 2}));
    EXPECT_TRUE(GetAppOptions().autoHideCaption);
    // The paths are written back in the same form they were read, each followed by a semicolon,
    // the last one too.
    EXPECT_EQ(profile.GetProfileString("options", "Class Path"), "/new;/new;");
    {
        COptionsSheet sheet(105, nullptr);
        EXPECT_EQ(sheet.GetTabs()->currentIndex(), COptionsSheet::kPreview);
    }
    FreeAppOptions();
}

TEST_F(Profiled, BrowserDialogsAddAndDelete) {
    // The detector is passed in, so the result does not depend on the browsers installed on the
    // machine. Detection has to run before the dialog is made, as the dialog is expected to list
    // the find straight away.
    CBrowserList list([] { return std::vector<CDetectedBrowser>{{"Found", "/usr/bin/found"}}; });
    list.DetectBrowsers();
    CDlgExternalBrowsers dialog(list, nullptr);
    EXPECT_EQ(dialog.GetDetectedList()->count(), 1);
    EXPECT_FALSE(dialog.GetDeleteButton()->isEnabled());
    // Stands in for the add dialog with a ready name and path. Delete stays tied to the selection
    // in the customized list and is disabled again when that list is empty.
    dialog.SetAddRunner([](QWidget*) { return std::optional(std::make_pair(std::string("Mine"), std::string("/bin/mine"))); });
    dialog.OnAdd();
    ASSERT_EQ(dialog.GetCustomizedList()->count(), 1);
    dialog.GetCustomizedList()->setCurrentRow(0);
    EXPECT_TRUE(dialog.GetDeleteButton()->isEnabled());
    dialog.OnDelete();
    EXPECT_EQ(dialog.GetCustomizedList()->count(), 0);
    EXPECT_FALSE(dialog.GetDeleteButton()->isEnabled());
    // The entry is gone from the list object itself although the dialog was never accepted: adding
    // and deleting act on it directly.
    EXPECT_EQ(list.GetCustomizedCount(), 0);

    CDlgAddBrowser add;
    // OK needs both a name and a program: it stays disabled with neither, and with the name alone.
    // The chosen path contains a space and must be kept as it is, without quotes.
    EXPECT_FALSE(add.GetOkButton()->isEnabled());
    QTest::keyClicks(add.GetNameEdit(), "Name");
    EXPECT_FALSE(add.GetOkButton()->isEnabled());
    add.SetProgramChooser([](QWidget*) { return std::optional<std::string>("/opt/x y/browser"); });
    add.OnBrowse();
    EXPECT_TRUE(add.GetOkButton()->isEnabled());
    EXPECT_EQ(add.GetPath(), "/opt/x y/browser");
    EXPECT_EQ(add.GetNameEdit()->maxLength(), 255);
}

TEST_F(Profiled, OpenUrlRemembersOnOk) {
    {
        COpenUrlDlg dialog;
        ASSERT_EQ(dialog.GetUrlCombo()->count(), 0);
        EXPECT_EQ(dialog.GetTargetCombo()->count(), 4);
        dialog.GetUrlCombo()->setEditText("  javascript:go(\"x\")  ");
        dialog.GetTargetCombo()->setEditText("myFrame");
        dialog.accept();
        // The spaces around the address are trimmed and the quotes inside it escaped, so that it
        // stays one string in the generated script line. The remembered entry checked below is
        // trimmed as well but keeps its quotes unescaped.
        EXPECT_EQ(dialog.GetGetUrlLine(), "_root.getURL(\"javascript:go(\\\"x\\\")\", \"myFrame\");");
    }
    {
        COpenUrlDlg dialog;
        dialog.GetUrlCombo()->setEditText("http://other");
        // A cancelled dialog must not add its address, so one entry is found afterwards.
        dialog.reject();
    }
    COpenUrlDlg dialog;
    ASSERT_EQ(dialog.GetUrlCombo()->count(), 1);
    EXPECT_EQ(dialog.GetUrlCombo()->itemText(0), "javascript:go(\"x\")");
}

// Keeps the last message instead of showing it.
class LastMessageSink : public IMessageSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType) override { last = text; }
    std::string last;
};

// A browser that refuses to run says why; one that runs, or ends well,
// says nothing; one that cannot be started is refused at once.
TEST_F(Profiled, ABrowserThatFailsToRunIsReportedWithItsReason) {
    App();
    ::setenv("TESSEL_TEMP_HOME", (folder_ / "tmp").c_str(), 1);
    LastMessageSink sink;
    // The sink is a local whose address is handed out, so it has to be withdrawn before the
    // function ends.
    SetMessageSink(&sink);
    auto script = [&](const char* name, const std::string& body) {
        const fs::path path = folder_ / name;
        // The temporary stream closes the file at the end of this statement. That matters because
        // Linux refuses to run a file that is still open for writing.
        std::ofstream(path) << "#!/bin/sh\n" << body;
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    };
    auto pump = [](int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    const std::string refuses =
        script("refuses", "echo 'starting' >&2\necho '[12:34:0.5:ERROR:zygote.cc:103] Running as root without --no-sandbox is not supported.' >&2\nexit 1\n");
    // The watch is long enough for the script to start and end on a busy
    // machine; the wait ends with the message.
    ASSERT_TRUE(StartBrowser(refuses, "http://127.0.0.1:1/page.htm", ScaledMs(3000)));
    (void)QTest::qWaitFor([&] { return !sink.last.empty(); }, ScaledMs(5000));
    // Of the two lines on the error output, the one marked as an error is reported, without its
    // bracketed prefix; the line "starting" is passed over.
    EXPECT_EQ(sink.last, "Failed to open \"" + refuses + "\": Running as root without --no-sandbox is not supported.");

    sink.last.clear();
    const std::string silent = script("silent", "exit 3\n");
    ASSERT_TRUE(StartBrowser(silent, "http://127.0.0.1:1/page.htm", ScaledMs(3000)));
    (void)QTest::qWaitFor([&] { return !sink.last.empty(); }, ScaledMs(5000));
    // With nothing written to the error output, the exit status is given as the reason.
    EXPECT_EQ(sink.last, "Failed to open \"" + silent + "\": it ended with status 3");

    sink.last.clear();
    const fs::path pidFile = folder_ / "running.pid";
    // exec replaces the shell with sleep under the same process id, so the number written to the
    // file is that of the process checked and ended below.
    const std::string runs = script("runs", "echo $$ > '" + pidFile.string() + "'\nexec sleep 30\n");
    const std::string fine = script("fine", "echo 'Opening in existing browser session.' >&2\nexit 0\n");
    ASSERT_TRUE(StartBrowser(runs, "http://127.0.0.1:1/page.htm", ScaledMs(300)));
    ASSERT_TRUE(StartBrowser(fine, "http://127.0.0.1:1/page.htm", ScaledMs(300)));
    // The running one has started once it wrote its id; past both watches,
    // neither was reported.
    pid_t pid = 0;
    (void)QTest::qWaitFor([&] {
        std::ifstream pidIn(pidFile);
        // The file can exist before the number is in it, so the wait goes on until a positive id
        // has been read.
        return bool(pidIn >> pid) && pid > 0;
    }, ScaledMs(5000));
    pump(ScaledMs(800));
    EXPECT_EQ(sink.last, "");
    // Must hold before the calls to kill: an id of 0 would send the signal to the whole process
    // group, this test included. Signal 0 delivers nothing and just asks whether the process
    // exists.
    ASSERT_GT(pid, 0);
    // Still running after the watch: it outlives the watch.
    EXPECT_EQ(::kill(pid, 0), 0);
    ::kill(pid, SIGTERM);

    EXPECT_FALSE(StartBrowser((folder_ / "no such browser").string(), "http://127.0.0.1:1/page.htm"));
    // The error outputs went with their watches.
    for (const auto& entry : fs::recursive_directory_iterator(folder_ / "tmp"))
        EXPECT_NE(entry.path().filename().string().rfind("~browser", 0), 0u) << entry.path();
    SetMessageSink(nullptr);
}

TEST_F(Profiled, ExportAndImportDialogs) {
    CProfile& profile = GetAppProfile();
    {
        CGIFSetupDlg gif(400, 300);
        gif.show();
        QTest::mouseClick(gif.GetWidthEdit(), Qt::LeftButton);
        gif.GetWidthEdit()->setFocus();
        // Focus changes have to be delivered before the typing starts, and again after leaving the
        // field, because the other size is worked out by then.
        QApplication::processEvents();
        gif.GetWidthEdit()->selectAll();
        QTest::keyClicks(gif.GetWidthEdit(), "200");
        gif.GetHeightEdit()->setFocus();
        QApplication::processEvents();
        // With the proportions kept, 200 of 400 halves the width, so the height follows as 300 *
        // 200 / 400 = 150.
        EXPECT_EQ(gif.GetHeightEdit()->text(), "150");
        gif.OnConstrainClicked();
        EXPECT_FALSE(gif.GetChain()->isVisible());
        gif.OnReset();
        // One above the largest size allowed. OK must show the message and store nothing, which
        // the missing Dither value proves; the smallest size, 10, then goes through and everything
        // is stored.
        gif.GetWidthEdit()->setText("4001");
        gif.GetDitherBox()->setChecked(true);
        LastMessageSink sink;
        SetMessageSink(&sink);
        gif.accept();
        EXPECT_EQ(sink.last, "Please enter an integer between 10 and 4000.");
        EXPECT_EQ(profile.GetProfileInt("Export GIF", "Dither", -1), -1);
        gif.GetWidthEdit()->setText("10");
        gif.accept();
        SetMessageSink(nullptr);
        EXPECT_EQ(gif.GetWidth(), 10);
        EXPECT_EQ(profile.GetProfileInt("Export GIF", "Dither", -1), 1);
        EXPECT_EQ(profile.GetProfileInt("Export GIF", "Constrain", -1), 0);
    }
    {
        CImportImageDialog image;
        EXPECT_FALSE(image.GetTiledBox()->isEnabled());
        image.GetFitToMovie()->click();
        EXPECT_TRUE(image.GetTiledBox()->isEnabled());
        image.GetDontShowBox()->setChecked(true);
        // The box is ticked but the dialog cancelled, so the wish not to be asked again must be
        // forgotten.
        image.reject();
        EXPECT_TRUE(CImportImageDialog::ShouldShow());
    }
    {
        CImportSwfDlg swf;
        EXPECT_TRUE(swf.GetParse()->isChecked());
        EXPECT_FALSE(swf.GetAttention()->isEnabled());
        swf.GetWhole()->click();
        EXPECT_TRUE(swf.GetAttention()->isEnabled());
        swf.accept();
        EXPECT_EQ(profile.GetProfileInt("Tips\\Import Image", "Method", -1), 1);
    }
    {
        CDlgExport dialog("Export", "swf", "movie", "Flash Movie (*.swf)|*.swf|AVI movie (*.avi)|*.avi||", nullptr);
        // The dialog is never shown, so isVisible would be false for any child; isHidden tells
        // whether the box itself was hidden.
        EXPECT_FALSE(dialog.GetCompressBox()->isHidden());
        dialog.selectNameFilter("AVI movie (*.avi)");
        // Qt sends this signal when the user picks a filter, not when code selects one, so the
        // test emits it to have the compress box follow.
        emit dialog.filterSelected("AVI movie (*.avi)");
        EXPECT_TRUE(dialog.GetCompressBox()->isHidden());
        dialog.GetCompressBox()->setChecked(false);
        LastMessageSink sink;
        SetMessageSink(&sink);
        // The target's folder does not exist, so it is refused with a message; a file in an
        // existing folder is accepted.
        EXPECT_FALSE(dialog.CheckTarget((folder_ / "missing" / "x.swf").string()));
        EXPECT_NE(sink.last.find("Cannot write"), std::string::npos);
        EXPECT_TRUE(dialog.CheckTarget((folder_ / "a" / "x.swf").string()));
        SetMessageSink(nullptr);
        EXPECT_EQ(profile.GetProfileInt("Export", "Compress", -1), 0);
    }
}

// A parse on a thread of its own, as the resource cache runs it: -1, then
// values until it is done (or told to stop), then -2.
class FakeSwfParse : public ISwfParseJob {
public:
    int steps = 5;          // values before the end; 0: until told to stop
    bool succeeds = true;
    std::string error;
    bool caching = false;
    std::string started;
    // Destroying a thread that can still be joined ends the program, so a run that was never
    // finished through FinishImport is waited for here.
    ~FakeSwfParse() override {
        if (worker.joinable()) worker.join();
    }
    void SetCachingEnabled(bool enabled) override { caching = enabled; }
    void SetProgressCallback(std::function<bool(int)> callback) override { report = std::move(callback); }
    // The callback must be set beforehand, because the new thread calls it at once with -1.
    void StartImport(const std::string& path) override {
        started = path;
        worker = std::thread([this] {
            report(-1);
            bool going = true;
            // With five steps the values are 40, 80, 120, 160 and 200. With steps at 0 the loop
            // runs until the callback returns false; the count of 100000 with 1 ms sleeps is a
            // last limit so that a missed stop still ends.
            for (int i = 0; going && (steps == 0 ? i < 100000 : i < steps); ++i) {
                going = report(std::min(200, (i + 1) * 40));
                if (steps == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            stopped = !going;
            report(-2);
        });
    }
    bool FinishImport(std::string& folder) override {
        // Besides waiting for the end, the join makes the worker's write to "stopped" visible
        // here, which is why a plain bool is enough.
        worker.join();
        if (!succeeds || stopped) return false;
        folder = "/cache/parsed";
        return true;
    }
    std::string GetErrorText() override { return error; }

private:
    std::function<bool(int)> report;
    std::thread worker;
    bool stopped = false;
};

TEST_F(Profiled, SwfParseDialogFollowsTheParseToItsEnd) {
    LastMessageSink sink;
    SetMessageSink(&sink);
    {
        FakeSwfParse job;
        // The job is declared before the dialog that refers to it, so it is destroyed after it.
        CDlgImportingSWF dialog("/home/ann/movies/very/long/folder/name/intro.swf", job);
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_EQ(dialog.GetOutputFolder(), "/cache/parsed");
        EXPECT_EQ(job.started, "/home/ann/movies/very/long/folder/name/intro.swf");
        EXPECT_TRUE(job.caching);
        EXPECT_EQ(dialog.GetProgressBar()->maximum(), 200);
        EXPECT_EQ(dialog.GetProgressBar()->value(), 200);
    }
    {
        // A failure says why; a cancelled parse ends quietly.
        FakeSwfParse job;
        job.succeeds = false;
        job.error = "The file is not an SWF movie.";
        CDlgImportingSWF dialog("/tmp/x.swf", job);
        // A parse that fails by itself gives kFailed like a cancelled one; what tells them apart
        // for the user is that its error text is shown.
        EXPECT_EQ(dialog.exec(), CDlgImportingSWF::kFailed);
        EXPECT_EQ(sink.last, "The file is not an SWF movie.");
        EXPECT_TRUE(dialog.GetOutputFolder().empty());
    }
    {
        sink.last.clear();
        FakeSwfParse job;
        job.steps = 0;
        // An error text is set on purpose: the empty sink below shows that a cancelled parse does
        // not report it.
        job.error = "stopped";
        CDlgImportingSWF dialog("/tmp/y.swf", job);
        // Cancels while the parse is still sending values. The timer is tied to the dialog, so it
        // could not fire on one already destroyed.
        QTimer::singleShot(20, &dialog, [&dialog] { dialog.reject(); });
        EXPECT_EQ(dialog.exec(), CDlgImportingSWF::kFailed);
        EXPECT_TRUE(sink.last.empty());
    }
    SetMessageSink(nullptr);
}

}  // namespace
