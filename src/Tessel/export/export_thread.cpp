/*
 * Converts a document's movie into one main timeline and writes it as an SWF file on the export
 * thread. Each scene adds its layers at the running frame offset, so scenes follow one another
 * without a gap, and elements made for the export, such as wrapping clips, link shapes and label
 * fonts, belong to the run while a temporary library borrows them together with the document's
 * symbols. PrepareLibrary comes first, then sound, preloader and scenes, then compiling, packaging
 * and building, and CleanUp gives borrowed parts back. RunExportThread frames this with effect
 * building, compiler set-up and the dialog's end.
 */
#include "Tessel/export/export_thread.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cctype>
#include <string_view>
#include <strings.h>

#include "Tessel/core/signals/signals.h"
#include "Tessel/effects/build.h"
#include "Tessel/effects/element_file.h"
#include "Tessel/export/component_export.h"
#include "Tessel/export/effect_building.h"
#include "Tessel/export/export_entry.h"
#include "Tessel/export/progress_dialog.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/action_element.h"
#include "Tessel/model/elements/button_element.h"
#include "Tessel/model/elements/component_element.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/model/elements/sound_element.h"
#include "Tessel/model/elements/sound_info.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/model/elements/timeline.h"
#include "Tessel/publish/builder/movie_builder.h"
#include "Tessel/publish/compile/output_pane.h"
#include "Tessel/publish/compile/script_compiler.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/bstr.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"
#include "platform/files.h"
#include "platform/string_table.h"

namespace {

constexpr unsigned kExportingText = 194;
constexpr unsigned kPreloaderFailedMessage = 461;
constexpr unsigned kTooManyFramesMessage = 496;
constexpr const char* kCreateMovieSignal = "CreateMovie";
constexpr const char* kBuildFailedFormat = "Failed to create movie file: %s";
constexpr const char* kPreviewFailedFormat = "Failed to create preview file: %s";
constexpr const char* kEventBegin = "//{{TESSEL_EVENT\r\n";
constexpr const char* kEventEnd = "//}}TESSEL_EVENT\r\n";
constexpr std::uint8_t kExportVersion = 8;

const CMatrix kIdentityMatrix;
const CCxform kIdentityCxform;

// "Common.Loop" of the instance's common parameters; 0 when it cannot be
// read.
std::int32_t GetParameterInt(ITSL_Parameters* parameters, const char* key) {
    if (!parameters) return 0;
    CComBSTR name(key);
    VARIANT read;
    VariantInit(&read);
    std::int32_t value = 0;
    if (SUCCEEDED(parameters->GetValue(name.Get(), &read))) {
        VARIANT converted;
        VariantInit(&converted);
        // The value may be stored in another type as long as it converts to a 32-bit integer. A
        // failed conversion leaves 0, which AddInstanceLayer takes as an effect that does not
        // loop.
        if (SUCCEEDED(VariantChangeType(&converted, &read, 0, VT_I4))) value = converted.lVal;
        VariantClear(&converted);
    }
    VariantClear(&read);
    return value;
}

// A key frame placed into the layer at its start, after a gap key frame
// when the layer ends before it.
CKeyFrame* InsertKeyFrame(CLayer& layer, std::unique_ptr<CKeyFrame> keyFrame) {
    // Read before the call, because the order in which arguments are evaluated is not fixed and
    // the pointer may already have been moved from.
    const int start = keyFrame->start;
    return layer.InsertKeyFrame(std::move(keyFrame), start, false);
}

// Key frames hold 16-bit positions. A plain cast would turn frame 70000 into 4464, in the middle
// of an earlier scene; clamping keeps it at 65535.
std::uint16_t ToFrame(int frame) { return static_cast<std::uint16_t>(std::clamp(frame, 0, 0xFFFF)); }

std::string GotoText(int frame) { return "gotoAndPlay(" + std::to_string(frame) + ")"; }

// A transparent rectangle of the stage's size, its origin at its centre.
std::unique_ptr<CShapeElement> MakeLinkShape(std::int32_t width, std::int32_t height) {
    // With alpha 0 nothing shows, but the shape still has a filled area for the mouse to hit,
    // which a shape without a fill would not have.
    auto fill = std::make_unique<CFillStyle>(CFillStyle::kSolid);
    fill->color = CRGBA(255, 0, 0, 0);
    return MakeCentredRectangle(width * 20, height * 20, std::move(fill), nullptr);
}

// The kind is given to newly made actions only. Actions already there keep theirs, so a caller
// that needs a certain kind sets it again afterwards.
CActionElement* EnsureActions(std::unique_ptr<CActionElement>& actions, std::uint8_t kind) {
    if (!actions) {
        actions = std::make_unique<CActionElement>();
        actions->actionKind = kind;
    }
    return actions.get();
}

}  // namespace

bool IsButtonElement(const CElement* element) { return element && element->IsKindOf(ElementType::kButton); }
bool IsClipElement(const CElement* element) { return element && element->IsKindOf(ElementType::kMovieClips); }
bool IsComponentElement(const CElement* element) {
    return element && element->IsKindOf(ElementType::kComponents);
}
bool IsEditTextElement(const CElement* element) {
    if (!element || !element->IsKindOf(ElementType::kText)) return false;
    const auto* text = dynamic_cast<const CTextElement*>(element);
    return text && text->textKind == 2;
}

