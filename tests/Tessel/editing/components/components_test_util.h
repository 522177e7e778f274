/*
 * Builds a throwaway program folder, installs components in it and places them in a real document.
 * Install writes a definition and a library file; Insert reads both back through
 * CComponentElement, passes the elements to the symbol library and adds an instance to the first
 * scene, so Install must come first for a given name. ComponentsTest keeps the folder and the
 * document, and sets process-wide state around them: an environment variable, COM, the serialize
 * version, stage hooks and the current symbol library. TearDown takes the document down before the
 * state it relies on.
 */
#pragma once
// A test environment for components: a program folder with installed
// components (definition, preview movie name, library file written through
// the object model's persistence), a profile, the object model registered
// in process and a document whose movie the components are placed in.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Tessel/editor/stage/element_outline.h"
#include "Tessel/effects/conversion.h"
#include "Tessel/effects/element_file_info.h"
#include "Tessel/model/document/document.h"
#include "Tessel/model/document/instance.h"
#include "Tessel/model/document/movie.h"
#include "Tessel/model/document/stage_hooks.h"
#include "Tessel/model/document/symbol_library.h"
#include "Tessel/model/elements/component_element.h"
#include "Tessel/model/elements/key_frame.h"
#include "Tessel/model/elements/serialize_context.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/model/elements/timeline.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/runtime.h"
#include "platform/profile.h"
#include "platform/storage/storage.h"

