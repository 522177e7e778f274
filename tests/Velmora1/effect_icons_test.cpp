// The effect pack's icons, as the module hands them out by bitmap id.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "Quorvel/module_bitmaps.h"
#include "Velmora1/effect_classes.h"
#include "Velmora1/module.h"

namespace {

// Every id an effect class reports is carried: 16 x 16, with a picture on
// its key; the ids differ in their pictures.
TEST(EffectPackIcons, EveryReportedIdIsASixteenPixelIcon) {
    std::set<std::vector<std::uint32_t>> pictures;
    std::set<int> ids;
    for (const EffectClassInfo& info : kEffectClasses) {
        QuorvelBitmap bitmap{};
        ASSERT_EQ(GetEffectPackBitmap(info.bitmapId, &bitmap), 1) << info.name;
        ASSERT_EQ(bitmap.width, 16);
        ASSERT_EQ(bitmap.height, 16);
        const std::vector<std::uint32_t> pixels(bitmap.pixels, bitmap.pixels + 256);
        const auto see = std::count(pixels.begin(), pixels.end(), kQuorvelBitmapKey);
        EXPECT_LT(see, 256 - 20) << info.bitmapId;
        EXPECT_GT(see, 20) << info.bitmapId;
        if (ids.insert(info.bitmapId).second) pictures.insert(pixels);
    }
    EXPECT_EQ(ids, (std::set<int>{4392, 4394, 4397, 4398, 4399, 4400}));
    EXPECT_EQ(pictures.size(), ids.size());
    QuorvelBitmap untouched{1, 2, nullptr};
    EXPECT_EQ(GetEffectPackBitmap(4393, &untouched), 0);
    EXPECT_EQ(untouched.width, 1);
    EXPECT_EQ(GetEffectPackBitmap(4392, nullptr), 0);
}

// The module file exports the bitmaps by the name the host looks for.
TEST(EffectPackIcons, TheModuleExportsThem) {
    void* module = dlopen(VELMORA1_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto get = reinterpret_cast<QuorvelGetBitmapFunction>(dlsym(module, kQuorvelGetBitmapSymbol));
    ASSERT_NE(get, nullptr);
    QuorvelBitmap bitmap{};
    EXPECT_EQ(get(4397, &bitmap), 1);
    EXPECT_EQ(bitmap.width, 16);
    EXPECT_EQ(get(3005, &bitmap), 0);
    dlclose(module);
}

}  // namespace
