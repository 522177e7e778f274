#include "Tessel/app/banners/banner_writer.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include "Tessel/app/samples/sample_documents.h"
#include "Tessel/core/values/rgba.h"
#include "Tessel/editor/text/rich_text.h"
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/text/text_converter.h"
#include "Tessel/effects/sample_text.h"
#include "Tessel/export/export_entry.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "platform/com/runtime.h"

namespace fs = std::filesystem;

namespace {

// Effects of the effect pack that end with the object in its place, so
// that a banner's small stage keeps everything in view: one entrance and
// four emphases.
constexpr CLSID kCompress = MakeGuid("{A20B6792-CF9D-436C-A8A0-512674B135B8}");
constexpr CLSID kWriggle = MakeGuid("{B427F4F2-C570-422A-81A1-3E71BD856EA5}");
constexpr CLSID kFish = MakeGuid("{6BDB242A-8CB7-416D-A2E1-4E4E485BCCFB}");
constexpr CLSID kStir = MakeGuid("{EC5DB2DF-6A0D-4BA1-929A-57DB31E541A2}");
constexpr CLSID kStretch = MakeGuid("{D91F7316-8171-4A55-91A1-F28268CA869B}");

constexpr int kTwips = 20;
// A text line's alignment code for centred.
constexpr int kCentred = 1;
constexpr const char* kFace = "DejaVu Sans";
// The members of every archive.
constexpr const char* kDocumentMember = "banner.zva";
constexpr const char* kPreviewMember = "banner.swf";

// The colours of the banners.
const CRGBA kCoral(230, 83, 70);
const CRGBA kCream(250, 240, 225);
const CRGBA kGold(250, 214, 92);
const CRGBA kNavy(31, 42, 68);
const CRGBA kPine(34, 102, 68);
const CRGBA kMoss(52, 128, 88);
const CRGBA kWhite(255, 255, 255);

// A movie's background colour as the document keeps it: blue in the high
// byte, red in the low one; a text format's colour the same way.
int BackgroundColor(const CRGBA& c) { return (c.b << 16) | (c.g << 8) | c.r; }
std::uint32_t FormatColor(const CRGBA& c) { return std::uint32_t(c.b) << 16 | std::uint32_t(c.g) << 8 | c.r; }

class CBannerWriter {
public:
    CBannerWriter() : m_document(std::make_unique<CTesselDoc>()) {}
    CBannerWriter(const CBannerWriter&) = delete;
    CBannerWriter& operator=(const CBannerWriter&) = delete;
    ~CBannerWriter() {
        if (GetDocumentSymbolLibrary() == m_document->GetSymbolLibrary()) SetDocumentSymbolLibrary(nullptr);
    }

    bool Start(const ShippedBanner& banner, const CRGBA& background, const std::string& sceneName) {
        if (!m_document->OnNewDocument()) return false;
        SetDocumentSymbolLibrary(m_document->GetSymbolLibrary());
        m_movie = m_document->GetMovie();
        m_movie->width = banner.width;
        m_movie->height = banner.height;
        m_movie->frameRate = 24.0f;
        m_movie->backgroundColor = BackgroundColor(background);
        if (m_movie->scenes.empty()) m_movie->scenes.push_back(std::make_unique<CScene>(m_movie));
        m_movie->scenes[0]->name = sceneName;
        return true;
    }

    // A filled rectangle or ellipse of the size in pixels, placed with its
    // top left corner at (x, y) pixels.
    CInstance& Shape(const std::string& name, int x, int y, int width, int height, const CRGBA& color, bool round) {
        std::unique_ptr<CShapeElement> shape = MakeFilledShape(width, height, color, round);
        shape->name = name;
        CShapeElement* raw = shape.release();
        m_document->GetSymbolLibrary()->AddRef(raw);
        return Place(raw, name, x * kTwips, y * kTwips);
    }

    // A one-line static text of the size in points, centred in a box of
    // the width in pixels (wider than the text: a longer text typed in
    // stays on its line), the box centred on (centreX, centreY) pixels. The
    // element is named for its part in the banner, not by its text, which
    // the user changes. Null when the text cannot be made.
    CInstance* Text(const std::string& name, const std::u16string& text, int points, const CRGBA& color, bool bold,
                    int centreX, int centreY, int boxWidth) {
        const CTextFormat format(kFace, points * kTwips, FormatColor(color), bold ? 1 : 0, 0, 0, 0, "", "");
        auto element = std::make_unique<CRichTextElement>();
        element->textKind = 1;
        auto line = std::make_unique<CTextParagraph>(nullptr, 1, kCentred, 0, 0, 0, 0);
        line->AppendRun(std::make_unique<CTextRun>(format, text));
        element->lines.push_back(std::move(line));
        const TextBoxSize size = CalcTextBoxSize(text, format);
        const int width = std::max(size.width, boxWidth * kTwips);
        element->box = CElementRect{0, 0, width, size.height};
        element->autoSize = 0;
        // The lines measured in the box and the glyph records built from
        // them, as the Text tool stores a text.
        CTextConverter converter;
        converter.LoadFromElement(*element);
        converter.StoreToElement(*element);
        element->bounds = element->box;
        EnsureElementOutline(element.get());
        element->name = name;
        const int height = element->box.bottom - element->box.top;
        CRichTextElement* raw = element.release();
        m_document->GetSymbolLibrary()->AddRef(raw);
        return &Place(raw, name, centreX * kTwips - width / 2, centreY * kTwips - height / 2);
    }

