// The publish wizard's HTML code, line endings and file bytes, and the
// update check's rules, without windows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Tessel/ui/core/publish_code.h"
#include "Tessel/ui/core/update_rules.h"
#include "platform/profile.h"

namespace fs = std::filesystem;

namespace {
// Sample movie that the tests share and adjust. The colour holds red in its lowest byte, so its
// bytes come out reversed in HTML: 0x00336699 is written as #996633.
CPublishMovie Movie(std::string name = "movie.swf") {
    CPublishMovie movie;
    movie.name = std::move(name);
    movie.width = 550;
    movie.height = 400;
    movie.color = 0x00336699;  // blue 0x33, green 0x66, red 0x99
    return movie;
}

// Counts CR LF pairs, stepping two characters past each hit. A last line without an ending would
// not be counted, so the expected totals rely on the generated code ending in a line break.
int CountLines(const std::string& code) {
    int lines = 0;
    for (std::size_t at = code.find("\r\n"); at != std::string::npos; at = code.find("\r\n", at + 2)) ++lines;
    return lines;
}

struct GeneratorCase {
    const char* title;
    CPublishHtmlOptions options;
    std::vector<std::string> present;  // in this order
    std::vector<std::string> absent;
};
}  // namespace

TEST(PublishCode, TheGeneratorWritesTheOptionLinesAsAsked) {
    CPublishHtmlOptions defaults;
    CPublishHtmlOptions noLoopNoMenu;
    noLoopNoMenu.loop = false;
    noLoopNoMenu.menu = false;
    // The option numbers are positions in lists. The three salign values used here fit column
    // times three plus row: 1 is left-centre, 4 is centre-centre and 8 is right-bottom. Value 4
    // writes no salign at all.
    CPublishHtmlOptions centre;
    centre.salign = 4;
    CPublishHtmlOptions leftCentre;
    leftCentre.salign = 1;
    // Moves each of these options off its default, so that every optional parameter line is
    // written and its place in the sequence can be checked.
    CPublishHtmlOptions all;
    all.quality = 0;
    all.wmode = 2;
    all.scale = 3;
    all.salign = 8;
    all.align = 4;
    all.pause = true;
    all.deviceFont = true;
    all.loop = false;
    all.menu = false;
    // Options left at their defaults produce no text, which is what the absent lists check. A
    // needle with its own quotes, such as "play", matches a parameter's name but not an attribute
    // of the form play="false".
    const GeneratorCase cases[] = {
        {"defaults", defaults,
         {"align=\"middle\"", "name=\"quality\" value=\"high\"", "name=\"bgcolor\" value=\"#996633\"",
          "quality=\"high\"", "bgcolor=\"#996633\""},
         {"wmode", "scale", "salign", "\"play\"", "\"menu\"", "\"loop\"", "devicefont"}},
        {"loop and menu cleared", noLoopNoMenu,
         {"\t<param name=\"menu\" value=\"false\">\r\n\t<param name=\"loop\" value=\"false\">\r\n"},
         {"salign"}},
        {"centre-centre", centre, {}, {"salign"}},
        {"left-centre", leftCentre, {"\t<param name=\"salign\" value=\"l\">\r\n"}, {}},
        {"every option", all,
         {"name=\"wmode\" value=\"transparent\"", "name=\"scale\" value=\"noscale\"", "name=\"salign\" value=\"rb\"",
          "name=\"play\" value=\"false\"", "name=\"menu\" value=\"false\"", "name=\"loop\" value=\"false\"",
          "name=\"devicefont\" value=\"true\"", "quality=\"low\"", "align=\"bottom\""},
         {"\"high\""}},
    };
    for (const GeneratorCase& test : cases) {
        SCOPED_TRACE(test.title);
        std::string code = GeneratePublishHtml(Movie(), test.options, {});
        std::size_t at = 0;
        for (const std::string& text : test.present) {
            std::size_t found = code.find(text, at);
            // This must be an assertion that stops the test: the position found is where the
            // search for the next text starts, and npos would make that search meaningless.
            ASSERT_NE(found, std::string::npos) << text << "\n" << code;
            // Searching on from the last hit is what enforces the order of the present list.
            at = found;
        }
        for (const std::string& text : test.absent) EXPECT_EQ(code.find(text), std::string::npos) << text;
        // Without a host the addresses are left out rather than written as
        // paths on the server of whatever page holds the code.
        EXPECT_EQ(code.rfind("<object classid=\"clsid:d27cdb6e-ae6d-11cf-96b8-444553540000\" width=\"550\" "
                             "height=\"400\" id=\"movie.swf\"",
                             0),
                  0u);
        EXPECT_NE(code.find("\t<param name=\"allowScriptAccess\" value=\"sameDomain\">\r\n\t<param name=\"movie\" "
                            "value=\"movie.swf\">\r\n"),
                  std::string::npos);
        EXPECT_NE(code.find("allowScriptAccess=\"sameDomain\" type=\"application/x-shockwave-flash\">\r\n"
                            "</object>\r\n"),
                  std::string::npos);
    }
    // Defaults: object, five parameter lines, embed, end tag.
    EXPECT_EQ(CountLines(GeneratePublishHtml(Movie(), defaults, {})), 7);
    // Clearing menu and loop adds one parameter line each, so 7 becomes 9.
    EXPECT_EQ(CountLines(GeneratePublishHtml(Movie(), noLoopNoMenu, {})), 9);
}

