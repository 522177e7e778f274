/*
 * Checks how ApplyCommonParameters turns the characters of a text element into separate shapes
 * with fill, border and shadow. A test places characters with AddChars, writes named settings into
 * a COM parameters object with Set, and calls Apply, which returns one part per visible character
 * with its shape, index and matrix. Settings stay in parameters_ between Apply calls, so later
 * steps of a test build on earlier ones.
 */
#include "Tessel/effects/text_decoration.h"

#include <gtest/gtest.h>

#include "Tessel/model/elements/font_element.h"
#include "Tessel/model/elements/shape_element.h"
#include "Tessel/model/elements/shape_record.h"
#include "Tessel/model/elements/text_element.h"
#include "TesselCom/tesselcom.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"

namespace {

class TextDecorationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        // Registration has to come before CoCreateInstance, which finds the parameters class by
        // its CLSID.
        ASSERT_EQ(RegisterTesselComClasses(), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_TSL_Parameters, nullptr, CLSCTX_ALL, ITSL_Parameters::iid,
                                   parameters_.ReceiveVoid()),
                  S_OK);
        font_ = std::make_unique<CFontElement>("DejaVu Sans", false, false);
        text_.textKind = 1;
    }
    void TearDown() override {
        // The interface is released while COM is still up; left to the member's destructor, the
        // release would come after CoUninitialize.
        parameters_.Reset();
        RevokeTesselComClasses();
        CoUninitialize();
    }
    void AddChars(const std::u16string& codes) {
        std::int32_t x = 0;
        for (char16_t code : codes) {
            auto c = std::make_unique<CTextChar>();
            c->code = code;
            // A plain pointer: font_ keeps ownership and is declared before text_, so the
            // characters are destroyed before their font.
            c->font = font_.get();
            c->height = 400;
            c->x = x;
            c->y = 300;
            c->color = CRGBA(10, 20, 30, 255);
            // A fixed step, whatever the glyph's width: in "A B" the letters stand at x = 0 and x
            // = 600.
            x += 300;
            text_.chars.push_back(std::move(c));
        }
    }
    // Stores a number under a key in the variant type the test asks for. The value starts as a
    // double and VariantChangeType converts it, so one helper serves integer, colour, real and
    // boolean settings.
    void Set(const char* key, VARTYPE type, double value) {
        CComVariant v;
        v.vt = VT_R8;
        v.dblVal = value;
        CComVariant converted;
        ASSERT_EQ(VariantChangeType(&converted, &v, 0, type), S_OK);
        CComBSTR name(key);
        ASSERT_EQ(parameters_->SetValue(name.Get(), converted), S_OK);
    }
    CElementPartList Apply() {
        CElementPartList parts;
        EXPECT_EQ(ApplyCommonParameters(&text_, CMatrix(), CCxform(), parameters_.Get(), parts), S_OK);
        return parts;
    }
    // Finds the first style change that brings its own style lists, which is where a shape
    // switches from the shadow to the character. Null means the shape uses only its own lists.
    static const CStyleChangeRecord* NewStyles(const CShapeElement& shape) {
        for (const auto& r : shape.records)
            if (r->kind == CShapeRecord::kStyleChange && static_cast<const CStyleChangeRecord&>(*r).hasNewStyles)
                return static_cast<const CStyleChangeRecord*>(r.get());
        return nullptr;
    }

    ComPtr<ITSL_Parameters> parameters_;
    std::unique_ptr<CFontElement> font_;
    CTextElement text_;
};