    bool Save(const fs::path& path) { return m_document->OnSaveDocument(path.string()); }
    // The movie exported by the program's own export.
    bool Export(const fs::path& path) { return ExportSwfMovie(nullptr, path.c_str(), 0, 0); }

private:
    CInstance& Place(CElement* element, const std::string& name, int x, int y) {
        CScene& scene = *m_movie->scenes[0];
        scene.instances.push_back(std::make_unique<CInstance>(element, CMatrix(1, 1, 0, 0, x, y), CCxform()));
        scene.instances.back()->name = name;
        return *scene.instances.back();
    }

    std::unique_ptr<CTesselDoc> m_document;
    CMovie* m_movie = nullptr;
};

// One effect to add: on which instance, which, and how many frames after
// that instance's effects before it.
struct EffectStep {
    CInstance* instance;
    CLSID clsid;
    int gap;
};

bool AddEffects(std::initializer_list<EffectStep> steps, std::string& error) {
    for (const EffectStep& step : steps) {
        if (!step.instance) return (error = "a text cannot be laid out", false);
        if (!AppendEffect(*step.instance, step.clsid, step.gap))
            return (error = "an effect of the effect pack is not available", false);
    }
    return true;
}

// A coral sale banner: the title comes in letter by letter and wriggles,
// the offer follows and sways, a gold sun rolls over beside them and a
// cream line under the offer stretches.
bool BuildSpringSale(CBannerWriter& writer, const ShippedBanner& banner, std::string& error) {
    if (!writer.Start(banner, kCoral, "Spring Sale")) return (error = "cannot start a document", false);
    CInstance& sun = writer.Shape("Sun", 14, 10, 40, 40, kGold, true);
    CInstance* title = writer.Text("Title", banner.texts[0], 24, kWhite, true, 180, 30, 250);
    CInstance* offer = writer.Text("Offer", banner.texts[1], 14, kCream, false, 380, 26, 160);
    CInstance& line = writer.Shape("Line", 350, 42, 60, 3, kCream, false);
    return AddEffects({{&sun, kStir, 0},
                       {title, kCompress, 0},
                       {title, kWriggle, 6},
                       {offer, kCompress, 24},
                       {offer, kFish, 6},
                       {&line, kStretch, 0}},
                      error);
}

// A navy leaderboard: a coral band stretches, the title in gold comes in
// and wriggles, the opening hours follow and sway, and a dot on each side
// of them rolls over.
bool BuildGrandOpening(CBannerWriter& writer, const ShippedBanner& banner, std::string& error) {
    if (!writer.Start(banner, kNavy, "Grand Opening")) return (error = "cannot start a document", false);
    CInstance& band = writer.Shape("Band", 0, 0, 16, 90, kCoral, false);
    CInstance* title = writer.Text("Title", banner.texts[0], 30, kGold, true, 260, 45, 380);
    CInstance* hours = writer.Text("Hours", banner.texts[1], 14, kWhite, false, 580, 45, 220);
    CInstance& left = writer.Shape("Left dot", 466, 38, 14, 14, kCoral, true);
    CInstance& right = writer.Shape("Right dot", 690, 38, 14, 14, kGold, true);
    return AddEffects({{&band, kStretch, 0},
                       {title, kCompress, 0},
                       {title, kWriggle, 6},
                       {hours, kCompress, 18},
                       {hours, kFish, 6},
                       {&left, kStir, 0},
                       {&right, kStir, 12}},
                      error);
}

// A pine green square: two lines of greeting in front of a still, lighter
// green moon come in one after the other and wriggle, the signature
// follows and sways, and two coral ornaments stretch and roll.
bool BuildSeasonsGreetings(CBannerWriter& writer, const ShippedBanner& banner, std::string& error) {
    if (!writer.Start(banner, kPine, "Season's Greetings")) return (error = "cannot start a document", false);
    writer.Shape("Moon", 90, 30, 120, 120, kMoss, true);
    CInstance* first = writer.Text("Title line 1", banner.texts[0], 26, kGold, true, 150, 70, 260);
    CInstance* second = writer.Text("Title line 2", banner.texts[1], 26, kGold, true, 150, 110, 260);
    CInstance* from = writer.Text("Signature", banner.texts[2], 14, kWhite, false, 150, 175, 260);
    CInstance& left = writer.Shape("Left ornament", 40, 205, 30, 30, kCoral, false);
    CInstance& right = writer.Shape("Right ornament", 230, 205, 30, 30, kCoral, true);
    return AddEffects({{first, kCompress, 0},
                       {second, kCompress, 12},
                       {first, kWriggle, 12},
                       {from, kCompress, 30},
                       {from, kFish, 6},
                       {&left, kStretch, 0},
                       {&right, kStir, 12}},
                      error);
}

using BannerBuilder = bool (*)(CBannerWriter&, const ShippedBanner&, std::string&);

// The builder of the shipped banner of the index (ShippedBanners' order).
BannerBuilder BuilderOf(std::size_t index) {
    static const BannerBuilder builders[] = {BuildSpringSale, BuildGrandOpening, BuildSeasonsGreetings};
    return index < std::size(builders) ? builders[index] : nullptr;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The archive of the two files. Every entry carries the same fixed time, so
// a banner written twice gives the same bytes.
bool WriteArchive(const fs::path& archive, const std::string& document, const std::string& preview,
                  std::string& error) {
    int code = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) return (error = "cannot create " + archive.string(), false);
    // 1 January 2026, midnight, in the archive's DOS form.
    constexpr zip_uint16_t kDate = ((2026 - 1980) << 9) | (1 << 5) | 1;
    constexpr zip_uint16_t kTime = 0;
    for (const auto& [name, bytes] : {std::pair{kDocumentMember, &document}, std::pair{kPreviewMember, &preview}}) {
        zip_source_t* source = zip_source_buffer(zip, bytes->data(), bytes->size(), 0);
        const zip_int64_t index = source ? zip_file_add(zip, name, source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (source) zip_source_free(source);
            zip_discard(zip);
            return (error = "cannot add " + std::string(name) + " to " + archive.string(), false);
        }
        zip_file_set_dostime(zip, static_cast<zip_uint64_t>(index), kTime, kDate, 0);
    }
    if (zip_close(zip) != 0) {
        error = "cannot write " + archive.string() + ": " + zip_strerror(zip);
        zip_discard(zip);
        return false;
    }
    return true;
}

// Removes the archives below the folder, then the folders left empty.
void RemoveOldArchives(const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::path> archives, folders;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (it->is_directory(ec))
            folders.push_back(it->path());
        else if (extension == ".btf")
            archives.push_back(it->path());
    }
    for (const fs::path& archive : archives) fs::remove(archive, ec);
    // Deepest first: a folder emptied by its children goes too.
    std::sort(folders.rbegin(), folders.rend());
    for (const fs::path& sub : folders)
        if (fs::is_empty(sub, ec)) fs::remove(sub, ec);
}

}  // namespace

