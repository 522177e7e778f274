/*
 * Checks how the library's COM classes are reached and how long the library counts as in use. A
 * table of classes drives creation by CLSID, interface queries and the identity rule; further
 * tests go to the class objects directly and then through a server module loaded with dlopen.
 * TesselComCanUnloadNow serves as the probe: it answers S_FALSE while an object or a server lock
 * is outstanding and S_OK otherwise, so references have to be dropped before a check for S_OK.
 * RegisteredServer works on a registry file in a folder of its own, which lets a class be shown
 * missing before the module registers it.
 */
#include <filesystem>
#include <random>
#include <dlfcn.h>
#include <unistd.h>

#include "TesselCom/support.h"
#include "platform/com/inproc_server.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"

namespace {

class Module : public TesselComTest {};

// One row of the class table. The interfaces list holds what sets the class apart; the persistence
// interfaces and IDispatch are expected of each row and are added by the test.
struct ClassCase {
    const char* name;
    CLSID clsid;
    std::vector<IID> interfaces;
    LONG type;  // ITSL_Object::GetType, 0 for other classes
};

// Appended to each row's interfaces, so a class in the table that cannot be saved both to a stream
// and to a storage fails the test.
const IID kPersist[] = {ITSL_PersistStream::iid, IID_IPersistStorage, IPersist::iid};

// The loop in the first test covers just the classes listed here, so a new creatable class needs
// its own row.
std::vector<ClassCase> AllClasses() {
    // Takes the list by value and returns it extended: {ITSL_Image} becomes {ITSL_Image,
    // ITSL_Object, ITSL_LinkageOwner}. It is used for the rows that carry a TSL_TYPE constant.
    auto element = [](std::vector<IID> own) {
        own.push_back(ITSL_Object::iid);
        own.push_back(ITSL_LinkageOwner::iid);
        return own;
    };
    return {
        {"TSL_Parameters", CLSID_TSL_Parameters, {ITSL_Parameters::iid}, 0},
        {"TSL_Matrix", CLSID_TSL_Matrix, {ITSL_Matrix::iid}, 0},
        {"TSL_ColorTransform", CLSID_TSL_ColorTransform, {ITSL_ColorTransform::iid}, 0},
        {"TSL_Rect", CLSID_TSL_Rect, {ITSL_Rect::iid}, 0},
        {"TSL_TemplateParameters", CLSID_TSL_TemplateParameters, {ITSL_TemplateParameters::iid}, 0},
        {"TSL_DataBlock", CLSID_TSL_DataBlock, {ITSL_DataBlock::iid}, 0},
        {"TSL_Image", CLSID_TSL_Image, element({ITSL_Image::iid}), TSL_TYPE_IMAGE},
        {"TSL_Sound", CLSID_TSL_Sound, element({ITSL_Sound::iid}), TSL_TYPE_SOUND},
        {"TSL_Video", CLSID_TSL_Video, element({ITSL_Video::iid}), TSL_TYPE_VIDEO},
        {"TSL_Shape", CLSID_TSL_Shape, element({ITSL_Shape::iid}), TSL_TYPE_SHAPE},
        {"TSL_StaticText", CLSID_TSL_StaticText, element({ITSL_StaticText::iid, ITSL_Text::iid}), TSL_TYPE_TEXT},
        {"TSL_EditText", CLSID_TSL_EditText, element({ITSL_EditText::iid, ITSL_Text::iid}), TSL_TYPE_TEXT},
        {"TSL_Button", CLSID_TSL_Button, element({ITSL_Button::iid}), TSL_TYPE_BUTTON},
        {"TSL_MovieClip", CLSID_TSL_MovieClip, element({ITSL_MovieClip::iid}), TSL_TYPE_MOVIECLIP},
        {"TSL_StyleChangeRecord", CLSID_TSL_StyleChangeRecord,
         {ITSL_StyleChangeRecord::iid, ITSL_ShapeRecord::iid}, 0},
        {"TSL_StraightEdgeRecord", CLSID_TSL_StraightEdgeRecord,
         {ITSL_StraightEdgeRecord::iid, ITSL_ShapeRecord::iid}, 0},
        {"TSL_CurvedEdgeRecord", CLSID_TSL_CurvedEdgeRecord, {ITSL_CurvedEdgeRecord::iid, ITSL_ShapeRecord::iid}, 0},
        {"TSL_SolidFill", CLSID_TSL_SolidFill, {ITSL_SolidFill::iid, ITSL_FillStyle::iid}, 0},
        {"TSL_LinearGradientFill", CLSID_TSL_LinearGradientFill,
         {ITSL_LinearGradientFill::iid, ITSL_FillStyle::iid}, 0},
        {"TSL_RadialGradientFill", CLSID_TSL_RadialGradientFill,
         {ITSL_RadialGradientFill::iid, ITSL_FillStyle::iid}, 0},
        {"TSL_TiledBitmapFill", CLSID_TSL_TiledBitmapFill, {ITSL_TiledBitmapFill::iid, ITSL_FillStyle::iid}, 0},
        {"TSL_ClippedBitmapFill", CLSID_TSL_ClippedBitmapFill,
         {ITSL_ClippedBitmapFill::iid, ITSL_FillStyle::iid}, 0},
        {"TSL_LineStyle", CLSID_TSL_LineStyle, {ITSL_LineStyle::iid}, 0},
        {"TSL_Paragraph", CLSID_TSL_Paragraph, {ITSL_Paragraph::iid}, 0},
        {"TSL_TextRun", CLSID_TSL_TextRun, {ITSL_TextRun::iid}, 0},
        {"TSL_Path", CLSID_TSL_Path, {ITSL_Path::iid}, 0},
    };
}

TEST_F(Module, EveryClassIsCreatedByClsidAndAnswersItsInterfaces) {
    for (const ClassCase& c : AllClasses()) {
        SCOPED_TRACE(c.name);
        ComPtr<IUnknown> object;
        ASSERT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_ALL, IID_IUnknown, object.ReceiveVoid()), S_OK);
        // A copy, since the row is const and the shared interfaces are added to the end.
        std::vector<IID> all = c.interfaces;
        all.insert(all.end(), std::begin(kPersist), std::end(kPersist));
        all.push_back(IID_IDispatch);
        for (const IID& iid : all) {
            // Raw pointers, so each successful QueryInterface leaves a reference that the two
            // Release calls at the end of the turn must give back.
            void* first = nullptr;
            void* second = nullptr;
            ASSERT_EQ(object->QueryInterface(iid, &first), S_OK) << GuidToString(iid);
            ASSERT_EQ(object->QueryInterface(iid, &second), S_OK);
            // One interface asked twice yields one pointer, and every
            // interface leads back to the same identity.
            EXPECT_EQ(first, second);
            // COM promises a stable pointer per object just for IUnknown. Other interfaces of one
            // object may sit at different addresses, so identity is compared after asking for
            // IUnknown again.
            ComPtr<IUnknown> identity;
            // The cast from void* holds for whichever interface was asked for, because COM
            // interfaces begin with the methods of IUnknown.
            static_cast<IUnknown*>(first)->QueryInterface(IID_IUnknown, identity.ReceiveVoid());
            EXPECT_EQ(identity.Get(), object.Get());
            static_cast<IUnknown*>(first)->Release();
            static_cast<IUnknown*>(second)->Release();
        }
        CLSID clsid{};
        ComPtr<ITSL_PersistStream> persist;
        ASSERT_EQ(object.As(&persist), S_OK);
        EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
        EXPECT_EQ(clsid, c.clsid);

