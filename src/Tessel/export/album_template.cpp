/*
 * Locates the album template folder through the registry and can generate a complete template into
 * a given folder. WriteAlbumTemplate builds a shadow clip and four arrow buttons in memory from
 * polygons, saves them through SaveElement, then stores kShippedAlbumScript in the XML nesting
 * that ReadAlbumScript walks. Script and graphics are tied by name: the script attaches
 * "bookShadow", which is the clip's linkage identifier. Shape coordinates are twips, 20 to a
 * pixel. Placements are given raw shape pointers, so each builder holds its shapes until the save
 * has returned.
 */
#include "Tessel/export/album_template.h"

#include <pugixml.hpp>

#include <system_error>

#include "Tessel/effects/element_file.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/model/elements/timeline.h"
#include "platform/registry/registry.h"

namespace fs = std::filesystem;

fs::path GetAlbumTemplateFolder() {
    // The module path is the default value of the class's InprocServer32 key; a missing value
    // becomes an empty string and ends in the empty result below.
    const std::string key = "CLSID\\" + GuidToString(kAlbumTemplateClsid) + "\\InprocServer32";
    std::string module = RegistryGetString(RegistryRoot::ClassesRoot, key, "").value_or(std::string());
    // A quoted path loses its quotes first, so "/opt/app/server.so" in quotes gives /opt/app/Flip.
    // The size test keeps a single quote character from counting as both the opening and the
    // closing one.
    if (module.size() >= 2 && module.front() == '"' && module.back() == '"') module = module.substr(1, module.size() - 2);
    // A module without a folder names no template folder.
    const std::size_t slash = module.find_last_of('/');
    if (slash == std::string::npos) return {};
    return fs::path(module.substr(0, slash) + "/Flip");
}

// The book shows one spread at a time: spread s has page 2s on the left
// and page 2s + 1 on the right; the front cover stands alone on the right
// of spread 0, the back cover alone on the left of the last one, over the
// book's shadow that the graphics clip supplies.
const char* const kShippedAlbumScript =
    "var sheetCount = [count];\r\n"
    "var pageWidth = [PageWidth];\r\n"
    "var bookX = [xpos] - 80;\r\n"
    "var bookY = [ypos] + 20;\r\n"
    "var spread = -1;\r\n"
    "function showSpread(s) {\r\n"
    "    if (s < 0) s = 0;\r\n"
    "    if (s > sheetCount) s = sheetCount;\r\n"
    "    if (s == spread) return;\r\n"
    "    spread = s;\r\n"
    "    _root.leftPage.removeMovieClip();\r\n"
    "    _root.rightPage.removeMovieClip();\r\n"
    "    var left = 2 * s;\r\n"
    "    var right = 2 * s + 1;\r\n"
    "    if (left >= 1) {\r\n"
    "        var l = _root.attachMovie(\"page\" + left, \"leftPage\", 20);\r\n"
    "        l._x = bookX - pageWidth / 2;\r\n"
    "        l._y = bookY;\r\n"
    "    }\r\n"
    "    if (right <= 2 * sheetCount) {\r\n"
    "        var r = _root.attachMovie(\"page\" + right, \"rightPage\", 21);\r\n"
    "        r._x = bookX + pageWidth / 2;\r\n"
    "        r._y = bookY;\r\n"
    "    }\r\n"
    "}\r\n"
    "function GotoPage(page) { showSpread(Math.floor(page / 2)); }\r\n"
    "function FirstPage() { showSpread(0); }\r\n"
    "function PrevPage() { showSpread(spread - 1); }\r\n"
    "function NextPage() { showSpread(spread + 1); }\r\n"
    "function LastPage() { showSpread(sheetCount); }\r\n"
    "function addSound(page, index) {\r\n"
    "    var pageSound = new Sound();\r\n"
    "    pageSound.attachSound(\"sound\" + page + \"_\" + index);\r\n"
    "    pageSound.start(0, 1);\r\n"
    "}\r\n"
    "var shadow = _root.attachMovie(\"bookShadow\", \"bookShadow\", 10);\r\n"
    "shadow._x = bookX;\r\n"
    "shadow._y = bookY;\r\n"
    "FirstPage();\r\n"
    "stop();";