TEST(PublishCode, AlbumSizesAndHostsFollowTheirRules) {
    struct Case {
        bool album;
        std::uint32_t pageWidth, pageHeight, width, height;
    } cases[] = {
        {false, 2000, 2000, 550, 400},  // a plain document keeps the movie size
        {true, 300, 200, 1200, 520},    // 2 x 550 + 100 and 400 + 120
        {true, 1500, 900, 1500, 900},   // the pages are larger
    };
    for (const Case& test : cases) {
        CPublishMovie movie = Movie();
        movie.album = test.album;
        movie.pageWidth = test.pageWidth;
        movie.pageHeight = test.pageHeight;
        std::uint32_t width = 0, height = 0;
        // The album case with small pages takes the computed size, 1200 by 520, and the one with
        // 1500 by 900 pages takes the page size. The plain document ignores its page size of 2000
        // altogether.
        PublishCodeSize(movie, width, height);
        EXPECT_EQ(width, test.width);
        EXPECT_EQ(height, test.height);
    }
    // Only a full web address is put before the paths; anything else
    // leaves the attribute out.
    const struct {
        const char* host;
        const char* base;  // what comes before the paths; nullptr: no attributes
    } hosts[] = {
        {"https://a.example", "https://a.example"}, {"HTTP://a.example/", "HTTP://a.example"},
        {"", nullptr},  {"a.example", nullptr},   {"//a.example", nullptr},
        {"https://", nullptr}, {"javascript:alert(1)", nullptr},
    };
    for (const auto& test : hosts) {
        SCOPED_TRACE(test.host);
        // The same text is passed as both hosts, so one case covers codebase and pluginspage
        // together; the next test sets them apart.
        std::string code = GeneratePublishHtml(Movie(), {}, {test.host, test.host});
        if (test.base) {
            const std::string base = test.base;
            EXPECT_NE(code.find("\" codebase=\"" + base + "/pub/shockwave/cabs/flash/swflash.cab#version=6,0,0,0\""),
                      std::string::npos)
                << code;
            EXPECT_NE(code.find("\" pluginspage=\"" + base + "/go/getflashplayer\">"), std::string::npos) << code;
        } else {
            EXPECT_EQ(code.find("codebase"), std::string::npos) << code;
            EXPECT_EQ(code.find("pluginspage"), std::string::npos) << code;
        }
    }
}