std::unique_ptr<CShapeElement> MakeCentredRectangle(std::int32_t width, std::int32_t height,
                                                    std::unique_ptr<CFillStyle> fill, const CRGBA* outline) {
    auto shape = std::make_unique<CShapeElement>();
    shape->fillStyles.push_back(std::move(fill));
    if (outline) {
        auto line = std::make_unique<CLineStyle>();
        line->width = 1;
        line->color = *outline;
        shape->lineStyles.push_back(std::move(line));
    }
    auto move = std::make_unique<CStyleChangeRecord>();
    move->hasMoveTo = 1;
    move->moveX = -(width / 2);
    move->moveY = -(height / 2);
    // Style numbers count from 1, as 0 means no style in an SWF shape. The edges run right, down,
    // left and up, so the inside lies to their right, which is the side fill style 1 paints.
    move->hasFillStyle1 = 1;
    move->fillStyle1 = 1;
    if (outline) {
        move->hasLineStyle = 1;
        move->lineStyle = 1;
    }
    shape->records.push_back(std::move(move));
    shape->records.push_back(std::make_unique<CStraightEdgeRecord>(width, 0));
    shape->records.push_back(std::make_unique<CStraightEdgeRecord>(0, height));
    shape->records.push_back(std::make_unique<CStraightEdgeRecord>(-width, 0));
    shape->records.push_back(std::make_unique<CStraightEdgeRecord>(0, -height));
    // The halves are rounded so that an odd size is not lost: a width of 101 runs from -50 to 51,
    // the same span the edges draw. The four edges add up to zero, which closes the outline at its
    // starting point.
    shape->bounds = CElementRect{-(width / 2), -(height / 2), width - width / 2, height - height / 2};
    return shape;
}

// ---------------------------------------------------------------- texts

namespace {

// The end of a call of the word at position (the word, blanks, tabs or line
// breaks, "(", blanks or tabs, ")"), or npos when there is none there.
std::size_t MatchCallAt(const std::string& text, std::size_t position, std::string_view word) {
    // The position must not lie past the end of the text, or this unsigned subtraction would wrap;
    // ReplaceFirstCall keeps to that.
    if (text.size() - position < word.size()) return std::string::npos;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // Only the script's letter is lowered, so a word given with capitals would never match.
        if (std::tolower(static_cast<unsigned char>(text[position + i])) != word[i]) return std::string::npos;
    }
    std::size_t at = position + word.size();
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
    if (at >= text.size() || text[at] != '(') return std::string::npos;
    ++at;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at >= text.size() || text[at] != ')') return std::string::npos;
    return at + 1;
}

// Replaces the first call of the word (lower case), ignoring case.
std::string ReplaceFirstCall(const std::string& text, std::string_view word, const std::string& replacement) {
    // The text around the call stays as it was: with the replacement gotoAndPlay(1), the script
    // "stop(); PrevScene ( );" becomes "stop(); gotoAndPlay(1);". A second call of the same word
    // is left alone, and a text without the call comes back unchanged.
    for (std::size_t position = 0; position < text.size(); ++position) {
        const std::size_t end = MatchCallAt(text, position, word);
        if (end != std::string::npos) return text.substr(0, position) + replacement + text.substr(end);
    }
    return text;
}

}  // namespace

std::string ReplaceSceneNavigation(const std::string& script, const std::string& previous, const std::string& next) {
    // Each word is replaced once, and the order does not matter for the texts made by GotoText,
    // because gotoAndPlay contains neither word and so cannot be matched by the second pass.
    return ReplaceFirstCall(ReplaceFirstCall(script, "prevscene", previous), "nextscene", next);
}

