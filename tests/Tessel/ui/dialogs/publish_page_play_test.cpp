// A page that the publish wizard writes plays its movie in a browser of
// today, which has no plug-in for the page's object and embed: published
// into a new HTML file with the player the program bundles, served from a
// web server and opened in headless Chromium, it shows the movie's shape at
// the movie's size.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QRadioButton>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "QuorvelPages/history_combo.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/ui/dialogs/sheet_publish.h"
#include "Tessel/ui/ui_test_app.h"
#include "platform/profile.h"
#include "support/external_tools.h"

namespace fs = std::filesystem;

namespace {

// SWF records are bit fields, most significant bit first.
class BitWriter {
public:
    void Put(std::uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            m_byte = static_cast<unsigned char>((m_byte << 1) | ((value >> i) & 1));
            if (++m_used == 8) Flush();
        }
    }
    void PutSigned(std::int32_t value, int bits) { Put(static_cast<std::uint32_t>(value) & ((1u << bits) - 1), bits); }
    std::string Done() {
        if (m_used) {
            m_byte = static_cast<unsigned char>(m_byte << (8 - m_used));
            Flush();
        }
        return m_bytes;
    }

private:
    void Flush() {
        m_bytes += static_cast<char>(m_byte);
        m_byte = 0;
        m_used = 0;
    }
    std::string m_bytes;
    unsigned char m_byte = 0;
    int m_used = 0;
};

int SignedBits(std::int32_t value) {
    int bits = 2;
    while (value < -(1 << (bits - 1)) || value >= (1 << (bits - 1))) ++bits;
    return bits;
}

std::string Rect(std::int32_t x0, std::int32_t x1, std::int32_t y0, std::int32_t y1) {
    const int bits = std::max({SignedBits(x0), SignedBits(x1), SignedBits(y0), SignedBits(y1)});
    BitWriter out;
    out.Put(static_cast<std::uint32_t>(bits), 5);
    for (std::int32_t v : {x0, x1, y0, y1}) out.PutSigned(v, bits);
    return out.Done();
}

std::string Word(unsigned value) { return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)}; }

std::string Tag(unsigned code, const std::string& body) {
    if (body.size() < 0x3F) return Word(code << 6 | static_cast<unsigned>(body.size())) + body;
    const auto size = static_cast<std::uint32_t>(body.size());
    return Word(code << 6 | 0x3F) + Word(size & 0xFFFF) + Word(size >> 16) + body;
}

struct Box {
    int left, top, right, bottom;  // pixels
};

// A movie of one frame, 550 x 400 on white: a rectangle filled with the
// colour (0xRRGGBB), without an outline.
std::string RectangleMovie(Box box, std::uint32_t colour) {
    const std::int32_t x0 = box.left * 20, y0 = box.top * 20, x1 = box.right * 20, y1 = box.bottom * 20;
    std::string shape = Word(1) + Rect(x0, x1, y0, y1);
    shape += std::string{1, 0x00, static_cast<char>(colour >> 16), static_cast<char>(colour >> 8),
                         static_cast<char>(colour)};  // one solid fill
    shape += std::string(1, 0);                        // no line style
    BitWriter records;
    records.Put(1, 4);  // fill index bits
    records.Put(0, 4);  // line index bits
    // Move to the top left corner with fill 1 on the right of the edges.
    records.Put(0b000101, 6);
    const int moveBits = std::max(SignedBits(x0), SignedBits(y0));
    records.Put(static_cast<std::uint32_t>(moveBits), 5);
    records.PutSigned(x0, moveBits);
    records.PutSigned(y0, moveBits);
    records.Put(1, 1);
    // Four straight edges, each along one axis.
    auto edge = [&](std::int32_t dx, std::int32_t dy) {
        const std::int32_t d = dx ? dx : dy;
        const int bits = SignedBits(d);
        records.Put(0b11, 2);
        records.Put(static_cast<std::uint32_t>(bits - 2), 4);
        records.Put(0, 1);
        records.Put(dx ? 0 : 1, 1);
        records.PutSigned(d, bits);
    };
    edge(x1 - x0, 0);
    edge(0, y1 - y0);
    edge(x0 - x1, 0);
    edge(0, y0 - y1);
    records.Put(0, 6);  // end of the shape
    shape += records.Done();

    std::string body = Rect(0, 550 * 20, 0, 400 * 20) + Word(24 << 8) + Word(1);
    body += Tag(9, "\xFF\xFF\xFF");                     // SetBackgroundColor
    body += Tag(2, shape);                              // DefineShape 1
    body += Tag(26, std::string("\x02", 1) + Word(1) + Word(1));  // PlaceObject2 of 1 at depth 1
    body += Tag(1, "");                                 // ShowFrame
    body += Tag(0, "");
    const auto length = static_cast<std::uint32_t>(8 + body.size());
    return std::string("FWS\x06", 4) + Word(length & 0xFFFF) + Word(length >> 16) + body;
}