// A name with quotes, angle brackets and "&" cannot break the page: python's
// own HTML parser reads every attribute back as the generator meant it.
TEST(PublishCode, AnHtmlParserReadsEveryAttributeBackUnchanged) {
    const std::string name = "a \"quoted\" <b> & 'x'.swf";
    CPublishHtmlOptions options;
    options.loop = false;
    // Only the first host is given, so codebase must appear and pluginspage must not, which shows
    // that the two are decided independently.
    const std::string code = GeneratePublishHtml(Movie(name), options, {"https://h.example", ""});
    // The process id in the folder name keeps test processes running at the same time from
    // overwriting each other's files.
    const fs::path folder = fs::temp_directory_path() / ("publish_code_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // The stream is a temporary, so it is flushed and closed at the end of the statement. The file
    // is therefore complete before python opens it.
    std::ofstream(folder / "code.html", std::ios::binary) << code;
    // Prints one line per attribute as tag, name and value separated by bars, after the parser has
    // decoded character references. The expected lines below are thus the values a reader of the
    // page gets, not the escaped text in the file.
    std::ofstream(folder / "read.py") << R"(import sys, html.parser
class P(html.parser.HTMLParser):
    def handle_starttag(self, tag, attrs):
        for k, v in attrs: print(tag + "|" + k + "|" + v)
p = P(convert_charrefs=True); p.feed(open(sys.argv[1], encoding="utf-8").read()); p.close()
)";
    const std::string command = "/usr/bin/python3 " + (folder / "read.py").string() + " " +
                                (folder / "code.html").string() + " > " + (folder / "out.txt").string();
    // A failing command is an error where the CI variable is set, so the check cannot silently
    // drop out there; elsewhere it only skips the test.
    if (std::system(command.c_str()) != 0) {
        if (std::getenv("CI")) FAIL() << "python3 is needed";
        GTEST_SKIP() << "python3 not found";
    }
    std::ifstream in(folder / "out.txt");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // The output is already in memory here, so the folder can go before the checks, and a failed
    // check leaves nothing behind.
    fs::remove_all(folder);
    // The file name is used in two forms. As an address, in src and the movie parameter, it is
    // percent-encoded, with a space as %20 and a quote as %22; as id and name it comes back
    // exactly as given.
    const std::string encoded = "a%20%22quoted%22%20%3Cb%3E%20%26%20%27x%27.swf";
    for (const std::string& line : std::vector<std::string>{
             "object|id|" + name, "object|width|550", "object|codebase|https://h.example/pub/shockwave/cabs/flash/"
                                                  "swflash.cab#version=6,0,0,0",
          "param|value|" + encoded, "param|value|#996633", "param|name|loop", "param|value|false",
          "embed|src|" + encoded, "embed|name|" + name, "embed|bgcolor|#996633", "embed|align|middle",
          "embed|type|application/x-shockwave-flash"})
        EXPECT_NE(all.find(line + "\n"), std::string::npos) << line << "\n" << all;
    EXPECT_EQ(all.find("pluginspage"), std::string::npos) << all;
    // Nothing but the three tags came out of the name.
    EXPECT_EQ(all.find("\nb|"), std::string::npos) << all;
}

TEST(PublishCode, LineEndingsAreDetectedAndConverted) {
    // The first line ending in the text decides, so "a\r\nb\nc" counts as CR LF and "a\nb\r\nc" as
    // LF. Text without any ending is taken as CR LF, and a CR counts alone when no LF follows,
    // even at the very end.
    struct Case {
        const char* text;
        int kind;
    } cases[] = {
        {"", kLineEndingCrLf},          {"one line", kLineEndingCrLf}, {"a\r\nb\r\n", kLineEndingCrLf},
        {"a\nb\n", kLineEndingLf},      {"\nfirst", kLineEndingLf},    {"a\r\nb\nc", kLineEndingCrLf},
        {"a\nb\r\nc", kLineEndingLf},   {"a\rb\r", kLineEndingCr},     {"end\r", kLineEndingCr},
        {"a\r\rb", kLineEndingCr},
    };
    for (const Case& test : cases) EXPECT_EQ(DetectLineEnding(test.text), test.kind) << test.text;
    const std::string code = "<a>\r\n\t<b>\r\n";
    EXPECT_EQ(ConvertLineEndings(code, 0), code);
    EXPECT_EQ(ConvertLineEndings(code, 1), "<a>\n\t<b>\n");
    EXPECT_EQ(ConvertLineEndings(code, 2), "<a>\r\t<b>\r");
    // Each ending counts as one character whatever its form. The text has nine bytes, and its CR
    // LF pair counts once, which gives 8.
    EXPECT_EQ(EditorLength("ab\r\ncd\ne\r"), 8u);
}

