/*
 * Builds navigation buttons through the COM object model, saves each as a library file beside an
 * XML description, and draws two small bitmaps. WriteNavigationTemplates walks the shipped styles
 * in order: MakeNavigationButton assembles two rectangles and a caption into a button, and
 * WriteDescription adds the layout values held at the same index. Both pictures go through
 * WriteBmp, which asks a callback for each pixel's colour. COM must be initialised on the calling
 * thread before buttons are made; the bitmaps do not need it. The first failure ends the run, and
 * files already written stay in the folder.
 */
#include "Tessel/export/navigation_templates.h"

#include <pugixml.hpp>

#include <cstdint>
#include <fstream>
#include <system_error>

#include "Tessel/effects/element_file.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/runtime.h"

namespace fs = std::filesystem;

namespace {

template <class T>
HRESULT Create(const CLSID& clsid, ComPtr<T>& out) {
    // Taking the interface id from T keeps the untyped out pointer in step with the type of the
    // ComPtr that receives it.
    return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, T::iid, out.ReceiveVoid());
}

// A filled rectangle of the size centred on the origin, outlined darker.
HRESULT MakeRectangle(int width, int height, const BYTE rgb[3], ComPtr<ITSL_Shape>& shape) {
    HRESULT hr;
    ComPtr<ITSL_SolidFill> fill;
    ComPtr<ITSL_Color> color;
    ComPtr<ITSL_FillStyleList> fills;
    ComPtr<ITSL_ShapeRecordList> records;
    ComPtr<ITSL_StyleChangeRecord> start;
    // Each call stores its result in hr and the chain stops at the first failure, so hr is the
    // code of the step that failed. The fill joins the shape's list before the start record
    // selects it by number. The start record must come first in the list, as it moves the pen to
    // the corner from which the edges run.
    if (FAILED(hr = Create(CLSID_TSL_Shape, shape)) || FAILED(hr = Create(CLSID_TSL_SolidFill, fill)) ||
        FAILED(hr = fill->GetColor(color.Receive())) || FAILED(hr = color->SetColor(rgb[0], rgb[1], rgb[2], 255)) ||
        FAILED(hr = shape->GetFillStyles(fills.Receive())) || FAILED(hr = fills->Add(fill.Get())) ||
        FAILED(hr = shape->GetRecords(records.Receive())) ||
        FAILED(hr = Create(CLSID_TSL_StyleChangeRecord, start)) || FAILED(hr = start->PutMoveX(-width / 2)) ||
        FAILED(hr = start->PutMoveY(-height / 2)) || FAILED(hr = start->PutFillStyle1(1)) ||
        FAILED(hr = records->Add(start.Get())))
        return hr;
    // The edges are relative moves that add up to zero, so the outline closes. At 1000 by 400 the
    // pen starts at (-500, -200) and passes (500, -200), (500, 200) and (-500, 200) before it
    // returns.
    const std::pair<LONG, LONG> edges[] = {{width, 0}, {0, height}, {-width, 0}, {0, -height}};
    for (auto [dx, dy] : edges) {
        ComPtr<ITSL_StraightEdgeRecord> edge;
        if (FAILED(hr = Create(CLSID_TSL_StraightEdgeRecord, edge)) || FAILED(hr = edge->PutDx(dx)) ||
            FAILED(hr = edge->PutDy(dy)) || FAILED(hr = records->Add(edge.Get())))
            return hr;
    }
    // The bounds are updated last, once all the records are in the list.
    return shape->UpdateBounds();
}

