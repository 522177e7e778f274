// What the four effect objects tell the host, and their class factories.

#include "Trevant/path_support.h"
#include "platform/com/bstr.h"

namespace {

using namespace path_test;

// Effects are created and questioned through their COM interfaces: their texts, numbers, settings
// pages and path are compared with literal values. The oval is the one effect that supplies a
// path, so its points are read back one by one. The factory tests pass in a ModuleCount of their
// own, which factories, effects and server locks all hold, and follow it from the first factory to
// the point where unloading is allowed.
class PathEffectsTest : public PathTest {};

TEST_F(PathEffectsTest, EachClassDescribesItself) {
    // A pathKind of 0 goes with E_NOTIMPL and marks the effect that supplies its own path; the
    // checks on GetPath below branch on it.
    struct Expected {
        const char* name;
        const char* text;
        const char* description;
        LONG bitmap, flag, pathKind;
        HRESULT kindResult;
        std::vector<CLSID> pages;
    };
    // Pages are compared in order, so the oval's own page has to come before the common one.
    const Expected classes[] = {
        {"AniPath", "Scribble", "Draw a scribble path", 3005, 0, 1, S_OK, {kPagePathEffect}},
        {"PenPath", "Curve", "Draw a curved path", 3006, 0, 2, S_OK, {kPagePathEffect}},
        {"LinePath", "Line", "Draw a linear path", 3010, 0, 3, S_OK, {kPagePathEffect}},
        {"OvalPath", "Oval", "Add an oval path", 3008, 1, 0, E_NOTIMPL, {kPageOvalPath, kPagePathEffect}},
    };
    for (const Expected& c : classes) {
        ComPtr<ITSL_EffectGenerator> effect = NewEffect(c.name);
        ASSERT_TRUE(effect) << c.name;
        ComPtr<ITSL_EffectInfo> info;
        ComPtr<ITSL_PathSource> source;
        ASSERT_EQ(effect.As(&info), S_OK);
        ASSERT_EQ(effect.As(&source), S_OK);
        // The generator is the object's identity and its dispatch part.
        ComPtr<IUnknown> identity;
        ComPtr<IDispatch> dispatch;
        // COM tells objects apart by their IUnknown pointer, so asking through the path source
        // must lead to the same address as the generator.
        ASSERT_EQ(source.As(&identity), S_OK);
        ASSERT_EQ(info.As(&dispatch), S_OK);
        EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(effect.Get()));
        EXPECT_EQ(dispatch.Get(), static_cast<IDispatch*>(effect.Get()));

        // One variable takes both strings, and each is the caller's to free, so the first is
        // released before the second call overwrites it.
        BSTR text = nullptr;
        ASSERT_EQ(info->GetName(&text), S_OK);
        EXPECT_EQ(Text(text), c.text);
        SysFreeString(text);
        ASSERT_EQ(info->GetDescription(&text), S_OK);
        EXPECT_EQ(Text(text), c.description);
        SysFreeString(text);
        LONG value = -1;
        EXPECT_EQ(info->GetBitmapId(&value), S_OK);
        EXPECT_EQ(value, c.bitmap) << c.name;
        EXPECT_EQ(info->GetFlag(&value), S_OK);
        EXPECT_EQ(value, c.flag) << c.name;
        // The default length must not depend on the number of parts: 1 and 50 both give 24.
        for (LONG parts : {1, 50}) {
            EXPECT_EQ(info->GetDefaultLength(parts, &value), S_OK);
            EXPECT_EQ(value, 24) << c.name;
        }
        // Starting from -1 shows that the value is written even on failure: for the oval the call
        // returns E_NOTIMPL and still sets 0.
        value = -1;
        EXPECT_EQ(source->GetPathKind(&value), c.kindResult) << c.name;
        EXPECT_EQ(value, c.pathKind) << c.name;
        // A null pointer is refused by all four classes, so for the oval this check takes
        // precedence over E_NOTIMPL.
        EXPECT_EQ(source->GetPathKind(nullptr), E_POINTER);

        // The array is allocated for the caller, who copies it into a vector and then frees it
        // with CoTaskMemFree.
        CLSID* pages = nullptr;
        LONG count = 0;
        ASSERT_EQ(effect->GetPages(&pages, &count), S_OK);
        EXPECT_EQ(std::vector<CLSID>(pages, pages + count), c.pages) << c.name;
        CoTaskMemFree(pages);

        ComPtr<IUnknown> path;
        // Effects without a path answer E_NOTIMPL even for a null pointer, whereas the oval
        // reports the null pointer itself.
        if (c.pathKind != 0) {
            EXPECT_EQ(source->GetPath(path.Receive()), E_NOTIMPL) << c.name;
            EXPECT_FALSE(path);
            EXPECT_EQ(source->GetPath(nullptr), E_NOTIMPL);
        } else {
            EXPECT_EQ(source->GetPath(nullptr), E_POINTER);
        }
    }
}