TEST(PublishCode, HtmlFilesComeBackInTheirOwnEncoding) {
    // Text is held as UTF-8 whatever the file used. A byte order mark is removed and remembered,
    // and bytes that are not valid UTF-8 are read as windows-1252, where 0x80 is the euro sign and
    // 0x93 a left double quote. The undefined byte 0x81 becomes U+0081 so that it can be written
    // back.
    struct Case {
        const char* title;
        std::string bytes;
        bool bom, windows1252;
        std::string text;
    } cases[] = {
        {"ascii", "<p>x</p>", false, false, "<p>x</p>"},
        {"utf-8 with mark", "\xEF\xBB\xBF<p>\xC3\xA9</p>", true, false, "<p>\xC3\xA9</p>"},
        {"windows-1252", "<p>\xE9t\x80\x93</p>", false, true, "<p>\xC3\xA9t\xE2\x82\xAC\xE2\x80\x9C</p>"},
        {"undefined byte", "a\x81z", false, true, "a\xC2\x81z"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title);
        CHtmlFileText file = DecodeHtmlFile(test.bytes);
        EXPECT_EQ(file.bom, test.bom);
        EXPECT_EQ(file.windows1252, test.windows1252);
        EXPECT_EQ(file.text, test.text);
        // Encoding must restore the original bytes, so opening and saving an unchanged file does
        // not alter it.
        EXPECT_EQ(EncodeHtmlFile(file), test.bytes);
    }
    // A lone 0xE9 is not valid UTF-8, so this file is marked windows-1252 and is written back that
    // way. The added character U+4E2D has no byte there and becomes the numeric reference 20013,
    // its code point in decimal.
    CHtmlFileText file = DecodeHtmlFile("\xE9");
    file.text += "\xE4\xB8\xAD";  // a character the code page lacks
    EXPECT_EQ(EncodeHtmlFile(file), "\xE9&#20013;");
}

namespace {
// Points the application-wide profile at a file in a folder of its own before each test and
// removes the folder afterwards. The tests change that shared profile, so they must not run in
// parallel threads.
class UpdateRules : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("update_rules_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        GetAppProfile().SetPath(folder_ / "profile.ini");
    }
    void TearDown() override { fs::remove_all(folder_); }
    CProfile& Profile() { return GetAppProfile(); }
    fs::path folder_;
};
}  // namespace

TEST_F(UpdateRules, TheDueRuleFollowsTheClock) {
    // The time is passed in rather than read from the clock, so the limits can be tested to the
    // second.
    const std::int64_t now = 1'800'000'000;
    // A first check is due and remembers its time.
    EXPECT_TRUE(IsCheckDue(Profile(), now));
    // Asking is not a pure query: with no time stored, the call answers yes and also records now
    // as the last check.
    EXPECT_EQ(Profile().GetProfileString(kUpdateSection, "Last check", ""), std::to_string(now));
    // A check is due once the full interval has passed: 7.0 days are exactly 604800 seconds and
    // count, 6.9 days do not. A last check in the future, as after the clock was set back, is due
    // as well. An interval of 0 acts as 1, so one day is enough and half a day is not.
    struct Case {
        double daysAgo;
        int interval;
        bool due;
    } cases[] = {{6.9, 7, false}, {7.0, 7, true}, {0.0, 7, false}, {-0.5, 7, true}, {1.0, 0, true}, {0.5, 0, false}};
    for (const Case& test : cases) {
        // Both entries are written again for each case because IsCheckDue can itself change the
        // stored time.
        Profile().WriteProfileInt(kUpdateSection, "Interval", test.interval);
        Profile().WriteProfileString(kUpdateSection, "Last check",
                                     std::to_string(now - static_cast<std::int64_t>(test.daysAgo * 86400)));
        EXPECT_EQ(IsCheckDue(Profile(), now), test.due) << test.daysAgo << " days, interval " << test.interval;
    }
    EXPECT_EQ(GetInterval(Profile()), 1);  // a stored 0
    // Switching automatic checks off outweighs the elapsed time: a last check at 0 would otherwise
    // be long overdue.
    SetAutoCheck(Profile(), false);
    Profile().WriteProfileString(kUpdateSection, "Last check", "0");
    EXPECT_FALSE(IsCheckDue(Profile(), now));
}

