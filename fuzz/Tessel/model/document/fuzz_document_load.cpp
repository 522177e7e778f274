// Feeds damaged document files to the document loader. The input either is a
// whole compound file (first byte 0xFF) or changes one stream of a complete
// document (scenes, background scenes, a movie sound, nested clips,
// instances with effects, a scene background, an album descriptor):
//   byte 0: which stream (index into the document's streams, modulo count);
//   byte 1: 0 replaces the stream by the rest, 1 writes the rest over the
//           stream at the u16 offset in bytes 2-3, 2 cuts the stream to the
//           u16 length in bytes 2-3.
// Checks: no access outside the input (sanitizers); a document that opened
// saves again, and one that did not keeps the movie it had.
// Built with TESSEL_FUZZ_STAGE, the document also builds the stage content
// of its elements while it loads, and every scene of an opened document is
// shown on the stage in turn. The stage's view is a quarter of the usual
// one's width and height at a quarter of the scale: it shows the same part
// of the stage with a sixteenth of the pixels to paint.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/document/template_info.h"
#ifdef TESSEL_FUZZ_STAGE
#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/editor/stage/scene_stage.h"
#include "Tessel/editor/stage_editor.h"
#endif
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/model/elements/placement.h"
#include "Tessel/model/elements/timeline.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/runtime.h"
#include "platform/profile.h"
#include "platform/registry/registry.h"
#include "platform/text.h"
#include "support/fuzz_folder.h"

namespace {

using Streams = std::map<std::string, std::vector<std::uint8_t>>;

void Check(bool condition) {
    if (!condition) std::abort();
}

std::u16string W(const std::string& text) { return AnsiToWideString(text); }
LPCOLESTR P(const std::u16string& text) { return reinterpret_cast<LPCOLESTR>(text.c_str()); }

std::filesystem::path g_folder;
Streams g_template;
std::vector<std::string> g_streamNames;

void Collect(IStorage* storage, const std::string& prefix, Streams& out) {
    ComPtr<IEnumSTATSTG> items;
    if (FAILED(storage->EnumElements(0, nullptr, 0, items.Receive()))) return;
    STATSTG stat;
    while (items->Next(1, &stat, nullptr) == S_OK) {
        const std::u16string name(reinterpret_cast<const char16_t*>(stat.pwcsName));
        CoTaskMemFree(stat.pwcsName);
        const std::string path = prefix + (prefix.empty() ? "" : "/") + WideToAnsiString(name);
        if (stat.type == STGTY_STORAGE) {
            ComPtr<IStorage> child;
            storage->OpenStorage(P(name), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, child.Receive());
            out[path + "/"] = {};
            if (child) Collect(child.Get(), path, out);
        } else {
            ComPtr<IStream> stream;
            storage->OpenStream(P(name), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Receive());
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stat.cbSize.QuadPart));
            ULONG read = 0;
            if (stream) stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
            bytes.resize(read);
            out[path] = std::move(bytes);
        }
    }
}

bool WriteStreams(const Streams& streams, const std::filesystem::path& path) {
    ComPtr<IStorage> root;
    if (FAILED(StgCreateDocfile(path, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root.Receive())))
        return false;
    std::map<std::string, ComPtr<IStorage>> storages;
    for (const auto& [entry, bytes] : streams) {
        const bool isStorage = entry.back() == '/';
        const std::string full = isStorage ? entry.substr(0, entry.size() - 1) : entry;
        const std::size_t slash = full.rfind('/');
        IStorage* parent = slash == std::string::npos ? root.Get() : storages[full.substr(0, slash)].Get();
        if (!parent) continue;
        const auto name = W(slash == std::string::npos ? full : full.substr(slash + 1));
        if (isStorage) {
            parent->CreateStorage(P(name), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                  storages[full].Receive());
        } else {
            ComPtr<IStream> stream;
            if (SUCCEEDED(parent->CreateStream(P(name), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                               stream.Receive())))
                stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
        }
    }
    storages.clear();
    return SUCCEEDED(root->Commit(STGC_DEFAULT));
}

CMovieClipElement* NewClip(CTesselDoc& doc, const char* name) {
    auto* clip = new CMovieClipElement();
    clip->name = name;
    doc.GetSymbolLibrary()->AddRef(clip);
    return clip;
}

