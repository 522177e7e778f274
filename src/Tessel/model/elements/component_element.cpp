/*
 * Keeps a component's fields in step across saving, loading and copying, and turns them into what
 * a preview needs: the XML request with the parameter values and the alpha channel of the picture.
 * The timeline pointer inherited from the movie clip may point to a timeline that another element
 * owns, and m_ownsTimeline tells which case holds. Load and CopyTo therefore let go of a shared
 * timeline before the movie-clip part replaces it. Save and Load walk the record in the same field
 * order, so a change to one needs the same change in the other.
 */
#include "Tessel/model/elements/component_element.h"

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/elements/load_checks.h"
#include "Tessel/model/elements/serialize_context.h"

namespace {

// The search resumes behind the inserted text, so that text is not scanned again. This keeps "&"
// to "&amp;" from looping forever and turns "////" into "//" rather than "/".
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// "&" first, so that the entities written after it stay whole.
std::string EscapeXmlText(std::string text) {
    ReplaceAll(text, "&", "&amp;");
    ReplaceAll(text, "<", "&lt;");
    ReplaceAll(text, ">", "&gt;");
    return text;
}

// A count of the record: not negative and each entry at least minBytes.
std::size_t ReadCount(CByteReader& reader, std::size_t minBytes, const char* what) {
    std::int32_t count = 0;
    reader.ReadInt(count);
    // The sign is tested before the cast to unsigned, where -1 would become a huge count.
    if (count < 0) ThrowLoadError(reader, std::to_string(count) + " " + what);
    CheckCount(reader, static_cast<std::uint64_t>(count), minBytes, what);
    return static_cast<std::size_t>(count);
}

// The smallest stored string: its 32-bit length.
constexpr std::size_t kMinStringBytes = 4;

}  // namespace

// A comma separates items only when an even number of slashes stands directly before it: pairs are
// escaped slashes, and an odd one left over escapes the comma. "a/,b,c//," gives "a,b" and "c/",
// with one slash before the first comma, none before the second and two before the third.
std::vector<std::string> SplitEscapedList(std::string_view text) {
    std::vector<std::string> items;
    std::size_t itemStart = 0;
    std::size_t slashes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '/') {
            ++slashes;
            continue;
        }
        if (c == ',' && slashes % 2 == 0) {
            std::string item(text.substr(itemStart, i - itemStart));
            // A comma still inside the item follows an odd run of slashes, so taking one slash
            // away leaves whole pairs for the second step: "///," becomes "//," and then "/,".
            ReplaceAll(item, "/,", ",");
            ReplaceAll(item, "//", "/");
            items.push_back(std::move(item));
            itemStart = i + 1;
        }
        slashes = 0;
    }
    return items;
}

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Both slash characters are refused whatever the platform, and so is a null character, because
    // a system call taking a C string would end the name there. Dots inside a longer name, as in
    // "a..b", are accepted.
    return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

CComponentElement::CComponentElement() {
    typeCode = ElementType::kComponent;
    CSerializeContext::StampElement(this);
}

CComponentElement::~CComponentElement() {
    // The owner's timeline is not ours to delete.
    if (!m_ownsTimeline) (void)timeline.release();
}

// An own timeline is left as it is, so a second call changes nothing. For a shared one, release()
// empties the pointer without deleting, and what SetTimeline then installs belongs to this
// element.
void CComponentElement::DetachSharedTimeline() {
    if (m_ownsTimeline) return;
    (void)timeline.release();
    m_ownsTimeline = true;
    SetTimeline(nullptr);
}

void CComponentElement::ShareTimeline(CMovieClipElement& owner) {
    // If the other element already shows this element's own timeline, going on would delete it and
    // leave both pointing at freed memory.
    if (&owner == this || owner.timeline.get() == timeline.get()) return;
    DetachSharedTimeline();
    // After the detach the pointer holds an own timeline, which reset() deletes. Only the raw
    // pointer is taken over, so the owner's timeline must live as long as it is used here.
    timeline.reset(owner.timeline.get());
    m_ownsTimeline = false;
}