// The caption: one centred paragraph holding one block.
HRESULT MakeCaption(const NavigationTemplateStyle& style, ComPtr<ITSL_StaticText>& text) {
    HRESULT hr;
    ComPtr<ITSL_Rect> rect;
    ComPtr<ITSL_ParagraphList> paragraphs;
    ComPtr<ITSL_Paragraph> paragraph;
    ComPtr<ITSL_ParagraphFormat> format;
    ComPtr<ITSL_TextRunList> runs;
    ComPtr<ITSL_TextRun> run;
    ComPtr<ITSL_CharFormat> font;
    ComPtr<ITSL_Color> color;
    // Integer arithmetic: a height of 400 gives a font size of 240, and the text box then reaches
    // 240 * 3 / 5 = 144 above and below the origin. Division truncates towards zero on both signs,
    // so the box stays symmetric.
    const int size = style.height * 3 / 5;
    CComBSTR face("DejaVu Sans"), caption(std::string_view(style.caption));
    if (FAILED(hr = Create(CLSID_TSL_StaticText, text)) || FAILED(hr = text->GetRect(rect.Receive())) ||
        FAILED(hr = rect->SetRect(-style.width / 2, -size * 3 / 5, style.width / 2, size * 3 / 5)) ||
        FAILED(hr = text->GetParagraphs(paragraphs.Receive())) || FAILED(hr = Create(CLSID_TSL_Paragraph, paragraph)) ||
        FAILED(hr = paragraph->GetFormat(format.Receive())) || FAILED(hr = format->SetAlignment(1)) ||
        FAILED(hr = paragraph->GetRuns(runs.Receive())) || FAILED(hr = Create(CLSID_TSL_TextRun, run)) ||
        FAILED(hr = run->GetFormat(font.Receive())) || FAILED(hr = font->SetFace(face.Get())) ||
        FAILED(hr = font->SetSize(size)) || FAILED(hr = font->SetBold(VARIANT_TRUE)) ||
        FAILED(hr = font->GetColor(color.Receive())) ||
        FAILED(hr = color->SetColor(style.text[0], style.text[1], style.text[2], 255)) ||
        FAILED(hr = run->SetText(caption.Get())) || FAILED(hr = runs->Add(run.Get())) ||
        FAILED(hr = paragraphs->Add(paragraph.Get())))
        return hr;
    return S_OK;
}

// Adds one key frame of the given length to the layer and places the object in it. Successive
// calls on one layer build its timeline in call order.
HRESULT AddKeyFrame(ITSL_Layer* layer, LONG length, ITSL_Object* object) {
    ComPtr<ITSL_FrameList> frames;
    ComPtr<ITSL_Frame> frame;
    ComPtr<ITSL_InstanceList> instances;
    HRESULT hr;
    if (FAILED(hr = layer->GetFrames(frames.Receive())) || FAILED(hr = frames->Add(length, 1, frame.Receive())) ||
        FAILED(hr = frame->GetInstances(instances.Receive())))
        return hr;
    return instances->Add(object, nullptr, nullptr, nullptr);
}

// An upcast without a new reference: the pointer is borrowed and is good while the ComPtr holds
// the object. T must derive from ITSL_Object, or this does not compile.
template <class T>
ITSL_Object* AsObject(const ComPtr<T>& object) {
    return static_cast<ITSL_Object*>(object.Get());
}

// A 24-bit picture of three buttons stacked, for the template list.
// A 48 x 48 picture of 24-bit BMP pixels; colour(x, top) gives the pixel
// counted from the top row.
template <typename Colour>
bool WriteBmp(const fs::path& file, Colour colour) {
    constexpr int kWidth = 48, kHeight = 48;
    // BMP rows are padded to 4 bytes. 48 * 3 = 144 needs no padding and none is written, so a
    // width that breaks this would need padding code.
    constexpr int kRow = kWidth * 3;  // a multiple of 4
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kRow) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int top = kHeight - 1 - y;  // rows are stored bottom up
            // The background colour, set before the callback runs, so a callback need touch just
            // the pixels it draws.
            std::uint8_t r = 235, g = 242, b = 252;
            colour(x, top, r, g, b);
            std::uint8_t* p = &pixels[static_cast<std::size_t>(y) * kRow + x * 3];
            // BMP stores a pixel as blue, green, red.
            p[0] = b, p[1] = g, p[2] = r;
        }
    }
    std::vector<std::uint8_t> bytes;
    // Values are split into bytes by hand, low byte first, so the header does not depend on the
    // host's byte order or on struct packing.
    auto put16 = [&](std::uint32_t v) { bytes.push_back(v & 0xFF), bytes.push_back((v >> 8) & 0xFF); };
    auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF), put16(v >> 16); };
    bytes.push_back('B'), bytes.push_back('M');
    // 54 is the 14-byte file header plus the 40-byte info header, and also the offset of the
    // pixels written below. The whole file is 54 + 6912 = 6966 bytes.
    put32(static_cast<std::uint32_t>(54 + pixels.size()));
    put32(0);
    put32(54);
    // The positive height is what declares the rows bottom up, matching the flip made while
    // filling the pixels.
    put32(40), put32(kWidth), put32(kHeight), put16(1), put16(24), put32(0);
    put32(static_cast<std::uint32_t>(pixels.size())), put32(2835), put32(2835), put32(0), put32(0);
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened leaves the stream failed, so the result is false.
    return static_cast<bool>(out);
}