namespace {

// A closed polygon through the points (twips), filled with the fill style
// and outlined.
std::unique_ptr<CShapeElement> MakePolygon(std::initializer_list<std::pair<int, int>> points,
                                           std::unique_ptr<CFillStyle> fill) {
    // Needs at least one point, since the first is read unconditionally. The record list is one
    // style change that moves to the first point, then one straight edge per side, the last
    // returning to the start.
    auto shape = std::make_unique<CShapeElement>();
    shape->fillStyles.push_back(std::move(fill));
    auto line = std::make_unique<CLineStyle>();
    // Twips: an outline of one pixel.
    line->width = 20;
    line->color = CRGBA(60, 60, 60, 255);
    shape->lineStyles.push_back(std::move(line));
    const auto first = *points.begin();
    auto move = std::make_unique<CStyleChangeRecord>();
    move->hasMoveTo = 1;
    move->moveX = first.first;
    move->moveY = first.second;
    move->hasFillStyle1 = 1;
    // Style numbers count from 1, so 1 picks the only fill here and, below, the only line style; 0
    // would mean none.
    move->fillStyle1 = 1;
    move->hasLineStyle = 1;
    move->lineStyle = 1;
    shape->records.push_back(std::move(move));
    // The bounds start as the first point alone and grow with each corner; starting from zeros
    // would wrongly pull the origin into a shape that lies away from it.
    CElementRect bounds{first.first, first.second, first.first, first.second};
    auto previous = first;
    auto edge = [&](std::pair<int, int> to) {
        // Edges hold offsets from the pen position, not absolute points, which is why previous
        // must follow every edge. The corners (-200, 0), (200, -300), (200, 300) give the edges
        // (400, -300), (0, 600) and (-400, -300).
        shape->records.push_back(
            std::make_unique<CStraightEdgeRecord>(to.first - previous.first, to.second - previous.second));
        previous = to;
        bounds.left = std::min(bounds.left, to.first);
        bounds.top = std::min(bounds.top, to.second);
        bounds.right = std::max(bounds.right, to.first);
        bounds.bottom = std::max(bounds.bottom, to.second);
    };
    for (auto it = points.begin() + 1; it != points.end(); ++it) edge(*it);
    edge(first);
    shape->bounds = bounds;
    return shape;
}

std::unique_ptr<CFillStyle> SolidFill(CRGBA color) {
    auto fill = std::make_unique<CFillStyle>(CFillStyle::kSolid);
    fill->color = color;
    return fill;
}

HRESULT SaveElement(CElement* element, const fs::path& path) {
    // Saving works on an instance, so the element is wrapped in one with a default matrix and
    // colour transform, leaving its geometry and colours as built.
    CInstance instance(element, CMatrix(), CCxform());
    return SaveInstanceToFile(instance, path);
}

// A button whose states show the arrow; the over and down states lighter.
HRESULT WriteButton(const fs::path& path, std::initializer_list<std::pair<int, int>> arrow) {
    std::unique_ptr<CShapeElement> normal = MakePolygon(arrow, SolidFill(CRGBA(90, 70, 50, 255)));
    std::unique_ptr<CShapeElement> bright = MakePolygon(arrow, SolidFill(CRGBA(200, 160, 90, 255)));
    // Declared after the two shapes, so it is destroyed before them and its placements do not
    // outlive what they point to.
    CButtonElement button;
    auto layer = std::make_unique<CLayer>();
    auto up = std::make_unique<CKeyFrame>(0, 1);
    up->AddPlacement(normal.get(), CMatrix(), CCxform(), 0, nullptr);
    layer->InsertKeyFrame(std::move(up), 0, false);
    // A button's timeline has one frame per state: 0 up, 1 over, 2 down, 3 hit. This key frame
    // starts at 1 and lasts 2 frames, so over and down share the bright arrow.
    auto over = std::make_unique<CKeyFrame>(1, 2);
    over->AddPlacement(bright.get(), CMatrix(), CCxform(), 0, nullptr);
    layer->InsertKeyFrame(std::move(over), 1, false);
    // The hit state is not displayed; its shape sets the area that reacts to the mouse.
    auto hit = std::make_unique<CKeyFrame>(3, 1);
    hit->AddPlacement(normal.get(), CMatrix(), CCxform(), 0, nullptr);
    layer->InsertKeyFrame(std::move(hit), 3, false);
    button.timeline->AddLayer(std::move(layer));
    return SaveElement(&button, path);
}

}  // namespace

