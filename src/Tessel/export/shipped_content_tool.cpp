// tessel-shipped-content: writes the content this program ships that is
// made at build time into a program data folder: "Preloaders" and the
// components' parts under "Component/Objects". The components' preview
// movies are exported by the program's own export from a one-scene movie
// whose script draws the component and answers the preview's "onUpdate"
// call, with the label field in the Latin letters; their classes come from
// "Component/AS" of the folder, which must be in place.
//
//   tessel-shipped-content [--registry FILE] FOLDER
//
// The object model is reached through the registry (the user's, or FILE).
// Exit status 0 on success, 1 on failure, 2 for bad usage.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Tessel/effects/build.h"
#include "Tessel/export/component_export.h"
#include "Tessel/export/export_entry.h"
#include "Tessel/export/shipped_content.h"
#include "Tessel/export/tool_export_session.h"
#include "Tessel/model/commands/message_sink.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/text_element.h"
#include "Tessel/publish/compile/output_pane.h"
#include "platform/com/runtime.h"
#include "platform/profile.h"
#include "platform/registry/registry.h"

namespace {

// The preview scripts: update(parameters...) draws the component as its
// class does, at its default size; the preview calls it with the placed
// component's values.
const char* const kPushButtonPreview =
    "stop();\r\n"
    "function update(label, toggle, color) {\r\n"
    "    var face = _root.createEmptyMovieClip(\"face\", 1);\r\n"
    "    face.lineStyle(1, 0x5A606E, 100);\r\n"
    "    face.beginFill(0xD6DBE4, 100);\r\n"
    "    face.moveTo(0, 0); face.lineTo(100, 0); face.lineTo(100, 24); face.lineTo(0, 24); face.lineTo(0, 0);\r\n"
    "    face.endFill();\r\n"
    "    face.lineStyle(1, 0xECEFF4, 0);\r\n"
    "    face.beginFill(0xECEFF4, 100);\r\n"
    "    face.moveTo(1, 1); face.lineTo(99, 1); face.lineTo(99, 11); face.lineTo(1, 11); face.lineTo(1, 1);\r\n"
    "    face.endFill();\r\n"
    "    tavisto.controls.LabelText.place(_root, \"labelClip\", 2, String(label), 0, 0, 100, 24, parseInt(color));\r\n"
    "    return \"drawn\";\r\n"
    "}\r\n"
    "flash.external.ExternalInterface.addCallback(\"onUpdate\", null, update);\r\n"
    "update(\"Button\", false, \"0x000000\");\r\n";

const char* const kCheckBoxPreview =
    "stop();\r\n"
    "function update(label, selected, color) {\r\n"
    "    var ink = parseInt(color);\r\n"
    "    var box = _root.createEmptyMovieClip(\"box\", 1);\r\n"
    "    box.lineStyle(1, 0x5A606E, 100);\r\n"
    "    box.beginFill(0xFFFFFF, 100);\r\n"
    "    box.moveTo(2, 4); box.lineTo(16, 4); box.lineTo(16, 18); box.lineTo(2, 18); box.lineTo(2, 4);\r\n"
    "    box.endFill();\r\n"
    "    if (selected == true || selected == \"true\") {\r\n"
    "        box.lineStyle(2, ink, 100);\r\n"
    "        box.moveTo(5, 11); box.lineTo(8, 15); box.lineTo(14, 6);\r\n"
    "    }\r\n"
    "    tavisto.controls.LabelText.place(_root, \"labelClip\", 2, String(label), 18, 0, 82, 22, ink);\r\n"
    "    return \"drawn\";\r\n"
    "}\r\n"
    "flash.external.ExternalInterface.addCallback(\"onUpdate\", null, update);\r\n"
    "update(\"Check Box\", false, \"0x000000\");\r\n";

// What a preview's label can show: a preview draws whatever label the
// placed component has, but its movie is made once, so its label
// field carries the letters of the Latin alphabets (ASCII, Latin-1 and Latin
// Extended-A) and the common punctuation; other characters leave a gap on
// the stage (the exported movie embeds every glyph its labels need).
std::u16string PreviewLabelCharacters() {
    std::u16string text;
    for (char16_t c = 0x20; c <= 0x7E; ++c) text += c;
    for (char16_t c = 0xA0; c <= 0x17F; ++c) text += c;
    text += u"\u2013\u2014\u2018\u2019\u201A\u201C\u201D\u201E\u2020\u2021\u2022\u2026\u2030\u2039\u203A\u20AC\u2122";
    return text;
}

// Gives the document the label field with the preview's letters: kept by
// its library, which exports the field's clip with the movie though nothing
// places it.
void AddPreviewLabelField(CTesselDoc& document) {
    CSymbolLibrary& symbols = *document.GetSymbolLibrary();
    ComponentLabelField label = MakeComponentLabelField();
    AddComponentLabelText(*label.field, PreviewLabelCharacters(), [&symbols](const std::string& family) {
        auto* font = new CFontElement(family, false, false);
        symbols.AddRef(font);
        return font;
    });
    symbols.AddRef(label.field.release());
    symbols.AddRef(label.clip.release());
}

// Exports each component's preview movie over the one the parts writer
// left. S_OK, or E_FAIL after the export reported why.
HRESULT WriteComponentPreviews(const std::filesystem::path& root) {
    const std::filesystem::path classes = root / "Component" / "AS";
    std::error_code error;
    if (!std::filesystem::is_directory(classes, error)) {
        std::fprintf(stderr, "%s: the component classes are missing\n", classes.c_str());
        return E_FAIL;
    }
    // The export reads and writes a few settings: a profile of its own.
    const std::filesystem::path profile = root / "~preview-profile.ini";
    GetAppProfile().SetPath(profile);
    const CToolExportSession session;
    HRESULT hr = S_OK;
    for (const ShippedComponent& component : ShippedComponents()) {
        CTesselDoc document;
        if (!document.OnNewDocument()) {
            hr = E_FAIL;
            break;
        }
        SetDocumentSymbolLibrary(document.GetSymbolLibrary());
        AddPreviewLabelField(document);
        CMovie& movie = *document.GetMovie();
        movie.width = component.width;
        movie.height = component.height;
        movie.frameRate = 12.0f;
        movie.backgroundColor = 0xFFFFFF;
        movie.classPath = {std::filesystem::absolute(classes).string()};
        CScene& scene = *movie.scenes.at(0);
        scene.totalFrames = 1;
        scene.enterScript = std::string(component.folder) == "PushButton" ? kPushButtonPreview : kCheckBoxPreview;
        const std::filesystem::path path = root / "Component" / "Objects" / component.folder / "preview.swf";
        const bool exported = ExportSwfMovie(nullptr, path.c_str(), 0, 0);
        SetDocumentSymbolLibrary(nullptr);
        if (!exported) {
            std::fprintf(stderr, "%s: cannot export the preview\n", path.c_str());
            hr = E_FAIL;
            break;
        }
    }
    std::filesystem::remove(profile, error);
    return hr;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> paths = ReadWriterArguments(argc, argv);
    if (paths.size() != 1) {
        std::fprintf(stderr, "usage: tessel-shipped-content [--registry FILE] FOLDER\n");
        return 2;
    }
    const std::string& folder = paths[0];
    CoInitialize(nullptr);
    const std::filesystem::path root(folder);
    HRESULT hr = WritePreloaders(root / "Preloaders");
    if (FAILED(hr)) {
        std::fprintf(stderr, "%s: cannot write the preloaders: 0x%08X\n", folder.c_str(), static_cast<unsigned>(hr));
    } else {
        hr = WriteComponentParts(root / "Component" / "Objects");
        if (SUCCEEDED(hr)) hr = WriteComponentPreviews(root);
        if (FAILED(hr))
            std::fprintf(stderr, "%s: cannot write the components: 0x%08X\n", folder.c_str(),
                         static_cast<unsigned>(hr));
    }
    CoUninitialize();
    return FAILED(hr) ? 1 : 0;
}
