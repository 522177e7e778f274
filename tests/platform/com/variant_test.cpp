/*
 * Checks conversion between variant types and the copying and clearing of what a variant owns.
 * Small helpers build plain variants, and a table drives the conversions to integers and booleans.
 * Later tests cover strings, number text under another locale, and conversion with the same
 * variant as source and target. Ownership is tested with an object whose module count shows its
 * release, and with strings and arrays that must be copied, not shared.
 */
#include "platform/com/variant.h"

#include <cmath>
#include <gtest/gtest.h>

#include "platform/com/object.h"
#include "support/decimal_comma.h"

namespace {

VARIANT I4(LONG v) { VARIANT x; x.vt = VT_I4; x.lVal = v; return x; }
VARIANT R8(double v) { VARIANT x; x.vt = VT_R8; x.dblVal = v; return x; }
VARIANT R4(float v) { VARIANT x; x.vt = VT_R4; x.fltVal = v; return x; }
VARIANT UI4(ULONG v) { VARIANT x; x.vt = VT_UI4; x.ulVal = v; return x; }
// A true VT_BOOL is VARIANT_TRUE, which is -1 and not 1, so it converts to -1 as a signed integer.
VARIANT Bool(bool v) { VARIANT x; x.vt = VT_BOOL; x.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; return x; }
VARIANT Empty() { return VARIANT(); }
VARIANT Null() { VARIANT x; x.vt = VT_NULL; return x; }

// Conversion to an integer type: expected result and value.
struct IntCase {
    const char* name;
    VARIANT source;
    VARTYPE target;
    HRESULT hr;
    // Compared only when hr is a success.
    long long value;
};

// Reads the union member that matches the type tag and widens it, so one table can hold signed and
// unsigned results. An unexpected type fails the test.
long long IntegerOf(const VARIANT& v) {
    switch (v.vt) {
    case VT_I4: return v.lVal;
    case VT_INT: return v.intVal;
    case VT_UI4: return v.ulVal;
    case VT_I2: return v.iVal;
    case VT_UI1: return v.bVal;
    case VT_BOOL: return v.boolVal;
    default: ADD_FAILURE() << "type " << v.vt; return 0;
    }
}

TEST(Variant, ChangeTypeToIntegersAndBool) {
    // Halves go to the even neighbour, 2.5 to 2 but 3.5 to 4, unlike a C cast, which truncates.
    // 3e9 is above the signed 32-bit limit of 2147483647. The integer -1 is refused as unsigned,
    // yet a true boolean passes as 0xFFFFFFFF.
    const IntCase cases[] = {
        // failures first
        {"null", Null(), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {"too big", R8(3e9), VT_I4, DISP_E_OVERFLOW, 0},
        {"negative to unsigned", I4(-1), VT_UI4, DISP_E_OVERFLOW, 0},
        {"300 to byte", I4(300), VT_UI1, DISP_E_OVERFLOW, 0},
        {"empty is zero", Empty(), VT_I4, S_OK, 0},
        {"nan", R8(std::nan("")), VT_I4, DISP_E_TYPEMISMATCH, 0},
        // numbers
        {"double rounds half to even (down)", R8(2.5), VT_I4, S_OK, 2},
        {"double rounds half to even (up)", R8(3.5), VT_I4, S_OK, 4},
        {"negative half", R8(-2.5), VT_INT, S_OK, -2},
        {"double rounds to nearest", R8(-7.6), VT_I4, S_OK, -8},
        {"float", R4(99.4f), VT_I4, S_OK, 99},
        {"unsigned to int", UI4(640), VT_I4, S_OK, 640},
        {"int to short", I4(-20), VT_I2, S_OK, -20},
        // booleans
        {"true is -1", Bool(true), VT_I4, S_OK, -1},
        {"true is all ones unsigned", Bool(true), VT_UI4, S_OK, 0xFFFFFFFFll},
        {"int 1 is true", I4(1), VT_BOOL, S_OK, VARIANT_TRUE},
        {"int 0 is false", I4(0), VT_BOOL, S_OK, VARIANT_FALSE},
        {"double is true", R8(0.25), VT_BOOL, S_OK, VARIANT_TRUE},
        {"empty is false", Empty(), VT_BOOL, S_OK, VARIANT_FALSE},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so a failed conversion must leave it VT_EMPTY.
        VARIANT out;
        HRESULT hr = VariantChangeType(&out, &c.source, 0, c.target);
        EXPECT_EQ(hr, c.hr);
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(out.vt, c.target);
            EXPECT_EQ(IntegerOf(out), c.value);
        } else {
            EXPECT_EQ(out.vt, VT_EMPTY);  // left as it was
        }
    }
}

TEST(Variant, ChangeTypeWithStrings) {
    // Blanks around a number are ignored, whereas other characters after it, as in 12abc below,
    // make the whole text a mismatch.
    CComVariant twelve(std::string_view(" 12 "));
    CComVariant out;
    ASSERT_EQ(VariantChangeType(&out, &twelve, 0, VT_I4), S_OK);
    EXPECT_EQ(out.lVal, 12);
    CComVariant fraction(std::string_view("-1.5e1"));
    ASSERT_EQ(VariantChangeType(&out, &fraction, 0, VT_R8), S_OK);
    EXPECT_EQ(out.dblVal, -15.0);
    CComVariant word(std::string_view("True"));
    ASSERT_EQ(VariantChangeType(&out, &word, 0, VT_BOOL), S_OK);
    EXPECT_EQ(out.boolVal, VARIANT_TRUE);
    CComVariant junk(std::string_view("12abc"));
    EXPECT_EQ(VariantChangeType(&out, &junk, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(out.vt, VT_BOOL);  // unchanged after a failure

    VARIANT number = R8(0.5);
    ASSERT_EQ(VariantChangeType(&out, &number, 0, VT_BSTR), S_OK);
    EXPECT_EQ(BstrView(out.bstrVal), u"0.5");
    VARIANT whole = I4(-42);
    // The target already holds a string here, which the new one replaces.
    ASSERT_EQ(VariantChangeType(&out, &whole, 0, VT_BSTR), S_OK);
    EXPECT_EQ(BstrView(out.bstrVal), u"-42");
    VARIANT yes = Bool(true);
    // The flag asks for the word True as the boolean's text.
    ASSERT_EQ(VariantChangeType(&out, &yes, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
    EXPECT_EQ(BstrView(out.bstrVal), u"True");
}

// A number's text reads and writes with a decimal point under a decimal
// comma too, as in the C locale.
TEST(Variant, NumberTextsAreAlikeUnderADecimalComma) {
    const auto text = [](VARIANT number) {
        CComVariant out;
        EXPECT_EQ(VariantChangeType(&out, &number, 0, VT_BSTR), S_OK);
        // Copies the text out, because the variant frees its string on return.
        return std::u16string(BstrView(out.bstrVal));
    };
    const auto value = [](std::string_view from) {
        CComVariant source(from), out;
        // -1.0 marks a refused text; no number passed in below has that value.
        return VariantChangeType(&out, &source, 0, VT_R8) == S_OK ? out.dblVal : -1.0;
    };
    const auto check = [&](const char* where) {
        EXPECT_EQ(text(R8(1.5)), u"1.5") << where;
        EXPECT_EQ(text(R4(-0.25f)), u"-0.25") << where;
        EXPECT_EQ(text(R8(1234567.5)), u"1234567.5") << where;
        EXPECT_EQ(text(R8(1e-20)), u"1E-20") << where;
        EXPECT_EQ(value("2.75"), 2.75) << where;
        // A comma is refused in both locales, not read as a decimal sign or skipped as a
        // separator.
        EXPECT_EQ(value("2,75"), -1.0) << where;
    };
    check("in the C locale");
    TESSEL_UNDER_DECIMAL_COMMA(comma);
    check("under a decimal comma");
}

TEST(Variant, ChangeTypeInPlace) {
    CComVariant v(std::string_view("7"));
    // Source and target are one variant, so the text must be read before the result takes its
    // place.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_R8), S_OK);
    EXPECT_EQ(v.vt, VT_R8);
    EXPECT_EQ(v.dblVal, 7.0);
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(v.lVal, 7);
}

// Adds nothing to the base object; it exists so that its lifetime shows in the module count.
class Counted : public ComObject<IUnknown> {
public:
    explicit Counted(ModuleCount* m) : ComObject(m) {}
};

TEST(Variant, CopyIsDeepAndClearReleases) {
    ModuleCount module;
    auto* object = new Counted(&module);
    {
        // The variant takes a reference of its own, which is why the one from creation can be
        // released next.
        CComVariant a(static_cast<IUnknown*>(object));
        object->Release();  // the variant holds the only reference now
        CComVariant b = a;
        // Copying an interface variant adds a reference to the same object, while strings and
        // arrays below get storage of their own.
        EXPECT_EQ(b.punkVal, object);
        EXPECT_EQ(module.Count(), 1);
        VARIANT c;
        ASSERT_EQ(VariantChangeType(&c, &a, 0, VT_I4), DISP_E_TYPEMISMATCH);
    }
    // Leaving the block destroyed both variants and with them the last references.
    EXPECT_EQ(module.Count(), 0);

    CComVariant s(std::string_view("text"));
    CComVariant t = s;
    EXPECT_NE(t.bstrVal, s.bstrVal);
    EXPECT_EQ(BstrView(t.bstrVal), u"text");

    SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
    VARIANT array;
    array.vt = VT_ARRAY | VT_R8;
    array.parray = SafeArrayCreate(VT_R8, 2, bounds);
    // Index 3 is the last of the 2 x 2 elements, so finding 4.5 there in the copy shows that the
    // data was copied to its end.
    static_cast<double*>(array.parray->pvData)[3] = 4.5;
    CComVariant arrayCopy(array);
    EXPECT_NE(arrayCopy.parray, array.parray);
    EXPECT_EQ(static_cast<double*>(arrayCopy.parray->pvData)[3], 4.5);
    // A plain VARIANT does not free its array by itself, so it is cleared by hand; the copy keeps
    // its own.
    EXPECT_EQ(VariantClear(&array), S_OK);
    EXPECT_EQ(array.vt, VT_EMPTY);
}

}  // namespace
