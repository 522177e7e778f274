/*
 * Checks effects from registration to stored record. Tests register made-up effect classes, call
 * LoadEffects to fill the shared CEffectList from them, and build CEffectInstance objects by class
 * id, which take their entry from that list. A changed registration shows in the list once
 * LoadEffects has run again. Records are saved to memory streams, loaded and saved again to
 * compare bytes, or edited and cut short to see what Load refuses. The last fixture covers the
 * registry values that ReadTemplateDescription needs.
 */
#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/document/effect_list.h"
#include "Tessel/model/streams/stream_io.h"

#include <cstring>

#include "Tessel/model/commands/message_sink.h"
#include "model_support.h"

namespace {

using model_test::EffectSetup;

class EffectsTest : public model_test::ModelTest {};

std::vector<std::string> ListedNames() {
    std::vector<std::string> names;
    for (const auto* entry : CEffectList::GetInstance().GetEntries()) names.push_back(entry->name);
    return names;
}

TEST_F(EffectsTest, ListSortsByKindThenNameAndSkipsWhatCannotBeCreated) {
    // The names make letter case matter: a plain byte comparison would put "Wave" before "apple",
    // as 'W' is 0x57 and 'a' is 0x61, while the expected list has "apple" first.
    AddEffect(1, {"Wave", 2});
    AddEffect(2, {"apple", 2});
    AddEffect(3, {"Zoom", 0});
    // No kind is given here, and the effect is filed under kind 1, so it lands between the kind 0
    // and kind 2 entries.
    AddEffect(4, {"Emphasis Without Kind", std::nullopt});
    AddEffect(5, {"Not Creatable", 0}, /*listed=*/true, /*creatable=*/false);
    AddEffect(6, {"Not Listed", 0}, /*listed=*/false);
    // A key whose name does not parse as a class id must be passed over without costing the list
    // its other entries.
    RegistryCreateKey(RegistryRoot::ClassesRoot, CategoryKeyPath(TSL_EffectCategory) + "\\not a clsid");
    LoadEffects();
    EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Zoom", "Emphasis Without Kind", "apple", "Wave"}));

    const CEffectList::Entry* wave = CEffectList::GetInstance().FindByClsid(model_test::EffectClsid(1));
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->valid, 1);
    EXPECT_EQ(wave->kind, 2);
    EXPECT_EQ(wave->description, "about Wave");
    EXPECT_TRUE(wave->configureOnInsert);
    EXPECT_EQ(wave->modulePath, "/opt/effects.so");
    EXPECT_EQ(wave->bitmapId, 0x2345);
    EXPECT_EQ(CEffectList::GetInstance().FindByClsid(model_test::EffectClsid(1))->kind, 2);
    EXPECT_EQ(CEffectList::GetInstance().FindByClsid(model_test::EffectClsid(4))->kind, 1);
    EXPECT_EQ(CEffectList::GetInstance().FindByClsid(model_test::EffectClsid(5)), nullptr);
}

TEST_F(EffectsTest, DefaultLengthNameAndTooltip) {
    // The third value is the effect's own default duration. InitDefaultLength(3) gives 30 + 3 = 33
    // for the second effect, 1 for a duration of 0, and 24 when there is no info or no duration;
    // the 3 is not added to the 24.
    const GUID zero = AddEffect(1, {"Fade", 1, 0});
    const GUID plenty = AddEffect(2, {"Spin", 1, 30});
    const GUID quiet = AddEffect(3, {"Quiet", 1, std::nullopt, /*hasInfo=*/false});
    const GUID failing = AddEffect(4, {"Failing", 1, std::nullopt});
    LoadEffects();

    CEffectInstance fade(zero);
    ASSERT_TRUE(fade.generator);
    ASSERT_TRUE(fade.parameters);
    fade.InitDefaultLength(3);
    EXPECT_EQ(fade.length, 1);
    CEffectInstance spin(plenty);
    spin.InitDefaultLength(3);
    EXPECT_EQ(spin.length, 33);
    CEffectInstance silent(quiet);
    silent.InitDefaultLength(3);
    EXPECT_EQ(silent.length, 24);
    CEffectInstance broken(failing);
    broken.InitDefaultLength(3);
    EXPECT_EQ(broken.length, 24);

    // Frames count from 0 in the instance but from 1 in the tooltip, so start 0 reads 1 while its
    // time stays 0.0s. At 12 frames per second, 12 frames make 1.0s.
    spin.start = 0;
    spin.length = 12;
    EXPECT_EQ(spin.GetName(), "Spin");
    EXPECT_EQ(spin.GetToolTip(12.0), "Spin\nStart: 1 (0.0s)\nDuration: 12 (1.0s)");

    // Nothing is registered under this id, so there is no entry to take a name from and GetName
    // falls back to the name stored in the instance.
    CEffectInstance missing(model_test::EffectClsid(99));
    EXPECT_FALSE(missing.generator);
    EXPECT_EQ(missing.installed, nullptr);
    missing.name = "Gone";
    EXPECT_EQ(missing.GetName(), "Gone");
}