std::string EscapeActionScriptString(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Taken as unsigned so that the bytes of UTF-8 letters, 0x80 and above, fall into the branch
    // that copies them and do not compare as negative numbers below 0x20.
    for (unsigned char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\'': out += "\\'"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    // Two digits are written in each case: the byte 0x1B becomes \x1B and 0x01
                    // becomes \x01, so a digit that follows in the text is not read as part of the
                    // escape.
                    out += "\\x";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

std::string MakeSceneLinkScript(const std::string& url, const std::string& target) {
    // Both texts land between double quotes in the script, so they are escaped first; a quote in
    // the address would otherwise end the string early and the script would not compile.
    return std::string(kEventBegin) + "on(release)\r\n{\r\n_root.getURL(\"" + EscapeActionScriptString(url) + "\",\"" +
           EscapeActionScriptString(target) + "\");\r\n}\r\n" + kEventEnd;
}

const char* const kExportMetadata =
    "\n"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "\t<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
    "\t\t<xmp:CreatorTool>Vandrel Tavisto</xmp:CreatorTool>\n"
    "\t</rdf:Description>\n"
    "\t<rdf:Description rdf:about=\"\" xmlns:xmpRights=\"http://ns.adobe.com/xap/1.0/rights/\">\n"
    "\t\t<xmpRights:WebStatement>http://www.kalimbrex.com/tavisto/</xmpRights:WebStatement>\n"
    "\t</rdf:Description>\n"
    "\t<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
    "\t\t<dc:format>application/vnd.adobe.fla</dc:format>\n"
    "\t\t<dc:title>\n"
    "\t\t\t<rdf:Alt>\n"
    "\t\t\t\t<rdf:li xml:lang=\"x-default\">Product Home</rdf:li>\n"
    "\t\t\t</rdf:Alt>\n"
    "\t\t</dc:title>\n"
    "\t\t<dc:description>\n"
    "\t\t\t<rdf:Alt>\n"
    "\t\t\t\t<rdf:li xml:lang=\"x-default\">http://www.kalimbrex.com/tavisto/</rdf:li>\n"
    "\t\t\t</rdf:Alt>\n"
    "\t\t</dc:description>\n"
    "\t</rdf:Description>\n"
    "</rdf:RDF>\n";

// ---------------------------------------------------------------- run

CSwfExportRun::CSwfExportRun(CMovie& movie, CSymbolLibrary* symbols, CDlgProgress* dialog)
    : m_movie(movie), m_symbols(symbols), m_dialog(dialog) {}

// Covers a run that is left early, for instance by an exception. After an explicit CleanUp it does
// nothing.
CSwfExportRun::~CSwfExportRun() { CleanUp(); }

// For elements made during the run, which have no serial yet. The document's symbols are listed
// through ListInLibrary alone, so this step leaves them out.
void CSwfExportRun::AddToLibrary(CElement* element) {
    m_library->AssignSerial(element);
    ListInLibrary(element);
}

void CSwfExportRun::ListInLibrary(CElement* element) {
    // The library's element list is what the glyph collection and the
    // first-frame exports of the movie builder read; the library only
    // borrows these elements and gives them back in CleanUp.
    m_library->elements.emplace_back(element);
    // The list holds owning pointers, so CleanUp must know which of them to let go. An element
    // listed without this entry would be deleted together with the library while its real owner
    // still holds it.
    m_lentElements.insert(element);
}

// The run becomes the owner and the library borrows. The returned pointer is good until CleanUp,
// which destroys the main timeline with its placements before these elements.
CElement* CSwfExportRun::AddTemporaryElement(std::unique_ptr<CElement> element) {
    CElement* raw = element.get();
    AddToLibrary(raw);
    m_temporaryElements.push_back(std::move(element));
    return raw;
}

// Clips are kept apart from the other temporary elements so that CleanUp can destroy them first; a
// wrapper or link clip places elements that are owned elsewhere, often in that other list.
CMovieClipElement* CSwfExportRun::AddTemporaryClip(std::unique_ptr<CMovieClipElement> clip) {
    CMovieClipElement* raw = clip.get();
    if (m_symbols) m_symbols->AssignElementId(raw);
    AddToLibrary(raw);
    m_temporaryClips.push_back(std::move(clip));
    return raw;
}

CPlacement* CSwfExportRun::PlaceComponent(CKeyFrame& keyFrame, CElement* element, const CMatrix& matrix,
                                          const CCxform& cxform) {
    // The cast is unchecked: both callers have tested the element with IsComponentElement.
    auto& component = static_cast<CComponentElement&>(*element);
    if (!m_componentClips) m_componentClips = std::make_unique<CComponentClipCache>();
    bool existed = false;
    CMovieClipElement* clip = m_componentClips->GetClip(component, existed);
    // The component is drawn at its own size: its default size scaled to
    // the size of its preview; a horizontal scroll bar lies on its side.
    double defaultWidth = component.defaultWidth;
    double defaultHeight = component.defaultHeight;
    if (component.IsHorizontalScrollBar()) std::swap(defaultWidth, defaultHeight);
    // The size comes from the preview and the direction from the matrix. A default width of 100
    // with a preview of 150 gives a scale of 1.5, or -1.5 when the instance is mirrored. A default
    // size of 0 cannot be divided by, and that axis keeps the scale of the matrix.
    CMatrix placed = matrix;
    if (defaultWidth != 0)
        placed.scaleX = static_cast<float>(std::copysign(component.previewWidth / defaultWidth, matrix.scaleX));
    if (defaultHeight != 0)
        placed.scaleY = static_cast<float>(std::copysign(component.previewHeight / defaultHeight, matrix.scaleY));
    CPlacement* placement = keyFrame.AddPlacement(clip, placed, cxform, 0, nullptr);
    // Must happen before the callers add the instance's own script, which they append behind this
    // code.
    AddComponentEventCode(component, *placement);
    const std::u16string label = ComponentLabelText(component);
    if (!label.empty()) {
        // One field serves the labels of the whole movie. It is made with the first label that is
        // not empty, and later labels just add their characters to it, so a movie without labels
        // carries neither field nor clip.
        if (!m_labelField) {
            ComponentLabelField made = MakeComponentLabelField();
            m_labelField = made.field.get();
            AddTemporaryElement(std::move(made.field));
            AddTemporaryClip(std::move(made.clip));
        }
        AddComponentLabelText(*m_labelField, label, [this](const std::string& family) { return LabelFont(family); });
    }
    // A clip is linked, numbered and listed on its first use. Further instances of the same
    // component id place the same clip again and must not list it a second time. The cache owns
    // it, so it does not go through AddTemporaryClip.
    if (!existed) {
        clip->linkageKind = 1;
        clip->exportInFirstFrame = true;
        clip->linkageIdentifier = component.GetComponentClass();
        // The class is registered for the linkage before the first frame as
        // well: a player looks the class up when it creates the instance,
        // before the instance's own initialize event has run. A timeline
        // with initialisation actions of its own keeps them.
        if (!clip->timeline->initActions) clip->className = component.GetScriptClass();
        if (m_symbols) m_symbols->AssignElementId(clip);
        AddToLibrary(clip);
    }
    return placement;
}

CFontElement* CSwfExportRun::LabelFont(const std::string& family) {
    // A player finds a text field's font by its name, and a font read from
    // a movie keeps its own glyphs (it has none to add). While such a font
    // has the family's name, the labels draw in a font of the run that the
    // movie names otherwise: under one name, the labels would draw with the
    // other font's glyphs, or with none.
    const auto sameName = [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) == 0;
    };
    // Collected afresh on each call, because an earlier label may have added a font to the
    // library.
    std::vector<CFontElement*> fonts;
    for (const auto& element : m_library->elements)
        if (auto* font = dynamic_cast<CFontElement*>(element.get())) fonts.push_back(font);
    const auto readFromAMovie = [&](const std::string& name) {
        return std::any_of(fonts.begin(), fonts.end(), [&](const CFontElement* font) {
            return font->sourceTagCode != 0 && sameName(font->GetFontName(), name);
        });
    };
    CFontElement* font = nullptr;
    // When the name is free, a font of the library that has no source tag is used directly. When
    // it is taken by a font read from a movie, the loop below looks for the renamed font an
    // earlier call made, so that the labels share one. If neither is found, a new font is made.
    if (!readFromAMovie(family)) {
        font = m_library->FindFont(family, false, false);
        if (font && font->sourceTagCode == 0) return font;
    } else {
        for (CFontElement* made : fonts)
            if (made->sourceTagCode == 0 && !made->movieName.empty() && made->Matches(family, false, false))
                return made;
    }
    auto made = std::make_unique<CFontElement>(family, false, false);
    if (readFromAMovie(family)) {
        // Compares with the family names as well as with the names given for the movie, since
        // either can be what the player ends up looking for.
        const auto taken = [&](const std::string& name) {
            return std::any_of(fonts.begin(), fonts.end(), [&](const CFontElement* other) {
                return sameName(other->GetFontName(), name) || sameName(other->movieName, name);
            });
        };
        // The empty name makes the loop run at least once. For Arial the first try is "Arial 2";
        // if some font already goes by that, "Arial 3" follows.
        for (int n = 2; made->movieName.empty() || taken(made->movieName); ++n)
            made->movieName = family + " " + std::to_string(n);
    }
    font = made.get();
    AddTemporaryElement(std::move(made));
    return font;
}

// The instance must have a built timeline, which both callers test. Until CleanUp two owning
// pointers lead to that timeline, so these clips are kept in a list of their own, whose timelines
// are released and not deleted.
CMovieClipElement* CSwfExportRun::BorrowEffectTimeline(CInstance& instance) {
    auto clip = std::make_unique<CMovieClipElement>();
    if (m_symbols) m_symbols->AssignElementId(clip.get());
    // The clip shows the instance's timeline for the run; CleanUp detaches
    // it again before the clip is deleted.
    clip->timeline.reset(instance.builtTimeline.get());
    clip->timeline->owner = clip.get();
    CMovieClipElement* raw = clip.get();
    AddToLibrary(raw);
    m_borrowingClips.push_back(std::move(clip));
    return raw;
}

void CSwfExportRun::PrepareLibrary() {
    CSerializeContext* context = CSerializeContext::Instance();
    m_mainTimeline = std::make_unique<CTimeline>();
    m_library = std::make_unique<CLibrary>();
    if (m_symbols) {
        m_symbols->AddAllTo(m_library.get());
        // The symbols arrive in the list of unowned elements. They are moved over to the list the
        // builder reads, and the first list is emptied so that no symbol stands in both.
        for (CElement* element : m_library->unownedElements) ListInLibrary(element);
        m_library->unownedElements.clear();
    }
    m_library->ClearCharacterIds();
    if (context) {
        context->exportTimeline = m_mainTimeline.get();
        // Remembered so that CleanUp can put it back. While the run lasts, code that asks the
        // context for the current library gets the temporary one.
        m_previousLibrary = context->currentLibrary;
        context->currentLibrary = m_library.get();
    }
    // From here on CleanUp has something to undo; before this it returns at once.
    m_installed = true;
}

MovieSoundSpan GetMovieSoundSpan(const CMovie& movie) {
    MovieSoundSpan span;
    const CMovieSound* movieSound = movie.movieSound.get();
    if (!movieSound || !movieSound->soundInfo) return span;
    const CSoundInfo& info = *movieSound->soundInfo;
    if (const CScene* scene = movie.FindScene(movieSound->startScene))
        span.start = std::max(0, movie.GetSceneStartFrame(scene));
    const auto* sound = dynamic_cast<const CSoundElement*>(info.sound);
    const double exact = sound ? sound->GetDuration() * movie.frameRate : 0.0;
    // Duration times frame rate, cut to whole frames: 2.5 seconds at 12 frames a second give 30. A
    // missing, negative or non-finite duration counts as 0. The cap of a billion keeps the
    // multiplication by a 32-bit loop count within 64 bits.
    std::int64_t length = std::isfinite(exact) && exact > 0 ? static_cast<std::int64_t>(std::min(exact, 1e9)) : 0;
    // A looped sound plays its length once per loop.
    if (info.hasLoops) length *= std::max<std::int32_t>(info.loopCount, 1);
    length = std::min<std::int64_t>(length, movie.GetTotalFrameCount() - span.start);
    // The length is at least one frame, even for a sound of unknown duration or one that starts at
    // the movie's end. For example, 30 frames looped 3 times make 90, and from frame 20 of a
    // 100-frame movie 80 of them remain.
    span.length = static_cast<int>(std::clamp<std::int64_t>(length, 1, 0x7FFFFFFF));
    return span;
}

void CSwfExportRun::AddMovieSound() {
    const CMovieSound* movieSound = m_movie.movieSound.get();
    if (!movieSound || !movieSound->soundInfo || !movieSound->soundInfo->sound) return;
    const CSoundInfo& info = *movieSound->soundInfo;
    auto layer = std::make_unique<CLayer>();
    const MovieSoundSpan span = GetMovieSoundSpan(m_movie);
    const int frames = std::min(span.length, 0xFFFF);
    auto keyFrame = std::make_unique<CKeyFrame>(ToFrame(span.start), ToFrame(frames));
    // The key frame owns its sound settings and is destroyed with the main timeline, so it gets a
    // copy and the document keeps its own.
    keyFrame->sound = info.Clone();
    InsertKeyFrame(*layer, std::move(keyFrame));
    m_mainTimeline->AddLayer(std::move(layer));
}

std::filesystem::path PreloaderPath(const std::string& name) {
    // The name must be a plain file name: a separator or a dot name would lead out of the
    // preloader folder. The empty path tells AddPreloader to report the failure without trying to
    // load anything.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos)
        return {};
    return std::filesystem::path(GetProgramDataPath("Preloaders")) / name;
}

void CSwfExportRun::AddPreloader() {
    if (m_movie.preloader.empty()) return;
    const std::filesystem::path path = PreloaderPath(m_movie.preloader);
    CElement* preloader = nullptr;
    if (path.empty())
        ShowMessage(LoadStringId(kPreloaderFailedMessage), MessageBoxType::Error);
    else
        preloader = LoadElementFile(path);
    // A preloader that cannot be loaded has been reported by now and does not stop the export; the
    // movie then starts with its first scene at offset 0.
    if (!preloader) return;
    auto layer = std::make_unique<CLayer>("Preload");
    auto keyFrame = std::make_unique<CKeyFrame>(0, 1);
    // Placed at the centre of the stage in twips, 20 to a pixel: on a stage 550 pixels wide, x is
    // 5500.
    keyFrame->AddPlacement(preloader, CMatrix(1.0f, 1.0f, 0.0f, 0.0f, m_movie.width * 20 / 2, m_movie.height * 20 / 2),
                           kIdentityCxform, 0, nullptr);
    InsertKeyFrame(*layer, std::move(keyFrame));
    m_mainTimeline->AddLayer(std::move(layer));
    // The preloader fills frame 0, so the first scene starts at frame 1. It must be added before
    // the scenes are converted, as their layers and jump targets are computed from this offset.
    m_frameOffset = 1;
}

CElement* CSwfExportRun::LoadElementFile(const std::filesystem::path& path, std::vector<CElement*>* made) {
    CInstance instance;
    std::vector<std::unique_ptr<CElement>> created;
    HRESULT hr = E_FAIL;
    try {
        // No folder, no file: a bare name would be looked for in the
        // working folder.
        if (path.has_parent_path()) hr = LoadInstanceFromFile(instance, path, created);
    } catch (const std::bad_alloc&) {
        // Running out of memory is turned into an ordinary failure, so that it is reported like an
        // unreadable file and does not leave the thread as an exception.
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr) || !instance.element) {
        ShowMessage(LoadStringId(kPreloaderFailedMessage), MessageBoxType::Error);
        return nullptr;
    }
    bool listed = false;
    for (auto& element : created) {
        // Notes whether the file's main element is among those handed over, before ownership moves
        // on. It must end up with exactly one owner: taken twice it would be deleted twice, not
        // taken at all it would leak.
        listed = listed || element.get() == instance.element;
        CElement* raw = AddTemporaryElement(std::move(element));
        if (made) made->push_back(raw);
    }
    // The file's own element when the conversion did not list it: it
    // belongs to nobody else.
    if (!listed) {
        CElement* raw = AddTemporaryElement(std::unique_ptr<CElement>(instance.element));
        if (made) made->push_back(raw);
    }
    return instance.element;
}