TEST_F(UpdateRules, OnlyHttpsOrLoopbackServersAreAsked) {
    EXPECT_EQ(GetUpdateServer(Profile()), "");
    struct Case {
        const char* address;
        bool allowed;
    } cases[] = {
        {"https://updates.example.org", true}, {"HTTPS://x.example/path", true}, {"http://127.0.0.1:8080", true},
        {"http://localhost/", true},           {"http://[::1]:99", true},        {"http://127.1.2.3", true},
        {"http://example.org", false},         {"http://127.0.0.1.evil.org", false},
        {"http://user@127.0.0.1", false},      {"ftp://127.0.0.1", false},       {"", false},
        {"https://", false},                   {"http://128.0.0.1", false},
    };
    for (const Case& test : cases) EXPECT_EQ(IsAllowedUpdateServer(test.address), test.allowed) << test.address;
}

TEST_F(UpdateRules, TheRequestCarriesTheProductAndTheCount) {
    CProductData product{"Vandrel Tavisto", "tav", "desk", "1.2.0", "7", "en_GB", ""};
    // The address ends in a slash, yet only one slash stands before update.php.
    EXPECT_EQ(BuildUpdateRequestUrl("https://u.example/", product, 1),
              "https://u.example/update.php?p=1&id=tav&ver=1.2.0&build=7&tid=desk&lang=en_GB&fp=&count=1");
    product.id = "a&b c";
    // An unescaped ampersand would end the id and start another parameter. The one that closes the
    // searched text shows that the encoded value ends where it should.
    EXPECT_NE(BuildUpdateRequestUrl("https://u.example", product, 3).find("id=a%26b%20c&"), std::string::npos);
}

TEST_F(UpdateRules, TheAnswerIsReadByItsCursorRules) {
    const std::string bom = "\xEF\xBB\xBF";
    // Holds the elements in the order the reader expects, with an unknown empty element in between
    // to show that such elements are passed over.
    const std::string good = "<r><error>0</error><id>tav</id><x/><version>2.0</version><build>9</build>"
                             "<url>https://u.example/new</url></r>";
    // A complete answer needs the byte order mark, error 0, the product's id in the same letter
    // case, a version, a build and an https address. The reader only moves forward, so an id
    // placed before the error element is not found. The oversized case is the good answer padded
    // with spaces beyond the size limit.
    struct Case {
        const char* title;
        std::string bytes;
        bool complete;
    } cases[] = {
        {"complete", bom + good, true},
        {"declaration first", bom + "<?xml version=\"1.0\"?>" + good, true},
        {"no byte order mark", good, false},
        {"only the mark", bom, false},
        {"error 1", bom + "<r><error>1</error><id>tav</id><version>2</version><build>9</build><url>https://u.example</url></r>", false},
        {"another id", bom + "<r><error>0</error><id>TAV</id><version>2</version><build>9</build><url>https://u.example</url></r>", false},
        {"id before error", bom + "<r><id>tav</id><error>0</error><version>2</version><build>9</build><url>https://u.example</url></r>", false},
        {"no build", bom + "<r><error>0</error><id>tav</id><version>2</version><url>https://u.example</url></r>", false},
        {"plain http url", bom + "<r><error>0</error><id>tav</id><version>2</version><build>9</build><url>http://u.example</url></r>", false},
        {"script url", bom + "<r><error>0</error><id>tav</id><version>2</version><build>9</build><url>javascript:alert(1)</url></r>", false},
        {"not xml", bom + "<r><error>0</error", false},
        {"entity from a doctype", bom + "<!DOCTYPE r [<!ENTITY e \"0\">]><r><error>&e;</error><id>tav</id><version>2</version><build>9</build><url>https://u.example</url></r>", false},
        {"oversized", bom + good + std::string(kMaxUpdateAnswerSize, ' '), false},
    };
    // A new answer object for each case keeps fields from an earlier success from leaking in. Its
    // fields are compared only on success, so nothing is promised about them after a refusal.
    for (const Case& test : cases) {
        CUpdateAnswer answer;
        EXPECT_EQ(ReadUpdateAnswer(test.bytes, "tav", answer), test.complete) << test.title;
        if (test.complete) {
            EXPECT_EQ(answer.version, "2.0");
            EXPECT_EQ(answer.build, "9");
            EXPECT_EQ(answer.url, "https://u.example/new");
        }
    }
}

