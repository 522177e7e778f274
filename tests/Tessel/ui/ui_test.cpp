// Shared windows and drawing under the offscreen platform: menu measures,
// tiling and PNG decoding, the file dialog's memory, the clipboard's MIME
// types and the export progress dialog driven from a worker.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionMenuItem>

#include <filesystem>
#include <thread>

#include "Tessel/ui/drawing.h"
#include "Tessel/ui/file_dialog.h"
#include "Tessel/ui/menu_style.h"
#include "Tessel/ui/qt_services.h"
#include "platform/profile.h"

namespace fs = std::filesystem;

namespace {
QApplication& App() {
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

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
    QImage rgba(2, 1, QImage::Format_ARGB32);
    rgba.setPixel(0, 0, qRgba(200, 100, 50, 128));
    rgba.setPixel(1, 0, qRgba(255, 255, 255, 255));
    QImage decoded = DecodePngPremultiplied(Png(rgba));
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.format(), QImage::Format_ARGB32_Premultiplied);
    QRgb first = reinterpret_cast<const QRgb*>(decoded.constScanLine(0))[0];
    EXPECT_EQ(qRed(first), 200 * 128 / 255);
    EXPECT_EQ(qGreen(first), 100 * 128 / 255);
    EXPECT_EQ(qBlue(first), 50 * 128 / 255);
    EXPECT_EQ(qAlpha(first), 128);
    EXPECT_EQ(reinterpret_cast<const QRgb*>(decoded.constScanLine(0))[1], qRgba(255, 255, 255, 255));

    QImage rgb(2, 2, QImage::Format_RGB888);
    rgb.fill(Qt::red);
    EXPECT_TRUE(DecodePngPremultiplied(Png(rgb)).isNull());
    EXPECT_TRUE(DecodePngPremultiplied(QByteArray("not a png")).isNull());
    EXPECT_TRUE(LoadPngResource(99999).isNull());
}

TEST(Drawing, TilesTransparentAndGradientPixels) {
    App();
    QImage tile(10, 4, QImage::Format_ARGB32);
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 4; ++y) tile.setPixel(x, y, x < 5 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    QImage target(25, 4, QImage::Format_ARGB32);
    target.fill(Qt::black);
    {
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
        DrawTransparentBitmap(painter, 0, 0, magenta, qRgb(255, 0, 255));
    }
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(1, 0), qRgb(0, 255, 0));

    QImage gradient(100, 2, QImage::Format_ARGB32);
    {
        QPainter painter(&gradient);
        DrawGradientRect(painter, gradient.rect(), Qt::black, Qt::white, true);
    }
    EXPECT_LT(qRed(gradient.pixel(0, 0)), 8);
    EXPECT_GT(qRed(gradient.pixel(99, 0)), 247);
}

TEST(MenuStyle, MeasuresItemsAndSeparators) {
    App();
    CMenuEx style;
    QStyleOptionMenuItem option;
    option.font = QApplication::font();
    option.menuItemType = QStyleOptionMenuItem::Separator;
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_MenuItem, &option, QSize(50, 5), nullptr).height(), 10);
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.text = QStringLiteral("Export Movie...\tCtrl+E");
    QFontMetrics metrics(option.font);
    QSize item = style.sizeFromContents(QStyle::CT_MenuItem, &option, QSize(50, 5), nullptr);
    EXPECT_EQ(item.height(), std::max(metrics.height(), 16) + 9);
    EXPECT_EQ(item.width(), metrics.horizontalAdvance("    ") + 16 + 16 + metrics.horizontalAdvance(option.text) + 4 + 8);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_MenuPanelWidth), 1);
}

