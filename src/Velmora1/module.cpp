/*
 * Connects the pack's class table to the code that creates and registers its effects. A table of
 * names and factory makers decides which classes count as implemented, and both class object
 * requests and registration consult it. A request goes from the class id to the class's table
 * entry, then to the maker of that name, which creates the factory. Registration runs the AppID
 * script and then one generated script per implemented class, with a flag that selects registering
 * or unregistering.
 */
#include "Velmora1/module.h"

#include "Velmora1/bigbang.h"
#include "Velmora1/breath.h"
#include "Velmora1/bubble_up.h"
#include "Velmora1/clock.h"
#include "Velmora1/close_in.h"
#include "Velmora1/cyclone.h"
#include "Velmora1/cyprinoid.h"
#include "Velmora1/elongate.h"
#include "Velmora1/gentleman_queue.h"
#include "Velmora1/honeybee.h"
#include "Velmora1/mix_round.h"
#include "Velmora1/plectrum.h"
#include "Velmora1/pyramid_caption.h"
#include "Velmora1/rabbit.h"
#include "Velmora1/refraction.h"
#include "Velmora1/road_roller.h"
#include "Velmora1/sea_mew.h"
#include "Velmora1/simple_matrix.h"
#include "Velmora1/slide_fastener.h"
#include "Velmora1/solid_rotation.h"
#include "Velmora1/space_contort.h"
#include "Velmora1/tensility.h"
#include "Velmora1/wave3d.h"
#include "Velmora1/wind.h"
#include "platform/com/translating_factory.h"
#include "platform/registry/script.h"

namespace {

using FactoryMaker = HRESULT (*)(ModuleCount*, TextTranslation, REFIID, void**);

// The signature is the same whatever the effect class, which lets the table below hold the
// instantiations as plain function pointers.
template <class T>
HRESULT MakeFactory(ModuleCount* module, TextTranslation translation, REFIID riid, void** object) {
    return CreateTranslatingClassFactory<T>(module, translation, riid, object);
}

// The effect of every class of the table.
FactoryMaker FindMaker(const EffectClassInfo& info) {
    struct Entry {
        std::string_view name;
        FactoryMaker maker;
    };
    // Names are compared exactly and must equal those in the class table. An effect left out here
    // counts as not implemented, so registration skips it and GetEffectClassObject refuses it.
    static constexpr Entry kMakers[] = {
        {"BigBang", &MakeFactory<CBigBang>},
        {"Breath", &MakeFactory<CBreath>},
        {"BubbleUp", &MakeFactory<CBubbleUp>},
        {"Clock", &MakeFactory<CClock>},
        {"CloseIn", &MakeFactory<CCloseIn>},
        {"Cyclone", &MakeFactory<CCyclone>},
        {"Cyprinoid", &MakeFactory<CCyprinoid>},
        {"Elongate", &MakeFactory<CElongate>},
        {"GentlemanQueue", &MakeFactory<CGentlemanQueue>},
        {"Honeybee", &MakeFactory<CHoneybee>},
        {"MixRound", &MakeFactory<CMixRound>},
        {"Plectrum", &MakeFactory<CPlectrum>},
        {"PyramidCaption", &MakeFactory<CPyramidCaption>},
        {"Rabbit", &MakeFactory<CRabbit>},
        {"Refraction", &MakeFactory<CRefraction>},
        {"RoadRoller", &MakeFactory<CRoadRoller>},
        {"SeaMew", &MakeFactory<CSeaMew>},
        {"SimpleMatrix", &MakeFactory<CSimpleMatrix>},
        {"SlideFastener", &MakeFactory<CSlideFastener>},
        {"SolidRotation", &MakeFactory<CSolidRotation>},
        {"SolidRotation2", &MakeFactory<CSolidRotation2>},
        {"SpaceContort", &MakeFactory<CSpaceContort>},
        {"Tensility", &MakeFactory<CTensility>},
        {"Wave3D", &MakeFactory<CWave3D>},
        {"Wind", &MakeFactory<CWind>},
    };
    for (const Entry& entry : kMakers)
        if (entry.name == info.name) return entry.maker;
    return nullptr;
}

}  // namespace

bool IsEffectImplemented(const EffectClassInfo& info) { return FindMaker(info) != nullptr; }

HRESULT GetEffectClassObject(ModuleCount* module, REFCLSID clsid, REFIID riid, void** object,
                             TextTranslation translation) {
    if (!object) return E_POINTER;
    *object = nullptr;
    const EffectClassInfo* info = FindEffectClass(clsid);
    FactoryMaker maker = info ? FindMaker(*info) : nullptr;
    // An unknown class id and a known class without a maker end alike, with the caller's pointer
    // already null.
    if (!maker) return CLASS_E_CLASSNOTAVAILABLE;
    HRESULT hr = maker(module, translation, riid, object);
    // A maker that reports success but delivers no object is turned into a failure, so a
    // successful result always comes with a non-null pointer.
    if (SUCCEEDED(hr) && !*object) return CLASS_E_CLASSNOTAVAILABLE;
    return hr;
}

std::string EffectRegistrationScript(const EffectClassInfo& info) {
    ServerClassRegistration registration{"Tessel", info.name, info.clsid, kVelmoraTypeLibrary, std::nullopt};
    // For a class marked kNoCategoryEntry neither field is assigned, and the script is generated
    // from the initial values alone.
    if (info.kind != kNoCategoryEntry) {
        registration.category = MakeGuid("{D35026DC-C7E9-4193-B680-7E18FCDDE09B}");
        registration.kind = info.kind;
    }
    return ServerClassRegistrationScript(registration);
}

std::string AppIdRegistrationScript() {
    // The id goes into the key's name here, while %APPID% stays in the text as a placeholder until
    // the script is run with the replacements.
    const std::string appId = GuidToString(kVelmoraAppId);
    return "HKCR\n{\n\tNoRemove AppID\n\t{\n\t\t" + appId +
           " = s 'Velmora1'\n\t\t'Velmora1.DLL'\n\t\t{\n\t\t\tval AppID = s '%APPID%'\n\t\t}\n\t}\n}\n";
}

HRESULT RegisterEffectClasses(const std::string& modulePath, bool registering) {
    return ComGuard([&]() -> HRESULT {
        const RegistryReplacements replacements = {{"MODULE", modulePath}, {"APPID", GuidToString(kVelmoraAppId)}};
        RunRegistryScript(AppIdRegistrationScript(), replacements, registering);
        for (const auto& info : kEffectClasses) {
            if (!IsEffectImplemented(info)) continue;
            HRESULT hr = RunRegistryScript(EffectRegistrationScript(info), replacements, registering);
            // The first failure ends the loop and nothing is rolled back: classes handled earlier
            // keep their new state, whether registered or unregistered.
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    });
}