        ComPtr<ITSL_Object> element;
        // Type 0 also marks a class that must not answer ITSL_Object at all; there is no type to
        // read then, so the turn ends here.
        if (c.type == 0) {
            EXPECT_EQ(object.As(&element), E_NOINTERFACE);
            continue;
        }
        ASSERT_EQ(object.As(&element), S_OK);
        LONG type = 0;
        EXPECT_EQ(element->GetType(&type), S_OK);
        EXPECT_EQ(type, c.type);
    }
    // The file stream class is not in the table: it is checked for creation through its own
    // interface and nothing more.
    ComPtr<IUnknown> file;
    EXPECT_EQ(CoCreateInstance(CLSID_TSL_FileStream, nullptr, CLSCTX_ALL, ITSL_FileStream::iid, file.ReceiveVoid()),
              S_OK);
    // The class exists but lacks the interface, so the answer must be E_NOINTERFACE and not a
    // missing class.
    ComPtr<IUnknown> none;
    EXPECT_EQ(CoCreateInstance(CLSID_TSL_Matrix, nullptr, CLSCTX_ALL, ITSL_Parameters::iid, none.ReceiveVoid()),
              E_NOINTERFACE);
}

// Aggregation needs a non-null outer object, so the test calls the factory itself. It asks for
// IID_IUnknown, the one interface COM allows when aggregating, so the refusal cannot come from the
// interface id.
TEST_F(Module, AggregationIsRefused) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(TesselComGetClassObject(CLSID_TSL_Matrix, IID_IClassFactory, factory.ReceiveVoid()), S_OK);
    auto outer = Create<IUnknown>(CLSID_TSL_Rect);
    ComPtr<IUnknown> inner;
    EXPECT_EQ(factory->CreateInstance(outer.Get(), IID_IUnknown, inner.ReceiveVoid()), CLASS_E_NOAGGREGATION);
    // IID_IUnknown is passed in the place of a class id: a well-formed GUID that names no class of
    // the library.
    ComPtr<IClassFactory> unknown;
    EXPECT_EQ(TesselComGetClassObject(IID_IUnknown, IID_IClassFactory, unknown.ReceiveVoid()), CLASS_E_CLASSNOTAVAILABLE);
}