CByteWriter& CComponentElement::Save(CByteWriter& writer) const {
    CMovieClipElement::Save(writer);
    writer.WriteInt16(kComponentVersion);
    writer.WriteString(id);
    writer.WriteString(scriptClass);
    writer.WriteString(tooltip);
    writer.WriteString(implementation);
    writer.WriteString(src);
    writer.WriteString(definitionFolder);
    writer.WriteBool(hasAlpha);
    writer.WriteInt(defaultWidth);
    writer.WriteInt(defaultHeight);
    writer.WriteInt(previewWidth);
    writer.WriteInt(previewHeight);
    writer.AddBlob(previewPixels.data(), previewPixels.size());
    writer.WriteInt(static_cast<std::int32_t>(params.size()));
    for (const CComponentParam& param : params) {
        writer.WriteString(param.name);
        writer.WriteString(param.value);
        writer.WriteString(param.type);
        writer.WriteString(param.input);
        writer.WriteString(param.enumText);
        writer.WriteString(param.reserve);
        writer.WriteBool(param.emptyValue);
    }
    writer.WriteInt(static_cast<std::int32_t>(events.size()));
    for (const std::string& event : events) writer.WriteString(event);
    writer.WriteInt(static_cast<std::int32_t>(subclasses.size()));
    for (const auto& [subId, subClass] : subclasses) {
        writer.WriteString(subId);
        writer.WriteString(subClass);
    }
    return writer;
}

void CComponentElement::Load(CByteReader& reader) {
    // The movie-clip part replaces the timeline: a shared one goes back to
    // its owner untouched.
    DetachSharedTimeline();
    CMovieClipElement::Load(reader);
    std::int16_t version = 0;
    reader.ReadInt16(version);
    // The movie-clip part is already loaded at this point. The rest of the record stays unread,
    // and the reader stops right behind the version number.
    if (version != kComponentVersion) return;
    reader.ReadString(id);
    reader.ReadString(scriptClass);
    reader.ReadString(tooltip);
    reader.ReadString(implementation);
    reader.ReadString(src);
    reader.ReadString(definitionFolder);
    reader.ReadBool(hasAlpha);
    reader.ReadInt(defaultWidth);
    reader.ReadInt(defaultHeight);
    reader.ReadInt(previewWidth);
    reader.ReadInt(previewHeight);
    std::unique_ptr<std::uint8_t[]> pixels;
    std::uint32_t length = 0;
    reader.ReadBlob(pixels, length);
    // With a null pointer the length counts as 0, so an earlier picture is replaced by an empty
    // one.
    previewPixels.assign(pixels.get(), pixels.get() + (pixels ? length : 0));
    // The least size of one entry is six strings of 4 bytes and one bool, 6 * 4 + 1 = 25 bytes.
    const std::size_t paramCount = ReadCount(reader, 6 * kMinStringBytes + 1, "component parameters");
    for (std::size_t i = 0; i < paramCount; ++i) {
        CComponentParam param;
        reader.ReadString(param.name);
        reader.ReadString(param.value);
        reader.ReadString(param.type);
        reader.ReadString(param.input);
        reader.ReadString(param.enumText);
        reader.ReadString(param.reserve);
        reader.ReadBool(param.emptyValue);
        params.push_back(std::move(param));
    }
    const std::size_t eventCount = ReadCount(reader, kMinStringBytes, "component events");
    for (std::size_t i = 0; i < eventCount; ++i) {
        std::string event;
        reader.ReadString(event);
        events.push_back(std::move(event));
    }
    const std::size_t pairCount = ReadCount(reader, 2 * kMinStringBytes, "component classes");
    for (std::size_t i = 0; i < pairCount; ++i) {
        std::string subId, subClass;
        reader.ReadString(subId);
        reader.ReadString(subClass);
        subclasses.emplace_back(std::move(subId), std::move(subClass));
    }
}

