/*
 * Gives a test a running component runtime, a fresh registry file in a temporary folder and effect
 * classes whose answers the test chooses. AddEffect stores an EffectSetup under a class id,
 * registers a factory for that id and writes the category entry; LoadEffects then makes the effect
 * list load again. The factories and the effects with info hold just the class id and look their
 * answers up in the shared Setups map when asked. The stream helpers turn byte vectors into memory
 * streams and back.
 */
#pragma once
// A test environment for the movie model: the component runtime with the
// object-model classes, a registry file of the test's own, and test effect
// plug-ins registered in the effect category.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Quorvel/Quorvel.h"
#include "Tessel/core/signals/signals.h"
#include "Tessel/model/document/effect_list.h"
#include "Tessel/model/elements/serialize_context.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/object.h"
#include "platform/com/runtime.h"
#include "platform/registry/categories.h"
#include "platform/registry/registry.h"
#include "platform/storage/storage.h"

namespace model_test {

// Registers the start-up signal names once, with signals that live as long
// as the process (the registry itself never deletes them).
inline void RegisterTestSignals() {
    // The registry keeps pointers into this array, so it has to be static; the flag below makes
    // the call from a later test's SetUp do nothing.
    static CSignal startupSignals[kStartupSignalNames.size()];
    static bool registered = false;
    if (registered) return;
    registered = true;
    for (std::size_t i = 0; i < kStartupSignalNames.size(); ++i)
        CSignalRegistry::Instance()->Register(kStartupSignalNames[i], &startupSignals[i]);
}

// What a test effect answers.
struct EffectSetup {
    std::string name;
    // The category value; none leaves the default value out.
    std::optional<DWORD> kind;
    // The plug-in's default length; none: GetDefaultLength fails.
    std::optional<LONG> defaultLength = std::nullopt;
    // False: the effect has no ITSL_EffectInfo.
    bool hasInfo = true;
};

// Shared by the fixture, the factories and the effects. Callers use operator[], so a class id
// without an entry gets a default EffectSetup with an empty name and hasInfo true.
// ModelTest::SetUp empties the map.
inline std::map<GUID, EffectSetup>& Setups() {
    static std::map<GUID, EffectSetup> setups;
    return setups;
}

// Puts n into the last byte of a fixed id, so EffectClsid(3) ends in 03. Only the low 8 bits
// count: 0 to 255 give distinct ids, and 256 would equal 0 again.
inline GUID EffectClsid(int n) {
    GUID guid = MakeGuid("{5E0C3B70-1D2A-4E51-9A0B-000000000000}");
    guid.Data4[7] = static_cast<unsigned char>(n);
    return guid;
}

// Reads its setup at the time of the call, so a change in Setups() also reaches effects that
// already exist.
class TestEffectWithInfo : public ComObject<ITSL_EffectGenerator, ITSL_EffectInfo> {
public:
    explicit TestEffectWithInfo(const GUID& clsid) : m_clsid(clsid) {}
    HRESULT GetPages(CLSID** pages, LONG* count) override {
        *pages = nullptr;
        *count = 0;
        return S_OK;
    }
    HRESULT Generate(IUnknown*, LONG, LONG, ITSL_Parameters*, ITSL_Parameters*) override { return S_OK; }
    HRESULT GetName(BSTR* name) override {
        *name = AnsiToBstr(Setups()[m_clsid].name);
        return S_OK;
    }
    HRESULT GetDescription(BSTR* description) override {
        *description = AnsiToBstr("about " + Setups()[m_clsid].name);
        return S_OK;
    }
    HRESULT GetModulePath(BSTR* path) override {
        *path = AnsiToBstr("/opt/effects.so");
        return S_OK;
    }
    // The id needs more than 16 bits; cut to 16 it would read 0x2345, so a narrowing on the way to
    // the caller shows up.
    HRESULT GetBitmapId(LONG* id) override {
        *id = 0x12345;
        return S_OK;
    }
    HRESULT GetFlag(LONG* flag) override {
        *flag = 1;
        return S_OK;
    }
    // Adds parts to a positive length: 10 with 3 parts gives 13. Zero and negative lengths come
    // back unchanged whatever parts is, and without a length the call fails and leaves frames
    // unwritten.
    HRESULT GetDefaultLength(LONG parts, LONG* frames) override {
        const auto& length = Setups()[m_clsid].defaultLength;
        if (!length) return E_NOTIMPL;
        *frames = *length + (*length > 0 ? parts : 0);
        return S_OK;
    }

private:
    GUID m_clsid;
};

class TestEffectWithoutInfo : public ComObject<ITSL_EffectGenerator> {
public:
    HRESULT GetPages(CLSID** pages, LONG* count) override {
        *pages = nullptr;
        *count = 0;
        return S_OK;
    }
    HRESULT Generate(IUnknown*, LONG, LONG, ITSL_Parameters*, ITSL_Parameters*) override { return S_OK; }
};

// Chooses between the two effect classes by hasInfo when an object is created, not when the
// factory is registered.
class TestEffectFactory : public ComObject<IClassFactory> {
public:
    explicit TestEffectFactory(const GUID& clsid) : m_clsid(clsid) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        // Both branches need the same pointer type, and the step through ITSL_EffectGenerator
        // names which IUnknown base is meant where a class has two interfaces.
        IUnknown* created = Setups()[m_clsid].hasInfo
                                ? static_cast<IUnknown*>(static_cast<ITSL_EffectGenerator*>(new TestEffectWithInfo(m_clsid)))
                                : static_cast<IUnknown*>(static_cast<ITSL_EffectGenerator*>(new TestEffectWithoutInfo));
        HRESULT hr = created->QueryInterface(riid, object);
        // Drops the creation reference. After a successful QueryInterface the caller's reference
        // keeps the object alive; after a failed one this call destroys it.
        created->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    GUID m_clsid;
};

// Runtime, object-model classes, a private registry and a fresh effect
// list built from the effects the test registered with AddEffect before
// calling LoadEffects.
class ModelTest : public ::testing::Test {
public:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folders. A
        // folder left behind under the same name is removed first.
        m_folder = std::filesystem::temp_directory_path() /
                   ("tessel-doc-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        // Has to come before the category key is created below, so that the key lands in the
        // test's own file.
        SetRegistryFile(m_folder / "registry.reg");
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_EQ(RegisterTesselComClasses(), S_OK);
        RegistryCreateKey(RegistryRoot::ClassesRoot, CategoryKeyPath(TSL_EffectCategory));
        Setups().clear();
        // TearDown frees this shared instance, so the version is set again for the next test.
        CSerializeContext::Instance()->majorVersion = 2;
        CSerializeContext::Instance()->minorVersion = 60;
    }
    void TearDown() override {
        // The factories are revoked while the runtime is still up, and the registry lets go of its
        // file before the folder is deleted.
        for (DWORD cookie : m_cookies) CoRevokeClassObject(cookie);
        RevokeTesselComClasses();
        CoUninitialize();
        CSerializeContext::FreeInstance();
        SetRegistryFile({});
        std::filesystem::remove_all(m_folder);
    }