CSwfExportRun::SceneParts CSwfExportRun::GatherSceneParts(const CScene& scene) const {
    SceneParts parts;
    auto add = [&parts](const CSceneBase& part) {
        for (const auto& instance : part.instances) parts.instances.push_back(instance.get());
        for (const auto& sound : part.sounds) parts.sounds.push_back(sound.get());
        parts.frames = std::max(parts.frames, part.GetFrameCount(false));
    };
    // The list gives the stacking order, and a null entry stands for the scene itself: with A,
    // null, B the parts of A come first, then the scene's own, then those of B. The longest part
    // sets the length, so a scene of 20 frames that uses a background scene of 30 takes 30. The
    // pointers stay owned by the document.
    for (const CBkScene* used : scene.usedBkScenes) {
        if (used)
            add(*used);
        else
            add(scene);
    }
    return parts;
}

void CSwfExportRun::ConvertScenes() {
    for (const auto& scene : m_movie.scenes) ConvertScene(*scene);
    // The last scene's frames after its last key frame would otherwise be
    // lost: the movie ends where its longest layer ends.
    if (m_frameOffset > 0 && m_mainTimeline->GetFrameCount() < m_frameOffset) {
        auto layer = std::make_unique<CLayer>();
        // With an offset of 50 and layers that end at frame 40, a one-frame key frame at 49
        // stretches the timeline to the full 50.
        InsertKeyFrame(*layer, std::make_unique<CKeyFrame>(ToFrame(m_frameOffset - 1), 1));
        m_mainTimeline->AddLayer(std::move(layer));
    }
}

