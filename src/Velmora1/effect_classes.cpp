/*
 * Holds the constant table that describes the pack's effect classes, and the two lookups into it.
 * An effect's constructor finds its row by class name and dereferences the result at once, so the
 * name it passes must match a row exactly. CEffectObject then answers the host's questions about
 * name, settings page, bitmap and default length from that row. The rows are never changed, so a
 * returned pointer stays valid as long as the module is loaded and must not be freed.
 */
#include "Velmora1/effect_classes.h"

#include "platform/translatable.h"

namespace {

// The page ids have names of their own because some effects share a page: BigBang, RoadRoller and
// Wave3D use kPageBasicCommon, Breath and CloseIn use kPageBreath, Cyclone and GentlemanQueue use
// kPageGentlemanQueue, and both SolidRotation classes use kPageSolidRotation. Changing one of
// these ids changes the page of every effect that refers to it.
constexpr CLSID kPageBasicCommon = MakeGuid("{61A52055-60DB-417F-B24F-F2CD9CAC365F}");
constexpr CLSID kPageBreath = MakeGuid("{94E3E3CE-FE9D-48CC-AA76-BBBEE8AA84AA}");
constexpr CLSID kPageBubbleUp = MakeGuid("{5013CAAD-E591-4C37-AC51-BAF31C3945DE}");
constexpr CLSID kPageClock = MakeGuid("{89499B56-6010-48CB-BEE9-BE8C7222FB01}");
constexpr CLSID kPageCyprinoid = MakeGuid("{E3F1314A-C6F0-4590-B91E-C52A67ED462E}");
constexpr CLSID kPageElongate = MakeGuid("{3A4309C4-5077-4139-A614-2DF175AA2482}");
constexpr CLSID kPageFixed = MakeGuid("{B65DC8F8-A193-4FFE-83D5-E009B4F64FBB}");
constexpr CLSID kPageGentlemanQueue = MakeGuid("{56CF162B-454E-4420-82BE-E0AC6667D4AF}");
constexpr CLSID kPageHoneyBee = MakeGuid("{553FED02-8BA4-4003-ADAD-4853FDF8E56E}");
constexpr CLSID kPageMixRound = MakeGuid("{D52B4A3E-EC9D-4465-9757-9F86C20F0D77}");
constexpr CLSID kPagePyramidCaption = MakeGuid("{E28FEC36-6FA4-40A7-9204-553B2BB4A378}");
constexpr CLSID kPageRabbit = MakeGuid("{C4C3C7D3-4011-4212-BF26-E424F3A488A2}");
constexpr CLSID kPageRefraction = MakeGuid("{665AD63D-CEDA-4509-AFC2-9196689D7459}");
constexpr CLSID kPageSeaMew = MakeGuid("{B5E36327-6C2E-4E9F-858A-074BEA6B469E}");
constexpr CLSID kPageSimpleMatrix = MakeGuid("{71E73DAA-C18A-457C-8456-E25E210642D9}");
constexpr CLSID kPageSlideFastener = MakeGuid("{F68FF48B-26C7-466C-9496-2C00201FB1EC}");
constexpr CLSID kPageSolidRotation = MakeGuid("{7E544053-1CFD-46C6-9E09-C4D04E4E8DF8}");
constexpr CLSID kPageSpaceContort = MakeGuid("{E5E37E67-09A0-49D6-A521-4A8344CD9296}");
constexpr CLSID kPageTensility = MakeGuid("{52392A31-EBD6-472C-9B6E-1DBFBA0AF942}");
constexpr CLSID kPageWind = MakeGuid("{7999A5CF-7EE4-4884-BCA6-D8C47A17D2E1}");

}  // namespace