// The program's side of the wizard: the export writes the movie above, the
// player is the one the program bundles.
class MovieHost : public IPublishHost {
public:
    MovieHost(std::string movie, std::string player) : m_movie(std::move(movie)), m_player(std::move(player)) {}
    std::string GetDefaultSwfName() override { return "Shape Movie.swf"; }
    std::string GetExportPath() override { return {}; }
    void SetExportPath(const std::string&) override {}
    bool ExportSwf(QWidget*, const std::string& path, bool) override {
        std::ofstream(path, std::ios::binary) << m_movie;
        return fs::file_size(path) == m_movie.size();
    }
    CPublishMovie GetMovie() override {
        CPublishMovie movie;
        movie.width = 550;
        movie.height = 400;
        movie.color = 0xFFFFFF;
        return movie;
    }
    bool OpenUrl(const std::string&) override { return false; }
    std::string GetPlayerFolder() override { return m_player; }

private:
    std::string m_movie;
    std::string m_player;
};

class RecordingSink : public IMessageSink {
public:
    void ShowMessage(const std::string& text, MessageBoxType) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

// The player the program bundles, as the program finds it in the build.
fs::path BundledPlayer() {
    const char* configured = std::getenv("TESSEL_RUFFLE_DIR");
    return configured && *configured ? fs::path(configured) : fs::path(TESSEL_RUFFLE_DIR);
}

TEST(PublishedPage, ShowsTheMovieInABrowserOfToday) {
    const fs::path player = BundledPlayer();
    if (!fs::is_regular_file(player / "ruffle.js"))
        TESSEL_MISSING_TOOL("the bundled movie player in " + player.string() + " (scripts/setup.sh fetches it)");
    EnsureTestApp();
    const fs::path folder = fs::temp_directory_path() / ("published_page_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "site");
    GetAppProfile().SetPath(folder / "profile.ini");
    RecordingSink sink;
    SetMessageSink(&sink);
    struct Cleanup {
        fs::path folder;
        ~Cleanup() {
            SetMessageSink(nullptr);
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } cleanup{folder};

    const Box shape{100, 100, 400, 300};
    const std::uint32_t colour = 0x20A040;
    MovieHost host(RectangleMovie(shape, colour), player.string());
    const fs::path page = folder / "site" / "index.html";
    {
        CSheetPublish sheet(134, host, nullptr);
        sheet.SetQuestioner([](const std::string&, int) { return PublishAnswer::Yes; });
        sheet.Page<CPagePublishSelect>()->GetRadio(kPublishInsert)->setChecked(true);
        sheet.Next();
        sheet.Next();
        sheet.Page<CPagePublishSelectHTML>()->GetCombo()->setEditText(QString::fromStdString(page.string()));
        sheet.Next();
        ASSERT_EQ(sheet.GetActiveId(), CPagePublishInsertCode::IDD);
        auto* insert = sheet.Page<CPagePublishInsertCode>();
        insert->OnInsert();
        ASSERT_TRUE(insert->SaveHtml()) << (sink.messages.empty() ? "" : sink.messages.back());
    }
    // Beside the page: the movie and the player's script and modules.
    EXPECT_TRUE(fs::is_regular_file(folder / "site" / "Shape Movie.swf"));
    EXPECT_TRUE(fs::is_regular_file(folder / "site" / "ruffle" / "ruffle.js"));
    int modules = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder / "site" / "ruffle", error), end; !error && it != end; it.increment(error))
        modules += it->path().extension() == ".wasm";
    EXPECT_GT(modules, 0);

    test_support::PageOptions options;
    options.png = folder / "page.png";
    options.pixels = 1000;
    std::string reason;
    const std::optional<test_support::ShownPage> shown = test_support::ShowPage(page, colour, options, reason);
    if (!shown) TESSEL_MISSING_TOOL(reason);
    EXPECT_TRUE(shown->shown) << "the page never showed the movie's colour; its last look has " << shown->pixels
                              << " pixels of it";
    std::string problems;
    for (const std::string& problem : shown->problems) problems += problem + "\n";
    EXPECT_TRUE(shown->problems.empty()) << problems;

    // The browser's own picture, read here: the shape's colour fills a box
    // of the shape's size (the movie plays at the size the code gives it),
    // all but its edge pixels.
    QImage picture(QString::fromStdString(options.png.string()));
    ASSERT_FALSE(picture.isNull());
    picture = picture.convertToFormat(QImage::Format_RGB32);
    int left = picture.width(), top = picture.height(), right = -1, bottom = -1;
    long count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if ((picture.pixel(x, y) & 0xFFFFFF) != colour) continue;
            ++count;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x + 1);
            bottom = std::max(bottom, y + 1);
        }
    }
    const int width = shape.right - shape.left, height = shape.bottom - shape.top;
    EXPECT_NEAR(right - left, width, 2);
    EXPECT_NEAR(bottom - top, height, 2);
    EXPECT_GE(count, static_cast<long>(width - 2) * (height - 2));
}

}  // namespace