// A failed assertion ends this helper but not the calling test, which is marked failed and goes on
// without the value set.
void SetNumber(ITSL_Parameters* parameters, const char* key, LONG number) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = number;
    CComBSTR name(key);
    ASSERT_EQ(parameters->SetValue(name.Get(), value), S_OK);
}

// Returns -1 when the read fails, so a stored -1 could not be told from a failure. The number is
// in lVal for VT_I4 values, such as SetNumber stores.
LONG GetNumber(ITSL_Parameters* parameters, const char* key) {
    VARIANT value;
    VariantInit(&value);
    CComBSTR name(key);
    if (FAILED(parameters->GetValue(name.Get(), &value))) return -1;
    LONG number = value.lVal;
    VariantClear(&value);
    return number;
}

TEST_F(EffectsTest, CloneHasItsOwnParameters) {
    const GUID clsid = AddEffect(1, {"Spin", 1, 10});
    LoadEffects();
    CEffectInstance source(clsid);
    source.start = 4;
    source.length = 9;
    SetNumber(source.parameters.Get(), "Spin.Turns", 3);
    std::unique_ptr<CEffectInstance> copy = source.Clone();
    EXPECT_EQ(copy->start, 4);
    EXPECT_EQ(copy->length, 9);
    EXPECT_EQ(copy->installed, source.installed);
    EXPECT_EQ(GetNumber(copy->parameters.Get(), "Spin.Turns"), 3);
    // Writing to the copy and reading the source shows that the parameter set was duplicated; with
    // a shared set the source would now give 8.
    SetNumber(copy->parameters.Get(), "Spin.Turns", 8);
    EXPECT_EQ(GetNumber(source.parameters.Get(), "Spin.Turns"), 3);
}

TEST_F(EffectsTest, RecordLayoutAndRoundTrip) {
    const GUID clsid = AddEffect(1, {"Spin", 1, 10});
    LoadEffects();
    CEffectInstance effect(clsid);
    effect.start = 5;
    effect.length = 20;
    SetNumber(effect.parameters.Get(), "Spin.Turns", 2);
    ComPtr<IStream> stream = NewStream();
    ASSERT_EQ(effect.Save(stream.Get(), 0), S_OK);
    std::vector<std::uint8_t> bytes = Contents(stream.Get());
    // A record is a 2-byte version, the 16-byte class id, the parameters, 12 bytes for start,
    // length and name size, and the 4 bytes of "Spin". Being longer than that 34-byte sum shows
    // that the parameters take up room before the tail.
    ASSERT_GT(bytes.size(), 2u + 16u + 12u + 4u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 2, &clsid, 16), 0);
    // The tail: start, length and the installed name.
    const std::vector<std::uint8_t> tail = {5, 0, 0, 0, 20, 0, 0, 0, 4, 0, 0, 0, 'S', 'p', 'i', 'n'};
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - static_cast<long>(tail.size())));

    CEffectInstance loaded;
    ASSERT_EQ(loaded.Load(stream.Get(), nullptr), S_OK);
    EXPECT_TRUE(loaded.generator);
    EXPECT_EQ(loaded.start, 5);
    EXPECT_EQ(loaded.length, 20);
    EXPECT_EQ(loaded.GetName(), "Spin");
    EXPECT_EQ(GetNumber(loaded.parameters.Get(), "Spin.Turns"), 2);

    // Saved again unchanged.
    ComPtr<IStream> again = NewStream();
    ASSERT_EQ(loaded.Save(again.Get(), 0), S_OK);
    EXPECT_EQ(Contents(again.Get()), bytes);
}

TEST_F(EffectsTest, UninstalledOrUnlistedClassLoadsWithoutGenerator) {
    const GUID clsid = AddEffect(1, {"Spin", 1, 10});
    LoadEffects();
    CEffectInstance effect(clsid);
    effect.length = 7;
    ComPtr<IStream> stream = NewStream();
    ASSERT_EQ(effect.Save(stream.Get(), 0), S_OK);
    std::vector<std::uint8_t> bytes = Contents(stream.Get());

    // The class is registered but no longer listed in the effect category:
    // it is never created from a file.
    RegistryDeleteKey(RegistryRoot::ClassesRoot, CategoryEntryKeyPath(TSL_EffectCategory, clsid));
    LoadEffects();
    CEffectInstance loaded;
    ASSERT_EQ(loaded.Load(StreamOf(bytes).Get(), nullptr), S_OK);
    EXPECT_FALSE(loaded.generator);
    EXPECT_EQ(loaded.installed, nullptr);
    EXPECT_EQ(loaded.GetName(), "Spin");
    ComPtr<IStream> again = NewStream();
    ASSERT_EQ(loaded.Save(again.Get(), 0), S_OK);
    // The parameters have no generator to go to, yet they must come back byte for byte, or opening
    // and saving a document without the plug-in would lose its settings.
    EXPECT_EQ(Contents(again.Get()), bytes);
}