namespace components_test {

namespace fs = std::filesystem;

// A definition with the given parameters (XML of the children of
// "Parameters").
inline std::string Definition(const std::string& id, const std::string& parameters,
                              const std::string& extra = "<Events><e name=\"click\"/></Events>") {
    // The arguments are pasted in without escaping, so they must already be valid XML. The id
    // "Button" also yields the class "ButtonClass" and the tooltip "Button tip".
    return "<?xml version=\"1.0\"?>\n<!-- a test component -->\n<def>\n"
           "  <component id=\"" + id + "\" class=\"" + id + "Class\" implementation=\"preview.swf\" src=\"clip.tlb\""
           " tooltip=\"" + id + " tip\" defaultWidth=\"100\" defaultHeight=\"40\" iconFile=\"icon.png\"/>\n"
           "  <Parameters>" + parameters + "</Parameters>\n  " + extra + "\n</def>\n";
}

inline void WriteText(const fs::path& path, const std::string& text) {
    // An output stream does not create folders; without this the open would fail and nothing would
    // be written.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A clip of one layer placing a 100 x 40 pixel box, as the object model
// stores it, with the transform in "Trans".
inline void WriteLibraryFile(const fs::path& path, const CMatrix& transform) {
    auto shape = std::make_unique<CShapeElement>();
    shape->name = "box";
    auto fill = std::make_unique<CFillStyle>(CFillStyle::kSolid);
    fill->color = CRGBA(0, 128, 255);
    shape->fillStyles.push_back(std::move(fill));
    auto move = std::make_unique<CStyleChangeRecord>();
    move->hasMoveTo = 1;
    move->hasFillStyle1 = 1;
    // Fill style indexes count from 1, so this is the one entry pushed above.
    move->fillStyle1 = 1;
    shape->records.push_back(std::move(move));
    // Lengths are in twips, 20 to a pixel: 2000 is 100 pixels and 800 is 40. The four edges add up
    // to zero and close the outline.
    shape->records.push_back(std::make_unique<CStraightEdgeRecord>(2000, 0));
    shape->records.push_back(std::make_unique<CStraightEdgeRecord>(0, 800));
    shape->records.push_back(std::make_unique<CStraightEdgeRecord>(-2000, 0));
    shape->records.push_back(std::make_unique<CStraightEdgeRecord>(0, -800));
    shape->bounds = {0, 0, 2000, 800};
    CMovieClipElement clip;
    clip.name = "component clip";
    auto layer = std::make_unique<CLayer>("Layer 1");
    auto key = std::make_unique<CKeyFrame>(0, 1);
    // The placement gets a plain pointer; the shape stays owned by this function and has to
    // outlive the timeline.
    key->AddPlacement(shape.get(), CMatrix(), CCxform(), 0, nullptr);
    layer->InsertKeyFrame(std::move(key), 0, false);
    clip.timeline->AddLayer(std::move(layer));

    ComPtr<ITSL_Object> object;
    {
        // The map is needed just for the conversion, and the block ends its scope before anything
        // is saved.
        CElementObjectMap map;
        CCurrentMapScope<CElementObjectMap> scope(&map);
        ASSERT_EQ(ElementToCom(&clip, object.Receive()), S_OK);
    }
    ComPtr<IPersistStorage> persist;
    ASSERT_EQ(object->QueryInterface(IPersistStorage::iid, persist.ReceiveVoid()), S_OK);
    ComPtr<IStorage> storage;
    fs::create_directories(path.parent_path());
    ASSERT_EQ(StgCreateDocfile(path, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, storage.Receive()), S_OK);
    ASSERT_EQ(OleSave(persist.Get(), storage.Get(), FALSE), S_OK);
    // The transform goes into the same storage as the object, and must be written before the
    // commit below.
    CElementFileInfo info;
    info.flags = CElementFileInfo::kTransform;
    info.matrix = transform;
    ASSERT_EQ(info.Save(storage.Get()), S_OK);
    ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
    // Frees the placement while the shape it points to still exists.
    clip.timeline.reset();
}

// A component folder with its definition and library file "clip.tlb".
inline void InstallComponent(const fs::path& folder, const std::string& definition) {
    WriteText(folder / "cpn.xml", definition);
    // The file's transform moves the clip by 20 and 40 twips, one and two pixels. The name must
    // match the "src" attribute that Definition writes.
    WriteLibraryFile(folder / "clip.tlb", CMatrix(1, 1, 0, 0, 20, 40));
}

// The document's component insertion: a new element reads the definition
// and its clip, the new elements become library symbols and the instance
// goes into the first scene.
inline CInstance* InsertComponent(CTesselDoc& doc, const fs::path& definition, const CMatrix& matrix) {
    auto component = std::make_unique<CComponentElement>();
    std::string error;
    if (!component->LoadDefinition(definition, &error)) {
        // ASSERT macros need a void function, so failures are recorded here and the caller gets
        // null, which it has to check.
        ADD_FAILURE() << error;
        return nullptr;
    }
    std::vector<std::unique_ptr<CElement>> made;
    const HRESULT hr = component->LoadFromLibraryFile(component->GetComponentFile(component->src), made);
    if (FAILED(hr)) {
        ADD_FAILURE() << "library file: " << hr;
        return nullptr;
    }
    CSymbolLibrary& symbols = *doc.GetSymbolLibrary();
    // After release() nothing here owns the element; the library's reference is what keeps it. The
    // clip's elements go in before the component itself.
    for (auto& element : made) symbols.AddRef(element.release());
    CComponentElement* raw = component.release();
    symbols.AddRef(raw);
    CScene& scene = *doc.GetMovie()->scenes.front();
    scene.instances.push_back(std::make_unique<CInstance>(raw, matrix, CCxform()));
    // The scene owns the instance through a unique_ptr, so this pointer survives growth of the
    // vector but not removal of the instance.
    return scene.instances.back().get();
}

class ComponentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Names of parameterized tests contain slashes, which would otherwise turn into extra
        // folder levels.
        for (char& c : name)
            if (c == '/') c = '_';
        // The process id and test name keep tests that run at the same time in separate folders.
        folder_ = fs::temp_directory_path() / ("tessel-components-" + std::to_string(::getpid()) + "-" + name);
        // An earlier run that ended before TearDown may have left a folder of the same name.
        fs::remove_all(folder_);
        fs::create_directories(AppFolder() / "Component" / "Objects");
        setenv("TESSEL_APP_DIR", AppFolder().c_str(), 1);
        GetAppProfile().SetPath(folder_ / "profile.ini");
        // COM has to be up before the classes are registered, and both before the document is
        // made.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_EQ(RegisterTesselComClasses(), S_OK);
        CSerializeContext::Instance()->majorVersion = 2;
        CSerializeContext::Instance()->minorVersion = 60;
        // Elements free the stage content the refreshes build for them.
        InstallDocumentStageHooks();
        doc_ = std::make_unique<CTesselDoc>();
        ASSERT_TRUE(doc_->OnNewDocument());
        SetDocumentSymbolLibrary(doc_->GetSymbolLibrary());
    }
    void TearDown() override {
        // The document goes first, while the hooks, the library pointer and the COM classes its
        // elements may use are still in place.
        doc_.reset();
        SetElementOutlineHooks({});
        SetDocumentSymbolLibrary(nullptr);
        RevokeTesselComClasses();
        CoUninitialize();
        CSerializeContext::FreeInstance();
        unsetenv("TESSEL_APP_DIR");
        fs::remove_all(folder_);
    }

    fs::path AppFolder() const { return folder_ / "app"; }
    fs::path ComponentFolder(const std::string& name) const { return AppFolder() / "Component" / "Objects" / name; }
    CSymbolLibrary& Symbols() { return *doc_->GetSymbolLibrary(); }
    CScene& Scene() { return *doc_->GetMovie()->scenes.front(); }

    // Installs a component folder: definition and library file.
    void Install(const std::string& name, const std::string& definition) {
        InstallComponent(ComponentFolder(name), definition);
    }
    CInstance* Insert(const std::string& name, int x = 0, int y = 0) {
        // x and y become the translation of an otherwise plain matrix.
        return InsertComponent(*doc_, ComponentFolder(name) / "cpn.xml", CMatrix(1, 1, 0, 0, x, y));
    }

    fs::path folder_;
    std::unique_ptr<CTesselDoc> doc_;
};

}  // namespace components_test