class Profiled : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        folder_ = fs::temp_directory_path() / ("tessel-ui-" + std::to_string(::getpid()));
        fs::create_directories(folder_ / "a");
        fs::create_directories(folder_ / "b");
        GetAppProfile().SetPath(folder_ / "profile.ini");
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(Profiled, FileDialogsRememberFilterAndFolderByName) {
    EXPECT_EQ(CFileDialogEx::ToNameFilters("Flash Movie (*.swf)|*.swf|AVI movie (*.avi)|*.avi||"),
              (QStringList{"Flash Movie (*.swf)", "AVI movie (*.avi)"}));
    EXPECT_EQ(CFileDialogEx::ToNameFilters("Pictures|*.png;*.jpg||"), QStringList{"Pictures (*.png *.jpg)"});
    {
        CFileDialogEx dialog("Export", false, "swf", "Flash Movie (*.swf)|*.swf|AVI movie (*.avi)|*.avi||", "x", nullptr);
        dialog.StoreChoice((folder_ / "a" / "movie.avi").string(), 1);
    }
    {
        // A folder itself is stored as it is.
        CFileDialogEx dialog("Open", true, "zva", "Tavisto Document (*.zva)|*.zva||", "", nullptr);
        dialog.StoreChoice((folder_ / "b").string(), 0);
    }
    CProfile& profile = GetAppProfile();
    EXPECT_EQ(profile.GetProfileInt("File Dialogs\\Export", "Filter Index", -1), 1);
    EXPECT_EQ(profile.GetProfileString("File Dialogs\\Export", "Last Path"), (folder_ / "a").string());
    EXPECT_EQ(profile.GetProfileString("File Dialogs\\Open", "Last Path"), (folder_ / "b").string());
    CFileDialogEx again("Export", false, "swf", "Flash Movie (*.swf)|*.swf|AVI movie (*.avi)|*.avi||", "", nullptr);
    EXPECT_EQ(again.selectedNameFilter(), "AVI movie (*.avi)");
    EXPECT_EQ(again.directory().absolutePath().toStdString(), (folder_ / "a").string());
}

TEST(Clipboard, PrivateFormatsTravelAsMimeTypes) {
    App();
    EXPECT_EQ(CQtClipboardTransport::MimeType("Vandrel.Tavisto.Bkgnd Scene"), "application/x-tavisto-vandrel-tavisto-bkgnd-scene");
    EXPECT_EQ(CQtClipboardTransport::MimeType("CF_TEXT"), "text/plain");
    CQtClipboardTransport clipboard;
    std::vector<NamedClipboardBlock> blocks = {{"Vandrel.Tavisto.Scene", {1, 2, 3}}, {"CF_TEXT", {'h', 'i', 0}}};
    ASSERT_TRUE(clipboard.SetBlocks(blocks));
    EXPECT_TRUE(clipboard.IsFormatAvailable("Vandrel.Tavisto.Scene"));
    EXPECT_FALSE(clipboard.IsFormatAvailable("Vandrel.Tavisto.Sound"));
    std::vector<std::uint8_t> data;
    ASSERT_TRUE(clipboard.GetData("Vandrel.Tavisto.Scene", data));
    EXPECT_EQ(data, (std::vector<std::uint8_t>{1, 2, 3}));
    ASSERT_TRUE(clipboard.GetData("CF_TEXT", data));
    EXPECT_EQ(data, (std::vector<std::uint8_t>{'h', 'i', 0}));
    EXPECT_FALSE(clipboard.GetData("Vandrel.Tavisto.Sound", data));
}

TEST(ProgressDialog, AWorkerDrivesItWhileTheEventLoopRuns) {
    App();
    for (int result : {CDlgProgress::kCompleted, CDlgProgress::kStopped}) {
        CQtProgressDialog dialog(nullptr, "Export", "Exporting");
        std::atomic<bool> cancel{false};
        std::thread worker([&] {
            dialog.WaitReady();
            dialog.SetText("Writing");
            dialog.SetPercent(150);
            dialog.SetCancelFlag(&cancel);
            dialog.SetCancelFlag(nullptr);
            dialog.PostEndDialog(result);
        });
        EXPECT_EQ(dialog.RunModal(), result);
        worker.join();
        EXPECT_FALSE(cancel);
    }
}
}  // namespace
