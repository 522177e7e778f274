/*
 * Exercises the COM runtime with a small two-interface object: identity, class lookup, thread
 * initialisation, error info, task memory and variant enumeration. Tests on the ComThread fixture
 * run with COM initialised on their thread, which creation by class id requires. An object comes
 * either straight from CreateComObject or through a class factory registered in the process, and a
 * ModuleCount shows when it is gone. The registry test instead leads lookups to library files and
 * tells them apart by their error codes.
 */
#include "platform/com/runtime.h"

#include <gnu/libc-version.h>
#include <gtest/gtest.h>
#include <thread>

#include "platform/com/com_ptr.h"
#include "platform/com/enum_variant.h"
#include "platform/com/error_info.h"
#include "platform/com/object.h"
#include "platform/files.h"
#include "platform/registry/registry.h"
#include "support/temp_registry.h"

namespace {

// Like ITestOther, this derives from IDispatch, so an object with both has two IDispatch bases,
// and QueryInterface must settle on one of them.
struct ITestDual : IDispatch {
    static constexpr IID iid = MakeGuid("{0B5A7C11-2D53-4B8E-9E61-7F35A0C1D201}");
    using Base = IDispatch;
    virtual HRESULT Twice(LONG in, LONG* out) = 0;
};
struct ITestOther : IDispatch {
    static constexpr IID iid = MakeGuid("{0B5A7C11-2D53-4B8E-9E61-7F35A0C1D202}");
    using Base = IDispatch;
    virtual HRESULT Fail() = 0;
};
constexpr CLSID kTestClass = MakeGuid("{0B5A7C11-2D53-4B8E-9E61-7F35A0C1D2FF}");

class TestObject : public ComObject<ITestDual, ITestOther, ISupportErrorInfo> {
public:
    explicit TestObject(ModuleCount* m) : ComObject(m) {}
    HRESULT Twice(LONG in, LONG* out) override {
        if (!out) return E_POINTER;
        *out = 2 * in;
        return S_OK;
    }
    HRESULT Fail() override {
        // The exception must not leave the COM method; ComGuard turns it into the HRESULT
        // E_OUTOFMEMORY.
        return ComGuard([]() -> HRESULT { throw std::bad_alloc(); });
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == ITestDual::iid ? S_OK : S_FALSE;
    }
};

class ComThread : public ::testing::Test {
protected:
    // S_OK means the first initialisation on this thread. If an earlier test left COM initialised,
    // the call would return S_FALSE and stop the test here.
    void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(ComThread, QueryInterfaceKeepsIdentity) {
    // Declared before the pointers so that it outlives the object, which is given its address.
    ModuleCount module;
    ComPtr<ITestDual> dual;
    ASSERT_EQ(CreateComObject<TestObject>(&module, ITestDual::iid, dual.ReceiveVoid()), S_OK);
    ComPtr<IUnknown> unknown1, unknown2;
    ComPtr<ITestOther> other;
    ComPtr<IDispatch> dispatch1, dispatch2;
    ASSERT_EQ(dual.As(&unknown1), S_OK);
    ASSERT_EQ(dual.As(&other), S_OK);
    ASSERT_EQ(other.As(&unknown2), S_OK);
    ASSERT_EQ(other.As(&dispatch1), S_OK);
    ASSERT_EQ(dual.As(&dispatch2), S_OK);
    // COM identity: asking for IUnknown through different interfaces must give the same pointer,
    // since clients compare these to tell whether two interfaces belong to one object. The next
    // line holds IDispatch to the same rule.
    EXPECT_EQ(unknown1.Get(), unknown2.Get());
    EXPECT_EQ(dispatch1.Get(), dispatch2.Get());
    ComPtr<IClassFactory> none;
    EXPECT_EQ(dual.As(&none), E_NOINTERFACE);
    EXPECT_FALSE(none);
    // Starts at 9 so that the 0 read below must have been written by the call.
    UINT count = 9;
    EXPECT_EQ(dispatch1->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    // Six interface pointers are held by now, but they share one object, and the module counts
    // objects, not references.
    EXPECT_EQ(module.Count(), 1);
    // The object goes with its last reference, so all six must be dropped before the count can
    // reach 0.
    dual.Reset(); unknown1.Reset(); unknown2.Reset(); other.Reset(); dispatch1.Reset(); dispatch2.Reset();
    EXPECT_EQ(module.Count(), 0);
    EXPECT_EQ(module.CanUnloadNow(), S_OK);
}

TEST_F(ComThread, ExceptionsBecomeOutOfMemory) {
    ComPtr<ITestOther> other;
    ASSERT_EQ(CreateComObject<TestObject>(nullptr, ITestOther::iid, other.ReceiveVoid()), S_OK);
    EXPECT_EQ(other->Fail(), E_OUTOFMEMORY);
}

TEST_F(ComThread, RegisteredClassObjectIsCreatedByClsid) {
    ModuleCount module;
    ComPtr<IClassFactory> factory = ComPtr<IClassFactory>::Adopt(new ClassFactory<TestObject>(&module));
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kTestClass, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    ComPtr<ITestDual> dual;
    ASSERT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, ITestDual::iid, dual.ReceiveVoid()), S_OK);
    LONG result = 0;
    EXPECT_EQ(dual->Twice(21, &result), S_OK);
    EXPECT_EQ(result, 42);
    ComPtr<IUnknown> aggregated;
    // A non-null outer object asks for aggregation, which the factory refuses.
    EXPECT_EQ(factory->CreateInstance(dual.Get(), IID_IUnknown, aggregated.ReceiveVoid()), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    // A cookie is good for one revocation; after it the class can no longer be created, as the
    // last check shows.
    EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
    ComPtr<ITestDual> again;
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, ITestDual::iid, again.ReceiveVoid()),
              REGDB_E_CLASSNOTREG);
}