const std::vector<ShippedBanner>& ShippedBanners() {
    static const std::vector<ShippedBanner> banners = {
        {"Sale/468x60_Coral/Spring Sale.btf", 468, 60, {u"SPRING SALE", u"Up to 30% off"}},
        {"Events/728x90_Navy/Grand Opening.btf", 728, 90, {u"Grand Opening", u"Saturday, 10 am to 6 pm"}},
        {"Greetings/300x250_Green/Season's Greetings.btf", 300, 250, {u"Season's", u"Greetings", u"from all of us"}},
    };
    return banners;
}

bool WriteBannerTemplates(const std::string& folder, std::string& error) {
    std::error_code ec;
    const fs::path root(folder);
    fs::create_directories(root, ec);
    if (!fs::is_directory(root, ec)) return (error = "cannot make the folder " + folder, false);
    RemoveOldArchives(root);
    const fs::path scratch = root / ".writing";
    fs::create_directories(scratch, ec);
    bool written = true;
    for (std::size_t i = 0; written && i < ShippedBanners().size(); ++i) {
        const ShippedBanner& banner = ShippedBanners()[i];
        const fs::path archive = root / fs::path(banner.path);
        const fs::path document = scratch / kDocumentMember;
        const fs::path preview = scratch / kPreviewMember;
        {
            CBannerWriter writer;
            const BannerBuilder build = BuilderOf(i);
            written = build ? build(writer, banner, error) : (error = "no builder for " + banner.path, false);
            if (written && !writer.Save(document)) written = (error = "cannot save " + banner.path, false);
            if (written && !writer.Export(preview)) written = (error = "cannot export " + banner.path, false);
        }
        fs::create_directories(archive.parent_path(), ec);
        if (written) written = WriteArchive(archive, ReadBytes(document), ReadBytes(preview), error);
    }
    fs::remove_all(scratch, ec);
    return written;
}