void BuildTemplate() {
    CTesselDoc doc;
    doc.OnNewDocument();
    CMovie& movie = *doc.GetMovie();
    CMovieClipElement* leaf = NewClip(doc, "leaf");
    CMovieClipElement* holder = NewClip(doc, "holder");
    auto layer = std::make_unique<CLayer>("", 3);
    auto placement = std::make_unique<CPlacement>();
    placement->SetElement(leaf);
    layer->keyFrames.front()->placements.push_back(std::move(placement));
    holder->timeline->layers.push_back(std::move(layer));
    CScene& first = *movie.scenes[0];
    auto instance = std::make_unique<CInstance>(holder, CMatrix(), CCxform());
    instance->name = "holder1";
    auto effect = std::make_unique<CEffectInstance>(MakeGuid("{5E0C3B70-1D2A-4E51-9A0B-000000000001}"));
    effect->length = 12;
    effect->parameters = CreateParameterSet();
    instance->effects.push_back(std::move(effect));
    first.instances.push_back(std::move(instance));
    first.background = std::make_unique<CSceneBackground>();
    first.background->SetContent(std::make_unique<CInstance>(leaf, CMatrix(), CCxform()));
    auto bk = std::make_unique<CBkScene>();
    bk->name = "Sky";
    bk->instances.push_back(std::make_unique<CInstance>(leaf, CMatrix(), CCxform()));
    first.usedBkScenes = {bk.get()};
    movie.bkScenes.push_back(std::move(bk));
    auto second = std::make_unique<CScene>(&movie);
    second->sounds.push_back(std::make_unique<CSceneSound>());
    movie.scenes.push_back(std::move(second));
    movie.movieSound = std::make_unique<CMovieSound>();
    auto album = std::make_unique<CAlbumFlipInfo>();
    album->SetPassword("pw");
    doc.SetTemplateInfo(std::move(album));
    const auto path = g_folder / "template.zva";
    Check(doc.OnSaveDocument(path.string()));
    ComPtr<IStorage> root;
    Check(SUCCEEDED(StgOpenStorage(path, STGM_READ | STGM_SHARE_EXCLUSIVE, root.Receive())));
    Collect(root.Get(), "", g_template);
    for (const auto& [name, bytes] : g_template)
        if (name.back() != '/') g_streamNames.push_back(name);
}

}  // namespace

// The font lookup's library keeps its configuration until the process ends;
// the leak checker is told not to count it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every run writes a compound file, opens it and saves it again (the
    // save renames its new file over the old one): on a disk each run would
    // wait for the writes to land.
    g_folder = fuzz_support::WorkFolder("fuzz-document", true);
    SetRegistryFile(g_folder / "registry.reg");
    GetAppProfile().SetPath(g_folder / "profile.ini");
    CoInitialize(nullptr);
    RegisterTesselComClasses();
#ifdef TESSEL_FUZZ_STAGE
    InstallDocumentStageHooks();
    GetStageEditor().SetInitialViewSize(100, 75);
    // Each document's stage makes its tools, which write their settings to
    // the profile file when they go: no profile keeps that out of the run.
    GetStageEditor().SetProfile(nullptr);
#endif
    BuildTemplate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto path = g_folder / "input.zva";
    if (data[0] == 0xFF) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data + 1),
                                                    static_cast<std::streamsize>(size - 1));
    } else {
        Streams streams = g_template;
        std::vector<std::uint8_t>& stream = streams[g_streamNames[data[0] % g_streamNames.size()]];
        const std::uint8_t operation = data[1] % 3;
        const std::size_t at = size >= 4 ? static_cast<std::size_t>(data[2] | data[3] << 8) : 0;
        if (operation == 0) {
            stream.assign(data + 2, data + size);
        } else if (operation == 1) {
            const std::size_t from = size >= 4 ? 4 : size;
            for (std::size_t i = from; i < size; ++i) {
                const std::size_t target = at + (i - from);
                if (target < stream.size()) stream[target] = data[i];
            }
        } else if (at < stream.size()) {
            stream.resize(at);
        }
        if (!WriteStreams(streams, path)) return 0;
    }
    CTesselDoc doc;
    Check(doc.OnNewDocument());
    const CMovie* before = doc.GetMovie();
    const bool opened = doc.OnOpenDocument(path.string());
    Check(doc.GetMovie() != nullptr);
    // A file that cannot be read leaves the open movie in place.
    if (!opened) Check(doc.GetMovie() == before);
    if (opened) Check(doc.OnSaveDocument((g_folder / "again.zva").string()));
#ifdef TESSEL_FUZZ_STAGE
    if (opened) {
        CStageEditor& editor = GetStageEditor();
        if (editor.HasState()) editor.SetZoom(25, 0, 0);
        CMovie& movie = *doc.GetMovie();
        for (const auto& scene : movie.scenes) {
            movie.SetCurrentScene(scene.get(), false);
            RefreshCurrentScene(false);
        }
        for (const auto& scene : movie.bkScenes) {
            movie.SetCurrentScene(scene.get(), false);
            RefreshCurrentScene(false);
        }
    }
#endif
    return 0;
}