// Three bars, the first one lit: a navigation bar.
bool WritePicture(const fs::path& file) {
    return WriteBmp(file, [](int x, int top, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) {
        // Each band takes 13 rows, 10 coloured and 3 of background: rows 6 to 15, 19 to 28 and 32
        // to 41. Row 20 gives band 1, inside 1. The test for top >= 6 is needed because division
        // truncates towards zero, which would put rows 0 to 5 in band 0 as well.
        const int band = (top - 6) / 13, inside = (top - 6) % 13;
        if (top >= 6 && band < 3 && inside < 10 && x >= 5 && x < 48 - 5) {
            if (band == 0) r = 250, g = 190, b = 70;
            else r = 90, g = 130, b = 200;
        }
    });
}

// The values that differ between the descriptions. The strings may be empty but not null, since
// WriteDescription reads their first character.
struct TemplateLayout {
    const char* zoom;       // as an attribute, or empty
    const char* frameRate;  // as a child element, or empty
    int margin, xDistance, yDistance;
};

bool WriteDescription(const fs::path& file, const NavigationTemplateStyle& style, const TemplateLayout& layout) {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("NavigationTemplate");
    root.append_attribute("Type") = "Navigation";
    root.append_attribute("Version") = "1.0";
    root.append_attribute("Name") = style.name.c_str();
    // An empty zoom or frame rate leaves its attribute or element out altogether instead of
    // writing it blank.
    if (*layout.zoom) root.append_attribute("ZoomRate") = layout.zoom;
    root.append_child("Description").text() = style.description.c_str();
    root.append_child("ValidHost").append_child("Tessel");
    if (*layout.frameRate) root.append_child("FrameRate").text() = layout.frameRate;
    // One margin value serves all four sides.
    for (const char* name : {"LeftMargin", "TopMargin", "RightMargin", "BottomMargin"})
        root.append_child(name).text() = layout.margin;
    root.append_child("XDistance").text() = layout.xDistance;
    root.append_child("YDistance").text() = layout.yDistance;
    return document.save_file(file.c_str(), "  ", pugi::format_default, pugi::encoding_utf8);
}

}  // namespace

// Built on the first call and kept for the life of the program, so the reference stays valid. The
// order matters: WriteNavigationTemplates pairs each entry with a layout by index. The three
// colours are face, over and text.
const std::vector<NavigationTemplateStyle>& ShippedNavigationStyles() {
    static const std::vector<NavigationTemplateStyle> styles = {
        {"ClassicBlue", "Classic Blue", "Plain blue buttons in a tidy row", 1000, 400, {40, 90, 170}, {70, 130, 220},
         {255, 255, 255}, "Home"},
        {"SunsetTabs", "Sunset Tabs", "Warm orange tabs", 1600, 500, {220, 110, 40}, {245, 160, 60}, {255, 255, 240},
         "Home"},
        {"SlateMenu", "Slate Menu", "Dark slate menu entries", 1400, 360, {60, 66, 76}, {95, 104, 118},
         {230, 236, 240}, "Home"},
    };
    return styles;
}