// Each class has one class object, handed out on every request and still
// usable after every holder let it go; holding one keeps no count on the
// library (a lock does), so the library may unload while callers keep
// class objects.
TEST_F(Module, EachClassHasOneClassObjectThatDoesNotHoldTheLibrary) {
    // The later S_FALSE and S_OK answers mean something only if nothing is alive at the start.
    ASSERT_EQ(TesselComCanUnloadNow(), S_OK);
    // Holds no reference on purpose: after the block ends there must be no holder left, and the
    // pointer is used later just to compare addresses.
    IClassFactory* first = nullptr;
    {
        ComPtr<IClassFactory> factory, again;
        ASSERT_EQ(TesselComGetClassObject(CLSID_TSL_Parameters, IID_IClassFactory, factory.ReceiveVoid()), S_OK);
        ASSERT_EQ(TesselComGetClassObject(CLSID_TSL_Parameters, IID_IClassFactory, again.ReceiveVoid()), S_OK);
        EXPECT_EQ(factory.Get(), again.Get());
        // Asking for IUnknown gives a third reference to the same class object, compared as
        // IUnknown because the pointer types differ.
        ComPtr<IUnknown> identity;
        ASSERT_EQ(TesselComGetClassObject(CLSID_TSL_Parameters, IID_IUnknown, identity.ReceiveVoid()), S_OK);
        EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(factory.Get()));
        ComPtr<IClassFactory> other;
        ASSERT_EQ(TesselComGetClassObject(CLSID_TSL_Matrix, IID_IClassFactory, other.ReceiveVoid()), S_OK);
        EXPECT_NE(other.Get(), factory.Get());
        ComPtr<IClassFactory> none;
        EXPECT_EQ(TesselComGetClassObject(CLSID_TSL_Parameters, ITSL_Parameters::iid, none.ReceiveVoid()),
                  E_NOINTERFACE);
        EXPECT_FALSE(none);
        // Four references to class objects are held here, three to one and one to another, and the
        // library still reports that it can unload.
        EXPECT_EQ(TesselComCanUnloadNow(), S_OK);
        // The lock calls must balance; one left over would turn the S_OK checks after the block
        // into S_FALSE.
        EXPECT_EQ(factory->LockServer(TRUE), S_OK);
        EXPECT_EQ(TesselComCanUnloadNow(), S_FALSE);
        EXPECT_EQ(factory->LockServer(FALSE), S_OK);
        EXPECT_EQ(TesselComCanUnloadNow(), S_OK);
        first = factory.Get();
    }
    // Every holder let it go: the same class object still makes objects, and
    // the runtime hands out the same one.
    ComPtr<IClassFactory> later;
    ASSERT_EQ(CoGetClassObject(CLSID_TSL_Parameters, CLSCTX_ALL, nullptr, IID_IClassFactory, later.ReceiveVoid()),
              S_OK);
    EXPECT_EQ(later.Get(), first);
    ComPtr<ITSL_Parameters> parameters;
    ASSERT_EQ(later->CreateInstance(nullptr, ITSL_Parameters::iid, parameters.ReceiveVoid()), S_OK);
    // The new object counts although the class object that made it does not: once parameters is
    // reset the answer is S_OK again while later is still held.
    EXPECT_EQ(TesselComCanUnloadNow(), S_FALSE);
    parameters.Reset();
    EXPECT_EQ(TesselComCanUnloadNow(), S_OK);
}

// A registry file of the test's own.
class RegisteredServer : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // The random number keeps test processes that run at the same time out of each other's
        // registry.
        folder_ = std::filesystem::temp_directory_path() / ("tesselcom-registry-" + std::to_string(random()));
        std::filesystem::create_directories(folder_);
        // Set before CoInitialize, so the runtime starts with this registry. Just the folder
        // exists at this point.
        SetRegistryFile(folder_ / "registry.reg");
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    // Undoes SetUp backwards: COM is closed first, then the registry path is taken away from the
    // folder, then the folder goes. The error_code overload keeps a failed removal from throwing
    // out of the teardown.
    void TearDown() override {
        CoUninitialize();
        SetRegistryFile({});
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    std::filesystem::path folder_;
};