TEST_F(UpdateRules, TheReportDependsOnTheAnswerAndTheKindOfCheck) {
    CProductData product{"P", "tav", "", "1.0", "5", "en", ""};
    // The answers differ from the product in at most one field, so each result can be traced to
    // the version or the build alone.
    CUpdateAnswer same{"0", "tav", "1.0", "5", "https://u"};
    CUpdateAnswer lower{"0", "tav", "0.9", "5", "https://u"};
    CUpdateAnswer newerBuild{"0", "tav", "1.0", "6", "https://u"};
    EXPECT_EQ(ChooseUpdateReport(true, false, product, same), UpdateReport::UpToDate);
    // With the second flag set, an unchanged version and a failure are both reported as Nothing;
    // only a new version still gets through.
    EXPECT_EQ(ChooseUpdateReport(true, true, product, same), UpdateReport::Nothing);
    // Any difference counts as new, not just a higher number: version 0.9 against an installed 1.0
    // is reported too.
    EXPECT_EQ(ChooseUpdateReport(true, true, product, lower), UpdateReport::NewVersion);
    EXPECT_EQ(ChooseUpdateReport(true, false, product, newerBuild), UpdateReport::NewVersion);
    EXPECT_EQ(ChooseUpdateReport(false, false, product, same), UpdateReport::Failure);
    EXPECT_EQ(ChooseUpdateReport(false, true, product, same), UpdateReport::Nothing);
}

TEST_F(UpdateRules, TempNamesAndTheCodePageConversion) {
    // Occupies number 0, so the name search has to move on to 1. The temporary stream creates the
    // file and closes it within this statement.
    std::ofstream(folder_ / "~u0.xml") << "x";
    EXPECT_EQ(MakeUniqueTempName(folder_.c_str(), "~u", "xml"), (folder_ / "~u1.xml").string());
    // Null arguments fall back to "~" for the prefix and "tmp" for the extension, and numbering
    // starts at 0.
    EXPECT_EQ(MakeUniqueTempName(folder_.c_str(), nullptr, nullptr), (folder_ / "~0.tmp").string());
    // Eight bytes hold at most seven converted characters and the closing zero. The size that
    // counts is that of the result: the five UTF-8 bytes of the second call shrink to two.
    char buffer[8];
    EXPECT_TRUE(Utf8ToAnsiBuffer("", 0, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(Utf8ToAnsiBuffer("\xC3\xA9\xE2\x82\xAC", 5, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "\xE9\x80");
    EXPECT_FALSE(Utf8ToAnsiBuffer("\xE4\xB8\xAD", 3, buffer, sizeof buffer));  // no byte for it
    EXPECT_FALSE(Utf8ToAnsiBuffer("\xC3", 1, buffer, sizeof buffer));          // broken UTF-8
    EXPECT_FALSE(Utf8ToAnsiBuffer("12345678", 8, buffer, sizeof buffer));      // no room for the zero
}