void CSwfExportRun::ConvertScene(const CScene& scene) {
    const SceneParts parts = GatherSceneParts(scene);
    const int frames = parts.frames;
    // A scene without frames adds nothing and leaves both offsets alone, so the jumps of its
    // neighbours pass over it.
    if (frames <= 0) return;
    // prevScene() goes to the first frame of the previous scene; the first
    // scene has none and goes to its own first frame.
    const std::string previous = GotoText(m_previousSceneOffset + 1);
    // Offsets count from 0, the player's frames from 1. A scene at offset 10 with 20 frames fills
    // offsets 10 to 29, so the next one starts at offset 30 and the text is gotoAndPlay(31).
    const std::string next = GotoText(m_frameOffset + frames + 1);

    if (!scene.name.empty()) {
        auto layer = std::make_unique<CLayer>();
        auto keyFrame = std::make_unique<CKeyFrame>(ToFrame(m_frameOffset), 1);
        keyFrame->label = scene.name;
        InsertKeyFrame(*layer, std::move(keyFrame));
        m_mainTimeline->AddLayer(std::move(layer));
    }
    if (!scene.linkUrl.empty()) AddLinkLayer(scene, frames);
    if (!scene.enterScript.empty() || !scene.exitScript.empty()) AddScriptLayer(scene, frames, previous, next);

    // Starts anew for each scene, so a mask does not reach into the next one. Instances go in from
    // last to first, so a mask applies to those that stand before it in the list.
    bool masking = false;
    for (auto it = parts.instances.rbegin(); it != parts.instances.rend(); ++it)
        AddInstanceLayer(**it, frames, masking, previous, next);
    if (scene.background && scene.background->GetContent()) AddBackgroundLayer(scene, frames, previous, next);
    for (const CSceneSound* sound : parts.sounds) AddSoundLayer(*sound, frames);
    // Moved on after the layers are in, because the methods above read the offset as this scene's
    // start. The previous offset must take the old value before the length is added.
    m_previousSceneOffset = m_frameOffset;
    m_frameOffset += frames;
}

void CSwfExportRun::AddLinkLayer(const CScene& scene, int frames) {
    const std::int32_t w = m_movie.width * 20;
    const std::int32_t h = m_movie.height * 20;
    CElement* shape = AddTemporaryElement(MakeLinkShape(m_movie.width, m_movie.height));

    auto timeline = std::make_unique<CTimeline>();
    // The shape sits in a one-frame clip because a plain shape cannot carry event actions in a
    // movie, while a placed clip can.
    auto clipLayer = std::make_unique<CLayer>();
    auto clipKey = std::make_unique<CKeyFrame>(0, 1);
    // The rectangle's origin is its centre, so placing it at half the stage size makes it cover
    // the stage exactly: 550 by 400 pixels give the point 5500, 4000 in twips.
    clipKey->AddPlacement(shape, CMatrix(1.0f, 1.0f, 0.0f, 0.0f, w / 2, h / 2), kIdentityCxform, 0, nullptr);
    InsertKeyFrame(*clipLayer, std::move(clipKey));
    timeline->AddLayer(std::move(clipLayer));
    auto clip = std::make_unique<CMovieClipElement>();
    clip->SetTimeline(std::move(timeline));
    CMovieClipElement* linkClip = AddTemporaryClip(std::move(clip));

    auto layer = std::make_unique<CLayer>();
    auto keyFrame = std::make_unique<CKeyFrame>(ToFrame(m_frameOffset), ToFrame(frames));
    CPlacement* placement = keyFrame->AddPlacement(linkClip, kIdentityMatrix, kIdentityCxform, 0, nullptr);
    EnsureActions(placement->clipActions, CActionElement::kClipEvent)
        ->SetSource(MakeSceneLinkScript(scene.linkUrl, scene.linkTarget));
    InsertKeyFrame(*layer, std::move(keyFrame));
    m_mainTimeline->AddLayer(std::move(layer));
}