HRESULT WriteAlbumTemplate(const fs::path& folder) {
    std::error_code error;
    // A folder that already exists is no error, so a template can be written over an earlier one.
    fs::create_directories(folder, error);
    if (error) return E_FAIL;

    // The book's shadow, drawn for pages of 160 x 215 pixels: darker along
    // the spine, lighter outwards.
    auto gradient = std::make_unique<CFillStyle>(CFillStyle::kLinearGradient);
    gradient->gradient = std::make_unique<CGradient>();
    gradient->gradient->records.push_back(std::make_unique<CGradientRecord>(0, CRGBA(0, 0, 0, 40)));
    // Position 128 is the middle of the 0 to 255 range and falls on x = 0, the spine, where the
    // black is most opaque.
    gradient->gradient->records.push_back(std::make_unique<CGradientRecord>(128, CRGBA(0, 0, 0, 110)));
    gradient->gradient->records.push_back(std::make_unique<CGradientRecord>(255, CRGBA(0, 0, 0, 40)));
    // An SWF gradient is defined on a square 32768 twips wide about the origin. Scaling x by 6600
    // / 32768 fits it to the polygon, from -3300 to 3300; if the polygon's width changes, this
    // factor must change with it. Since the gradient runs along x only, the y scale has no visible
    // effect.
    gradient->gradientMatrix = CMatrix(6600.0f / 32768.0f, 1.0f, 0.0f, 0.0f, 0, 0);
    std::unique_ptr<CShapeElement> shadow =
        MakePolygon({{-3300, -2250}, {3300, -2250}, {3300, 2250}, {-3300, 2250}}, std::move(gradient));
    // The polygon is 330 x 225 pixels: two pages of 160 x 215 side by side, plus 5 pixels on each
    // side.
    CMovieClipElement graphics(shadow.get(), CMatrix(), CCxform());
    graphics.name = "bookShadow";
    graphics.linkageKind = 1;
    graphics.exportInFirstFrame = true;
    // Must equal the first argument of the script's attachMovie call for the shadow, or the script
    // finds nothing to attach.
    graphics.linkageIdentifier = "bookShadow";
    HRESULT hr = SaveElement(&graphics, folder / kAlbumGraphicsFile);
    if (FAILED(hr)) return hr;

    // First, previous, next, last: arrows of 40 x 30 pixels about their
    // origins.
    const int w = 400;
    const int h = 300;
    // The file order of kAlbumButtonFiles is first, previous, next, last. The outer arrows have
    // their flat side at x = 0, the first pointing left from there and the last right; the middle
    // two are centred on it. The first failure returns at once and leaves the files already
    // written in place.
    if (FAILED(hr = WriteButton(folder / kAlbumButtonFiles[0], {{-w, 0}, {0, -h}, {0, h}}))) return hr;
    if (FAILED(hr = WriteButton(folder / kAlbumButtonFiles[1], {{-w / 2, 0}, {w / 2, -h}, {w / 2, h}}))) return hr;
    if (FAILED(hr = WriteButton(folder / kAlbumButtonFiles[2], {{w / 2, 0}, {-w / 2, -h}, {-w / 2, h}}))) return hr;
    if (FAILED(hr = WriteButton(folder / kAlbumButtonFiles[3], {{w, 0}, {0, -h}, {0, h}}))) return hr;

    pugi::xml_document document;
    pugi::xml_node root = document.append_child("Template");
    // CDATA keeps the script's comparison signs and quotes unescaped. The node names below the
    // root must match those ReadAlbumScript looks up.
    root.append_child("ActionList").append_child("PhotoScene").append_child(pugi::node_cdata).set_value(
        kShippedAlbumScript);
    if (!document.save_file((folder / kAlbumScriptFile).c_str(), "  ")) return E_FAIL;
    return S_OK;
}
