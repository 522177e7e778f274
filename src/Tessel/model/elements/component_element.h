#pragma once
// The component element (kind 0x700): a movie clip driven by an
// ActionScript class, configured through named parameters, with the
// declared events, the sizes and the last preview picture read from its
// definition. Instances of one component id in a document share one
// timeline: the element placed first owns it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Tessel/model/elements/movie_clip_element.h"
#include "platform/com/hresult.h"

// One parameter of a component: the ActionScript property it sets and its
// current value.
struct CComponentParam {
    std::string name;
    // Starts as the definition's default.
    std::string value;
    // "string", "number", "bool", "array"; any other text is sent as a
    // string to previews and written as an expression into event code.
    std::string type;
    // The parameter page's editor: "select", "edit", "prompt".
    std::string input;
    // The choices of a "select" editor; empty when the definition has none.
    std::string enumText;
    // "1" hides the parameter from the parameter page.
    std::string reserve;
    // Sent blank when a preview asks for blank values.
    bool emptyValue = false;

    bool operator==(const CComponentParam&) const = default;
};

// The items of an escaped value list: every item ends with a comma; inside
// an item "/" is written "//" and "," is written "/,". Text after the last
// separator is not an item.
std::vector<std::string> SplitEscapedList(std::string_view text);

// Record, after the movie-clip record: int16 version (1); strings id,
// script class, tooltip, implementation, src, definition folder; bool has
// alpha; int32 default width, default height, preview width, preview
// height; deferred blob of the preview pixels; int32 n and n parameters
// (strings name, value, type, input, enum, reserve, bool empty value);
// int32 n and n event names; int32 n and n (id, class) string pairs.
class CComponentElement : public CMovieClipElement {
public:
    static constexpr std::int16_t kComponentVersion = 1;

    CComponentElement();
    // A shared timeline is detached first: it stays with its owner.
    ~CComponentElement() override;

    CByteWriter& Save(CByteWriter& writer) const override;
    // Another component version keeps the movie-clip part and leaves the
    // component fields as they were. Throws CByteReadError for a short or
    // broken record.
    void Load(CByteReader& reader) override;
    // The movie-clip part, and into a component target the component part;
    // the target gets a timeline of its own.
    int CopyTo(CElement* target) const override;
    std::unique_ptr<CElement> Clone() const override;

    // Reads the definition file ("cpn.xml") into the element; false with
    // the reason (and the byte offset for a parse error) in error. The
    // element keeps what was read before a failure. Defined with the
    // component library.
    bool LoadDefinition(const std::filesystem::path& path, std::string* error = nullptr);
    // Gives the element its movie clip: the timeline of another component
    // of the same id in the document's movie (shared, nothing added), or
    // the clip stored in the library file at path, whose conversion's new
    // elements go to the list; the file's transform becomes the element's
    // matrix. Then renders the first preview. A failure is returned and
    // the list stays empty. Defined with the component library.
    HRESULT LoadFromLibraryFile(const std::filesystem::path& path, std::vector<std::unique_ptr<CElement>>& elements);
    // The program folder's "Component/Objects/" plus the last part of the
    // stored definition folder; empty when that part is not a plain name.
    // Defined with the stage content.
    std::filesystem::path GetComponentFolder() const;
    // A file of the component folder named by a stored name (implementation
    // or src); empty unless the name is plain and the folder is known.
    std::filesystem::path GetComponentFile(const std::string& name) const;
    // Sets the preview size for the scales and renders the preview through
    // the installed renderer; false when no picture could be taken (a kept
    // picture of another size is dropped). Defined with the stage content.
    bool RenderPreview(double scaleX, double scaleY, bool blankValues);

    std::size_t GetParamCount() const { return params.size(); }
    // A copy of the parameter; the caller keeps index within the list.
    CComponentParam GetParam(std::size_t index) const { return params[index]; }
    void SetParamValue(std::size_t index, const std::string& value) { params[index].value = value; }
    std::string GetComponentClass() const { return id; }
    std::string GetScriptClass() const { return scriptClass; }
    // Id "EScrollBar" or "ETextScrollBar" whose first "horizontal"
    // parameter is exactly "true".
    bool IsHorizontalScrollBar() const;
    // Exchanges the default width and height and the preview width and
    // height.
    void SwapDimensions();

    // The ExternalInterface call "onUpdate" with one argument per parameter;
    // with blankValues, parameters marked empty-value send " " (each item of
    // an array) unless they are "bool" or "number".
    std::string BuildUpdateRequest(bool blankValues) const;
    // Pixels of the background colour become transparent with hasAlpha,
    // every other pixel opaque. colorRef keeps red in its low byte.
    void ApplyPreviewAlpha(std::uint32_t colorRef);
    // True when the pixels hold a whole preview of the stored size.
    bool HasPreview() const;

    bool OwnsTimeline() const { return m_ownsTimeline; }
    // Shows the owner's timeline instead of an own one (the own is deleted).
    void ShareTimeline(CMovieClipElement& owner);

    std::vector<CComponentParam> params;
    // previewWidth × previewHeight pixels of blue, green, red, alpha; rows
    // bottom-up. Empty when there is no preview.
    std::vector<std::uint8_t> previewPixels;
    std::int32_t defaultWidth = 0;
    std::int32_t defaultHeight = 0;
    std::int32_t previewWidth = 0;
    std::int32_t previewHeight = 0;
    // The linkage name of the clip and the key under which instances share
    // one timeline.
    std::string id;
    std::string scriptClass;
    // File names inside the component folder: the preview movie and the
    // library file of the clip.
    std::string implementation;
    std::string src;
    std::string tooltip;
    bool hasAlpha = false;
    // The folder that held the definition when it was read.
    std::string definitionFolder;
    std::vector<std::string> events;
    // (id, class) pairs registered with the component.
    std::vector<std::pair<std::string, std::string>> subclasses;

    // Lets go of a shared timeline without deleting it; an own empty one
    // takes its place. Call before giving the element another timeline.
    void DetachSharedTimeline();

private:
    bool m_ownsTimeline = true;
};

// True for a name that stays inside a folder: not empty, no separator,
// not "." or "..".
bool IsPlainFileName(std::string_view name);