int CComponentElement::CopyTo(CElement* target) const {
    auto* component = dynamic_cast<CComponentElement*>(target);
    // Copying onto itself must stop before the detach, which would swap a shared timeline for an
    // empty one.
    if (component == this) return 1;
    // The target may be showing another element's timeline; letting go first keeps the base copy
    // away from it.
    if (component) component->DetachSharedTimeline();
    const int result = CMovieClipElement::CopyTo(target);
    if (result != 1 || !component) return result;
    component->params = params;
    component->previewPixels = previewPixels;
    component->defaultWidth = defaultWidth;
    component->defaultHeight = defaultHeight;
    component->previewWidth = previewWidth;
    component->previewHeight = previewHeight;
    component->id = id;
    component->scriptClass = scriptClass;
    component->implementation = implementation;
    component->src = src;
    component->tooltip = tooltip;
    component->hasAlpha = hasAlpha;
    component->definitionFolder = definitionFolder;
    component->events = events;
    component->subclasses = subclasses;
    return 1;
}

// Starts from a new component, which owns its timeline, so the copy does not share one even when
// this element does. The result is null when the copy fails.
std::unique_ptr<CElement> CComponentElement::Clone() const {
    auto copy = std::make_unique<CComponentElement>();
    if (CopyTo(copy.get()) != 1) return nullptr;
    return copy;
}

bool CComponentElement::IsHorizontalScrollBar() const {
    if (id != "EScrollBar" && id != "ETextScrollBar") return false;
    for (const CComponentParam& param : params)
        if (param.name == "horizontal") return param.value == "true";
    return false;
}

// Only the numbers change places; the bytes in previewPixels keep their order.
void CComponentElement::SwapDimensions() {
    std::swap(defaultWidth, defaultHeight);
    std::swap(previewWidth, previewHeight);
}

std::string CComponentElement::BuildUpdateRequest(bool blankValues) const {
    std::string request = "<invoke name=\"onUpdate\" returntype=\"xml\"><arguments>";
    for (const CComponentParam& param : params) {
        const bool blank = blankValues && param.emptyValue;
        // Escaping adds neither "/" nor ",", so an array can still be split afterwards and its
        // items come out already escaped.
        const std::string value = EscapeXmlText(param.value);
        if (param.type == "bool") {
            // The value becomes the element name itself: "true" is sent as an empty element called
            // true.
            request += "<" + value + " />";
        } else if (param.type == "number") {
            request += "<number>" + value + "</number>";
        } else if (param.type == "array") {
            request += "<array>";
            // Blanking replaces the text of each item but keeps their number, so "a,b," still
            // sends two properties, with ids 0 and 1.
            const std::vector<std::string> items = SplitEscapedList(value);
            for (std::size_t i = 0; i < items.size(); ++i) {
                request += "<property id=\"" + std::to_string(i) + "\"><string>";
                request += blank ? std::string(" ") : items[i];
                request += "</string></property>";
            }
            request += "</array>";
        } else {
            request += "<string>" + (blank ? std::string(" ") : value) + "</string>";
        }
    }
    request += "</arguments></invoke>";
    return request;
}

// The colour holds red, green and blue from the low byte up, while pixels are stored blue first.
// For 0x336699 red is 0x99, green 0x66 and blue 0x33, so a pixel starting with the bytes 33 66 99
// counts as background.
void CComponentElement::ApplyPreviewAlpha(std::uint32_t colorRef) {
    const std::uint8_t red = static_cast<std::uint8_t>(colorRef);
    const std::uint8_t green = static_cast<std::uint8_t>(colorRef >> 8);
    const std::uint8_t blue = static_cast<std::uint8_t>(colorRef >> 16);
    // The bound leaves an incomplete pixel at the end untouched.
    for (std::size_t at = 0; at + 4 <= previewPixels.size(); at += 4) {
        const bool background =
            previewPixels[at] == blue && previewPixels[at + 1] == green && previewPixels[at + 2] == red;
        // The condition groups as (hasAlpha && background), so without hasAlpha the whole picture
        // turns opaque, whatever alpha it held before.
        previewPixels[at + 3] = hasAlpha && background ? 0 : 255;
    }
}

// The sign is tested before the casts, as a negative size would turn into a huge unsigned number.
// Casting each factor first keeps the product out of int32 arithmetic; 100 by 50 pixels need 100 *
// 50 * 4 = 20000 bytes.
bool CComponentElement::HasPreview() const {
    if (previewWidth <= 0 || previewHeight <= 0) return false;
    return previewPixels.size() ==
           static_cast<std::size_t>(previewWidth) * static_cast<std::size_t>(previewHeight) * 4;
}