// The server module, loaded as the runtime loads it, registers the classes
// with itself as their server; objects made through it come from the one
// library the process already holds.
TEST_F(RegisteredServer, ClassesAreFoundThroughTheRegisteredServerModule) {
    // The failure before registration is the baseline that ties the later success to the module's
    // registration. The pointer stays empty and is filled by the second attempt.
    ComPtr<ITSL_Matrix> matrix;
    EXPECT_EQ(CoCreateInstance(CLSID_TSL_Matrix, nullptr, CLSCTX_ALL, ITSL_Matrix::iid, matrix.ReceiveVoid()),
              REGDB_E_CLASSNOTREG);
    // RTLD_NOW resolves the module's symbols at once, so a missing one shows up here as a null
    // handle instead of at a later call. RTLD_LOCAL keeps its symbols out of global lookup, hence
    // the dlsym calls for the entry points.
    void* server = dlopen(TESSELCOM_SERVER, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(server, nullptr) << dlerror();
    auto registerServer = reinterpret_cast<DllRegisterServerFunction>(dlsym(server, "DllRegisterServer"));
    auto unregisterServer = reinterpret_cast<DllRegisterServerFunction>(dlsym(server, "DllUnregisterServer"));
    ASSERT_TRUE(registerServer && unregisterServer);
    ASSERT_EQ(registerServer(), S_OK);
    auto path = RegistryGetString(RegistryRoot::ClassesRoot,
                                  "CLSID\\" + GuidToString(CLSID_TSL_MovieClip) + "\\InprocServer32", "");
    ASSERT_TRUE(path);
    // canonical makes the path absolute and resolves symbolic links, while the stored path is
    // compared as it stands; the module must therefore register its resolved location.
    EXPECT_EQ(std::filesystem::path(*path), std::filesystem::canonical(TESSELCOM_SERVER));

    ASSERT_EQ(CoCreateInstance(CLSID_TSL_Matrix, nullptr, CLSCTX_ALL, ITSL_Matrix::iid, matrix.ReceiveVoid()), S_OK);
    // The probe is called in the test's own process image, yet it sees the matrix made through the
    // module, so both share one object count.
    EXPECT_EQ(TesselComCanUnloadNow(), S_FALSE);
    // The server module hands out the library's one class object of a class,
    // the same on every request.
    ComPtr<IClassFactory> served, servedAgain, own;
    ASSERT_EQ(CoGetClassObject(CLSID_TSL_Matrix, CLSCTX_ALL, nullptr, IID_IClassFactory, served.ReceiveVoid()), S_OK);
    ASSERT_EQ(CoGetClassObject(CLSID_TSL_Matrix, CLSCTX_ALL, nullptr, IID_IClassFactory, servedAgain.ReceiveVoid()),
              S_OK);
    ASSERT_EQ(TesselComGetClassObject(CLSID_TSL_Matrix, IID_IClassFactory, own.ReceiveVoid()), S_OK);
    EXPECT_EQ(served.Get(), servedAgain.Get());
    EXPECT_EQ(served.Get(), own.Get());
    served.Reset();
    servedAgain.Reset();
    own.Reset();
    // An object of the registry's server goes into a timeline made here.
    ASSERT_EQ(RegisterTesselComClasses(), S_OK);
    ComPtr<ITSL_MovieClip> clip;
    ASSERT_EQ(CoCreateInstance(CLSID_TSL_MovieClip, nullptr, CLSCTX_ALL, ITSL_MovieClip::iid, clip.ReceiveVoid()),
              S_OK);
    ComPtr<ITSL_Parameters> parameters;
    ASSERT_EQ(CoCreateInstance(CLSID_TSL_Parameters, nullptr, CLSCTX_ALL, ITSL_Parameters::iid,
                               parameters.ReceiveVoid()),
              S_OK);
    RevokeTesselComClasses();
    ComPtr<ITSL_PersistStream> persist;
    ASSERT_EQ(parameters.As(&persist), S_OK);
    // The matrix came through the registered module. Saving the set succeeds only if the library
    // recognises it as one of its own objects; the persistence tests show DISP_E_BADVARTYPE for an
    // object of another server.
    EXPECT_EQ(parameters->SetValue(CComBSTR("Matrix").Get(), CComVariant(static_cast<IDispatch*>(matrix.Get()))),
              S_OK);
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateMemoryStream(stream.Receive()), S_OK);
    EXPECT_EQ(persist->Save(stream.Get(), 0), S_OK);

    // parameters and persist are two references to one object, so both must go before the probe.
    // The memory stream is still alive and does not count.
    matrix.Reset();
    clip.Reset();
    parameters.Reset();
    persist.Reset();
    EXPECT_EQ(TesselComCanUnloadNow(), S_OK);
    // The function lives in the module, so it has to run before dlclose.
    ASSERT_EQ(unregisterServer(), S_OK);
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, "CLSID\\" + GuidToString(CLSID_TSL_Matrix)));
    dlclose(server);
}

}  // namespace