TEST_F(TextDecorationTest, PlainSplitGivesOneSolidShapePerCharacter) {
    AddChars(u"A B");
    CElementPartList parts = Apply();
    ASSERT_EQ(parts.size(), 2u);  // the space has no outline and no index
    EXPECT_EQ(parts[0].index, 1);
    EXPECT_EQ(parts[1].index, 2);
    for (const auto& part : parts) {
        const CShapeElement& shape = *part.element;
        ASSERT_EQ(shape.fillStyles.size(), 1u);
        EXPECT_EQ(shape.fillStyles[0]->type, CFillStyle::kSolid);
        EXPECT_EQ(shape.fillStyles[0]->color, CRGBA(10, 20, 30, 255));
        EXPECT_TRUE(shape.lineStyles.empty());
        EXPECT_FALSE(NewStyles(shape));
        const auto& first = static_cast<const CStyleChangeRecord&>(*shape.records[0]);
        // Fill style numbers count from 1, so 1 is the single entry of fillStyles. Only fill style
        // 0 is set; the other side of the outline stays unfilled.
        EXPECT_EQ(first.hasFillStyle0, 1);
        EXPECT_EQ(first.fillStyle0, 1u);
        EXPECT_EQ(first.hasFillStyle1, 0);
        // The outline is centred on the origin; the matrix carries it back.
        EXPECT_LE(std::abs(shape.bounds.left + shape.bounds.right), 2);
        EXPECT_LE(std::abs(shape.bounds.top + shape.bounds.bottom), 2);
        // The size is carried by the matrix: a character height of 400 becomes a scale of 0.4.
        EXPECT_FLOAT_EQ(part.matrix.scaleX, 0.4f);
    }
    EXPECT_GT(parts[1].matrix.translateX, parts[0].matrix.translateX);
}

TEST_F(TextDecorationTest, BorderWidthIsRoundedUpToTwips) {
    AddChars(u"A");
    Set("Common.TextBorder", VT_I4, 1);
    CElementPartList parts = Apply();
    ASSERT_EQ(parts.size(), 1u);
    ASSERT_EQ(parts[0].element->lineStyles.size(), 1u);
    // No width has been set yet, so this is the default border of one pixel, which is 20 twips.
    EXPECT_EQ(parts[0].element->lineStyles[0]->width, 20);
    EXPECT_EQ(parts[0].element->lineStyles[0]->color, CRGBA(0, 0, 0, 255));
    // 0.3 pixel times 20 twips gives the 6 expected below.
    Set("Common.BorderWidth", VT_R8, 0.3);
    // Red sits in the lowest byte: 0x00030201 reads as red 1, green 2, blue 3. The top byte is 0,
    // yet the border comes out with alpha 255.
    Set("Common.BorderColor", VT_UI4, 0x00030201);
    parts = Apply();
    EXPECT_EQ(parts[0].element->lineStyles[0]->width, 6);
    EXPECT_EQ(parts[0].element->lineStyles[0]->color, CRGBA(1, 2, 3, 255));
}

TEST_F(TextDecorationTest, ShadowIsDrawnFirstAndOffset) {
    AddChars(u"A");
    // Taken before any setting is made, so its record count is that of the bare outline, which the
    // count check below needs.
    CElementPartList plain = Apply();
    Set("Common.AddShadow", VT_I4, 1);
    Set("Common.TextBorder", VT_I4, 1);
    Set("Common.ShadowColor", VT_UI4, 0x00808080);
    CElementPartList parts = Apply();
    ASSERT_EQ(parts.size(), 1u);
    const CShapeElement& shape = *parts[0].element;
    // Shadow styles in the shape's lists, the character's in the new lists.
    ASSERT_EQ(shape.fillStyles.size(), 1u);
    EXPECT_EQ(shape.fillStyles[0]->color, CRGBA(128, 128, 128, 255));
    ASSERT_EQ(shape.lineStyles.size(), 1u);
    EXPECT_EQ(shape.lineStyles[0]->width, 20);
    const CStyleChangeRecord* fresh = NewStyles(shape);
    ASSERT_TRUE(fresh);
    ASSERT_EQ(fresh->newFillStyles.size(), 1u);
    EXPECT_EQ(fresh->newFillStyles[0]->color, CRGBA(10, 20, 30, 255));
    EXPECT_EQ(fresh->newLineStyles.size(), 1u);
    // The outline appears twice, once as shadow and once as character, with the one style change
    // between them; for an outline of n records that makes 2n + 1.
    EXPECT_EQ(shape.records.size(), 2 * plain[0].element->records.size() + 1);
    // The shadow's first move is 20 twips right and down of the character's.
    const auto& shadowMove = static_cast<const CStyleChangeRecord&>(*shape.records[0]);
    size_t characterStart = 0;
    // The character's outline begins right after the record with the new styles, hence i + 1.
    for (size_t i = 0; i < shape.records.size(); ++i)
        if (shape.records[i].get() == fresh) characterStart = i + 1;
    const auto& characterMove = static_cast<const CStyleChangeRecord&>(*shape.records[characterStart]);
    ASSERT_TRUE(shadowMove.hasMoveTo && characterMove.hasMoveTo);
    EXPECT_EQ(shadowMove.moveX - characterMove.moveX, 20);
    EXPECT_EQ(shadowMove.moveY - characterMove.moveY, 20);
}