// Frame 1 shows the face, frames 2 and 3 the over colour, and frame 4 the face again as the hit
// area. The caption spans frames 1 to 3, so the hit area is the plain rectangle. On success the
// caller owns the reference passed out by Detach; on failure a non-null out holds null.
HRESULT MakeNavigationButton(const NavigationTemplateStyle& style, ITSL_Button** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    HRESULT hr;
    ComPtr<ITSL_Shape> face, over;
    ComPtr<ITSL_StaticText> caption;
    ComPtr<ITSL_Button> button;
    ComPtr<ITSL_Timeline> timeline;
    ComPtr<ITSL_LayerList> layers;
    ComPtr<ITSL_Layer> back, front;
    CComBSTR backName("Back"), frontName("Caption");
    if (FAILED(hr = MakeRectangle(style.width, style.height, style.face, face)) ||
        FAILED(hr = MakeRectangle(style.width, style.height, style.over, over)) ||
        FAILED(hr = MakeCaption(style, caption)) || FAILED(hr = Create(CLSID_TSL_Button, button)) ||
        FAILED(hr = button->GetTimeline(timeline.Receive())) || FAILED(hr = timeline->GetLayers(layers.Receive())) ||
        FAILED(hr = layers->Add(1, frontName.Get(), front.Receive())) ||
        FAILED(hr = layers->Add(1, backName.Get(), back.Receive())))
        return hr;
    // The first layer is the front one. Up, over, down and hit.
    if (FAILED(hr = AddKeyFrame(back.Get(), 1, AsObject(face))) ||
        FAILED(hr = AddKeyFrame(back.Get(), 2, AsObject(over))) ||
        FAILED(hr = AddKeyFrame(back.Get(), 1, AsObject(face))) ||
        FAILED(hr = AddKeyFrame(front.Get(), 3, AsObject(caption))) || FAILED(hr = button->Update()))
        return hr;
    *out = button.Detach();
    return S_OK;
}

HRESULT WriteNavigationTemplates(const fs::path& folder, const fs::path& pictureFile) {
    std::error_code error;
    // The error_code overload reports failure without throwing; a folder that already exists is no
    // error.
    fs::create_directories(folder, error);
    if (error) return E_FAIL;
    // Classic Blue keeps every default but the margins and distances; the
    // others set a zoom (attribute) or a frame rate (child element).
    const TemplateLayout layouts[] = {{"", "", 5, 2, 2}, {"", "12", 4, 6, 3}, {"1.2", "", 6, 0, 0}};
    const auto& styles = ShippedNavigationStyles();
    // The index serves both styles and layouts, so a new style needs a layout at the same
    // position, or the loop reads past the array.
    for (std::size_t i = 0; i < styles.size(); ++i) {
        ComPtr<ITSL_Button> button;
        HRESULT hr = MakeNavigationButton(styles[i], button.Receive());
        if (FAILED(hr)) return hr;
        CElementFileInfo info;
        info.flags = 0;
        // The file field is the common stem: ClassicBlue gives ClassicBlue.zvb and
        // ClassicBlue.xml.
        if (FAILED(hr = WriteObjectFile(button.Get(), folder / (styles[i].file + ".zvb"), info))) return hr;
        if (!WriteDescription(folder / (styles[i].file + ".xml"), styles[i], layouts[i])) return E_FAIL;
    }
    // An empty picture path means that no picture is wanted.
    if (!pictureFile.empty() && !WritePicture(pictureFile)) return E_FAIL;
    return S_OK;
}

bool WriteAlbumWizardPicture(const fs::path& file) {
    // An open book: two pages with lines of text either side of the spine,
    // on a brown cover.
    return WriteBmp(file, [](int x, int top, std::uint8_t& r, std::uint8_t& g, std::uint8_t& b) {
        // The cover is painted first, since the pages overwrite most of it.
        if (x >= 3 && x < 45 && top >= 9 && top < 41) r = 120, g = 80, b = 50;
        // Columns 23 and 24 are left out and keep the cover's brown as the spine. The pages start
        // one row above the cover and end two rows before it.
        if (x >= 5 && x < 43 && top >= 8 && top < 39 && x != 23 && x != 24) {
            r = 252, g = 250, b = 244;
            // Text lines fall on every fourth row from 13 to 33, each 13 pixels wide on either
            // page.
            const bool line = top >= 13 && top < 35 && (top - 13) % 4 == 0;
            if (line && ((x >= 8 && x < 21) || (x >= 27 && x < 40))) r = 150, g = 160, b = 180;
        }
    });
}