// A class's server is read from the registry once and kept in memory, and
// read again when the registration changes while the program runs: changed
// by this process, at once; changed by another process (the file replaced
// behind the registry's back), for a class not looked up since at once, for
// one looked up once a read of the registry has found the change. A missing
// library and one without DllGetClassObject tell the two servers apart.
TEST_F(ComThread, ServersFollowRegistrationsMadeWhileRunning) {
    TempRegistry registry;
    constexpr CLSID kServed = MakeGuid("{0B5A7C11-2D53-4B8E-9E61-7F35A0C1D2EE}");
    constexpr CLSID kOther = MakeGuid("{0B5A7C11-2D53-4B8E-9E61-7F35A0C1D2ED}");
    const std::string missing = (registry.Folder() / "missing.so").string();
    // A library that loads but serves nothing.
    const std::string libc = GetModulePath(reinterpret_cast<const void*>(&gnu_get_libc_version));
    ASSERT_FALSE(libc.empty());
    const auto key = [](REFCLSID clsid) { return "CLSID\\" + GuidToString(clsid) + "\\InprocServer32"; };
    const auto lookUp = [](REFCLSID clsid) {
        ComPtr<IClassFactory> factory;
        return CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.ReceiveVoid());
    };
    // Another process's registry, written whole.
    const auto writeElsewhere = [&](const std::vector<std::pair<CLSID, std::string>>& servers) {
        RegistryTree tree;
        for (const auto& [clsid, path] : servers) tree.Create(RegistryRoot::ClassesRoot, key(clsid))->SetValue("", path);
        ASSERT_TRUE(ReplaceFileContents(registry.File(), tree.Serialize()));
    };

    EXPECT_EQ(lookUp(kServed), REGDB_E_CLASSNOTREG);
    ASSERT_EQ(RegistrySetString(RegistryRoot::ClassesRoot, key(kServed), "", missing), S_OK);
    EXPECT_EQ(lookUp(kServed), CO_E_DLLNOTFOUND);
    // Asking again must repeat the answer when nothing has changed.
    EXPECT_EQ(lookUp(kServed), CO_E_DLLNOTFOUND);
    // This process registers it again elsewhere, then takes it away.
    ASSERT_EQ(RegistrySetString(RegistryRoot::ClassesRoot, key(kServed), "", libc), S_OK);
    EXPECT_EQ(lookUp(kServed), CO_E_ERRORINDLL);
    ASSERT_EQ(RegistryDeleteTree(RegistryRoot::ClassesRoot, "CLSID\\" + GuidToString(kServed)), S_OK);
    EXPECT_EQ(lookUp(kServed), REGDB_E_CLASSNOTREG);

    // Another process registers both; the one never found is read at once.
    writeElsewhere({{kServed, missing}, {kOther, libc}});
    // The order matters: kOther has not been looked up before, so this lookup goes to the registry
    // and finds the replaced file. After that kServed, last seen as unregistered, is found as
    // well.
    EXPECT_EQ(lookUp(kOther), CO_E_ERRORINDLL);
    EXPECT_EQ(lookUp(kServed), CO_E_DLLNOTFOUND);
    // Another process moves both: once a read of the registry found the
    // file changed, the servers kept in memory are read again.
    writeElsewhere({{kServed, libc}, {kOther, missing}});
    // Both classes now have a server in memory, so neither lookup is sure to notice the new file.
    // This read does, and the two results below swap.
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, "CLSID"));
    EXPECT_EQ(lookUp(kServed), CO_E_ERRORINDLL);
    EXPECT_EQ(lookUp(kOther), CO_E_DLLNOTFOUND);
}