TEST_F(TextDecorationTest, CustomGradientSpansEachCharacterOrTheWholeText) {
    AddChars(u"AB");
    auto fill = ComPtr<ITSL_LinearGradientFill>();
    ASSERT_EQ(CoCreateInstance(CLSID_TSL_LinearGradientFill, nullptr, CLSCTX_ALL, ITSL_LinearGradientFill::iid,
                               fill.ReceiveVoid()),
              S_OK);
    ComPtr<ITSL_GradientList> stops;
    fill->GetGradients(stops.Receive());
    stops->Add(0, 255, 0, 0, 255);
    stops->Add(255, 0, 0, 255, 255);
    CComVariant object;
    // The type is set by hand because QueryInterface writes straight into punkVal; with it, the
    // variant's destructor releases the reference.
    object.vt = VT_UNKNOWN;
    fill->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&object.punkVal));
    CComBSTR key("Common.FillStyle");
    parameters_->SetValue(key.Get(), object);
    // -1 is the COM value for true. The same key is later set to 0 as a VT_I4, so the setting is
    // read in either type.
    Set("Common.CustomFill", VT_BOOL, -1);

    CElementPartList each = Apply();
    ASSERT_EQ(each.size(), 2u);
    const CFillStyle& a = *each[0].element->fillStyles[0];
    EXPECT_EQ(a.type, CFillStyle::kLinearGradient);
    // Centred outline: the gradient sits at the piece's own centre.
    EXPECT_LE(std::abs(a.gradientMatrix.translateX), 1);
    // The gradient's scale times 32768 is its drawn width, which has to match the width of the
    // letter's bounds.
    EXPECT_NEAR(a.gradientMatrix.scaleX * 32768, each[0].element->bounds.right - each[0].element->bounds.left, 2);

    Set("Common.FillIndividually", VT_I4, 0);
    CElementPartList whole = Apply();
    const CFillStyle& wa = *whole[0].element->fillStyles[0];
    const CFillStyle& wb = *whole[1].element->fillStyles[0];
    // One gradient over both letters, seen from each letter's own frame:
    // wider than a letter, centred right of the first and left of the second.
    EXPECT_GT(wa.gradientMatrix.scaleX, a.gradientMatrix.scaleX);
    EXPECT_GT(wa.gradientMatrix.translateX, 0);
    EXPECT_LT(wb.gradientMatrix.translateX, 0);

    // Common.FillStyle still holds the gradient, but without the custom fill switch it has no
    // effect and the character's own colour returns.
    Set("Common.CustomFill", VT_I4, 0);
    EXPECT_EQ(Apply()[0].element->fillStyles[0]->type, CFillStyle::kSolid);
}

TEST_F(TextDecorationTest, NonTextIsRefused) {
    CShapeElement shape;
    CElementPartList parts;
    EXPECT_EQ(ApplyCommonParameters(&shape, CMatrix(), CCxform(), parameters_.Get(), parts), E_INVALIDARG);
    EXPECT_TRUE(parts.empty());
}

}  // namespace