    // Registers a creatable test effect and lists it in the effect category.
    GUID AddEffect(int n, EffectSetup setup, bool listed = true, bool creatable = true) {
        // The two flags are independent: listed without creatable gives a category entry whose
        // class has no factory here, and creatable without listed gives a class the category does
        // not mention. The setup is stored in both cases.
        const GUID clsid = EffectClsid(n);
        Setups()[clsid] = setup;
        if (creatable) {
            auto* factory = new TestEffectFactory(clsid);
            DWORD cookie = 0;
            EXPECT_EQ(CoRegisterClassObject(clsid, static_cast<IClassFactory*>(factory), CLSCTX_INPROC_SERVER,
                                            REGCLS_MULTIPLEUSE, &cookie),
                      S_OK);
            // The class table holds its own reference from the registration until TearDown revokes
            // the cookie.
            factory->Release();
            m_cookies.push_back(cookie);
        }
        if (listed) {
            const std::string key = CategoryEntryKeyPath(TSL_EffectCategory, clsid);
            RegistryCreateKey(RegistryRoot::ClassesRoot, key);
            if (setup.kind) RegistrySetDword(RegistryRoot::ClassesRoot, key, "", *setup.kind);
        }
        return clsid;
    }
    void LoadEffects() { CEffectList::Reload(); }
    const std::filesystem::path& Folder() const { return m_folder; }

    static ComPtr<IStream> NewStream() {
        ComPtr<IStream> stream;
        EXPECT_EQ(CreateMemoryStream(stream.Receive()), S_OK);
        return stream;
    }
    static void Rewind(IStream* stream) { stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr); }
    // Reads the whole stream from its start, wherever the position was, and leaves it at the
    // start; the caller's old position is lost. STATFLAG_NONAME spares freeing a name.
    static std::vector<std::uint8_t> Contents(IStream* stream) {
        STATSTG stat;
        stream->Stat(&stat, STATFLAG_NONAME);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stat.cbSize.QuadPart));
        Rewind(stream);
        ULONG read = 0;
        stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
        Rewind(stream);
        return bytes;
    }
    static ComPtr<IStream> StreamOf(const std::vector<std::uint8_t>& bytes) {
        ComPtr<IStream> stream = NewStream();
        ULONG written = 0;
        stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        // Without this a reader would begin at the end of the bytes just written.
        Rewind(stream.Get());
        return stream;
    }

private:
    std::filesystem::path m_folder;
    std::vector<DWORD> m_cookies;
};

}  // namespace model_test
