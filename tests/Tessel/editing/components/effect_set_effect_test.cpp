/*
 * Checks what CEffectInstance::SetEffect leaves behind when the effect's class is not installed:
 * no generator, but the class id and a usable parameter set. The first call passes no values and
 * gives an empty set; the second passes a set and must yield a separate copy holding the same
 * value.
 */
#include <gtest/gtest.h>

#include "Tessel/model/document/effect_instance.h"
#include "TesselCom/tesselcom.h"
#include "components_test_util.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"

namespace {

using namespace components_test;

class SetEffectTest : public ComponentsTest {};

LONG CountValues(ITSL_Parameters* parameters) {
    ComPtr<IUnknown> enumerator;
    EXPECT_EQ(parameters->GetEnumerator(enumerator.Receive()), S_OK);
    ComPtr<IEnumVARIANT> items;
    EXPECT_EQ(enumerator->QueryInterface(IEnumVARIANT::iid, items.ReceiveVoid()), S_OK);
    LONG count = 0;
    VARIANT item;
    VariantInit(&item);
    // Next stops returning S_OK once the items run out. Each VARIANT is cleared before reuse, as
    // it may own a string or an interface.
    while (items->Next(1, &item, nullptr) == S_OK) {
        ++count;
        VariantClear(&item);
    }
    return count;
}

TEST_F(SetEffectTest, AnotherClassGetsANewParameterSetWithTheGivenValues) {
    const CLSID missing = MakeGuid("{0F0E0D0C-0B0A-0908-0706-050403020100}");
    CEffectInstance effect;
    EXPECT_EQ(effect.SetEffect(missing, nullptr), nullptr) << "not installed";
    EXPECT_EQ(effect.clsid, missing);
    EXPECT_FALSE(effect.generator);
    ASSERT_TRUE(effect.parameters);
    EXPECT_EQ(CountValues(effect.parameters.Get()), 0);

    ComPtr<ITSL_Parameters> values = CreateParameterSet();
    ASSERT_TRUE(values);
    CComVariant speed;
    speed.vt = VT_I4;
    speed.lVal = 7;
    CComBSTR name("Speed");
    ASSERT_EQ(values->SetValue(name.Get(), speed), S_OK);
    ITSL_Parameters* old = effect.parameters.Get();
    // The class id is unchanged here, yet the parameter set is still replaced.
    EXPECT_EQ(effect.SetEffect(missing, values.Get()), nullptr);
    EXPECT_NE(effect.parameters.Get(), old) << "a new set";
    EXPECT_NE(effect.parameters.Get(), values.Get()) << "a copy, not the given set";
    VARIANT read;
    VariantInit(&read);
    ASSERT_EQ(effect.parameters->GetValue(name.Get(), &read), S_OK);
    EXPECT_EQ(read.lVal, 7);
    VariantClear(&read);
}

}  // namespace