void CSwfExportRun::AddScriptLayer(const CScene& scene, int frames, const std::string& previous,
                                   const std::string& next) {
    const bool hasEnter = !scene.enterScript.empty();
    const bool hasExit = !scene.exitScript.empty();
    auto layer = std::make_unique<CLayer>();
    // The enter script runs on the scene's first frame and the exit script on its last. With
    // offset 10 and 20 frames, this key frame covers 10 to 28 and the exit key frame is 29 alone.
    // A one-frame scene has no room for two, so both names then mean the same key frame.
    CKeyFrame* a = InsertKeyFrame(
        *layer, std::make_unique<CKeyFrame>(ToFrame(m_frameOffset), ToFrame(std::max(frames - 1, 1))));
    CKeyFrame* b = a;
    if (hasExit && frames >= 2)
        b = InsertKeyFrame(*layer, std::make_unique<CKeyFrame>(ToFrame(m_frameOffset + frames - 1), 1));
    const std::string enter = ReplaceSceneNavigation(scene.enterScript, previous, next);
    const std::string exit = ReplaceSceneNavigation(scene.exitScript, previous, next);
    if (hasEnter) EnsureActions(a->frameActions, CActionElement::kFrame);
    if (hasExit) EnsureActions(b->frameActions, CActionElement::kFrame);
    // Setting the sources one after the other would lose the enter script here, so they are
    // joined, enter first.
    if (hasEnter && hasExit && a == b) {
        a->frameActions->SetSource(enter + "\r\n" + exit);
    } else {
        if (hasEnter) a->frameActions->SetSource(enter);
        if (hasExit) b->frameActions->SetSource(exit);
    }
    m_mainTimeline->AddLayer(std::move(layer));
}

void CSwfExportRun::AddInstanceLayer(CInstance& instance, int frames, bool& masking, const std::string& previous,
                                     const std::string& next) {
    auto layer = std::make_unique<CLayer>();
    // A mask also turns on masking for the layers added after it in this scene. An instance that
    // follows no mask leaves the layer's settings at their defaults.
    if (instance.mask) {
        layer->mask = 1;
        layer->masked = 0;
        masking = true;
    } else if (masking) {
        layer->mask = 0;
        layer->masked = 1;
    }
    CElement* element = instance.element;
    const bool hasScript = !instance.actionScript.empty();
    const bool hasEffects = instance.builtTimeline != nullptr;
    std::unique_ptr<CKeyFrame> keyFrame;
    CPlacement* placement = nullptr;
    if (hasEffects) {
        // A looping effect fills the scene; any other lasts as long as its own timeline. In a
        // scene of 40 frames, an effect of 25 that does not loop gets 25, and one of 60 is cut to
        // 40.
        int length = frames;
        if (GetParameterInt(instance.commonParameters.Get(), "Common.Loop") == 0)
            length = instance.builtTimeline->GetFrameCount();
        // An effect longer than its scene would run on into the next one.
        length = std::clamp(length, 1, frames);
        keyFrame = std::make_unique<CKeyFrame>(ToFrame(m_frameOffset), ToFrame(length));
        CMovieClipElement* clip = BorrowEffectTimeline(instance);
        placement = keyFrame->AddPlacement(clip, instance.matrix, kIdentityCxform, 0, nullptr);
    } else {
        keyFrame = std::make_unique<CKeyFrame>(ToFrame(m_frameOffset), ToFrame(frames));
        const bool named = !instance.name.empty();
        // A shape, picture or static text cannot have an instance name or event actions in the
        // player, so it is wrapped in a clip when it has either. An editable text can bear a name
        // itself and is wrapped only for a script; buttons, clips and components are placed as
        // they are.
        const bool plain = !IsButtonElement(element) && !IsClipElement(element) && !IsComponentElement(element) && !IsEditTextElement(element);
        if (element && ((plain && (hasScript || named)) || (IsEditTextElement(element) && hasScript))) {
            CMovieClipElement* wrapper =
                AddTemporaryClip(std::make_unique<CMovieClipElement>(element, kIdentityMatrix, kIdentityCxform));
            placement = keyFrame->AddPlacement(wrapper, instance.matrix, instance.cxform, 0, nullptr);
        } else if (IsComponentElement(element)) {
            placement = PlaceComponent(*keyFrame, element, instance.matrix, instance.cxform);
        } else {
            placement = keyFrame->AddPlacement(element, instance.matrix, instance.cxform, 0, nullptr);
        }
    }
    placement->instanceName = instance.name;
    if (hasScript) {
        // Only a button placed directly takes button actions. When it has effects, what is placed
        // is the clip around its timeline, and that takes clip events.
        const std::uint8_t kind =
            !hasEffects && IsButtonElement(element) ? CActionElement::kButton : CActionElement::kClipEvent;
        CActionElement* actions = EnsureActions(placement->clipActions, kind);
        actions->actionKind = kind;
        // Appended, not set, so that the code PlaceComponent has put into the actions stays in
        // front. For other elements the actions have just been made.
        actions->sourceText += ReplaceSceneNavigation(instance.actionScript, previous, next);
    }
    InsertKeyFrame(*layer, std::move(keyFrame));
    m_mainTimeline->AddLayer(std::move(layer));
}