// Documents saved while the plug-ins named their effects in Chinese keep
// opening: an installed effect shows the name its plug-in gives now, one no
// longer installed shows the stored name and saves it unchanged.
TEST_F(EffectsTest, RecordOfAFormerNameOpens) {
    const GUID clsid = AddEffect(1, {"Spin", 1, 10});
    LoadEffects();
    CEffectInstance effect(clsid);
    ComPtr<IStream> stream = NewStream();
    ASSERT_EQ(effect.Save(stream.Get(), 0), S_OK);
    std::vector<std::uint8_t> bytes = Contents(stream.Get());
    const std::string former = "钟";
    bytes.resize(bytes.size() - 8);  // the name's length and "Spin"
    const std::uint32_t size = static_cast<std::uint32_t>(former.size());
    // Writes the size as four bytes, low byte first, as the record has it. The size counts bytes,
    // not characters: in UTF-8 this name takes three, which gives 3, 0, 0, 0.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(size >> shift));
    bytes.insert(bytes.end(), former.begin(), former.end());

    CEffectInstance installed;
    ASSERT_EQ(installed.Load(StreamOf(bytes).Get(), nullptr), S_OK);
    EXPECT_TRUE(installed.generator);
    EXPECT_EQ(installed.GetName(), "Spin");

    RegistryDeleteKey(RegistryRoot::ClassesRoot, CategoryEntryKeyPath(TSL_EffectCategory, clsid));
    LoadEffects();
    CEffectInstance gone;
    ASSERT_EQ(gone.Load(StreamOf(bytes).Get(), nullptr), S_OK);
    EXPECT_EQ(gone.GetName(), former);
    ComPtr<IStream> again = NewStream();
    ASSERT_EQ(gone.Save(again.Get(), 0), S_OK);
    EXPECT_EQ(Contents(again.Get()), bytes);
}

TEST_F(EffectsTest, BadRecordsFail) {
    const GUID clsid = AddEffect(1, {"Spin", 1, 10});
    LoadEffects();
    CEffectInstance effect(clsid);
    ComPtr<IStream> stream = NewStream();
    ASSERT_EQ(effect.Save(stream.Get(), 0), S_OK);
    std::vector<std::uint8_t> bytes = Contents(stream.Get());

    std::vector<std::uint8_t> version2 = bytes;
    version2[0] = 2;
    CEffectInstance wrongVersion;
    EXPECT_EQ(wrongVersion.Load(StreamOf(version2).Get(), nullptr), E_FAIL);
    // The cuts run from an empty stream to one byte short. The last ones lose just part of the
    // name at the very end, and even those must fail rather than load with a shortened name.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        CEffectInstance loaded;
        EXPECT_TRUE(FAILED(loaded.Load(StreamOf(part).Get(), nullptr))) << cut;
    }
}

}  // namespace

namespace {

class TemplateDescriptionTest : public model_test::ModelTest {};

TEST_F(TemplateDescriptionTest, ReadsTheWizardsRegistration) {
    const GUID wizard = MakeGuid("{0B1F6C2A-7D44-4C1E-9E0B-5A6C7D8E9F01}");
    const std::string key = CategoryEntryKeyPath(TSL_TemplateCategory, wizard);
    RegistryCreateKey(RegistryRoot::ClassesRoot, key);
    // The same record is reused for the steps below. A call that returns false may already have
    // filled some fields, as the check of the name shows.
    CTemplateDescription record;
    record.clsid = wizard;
    // No library path yet.
    EXPECT_FALSE(ReadTemplateDescription(record));
    // The path is stored in quotes, which must not end up in the result: the bitmap path expected
    // below is the library's folder plus "bar.bmp".
    RegistrySetString(RegistryRoot::ClassesRoot, key, "", "\"/opt/tavisto/plugins/Bar.so\"");
    RegistrySetString(RegistryRoot::ClassesRoot, key, "Name", "Navigation Bar");
    RegistrySetString(RegistryRoot::ClassesRoot, key, "Description", "Buttons in a row");
    // Name and description but no "Bitmap": not listed.
    EXPECT_FALSE(ReadTemplateDescription(record));
    EXPECT_EQ(record.name, "Navigation Bar");
    RegistrySetString(RegistryRoot::ClassesRoot, key, "Bitmap", "bar.bmp");
    ASSERT_TRUE(ReadTemplateDescription(record));
    EXPECT_EQ(record.description, "Buttons in a row");
    // -1 stands for a missing "Priority" value.
    EXPECT_EQ(record.priority, -1);
    EXPECT_EQ(record.bitmapPath, "/opt/tavisto/plugins/bar.bmp");
    RegistrySetDword(RegistryRoot::ClassesRoot, key, "Priority", 3);
    ASSERT_TRUE(ReadTemplateDescription(record));
    EXPECT_EQ(record.priority, 3);

    CTemplateDescription unknown;
    unknown.clsid = model_test::EffectClsid(42);
    EXPECT_FALSE(ReadTemplateDescription(unknown));
}

}  // namespace