// Does without the fixture, because it has to begin on a thread where COM is not initialised.
TEST(ComRuntime, CreationNeedsInitialisationOnEveryThread) {
    ComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(kTestClass, nullptr, CLSCTX_ALL, IID_IUnknown, object.ReceiveVoid()),
              CO_E_NOTINITIALIZED);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // S_FALSE still counts as an initialisation and needs its own CoUninitialize. The refused
    // change of mode below does not count, so two calls balance the thread: after the first it is
    // still initialised, after the second no longer.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    std::thread other([] {
        // The export thread initialises for itself.
        EXPECT_FALSE(IsComInitialized());
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        CoUninitialize();
    });
    other.join();
    CoUninitialize();
    EXPECT_TRUE(IsComInitialized());
    CoUninitialize();
    EXPECT_FALSE(IsComInitialized());
}

TEST(ComRuntime, ErrorInfoIsPerThreadAndTakenOnce) {
    EXPECT_EQ(ReportError(ITestDual::iid, "Test", "Generate failed", E_FAIL), E_FAIL);
    std::thread other([] {
        // A non-null marker that is not dereferenced; it shows that the call clears the pointer
        // when there is no error to hand out.
        IErrorInfo* none = reinterpret_cast<IErrorInfo*>(1);
        EXPECT_EQ(GetErrorInfo(0, &none), S_FALSE);
        EXPECT_EQ(none, nullptr);
    });
    other.join();
    IErrorInfo* info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    // GetErrorInfo passes its reference to the caller, so Adopt takes it over without adding
    // another.
    ComPtr<IErrorInfo> owned = ComPtr<IErrorInfo>::Adopt(info);
    CComBSTR description, source;
    EXPECT_EQ(owned->GetDescription(description.Receive()), S_OK);
    EXPECT_EQ(owned->GetSource(source.Receive()), S_OK);
    EXPECT_EQ(description.ToAnsi(), "Generate failed");
    EXPECT_EQ(source.ToAnsi(), "Test");
    GUID guid;
    EXPECT_EQ(owned->GetGUID(&guid), S_OK);
    EXPECT_EQ(guid, ITestDual::iid);
    // The first successful call took the error away from the thread, so a second finds none.
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
    EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
}

TEST(ComRuntime, TaskAllocatorGivesBlocksForZeroBytes) {
    void* block = CoTaskMemAlloc(0);
    EXPECT_NE(block, nullptr);
    // The old block may have moved, so only the returned pointer may be used or freed.
    block = CoTaskMemRealloc(block, 64);
    ASSERT_NE(block, nullptr);
    CoTaskMemFree(block);
    CoTaskMemFree(nullptr);
}

TEST(ComRuntime, VariantEnumeratorReadsOneByOneUntilFalse) {
    std::vector<VARIANT> items(3);
    for (int i = 0; i < 3; ++i) {
        items[i].vt = VT_I4;
        items[i].lVal = 10 * i;
    }
    ComPtr<IEnumVARIANT> e;
    // Next returns S_OK as long as it fills the whole request, so reading one at a time yields 0,
    // 10, 20 and stops on the S_FALSE after them.
    ASSERT_EQ(CreateVariantEnumerator(items, e.Receive()), S_OK);
    std::vector<LONG> seen;
    CComVariant item;
    while (e->Next(1, item.Receive(), nullptr) == S_OK) seen.push_back(item.lVal);
    EXPECT_EQ(seen, (std::vector<LONG>{0, 10, 20}));
    EXPECT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Skip(2), S_OK);
    ComPtr<IEnumVARIANT> clone;
    // The clone starts at the current position of its source, here after two of three items.
    ASSERT_EQ(e->Clone(clone.Receive()), S_OK);
    VARIANT two[2];
    ULONG fetched = 9;
    // Two are asked for and one is left: S_FALSE with fetched at 1 is a partial result, and only
    // two[0] may be read.
    EXPECT_EQ(clone->Next(2, two, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(two[0].lVal, 20);
    EXPECT_EQ(e->Skip(5), S_FALSE);
}

}  // namespace