void CSwfExportRun::AddBackgroundLayer(const CScene& scene, int frames, const std::string& previous,
                                       const std::string& next) {
    CInstance& content = *scene.background->GetContent();
    // The position comes from the background's own layout on the stage, not from the matrix of the
    // content instance.
    const CMatrix matrix = scene.background->ComputeMatrix(m_movie.width, m_movie.height);
    const CCxform cxform = scene.background->GetCxform();
    auto layer = std::make_unique<CLayer>();
    // A background stays for the whole scene, also when it has an effect timeline; unlike for
    // instances, the loop parameter is not asked for here.
    auto keyFrame = std::make_unique<CKeyFrame>(ToFrame(m_frameOffset), ToFrame(frames));
    CElement* element = content.element;
    const bool hasScript = !content.actionScript.empty();
    const bool hasEffects = content.builtTimeline != nullptr;
    CPlacement* placement = nullptr;
    if (hasEffects) {
        placement = keyFrame->AddPlacement(BorrowEffectTimeline(content), matrix, cxform, 0, nullptr);
    } else if (element && !IsButtonElement(element) && !IsClipElement(element) && !IsComponentElement(element) &&
               (hasScript || !content.name.empty())) {
        // Editable text is not excepted here, so a name alone is enough to have it wrapped.
        CMovieClipElement* wrapper =
            AddTemporaryClip(std::make_unique<CMovieClipElement>(element, kIdentityMatrix, kIdentityCxform));
        placement = keyFrame->AddPlacement(wrapper, matrix, cxform, 0, nullptr);
    } else if (IsComponentElement(element)) {
        placement = PlaceComponent(*keyFrame, element, matrix, cxform);
    } else {
        placement = keyFrame->AddPlacement(element, matrix, cxform, 0, nullptr);
    }
    placement->instanceName = content.name;
    if (hasScript) {
        const std::uint8_t kind =
            !hasEffects && IsButtonElement(element) ? CActionElement::kButton : CActionElement::kClipEvent;
        CActionElement* actions = EnsureActions(placement->clipActions, kind);
        actions->actionKind = kind;
        // A component's generated code stays in front of the script.
        const std::string script = ReplaceSceneNavigation(content.actionScript, previous, next);
        if (!hasEffects && IsComponentElement(element))
            actions->sourceText += script;
        else
            actions->SetSource(script);
    }
    InsertKeyFrame(*layer, std::move(keyFrame));
    m_mainTimeline->AddLayer(std::move(layer));
}

void CSwfExportRun::AddSoundLayer(const CSceneSound& sound, int frames) {
    // The start is read as a signed 16-bit number, so a stored 0xFFFF means -1, and negative
    // starts count as 0.
    const int start = std::max<std::int32_t>(static_cast<std::int16_t>(sound.startFrame), 0);
    if (start >= frames) return;
    // A sound without a length plays to the scene's end.
    int length = frames - start;
    // In a scene of 40 frames a sound that starts at 10 can have 30 at most, whether its count is
    // 50 or negative. A count of 0 leaves nothing to play, and no layer is added.
    if (sound.frameCount >= 0) length = std::min(length, static_cast<int>(sound.frameCount));
    if (length < 1) return;
    auto layer = std::make_unique<CLayer>();
    auto keyFrame = std::make_unique<CKeyFrame>(ToFrame(start + m_frameOffset), ToFrame(length));
    if (sound.soundInfo) keyFrame->sound = sound.soundInfo->Clone();
    InsertKeyFrame(*layer, std::move(keyFrame));
    m_mainTimeline->AddLayer(std::move(layer));
}

bool CSwfExportRun::CompileScripts() { return CompileMovieScripts(m_mainTimeline.get()); }

void CSwfExportRun::PackageClasses() { PackageCompiledClasses(m_temporaryElements); }

bool CSwfExportRun::BuildFile(const std::string& path, bool compress) {
    return BuildFile(path, compress, m_movie.width, m_movie.height);
}

bool CSwfExportRun::BuildFile(const std::string& path, bool compress, std::int32_t width, std::int32_t height) {
    m_dialog->SetText(LoadStringId(kExportingText));
    m_dialog->SetPercent(0);
    CSignal signal;
    CSignalRegistry* registry = CSignalRegistry::Instance();
    registry->Register(kCreateMovieSignal, &signal);
    bool built = false;
    bool cancelled = false;
    {
        CMovieBuilder builder;
        signal.Connect(m_dialog->GetListener());
        // Lets the Cancel button reach the builder while CreateMovie runs. The pointer leads into
        // the builder, so it has to be withdrawn inside this block.
        m_dialog->SetCancelFlag(&builder.CancelFlag());
        // Cleared so that an error left by an earlier call is not given as the reason for a failed
        // build.
        errno = 0;
        built = builder.CreateMovie(path, *m_mainTimeline, m_movie.frameRate,
                                    static_cast<std::uint32_t>(m_movie.backgroundColor), width, height,
                                    kExportMetadata, compress, kExportVersion, false);
        // Saved before the calls below can change it. If the build failed without setting an
        // error, the message names a general input/output error.
        const int error = errno;
        cancelled = builder.CancelFlag().load();
        // The flag dies with the builder.
        m_dialog->SetCancelFlag(nullptr);
        if (!built && !cancelled)
            ShowMessage(FormatText(m_preview ? kPreviewFailedFormat : kBuildFailedFormat, std::strerror(error ? error : EIO)), MessageBoxType::Error);
    }
    if (registry->Find(kCreateMovieSignal) == &signal) registry->Remove(kCreateMovieSignal);
    m_dialog->SetPercent(100);
    // A cancel that came too late to stop the builder still counts, so the entry deletes the
    // finished file. A cancelled build shows no message.
    return built && !cancelled;
}