// The oval starts at its top left anchor and runs counter-clockwise.
TEST_F(PathEffectsTest, TheOvalEffectSuppliesItsPath) {
    ComPtr<ITSL_Path> path = OvalOfEffect();
    ASSERT_TRUE(path);
    LONG count = 0;
    ASSERT_EQ(path->GetCount(&count), S_OK);
    // One starting anchor and eight curves of a control point and an anchor each: 1 + 8 * 2 = 17.
    ASSERT_EQ(count, 17);
    std::vector<PathPoint> points;
    // Point numbers start at 1 here, so point 1 of the path becomes points[0].
    for (LONG i = 1; i <= count; ++i) {
        PathPoint p;
        ASSERT_EQ(path->GetPoint(i, &p.x, &p.y), S_OK);
        points.push_back(p);
    }
    ExpectPoints(points, kOvalPathOfEffect, "the effect's oval");
    // From (440, 440) the first curve bends around (1, 879) to the left edge at (1, 1500), which
    // fixes the direction. The last point repeats the first and closes the oval.
    EXPECT_EQ(points[0], (PathPoint{440, 440}));
    EXPECT_EQ(points[1], (PathPoint{1, 879}));
    EXPECT_EQ(points[2], (PathPoint{1, 1500}));
    EXPECT_EQ(points[16], (PathPoint{440, 440}));
}

// The module hands its factories the translation of its windowed part: the
// effects made report their name and description through it, in English
// without one.
std::string Bracketed(const char* context, const char* text) { return std::string(context) + "[" + text + "]"; }

TEST_F(PathEffectsTest, FactoriesHandTheirEffectsTheModulesTranslation) {
    ModuleCount module;
    // The cast gives both list elements the same function pointer type. The null turn covers a
    // module without translation.
    for (TextTranslation translation : {static_cast<TextTranslation>(nullptr), &Bracketed}) {
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(GetPathEffectClassObject(&module, kPathEffects[2].clsid, IID_IClassFactory, factory.ReceiveVoid(),
                                           translation),
                  S_OK);
        ComPtr<ITSL_EffectInfo> info;
        ASSERT_EQ(factory->CreateInstance(nullptr, ITSL_EffectInfo::iid, info.ReceiveVoid()), S_OK);
        CComBSTR name, description;
        ASSERT_EQ(info->GetName(name.Receive()), S_OK);
        ASSERT_EQ(info->GetDescription(description.Receive()), S_OK);
        EXPECT_EQ(name.ToAnsi(), translation ? "Trevant[Oval]" : "Oval");
        EXPECT_EQ(description.ToAnsi(), translation ? "Trevant[Add an oval path]" : "Add an oval path");
    }
}

TEST_F(PathEffectsTest, FactoriesRefuseAnOuterObjectAndServeOnlyTheEffects) {
    ModuleCount module;
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(GetPathEffectClassObject(&module, kPathEffects[0].clsid, IID_IClassFactory, factory.ReceiveVoid()),
              S_OK);
    ComPtr<ITSL_EffectGenerator> outer = NewEffect("OvalPath");
    // A non-null start value proves that the failed call clears the output. The pointer is never
    // dereferenced.
    void* made = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(outer.Get(), IID_IUnknown, &made), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(made, nullptr);
    // Objects and server locks hold the module.
    EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
    ComPtr<ITSL_EffectGenerator> effect;
    ASSERT_EQ(factory->CreateInstance(nullptr, ITSL_EffectGenerator::iid, effect.ReceiveVoid()), S_OK);
    // Once the factory and the effect are released, this lock is the only thing still holding the
    // module.
    factory->LockServer(TRUE);
    factory.Reset();
    effect.Reset();
    EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
    ASSERT_EQ(GetPathEffectClassObject(&module, kPathEffects[0].clsid, IID_IClassFactory, factory.ReceiveVoid()),
              S_OK);
    // The lock was taken through another factory that is already gone, so it must be counted in
    // the module and not in the factory. The new factory also holds the module and is released
    // before the final check.
    factory->LockServer(FALSE);
    factory.Reset();
    EXPECT_EQ(module.CanUnloadNow(), S_OK);

    // The type library's Move class and the pages, not yet served here.
    for (const CLSID& clsid : {kMoveClass, kPagePathEffect, kPageOvalPath, kTrevantAppId}) {
        // As above, a non-null start value shows that a refused class id clears the output.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(GetPathEffectClassObject(&module, clsid, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
        EXPECT_EQ(object, nullptr);
    }
    EXPECT_EQ(GetPathEffectClassObject(&module, kPathEffects[0].clsid, IID_IClassFactory, nullptr), E_POINTER);
}

}  // namespace