// A new row needs kEffectClassCount raised with it: one row too many does not compile, while a
// count above the number of rows leaves blank entries at the end, which the lookups would also
// search. The two numbers before the page set the default length: Breath has 3 and 24, so 10 parts
// give 54 frames and 26 parts give 102, cut to 100. The class name and the shown text are
// independent, as with Breath, which is shown as Breeze.
const std::array<EffectClassInfo, kEffectClassCount> kEffectClasses = {{
    {"BigBang", MakeGuid("{67542D72-BE52-437E-89A1-F5800917EF63}"), 4005, TRANSLATABLE("Velmora1", "Big Bang"), 2, 4397,
     4, 18, kPageBasicCommon},
    {"Breath", MakeGuid("{7F3368B4-3A92-43ED-8084-BDBC939474C4}"), 4018, TRANSLATABLE("Velmora1", "Breeze"), 1, 4398, 3,
     24, kPageBreath},
    {"BubbleUp", MakeGuid("{1F073F8A-8B01-43A9-A582-7D72772923B2}"), 4010, TRANSLATABLE("Velmora1", "Boil"), 2, 4398, 4,
     18, kPageBubbleUp},
    {"Clock", MakeGuid("{16651253-C128-4BC3-9825-CC714ED64F81}"), 4013, TRANSLATABLE("Velmora1", "Clock"), 2, 4394, 4,
     18, kPageClock},
    {"CloseIn", MakeGuid("{A424ED2B-45A6-4DAD-8DDD-2AB345899AC7}"), 4019, TRANSLATABLE("Velmora1", "Shorten"), 1, 4398,
     3, 24, kPageBreath},
    {"Cyclone", MakeGuid("{7614E8F3-86A6-4C89-A94A-297FB45B264B}"), 4025, TRANSLATABLE("Velmora1", "Whirlwind"),
     kNoCategoryEntry, 4398, 3, 18, kPageGentlemanQueue},
    {"Cyprinoid", MakeGuid("{6BDB242A-8CB7-416D-A2E1-4E4E485BCCFB}"), 4007, TRANSLATABLE("Velmora1", "Fish"), 1, 4394,
     4, 18, kPageCyprinoid},
    {"Elongate", MakeGuid("{C30BE15B-889A-4C03-B442-7553500B3C1C}"), 4024, TRANSLATABLE("Velmora1", "Elongate"), 2,
     4394, 4, 18, kPageElongate},
    {"GentlemanQueue", MakeGuid("{E9D4F148-7307-4E41-B7A6-7392CB8328B0}"), 4009, TRANSLATABLE("Velmora1", "Line Up"), 2,
     4398, 6, 24, kPageGentlemanQueue},
    {"Honeybee", MakeGuid("{E3591B1F-4133-44C5-B33A-2B9A731A1588}"), 4004, TRANSLATABLE("Velmora1", "Bee"), 1, 4394, 4,
     18, kPageHoneyBee},
    {"MixRound", MakeGuid("{EC5DB2DF-6A0D-4BA1-929A-57DB31E541A2}"), 4023, TRANSLATABLE("Velmora1", "Stir"), 1, 4394, 4,
     18, kPageMixRound},
    {"Plectrum", MakeGuid("{D91F7316-8171-4A55-91A1-F28268CA869B}"), 4015, TRANSLATABLE("Velmora1", "Stretch"), 1, 4400,
     2, 18, kPageFixed},
    {"PyramidCaption", MakeGuid("{0663EA01-9907-45C0-AA14-FF4C7269C129}"), 4017,
     TRANSLATABLE("Velmora1", "Tapered Caption"), 2, 4398, 3, 24, kPagePyramidCaption},
    {"Rabbit", MakeGuid("{3C3D3AD4-B95F-40B6-978A-F34526A0FF71}"), 4014, TRANSLATABLE("Velmora1", "Rabbit"), 2, 4394, 4,
     18, kPageRabbit},
    {"Refraction", MakeGuid("{D5619228-51E5-45A4-8D48-EB4269B91462}"), 4006, TRANSLATABLE("Velmora1", "Refraction"), 1,
     4398, 6, 36, kPageRefraction},
    {"RoadRoller", MakeGuid("{668C5038-A497-4485-BCF8-F747F68CEF89}"), 4008, TRANSLATABLE("Velmora1", "Road Roller"), 2,
     4400, 4, 18, kPageBasicCommon},
    {"SeaMew", MakeGuid("{F6DBE90C-8C53-49D3-BC4C-08F100658E1A}"), 4012, TRANSLATABLE("Velmora1", "Seagull"), 1, 4394,
     4, 18, kPageSeaMew},
    {"SimpleMatrix", MakeGuid("{96E076FD-2D98-4690-88FC-12EAA338DFD3}"), 4003,
     TRANSLATABLE("Velmora1", "Simple Matrix"), 2, 4399, 4, 18, kPageSimpleMatrix},
    {"SlideFastener", MakeGuid("{A20B6792-CF9D-436C-A8A0-512674B135B8}"), 4026, TRANSLATABLE("Velmora1", "Compress"), 0,
     4398, 4, 18, kPageSlideFastener},
    {"SolidRotation", MakeGuid("{500AE5A5-9990-41E3-8F89-6E032747FE36}"), 4021,
     TRANSLATABLE("Velmora1", "Uniform Rotation"), 2, 4394, 4, 18, kPageSolidRotation},
    {"SolidRotation2", MakeGuid("{A94F96C4-88BA-47B6-92A7-1D39BECF7D1E}"), 4022,
     TRANSLATABLE("Velmora1", "Uniform Rotation 2"), 2, 4394, 4, 18, kPageSolidRotation},
    {"SpaceContort", MakeGuid("{1638C0A4-7710-40AB-B406-BB9D4D8AB74F}"), 4027, TRANSLATABLE("Velmora1", "Twist"), 2,
     4398, 4, 24, kPageSpaceContort},
    {"Tensility", MakeGuid("{85BFAD29-1472-4427-A0AB-F63790AFAF55}"), 4020, TRANSLATABLE("Velmora1", "Lengthen"), 1,
     4398, 3, 24, kPageTensility},
    {"Wave3D", MakeGuid("{B427F4F2-C570-422A-81A1-3E71BD856EA5}"), 4001, TRANSLATABLE("Velmora1", "Wriggle"), 1, 4394,
     4, 18, kPageBasicCommon},
    {"Wind", MakeGuid("{015FCC0F-E4B8-4688-B9F9-BCB2CEC74B6E}"), 4011, TRANSLATABLE("Velmora1", "Wind"), 2, 4392, 4, 18,
     kPageWind},
}};

// Compares only the class ids, so the id of a settings page gives null here even though it stands
// in a row. Null is an ordinary answer for an id that is not an effect.
const EffectClassInfo* FindEffectClass(REFCLSID clsid) {
    for (const auto& entry : kEffectClasses)
        if (entry.clsid == clsid) return &entry;
    return nullptr;
}

// The match is exact and respects case: "Honeybee" is found, "HoneyBee" is not. The shown text is
// not searched either, so "Breeze" gives null.
const EffectClassInfo* FindEffectClass(std::string_view name) {
    for (const auto& entry : kEffectClasses)
        if (entry.name == name) return &entry;
    return nullptr;
}