void CSwfExportRun::CleanUp() {
    if (!m_installed) return;
    m_installed = false;
    // The main timeline goes first, while the clips and elements its placements refer to still
    // exist.
    m_mainTimeline.reset();
    if (CSerializeContext* context = CSerializeContext::Instance()) {
        context->exportTimeline = nullptr;
        context->currentLibrary = m_previousLibrary;
    }
    // The library keeps, and deletes, only what was created in it during the
    // run (the fonts that texts asked for while the movie was built); the
    // elements it borrowed go back untouched.
    auto& list = m_library->elements;
    // Releasing leaves null pointers in the list, which the next step removes, so that the library
    // is left with just the elements it owns.
    for (auto& element : list)
        if (m_lentElements.count(element.get())) (void)element.release();
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    m_lentElements.clear();
    m_library->unownedElements.clear();
    m_library.reset();
    // The timelines belong to the instances, and RunExportThread releases them later. A clip
    // destroyed with its timeline still attached would delete it under its owner, and an owner
    // pointer left in place would lead to a clip that is gone.
    for (auto& clip : m_borrowingClips) {
        if (clip->timeline) clip->timeline->owner = nullptr;
        (void)clip->timeline.release();
    }
    m_borrowingClips.clear();
    // The component timelines go back to their components.
    m_componentClips.reset();
    // The field itself is in the list of temporary elements that is cleared next.
    m_labelField = nullptr;
    m_temporaryClips.clear();
    m_temporaryElements.clear();
}

// ---------------------------------------------------------------- thread

CSavedFormKeeper::CSavedFormKeeper(const CSymbolLibrary* symbols) {
    // Remembers the placement depths and compiled code in the document's clip and button symbols,
    // which an export works on directly, and puts them back when it is destroyed. It keeps bare
    // pointers, so the placements and actions it has seen must outlive it.
    if (!symbols) return;
    for (const auto& [element, count] : symbols->GetCounts()) {
        if (auto* clip = dynamic_cast<CMovieClipElement*>(element)) Keep(clip->timeline.get());
        if (auto* button = dynamic_cast<CButtonElement*>(element)) {
            Keep(button->timeline.get());
            Keep(button->actions.get());
        }
    }
}

CSavedFormKeeper::~CSavedFormKeeper() {
    for (const auto& [placement, depth] : m_depths) placement->depth = depth;
    for (const auto& [action, compiled] : m_compiled) action->compiled = compiled;
}

void CSavedFormKeeper::Keep(CActionElement* action) {
    if (action) m_compiled.emplace_back(action, action->compiled);
}

// Walks the timeline's layers, key frames and placements, and skips empty entries. The
// initialisation, frame and clip actions are each recorded if present.
void CSavedFormKeeper::Keep(CTimeline* timeline) {
    if (!timeline) return;
    Keep(timeline->initActions.get());
    for (const auto& layer : timeline->layers) {
        if (!layer) continue;
        for (const auto& keyFrame : layer->keyFrames) {
            if (!keyFrame) continue;
            Keep(keyFrame->frameActions.get());
            for (const auto& placement : keyFrame->placements) {
                if (!placement) continue;
                m_depths.emplace_back(placement.get(), placement->depth);
                Keep(placement->clipActions.get());
            }
        }
    }
}

int RunExportThread(CExportThreadParams* params, const ExportConversion& convert) {
    CDlgProgress* dialog = params->progressDialog;
    // The dialog is created and run by the other thread, so the worker waits for it before it sets
    // a text or percentage.
    dialog->WaitReady();
    const bool comInitialized = SUCCEEDED(CoInitialize(nullptr));
    InitScriptCompiler(3);
    int result = CDlgProgress::kCompleted;
    CTesselDoc* document = GetDocument();
    CMovie* movie = document ? document->GetMovie() : nullptr;
    // Made before anything is built or compiled, so that it records the untouched state. It
    // restores on return, after the compiled scripts have been reset, so its values are the ones
    // that stay.
    const CSavedFormKeeper keeper(document ? document->GetSymbolLibrary() : nullptr);
    // The order matters: effect timelines must exist before the conversion looks for them, and a
    // failure or cancel there skips the conversion.
    if (!movie || !BuildMovieEffects(*movie, dialog) || !convert(*document, *movie, dialog))
        result = CDlgProgress::kStopped;
    // The steps from here on run after success and failure alike. The effect timelines can go now
    // because the conversion has already detached its clips from them.
    ReleaseEffectTimelines(movie);
    ResetCompiledScripts(movie);
    UninitScriptCompiler();
    // Each successful initialisation needs its counterpart, and a failed one must not have it.
    if (comInitialized) CoUninitialize();
    // Posted after the teardown, because the waiting entry goes on from here. The outcome travels
    // through the dialog; the returned 0 says nothing about it.
    dialog->PostEndDialog(result);
    return 0;
}

// Script errors need not end the export: the Output pane is brought up and the user decides
// whether to go on with the movie as compiled.
bool CSwfExportRun::CompileOrAsk() {
    if (CompileScripts()) return true;
    if (IOutputPane* pane = GetOutputPane()) pane->ShowBar(1);
    return AskContinueAfterScriptErrors();
}

int SwfExportThreadProc(CExportThreadParams* params) {
    return RunExportThread(params, [params](CTesselDoc& document, CMovie& movie, CDlgProgress* dialog) {
        CSwfExportRun run(movie, document.GetSymbolLibrary(), dialog);
        run.SetPreview(params->preview != 0);
        // Creates the timeline and library that the next calls add to, so it cannot be moved
        // behind them.
        run.PrepareLibrary();
        run.AddMovieSound();
        run.AddPreloader();
        run.ConvertScenes();
        bool completed = true;
        if (run.GetFrameOffset() > kMaxExportFrames) {
            // Background-scene parts longer than their scenes can pass the
            // entry's count; the header cannot hold more frames.
            ShowMessage(LoadStringId(kTooManyFramesMessage), MessageBoxType::Error);
            completed = false;
        } else {
            completed = run.CompileOrAsk();
        }
        run.PackageClasses();
        if (completed && !run.BuildFile(params->path, params->compress != 0)) completed = false;
        // Called here on success and failure, so that the borrowed timelines are detached before
        // RunExportThread releases them.
        run.CleanUp();
        return completed;
    });
}
