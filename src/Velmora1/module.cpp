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
#include "platform/registry/script.h"

namespace {

using FactoryMaker = HRESULT (*)(ModuleCount*, REFIID, void**);

template <class T>
HRESULT MakeFactory(ModuleCount* module, REFIID riid, void** object) {
    return CreateComObject<ClassFactory<T>>(module, riid, object);
}

// The effect of every class of the table.
FactoryMaker FindMaker(const EffectClassInfo& info) {
    struct Entry {
        std::string_view name;
        FactoryMaker maker;
    };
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

HRESULT GetEffectClassObject(ModuleCount* module, REFCLSID clsid, REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    const EffectClassInfo* info = FindEffectClass(clsid);
    FactoryMaker maker = info ? FindMaker(*info) : nullptr;
    if (!maker) return CLASS_E_CLASSNOTAVAILABLE;
    HRESULT hr = maker(module, riid, object);
    if (SUCCEEDED(hr) && !*object) return CLASS_E_CLASSNOTAVAILABLE;
    return hr;
}

std::string EffectRegistrationScript(const EffectClassInfo& info) {
    const std::string name(info.name);
    const std::string clsid = GuidToString(info.clsid);
    const std::string description = name + " Class";
    const std::string progId = "Tessel." + name;
    std::string script;
    script += "HKCR\n{\n";
    script += "\t'" + progId + ".1' = s '" + description + "'\n\t{\n\t\tCLSID = s '" + clsid + "'\n\t}\n";
    script += "\t'" + progId + "' = s '" + description + "'\n\t{\n\t\tCLSID = s '" + clsid + "'\n\t\tCurVer = s '" +
              progId + ".1'\n\t}\n";
    script += "\tNoRemove CLSID\n\t{\n";
    script += "\t\tForceRemove " + clsid + " = s '" + description + "'\n\t\t{\n";
    script += "\t\t\tProgID = s '" + progId + ".1'\n";
    script += "\t\t\tVersionIndependentProgID = s '" + progId + "'\n";
    script += "\t\t\tForceRemove Programmable\n";
    script += "\t\t\tInprocServer32 = s '%MODULE%'\n\t\t\t{\n\t\t\t\tval ThreadingModel = s 'Apartment'\n\t\t\t}\n";
    script += "\t\t\tval AppID = s '%APPID%'\n";
    script += "\t\t\tTypeLib = s '" + GuidToString(kVelmoraTypeLibrary) + "'\n";
    script += "\t\t}\n";
    if (info.kind != kNoCategoryEntry) {
        script += "\t\tNoRemove " + GuidToString(MakeGuid("{D35026DC-C7E9-4193-B680-7E18FCDDE09B}")) + "\n\t\t{\n";
        script += "\t\t\tForceRemove " + clsid + " = d '" + std::to_string(info.kind) + "'\n\t\t}\n";
    }
    script += "\t}\n}\n";
    return script;
}

std::string AppIdRegistrationScript() {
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
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    });
}
