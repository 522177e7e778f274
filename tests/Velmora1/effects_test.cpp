// The effects through Generate: the golden tables of golden_tables.py,
// the error contract, what each reports to the host, and the mended faults.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "Velmora1/breath.h"
#include "Velmora1/effect_classes.h"
#include "Velmora1/helpers.h"
#include "effect_support.h"

namespace {

using namespace effect_test;

// A case is known by its position in kGoldenCases, and that position is the test parameter. It
// names an effect and the settings passed to Generate.
struct GoldenCase {
    const char* effect;
    ParameterList parameters;
};
// One expected object in one frame. The field golden is the position of its case in kGoldenCases,
// and offset counts frames from 0. The field object also counts from 0, while the fixture's
// MatrixAt and AlphaAt count objects from 1, so a lookup has to add one.
struct GoldenRow {
    int golden;
    long offset;
    long object;  // from 0
    Matrix6 matrix;
    double alpha;
};

// The same table is included twice, and each pass defines one macro to produce entries and the
// other to produce nothing. The settings are taken as variable arguments because the commas inside
// their braces would otherwise split them. The index is dropped here, so the cases must stand in
// the table in index order for the rows to find them.
#define GOLDEN_CASE(index, effect, ...) {effect, ParameterList __VA_ARGS__},
const GoldenCase kGoldenCases[] = {
#define GOLDEN_ROW(...)
#include "golden_tables.inc"
#undef GOLDEN_ROW
};
#undef GOLDEN_CASE
// In the second pass the cases vanish and the rows become initialisers. The six matrix terms are
// gathered into the nested braces of Matrix6, in the order a, b, c, d, tx, ty.
#define GOLDEN_CASE(...)
#define GOLDEN_ROW(golden, offset, object, a, b, c, d, tx, ty, alpha) \
    {golden, offset, object, {a, b, c, d, tx, ty}, alpha},
const GoldenRow kGoldenRows[] = {
#include "golden_tables.inc"
};
#undef GOLDEN_ROW
#undef GOLDEN_CASE

// The clip of golden_tables.py.
const std::vector<Matrix6> kGoldenClip = {
    {1.0, 0.0, 0.0, 1.0, 0.0, 0.0},
    {1.7320508075688772, 1.0, -0.75, 1.299038105676658, 400.0, 40.0},
    {0.0, 1.0, -1.0, 0.0, 950.0, -80.0},
};
// The length passed to Generate and also the frame count expected afterwards, so the clip must end
// up with exactly the frames of the range.
constexpr long kGoldenLength = 12;

// The parameter is an index into kGoldenCases, which lets the test select the matching rows by
// comparing their golden field with it.
class EffectGolden : public EffectTest, public ::testing::WithParamInterface<int> {};

// Runs one effect over the golden clip and compares the listed frames with the table, object by
// object. The number of rows seen for a frame then serves as the expected number of instances in
// it, so an object the table doesn't list is noticed too.
TEST_P(EffectGolden, MatchesTheTableOfItsRules) {
    const GoldenCase& golden = kGoldenCases[GetParam()];
    // One object is placed per matrix: one untransformed, one scaled by 2 and 1.5 and turned by 30
    // degrees, and one turned by 90 degrees. The rules are thus tried on objects that already
    // carry a transform.
    auto timeline = MakeTimeline(kGoldenClip);
    auto effect = NewEffect(golden.effect);
    ASSERT_TRUE(effect);
    // Wind draws from the generator where it stands: the tables start from
    // a fresh thread's seed.
    EffectSrand(1);
    // Both parameter objects are temporaries that live until the end of this full expression, so
    // the raw pointers from Get stay valid during the call.
    ASSERT_EQ(effect->Generate(timeline.Get(), 0, kGoldenLength, Parameters(golden.parameters).Get(),
                               ClipParameters().Get()),
              S_OK);
    EXPECT_EQ(FrameCount(timeline.Get()), kGoldenLength);
    // Each frame's rows cover its instance list, copies included.
    std::map<long, LONG> rows;
    // The rows of all cases share one array. Those of other cases are skipped, and the rest are
    // counted by frame while they are compared.
    for (const GoldenRow& row : kGoldenRows) {
        if (row.golden != GetParam()) continue;
        ++rows[row.offset];
        const Matrix6 m = MatrixAt(row.offset, row.object + 1);
        // The tolerance is relative for large terms and absolute for small ones: a translation of
        // 400 may differ by 0.0004, a term below 1 by 0.000001.
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(m[i], row.matrix[i], 1e-6 * std::max(1.0, std::fabs(row.matrix[i])))
                << golden.effect << " frame " << row.offset << " object " << row.object << " term " << i;
        EXPECT_NEAR(AlphaAt(row.offset, row.object + 1), row.alpha, 1e-9)
            << golden.effect << " frame " << row.offset << " object " << row.object;
    }
    // The table lists five different frames for each case. The check also keeps a case without
    // rows from passing with nothing compared.
    EXPECT_EQ(rows.size(), 5u);
    for (const auto& [offset, count] : rows) EXPECT_EQ(InstanceCount(offset), count) << golden.effect << " frame " << offset;
}

// Range excludes its end, so the indices run over exactly the cases of the table. The index is
// appended to the effect's name because one effect may have several cases, and GoogleTest requires
// unique test names.
INSTANTIATE_TEST_SUITE_P(Effects, EffectGolden,
                         ::testing::Range(0, static_cast<int>(std::size(kGoldenCases))),
                         [](const auto& info) {
                             return std::string(kGoldenCases[info.param].effect) + std::to_string(info.param);
                         });

class EffectContract : public EffectTest, public ::testing::WithParamInterface<EffectName> {};

// Goes through the ways a call can end without animating: refused arguments, a missing clip
// matrix, an order without a sequence, and a range with no frames in it. The last is a success,
// the others are errors, except that an effect with no need of the matrix succeeds without it.
TEST_P(EffectContract, RefusesBadCallsAndFailsWithoutAnOrder) {
    const EffectName e = GetParam();
    auto effect = NewEffect(e.name);
    ASSERT_TRUE(effect);
    // This row serves all calls down to the matrix checks. The fixture's MatrixAt, AlphaAt and
    // InstanceCount take no timeline, so what they read belongs to the row made last.
    auto timeline = MakeRow(3);
    auto clip = ClipParameters();
    // A null timeline is refused, and so are lengths of zero and below. The settings are null in
    // all three calls, so the refusal can't come from them.
    EXPECT_EQ(effect->Generate(nullptr, 0, 10, nullptr, clip.Get()), E_INVALIDARG);
    EXPECT_EQ(effect->Generate(timeline.Get(), 0, 0, nullptr, clip.Get()), E_INVALIDARG);
    EXPECT_EQ(effect->Generate(timeline.Get(), 0, -5, nullptr, clip.Get()), E_INVALIDARG);
    // Without the clip's matrix the effects that need it change nothing.
    const HRESULT withoutMatrix = effect->Generate(timeline.Get(), 0, 10, nullptr, nullptr);
    // A parameter object that exists but doesn't hold the matrix has to be treated like no object
    // at all by the effects that need it.
    const HRESULT withOtherClip = effect->Generate(timeline.Get(), 0, 10, nullptr, Parameters({{"Movie.Width", 5}}).Get());
    if (e.needsClipMatrix) {
        EXPECT_EQ(withoutMatrix, E_INVALIDARG);
        EXPECT_EQ(withOtherClip, E_INVALIDARG);
        // Still one frame after five refused calls: the arguments are checked before the range is
        // extended to its ten frames.
        EXPECT_EQ(FrameCount(timeline.Get()), 1);
        // The second object is examined because its translation of 300 differs from zero, so a
        // matrix that was reset would show.
        const Matrix6 m = MatrixAt(0, 2);
        EXPECT_EQ(m, (Matrix6{1, 0, 0, 1, 300, 0}));
        EXPECT_EQ(AlphaAt(0, 2), 1);
    } else {
        EXPECT_EQ(withoutMatrix, S_OK);
    }
    // Orders 3 and 4 give no sequence: nothing is animated.
    for (int order : {3, 4}) {
        // Each order gets a new row, since the failing call still extends the range: frame 4 can
        // be read below although the row began with a single frame.
        auto fresh = MakeRow(2);
        EXPECT_EQ(effect->Generate(fresh.Get(), 0, 10, Parameters({{"Order", order}}).Get(), clip.Get()), E_FAIL)
            << order;
        // The second object, or the last of its copies, as it was.
        EXPECT_EQ(MatrixAt(4, InstanceCount(4)), (Matrix6{1, 0, 0, 1, 300, 0})) << order;
    }
    // An empty timeline, or a range past every frame, is left alone.
    auto empty = Create<ITSL_MovieClip>(CLSID_TSL_MovieClip);
    // The timeline comes from a new clip without layers, so Generate finds no frame to collect. It
    // must answer S_OK and add none.
    ComPtr<ITSL_Timeline> emptyTimeline;
    empty->GetTimeline(emptyTimeline.Receive());
    EXPECT_EQ(effect->Generate(emptyTimeline.Get(), 0, 10, nullptr, clip.Get()), S_OK);
    EXPECT_EQ(FrameCount(emptyTimeline.Get()), 0);
    auto one = MakeRow(1);
    // The row has one frame and the range starts at 40. The range isn't filled up from the
    // existing frame, so the count stays 1.
    EXPECT_EQ(effect->Generate(one.Get(), 40, 10, nullptr, clip.Get()), S_OK);
    EXPECT_EQ(FrameCount(one.Get()), 1);
}

// Compares what an effect reports about itself with its entry in the class table. The entry's own
// values are compared with literals in NamesBitmapsLengthsAndPages, so the two tests together tie
// the answers to fixed values.
TEST_P(EffectContract, AnswersItsIdentity) {
    const EffectName e = GetParam();
    const EffectClassInfo& info = *FindEffectClass(e.name);
    EXPECT_TRUE(IsEffectImplemented(info));
    auto effect = NewEffect(e.name);
    ASSERT_TRUE(effect);
    ComPtr<ITSL_EffectInfo> about;
    ASSERT_EQ(effect.As(&about), S_OK);
    CComBSTR name, description;
    ASSERT_EQ(about->GetName(name.Receive()), S_OK);
    EXPECT_EQ(name.ToAnsi(), info.text);
    ASSERT_EQ(about->GetDescription(description.Receive()), S_OK);
    EXPECT_EQ(description.ToAnsi(), "Description");
    // Starting from -1 makes a getter that leaves the value alone visible, as its return code
    // isn't looked at.
    LONG value = -1;
    about->GetBitmapId(&value);
    EXPECT_EQ(value, info.bitmapId);
    about->GetFlag(&value);
    EXPECT_EQ(value, 0);
    // The default length grows linearly with the first argument. At 1 it is the factor plus the
    // base, and at 41 it is expected to have met the cap of 100.
    about->GetDefaultLength(1, &value);
    EXPECT_EQ(value, info.lengthFactor + info.lengthBase);
    about->GetDefaultLength(41, &value);
    EXPECT_EQ(value, 100);
    CLSID* pages = nullptr;
    LONG count = 0;
    // The effect allocates the array and the caller frees it with CoTaskMemFree. The count is
    // asserted before the first element is read.
    ASSERT_EQ(effect->GetPages(&pages, &count), S_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(pages[0], info.page);
    CoTaskMemFree(pages);
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectContract, ::testing::ValuesIn(kEffects),
                         [](const auto& info) { return std::string(info.param.name); });

// The identities and lengths as the effects' own descriptions give them.
TEST(EffectIdentities, NamesBitmapsLengthsAndPages) {
    // The field n is the number at which the linear length, capped at 100, must equal length. For
    // BubbleUp, 20 times the factor plus the base must give 98.
    struct Row {
        const char* name;
        const char* text;
        int kind;
        int bitmap;
        int n;
        int length;
        const char* page;
    };
    // Some effects share a settings page, such as Breath with CloseIn, or RoadRoller with Wave3D,
    // so a page identifier doesn't identify an effect. The kind of Cyclone is the marker for
    // having no category entry, whereas the 0 of SlideFastener is a real kind.
    const Row rows[] = {
        {"Breath", "Breeze", 1, 4398, 1, 27, "{94E3E3CE-FE9D-48CC-AA76-BBBEE8AA84AA}"},
        {"BubbleUp", "Boil", 2, 4398, 20, 98, "{5013CAAD-E591-4C37-AC51-BAF31C3945DE}"},
        {"Clock", "Clock", 2, 4394, 20, 98, "{89499B56-6010-48CB-BEE9-BE8C7222FB01}"},
        {"CloseIn", "Shorten", 1, 4398, 1, 27, "{94E3E3CE-FE9D-48CC-AA76-BBBEE8AA84AA}"},
        {"Cyclone", "Whirlwind", kNoCategoryEntry, 4398, 27, 99, "{56CF162B-454E-4420-82BE-E0AC6667D4AF}"},
        {"Cyprinoid", "Fish", 1, 4394, 20, 98, "{E3F1314A-C6F0-4590-B91E-C52A67ED462E}"},
        {"Elongate", "Elongate", 2, 4394, 20, 98, "{3A4309C4-5077-4139-A614-2DF175AA2482}"},
        {"GentlemanQueue", "Line Up", 2, 4398, 12, 96, "{56CF162B-454E-4420-82BE-E0AC6667D4AF}"},
        {"Honeybee", "Bee", 1, 4394, 20, 98, "{553FED02-8BA4-4003-ADAD-4853FDF8E56E}"},
        {"MixRound", "Stir", 1, 4394, 21, 100, "{D52B4A3E-EC9D-4465-9757-9F86C20F0D77}"},
        {"Plectrum", "Stretch", 1, 4400, 1, 20, "{B65DC8F8-A193-4FFE-83D5-E009B4F64FBB}"},
        {"PyramidCaption", "Tapered Caption", 2, 4398, 25, 99, "{E28FEC36-6FA4-40A7-9204-553B2BB4A378}"},
        {"Rabbit", "Rabbit", 2, 4394, 20, 98, "{C4C3C7D3-4011-4212-BF26-E424F3A488A2}"},
        {"Refraction", "Refraction", 1, 4398, 10, 96, "{665AD63D-CEDA-4509-AFC2-9196689D7459}"},
        {"RoadRoller", "Road Roller", 2, 4400, 1, 22, "{61A52055-60DB-417F-B24F-F2CD9CAC365F}"},
        {"SeaMew", "Seagull", 1, 4394, 21, 100, "{B5E36327-6C2E-4E9F-858A-074BEA6B469E}"},
        {"SimpleMatrix", "Simple Matrix", 2, 4399, 5, 38, "{71E73DAA-C18A-457C-8456-E25E210642D9}"},
        {"SlideFastener", "Compress", 0, 4398, 21, 100, "{F68FF48B-26C7-466C-9496-2C00201FB1EC}"},
        {"SolidRotation", "Uniform Rotation", 2, 4394, 20, 98, "{7E544053-1CFD-46C6-9E09-C4D04E4E8DF8}"},
        {"SolidRotation2", "Uniform Rotation 2", 2, 4394, 1, 22, "{7E544053-1CFD-46C6-9E09-C4D04E4E8DF8}"},
        {"SpaceContort", "Twist", 2, 4398, 18, 96, "{E5E37E67-09A0-49D6-A521-4A8344CD9296}"},
        {"Tensility", "Lengthen", 1, 4398, 25, 99, "{52392A31-EBD6-472C-9B6E-1DBFBA0AF942}"},
        {"Wave3D", "Wriggle", 1, 4394, 5, 38, "{61A52055-60DB-417F-B24F-F2CD9CAC365F}"},
        {"Wind", "Wind", 2, 4392, 1, 22, "{7999A5CF-7EE4-4884-BCA6-D8C47A17D2E1}"},
    };
    for (const Row& row : rows) {
        const EffectClassInfo* info = FindEffectClass(row.name);
        // An unknown name gives a null pointer, which must end the test here because the following
        // checks dereference it.
        ASSERT_NE(info, nullptr) << row.name;
        EXPECT_EQ(info->text, row.text) << row.name;
        EXPECT_EQ(info->kind, row.kind) << row.name;
        EXPECT_EQ(info->bitmapId, row.bitmap) << row.name;
        // The cap is applied here as well because the table stores only the factor and the base,
        // and their sum may exceed 100.
        EXPECT_EQ(std::min(info->lengthFactor * row.n + info->lengthBase, 100), row.length) << row.name;
        EXPECT_EQ(GuidToString(info->page), row.page) << row.name;
    }
}

class EffectFaults : public EffectTest {};

// An object on the centre column scales by the fan's factor, not by 0 / 0.
TEST_F(EffectFaults, TheCentreColumnScalesByTheFanFactor) {
    for (const char* name : {"Breath", "CloseIn"}) {
        // Centres at x = 100, 400 and 700: the middle one is the column.
        auto timeline = MakeRow(3);
        auto effect = NewEffect(name);
        ASSERT_EQ(effect->Generate(timeline.Get(), 0, 20,
                                   Parameters({{"ChangeScale", 1}, {"OutspreadAnage", 90}}).Get(),
                                   ClipParameters().Get()),
                  S_OK)
            << name;
        // Apex 300 above the row (tan 45 = 1 up to the pack's pi).
        const double apex = 300 / std::tan(DegreeToRadian(45));
        for (long frame : {1L, 5L}) {
            // Objects count from 1, so 2 is the one on the column and 3 is its right-hand
            // neighbour.
            const Matrix6 middle = MatrixAt(frame, 2);
            const Matrix6 side = MatrixAt(frame, 3);
            for (double v : middle) EXPECT_TRUE(std::isfinite(v)) << name << " " << frame;
            // After the effect the translation holds the object's centre, and that centre started
            // at y = 50. The difference is how far the object has sunk.
            const double sink = middle[5] - 50;
            // Without a real movement the factor would be 1, and the scale checks below would hold
            // for an object that was never animated.
            ASSERT_GT(sink, 0) << name << " " << frame;
            // The factor is the new distance from the apex over the old one. With the apex 300
            // above, a sink of 60 would give 360 / 300 = 1.2.
            EXPECT_NEAR(middle[0], (apex + sink) / apex, 1e-9) << name << " " << frame;
            EXPECT_NEAR(middle[3], middle[0], 1e-9) << name << " " << frame;
            EXPECT_EQ(middle[4], 400) << name << " " << frame;
            // The side object's spread is the same factor.
            EXPECT_NEAR(side[0], middle[0], 1e-9) << name << " " << frame;
        }
    }
}

// A single object is its own middle column, and with no neighbours there is no fan to spread. It
// keeps scale 1 even with "ChangeScale" on, stays at its centre x = 100, and only moves down from
// y = 50.
TEST_F(EffectFaults, OneObjectOnItsOwnColumnKeepsItsScale) {
    auto timeline = MakeRow(1);
    ASSERT_EQ(NewEffect("Breath")->Generate(timeline.Get(), 0, 20, Parameters({{"ChangeScale", 1}}).Get(),
                                            ClipParameters().Get()),
              S_OK);
    const Matrix6 m = MatrixAt(5, 1);
    EXPECT_NEAR(m[0], 1, 1e-12);
    EXPECT_NEAR(m[3], 1, 1e-12);
    EXPECT_EQ(m[4], 100);
    EXPECT_GT(m[5], 50);
}

// The skew's angle is converted from degrees: a whole turn in ten steps
// passes the half turn at step 4 and is neutral at the end.
TEST_F(EffectFaults, MixRoundSkewTurnsByDegrees) {
    // Ten frames for 360 degrees make 36 degrees a step, and the first frame already has one step
    // behind it. Frame 1 is therefore at 72 degrees, frame 4 at 180 and frame 9 at 360.
    auto timeline = MakeRow(1);
    ASSERT_EQ(NewEffect("MixRound")->Generate(timeline.Get(), 0, 10, Parameters({{"LookAwry", 1}}).Get(), nullptr),
              S_OK);
    const Matrix6 half = MatrixAt(4, 1);
    // The sine isn't compared with 0, because the pack's shortened pi leaves about 5.4e-8 at 180
    // degrees, far more than the tolerance of 1e-12.
    EXPECT_NEAR(half[2], -std::sin(DegreeToRadian(180)), 1e-12);
    EXPECT_NEAR(half[3], -1, 1e-12);
    // The bottom point (0, 100) stays in place.
    EXPECT_NEAR(half[2] * 100 + half[4], 0, 1e-9);
    // The matrix maps the point (0, 100) to y = d * 100 + ty. With d at -1 the translation must be
    // 200 to bring the point back to 100.
    EXPECT_NEAR(half[3] * 100 + half[5], 100, 1e-9);
    const Matrix6 quarter = MatrixAt(1, 1);  // 72 degrees
    EXPECT_NEAR(quarter[3], std::cos(DegreeToRadian(72)), 1e-12);
    const Matrix6 last = MatrixAt(9, 1);
    EXPECT_NEAR(last[3], 1, 1e-12);
    // At 360 degrees the pack's pi would leave a sine of about 1.1e-7. The tolerance of 1e-12 is
    // tighter, so the last frame has to hold the neutral state itself and not just a computed full
    // turn.
    EXPECT_NEAR(last[2], 0, 1e-12);
    EXPECT_NEAR(last[5], 0, 1e-9);
}

// The clip-origin form keeps the clip's origin for the animation step.
TEST_F(EffectFaults, ClipOriginComesFromTheClipMatrix) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(GetEffectClassObject(nullptr, FindEffectClass("Breath")->clsid, IID_IClassFactory,
                                   factory.ReceiveVoid()),
              S_OK);
    ComPtr<ITSL_EffectGenerator> effect;
    ASSERT_EQ(factory->CreateInstance(nullptr, ITSL_EffectGenerator::iid, effect.ReceiveVoid()), S_OK);
    // The downcast is valid only because the factory was asked for the class identifier of Breath.
    // The origin getters belong to the class and not to the interface.
    auto* breath = static_cast<CBreath*>(effect.Get());
    EXPECT_EQ(breath->ClipOriginX(), 0);
    auto timeline = MakeRow(1);
    // The clip matrix carries the translation (70, -30). Both origin values must have been taken
    // from it by the time Generate returns.
    ASSERT_EQ(effect->Generate(timeline.Get(), 0, 4, nullptr, ClipParameters(70, -30).Get()), S_OK);
    EXPECT_EQ(breath->ClipOriginX(), 70);
    EXPECT_EQ(breath->ClipOriginY(), -30);
}

// Collected at their origins: the queue walks registration points.
TEST_F(EffectFaults, ClipMatrixFormCollectsOrigins) {
    auto timeline = MakeRow(2);
    FrameTable table;
    // Without the clip parameters the call is refused and the table stays empty, so the next call
    // starts from the same empty table.
    ASSERT_EQ(CollectFramesAtOrigins(timeline.Get(), 0, 1, nullptr, table), E_INVALIDARG);
    EXPECT_TRUE(table.empty());
    ASSERT_EQ(CollectFramesAtOrigins(timeline.Get(), 0, 1, ClipParameters().Get(), table), S_OK);
    ASSERT_EQ(table.size(), 1u);
    ASSERT_EQ(table[0].size(), 2u);
    // The second object is 200 wide and 100 high and placed at x = 300. Its middle would be (400,
    // 50), but this form reports the registration point (300, 0) in the centre fields. The right
    // edge stays in the object's own coordinates, hence 200 and not 500.
    EXPECT_EQ(table[0][1].centerX, 300);
    EXPECT_EQ(table[0][1].centerY, 0);
    EXPECT_EQ(table[0][1].right, 200);
}

// The test has no fixture, so it brings up COM and the object model itself. The inner block makes
// the parameter object go away before the classes are revoked and COM is closed.
TEST(GetDoubleParameter, ReadsNumbersAndKeepsTheDefaultOtherwise) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(RegisterTesselComClasses(), S_OK);
    {
        auto parameters = TesselComTest::Create<ITSL_Parameters>(CLSID_TSL_Parameters);
        const auto set = [&](const char* key, CComVariant value) {
            CComBSTR name(key);
            parameters->SetValue(name.Get(), value);
        };
        set("Real", CComVariant(312.5));
        set("Whole", CComVariant(LONG{40}));
        set("Text", CComVariant(std::string_view("abc")));
        set("Nan", CComVariant(std::nan("")));
        set("Huge", CComVariant(HUGE_VAL));
        double value = 800;
        EXPECT_EQ(GetDoubleParameter(parameters.Get(), "Real", &value), S_OK);
        EXPECT_EQ(value, 312.5);
        EXPECT_EQ(GetDoubleParameter(parameters.Get(), "Whole", &value), S_OK);
        EXPECT_EQ(value, 40);
        // Text, a value that isn't a number and an absent key must each leave the caller's default
        // of 800 alone. It is set again in every round so that one round can't hide the result of
        // another.
        for (const char* key : {"Text", "Nan", "Missing"}) {
            value = 800;
            GetDoubleParameter(parameters.Get(), key, &value);
            EXPECT_EQ(value, 800) << key;
        }
        // For a null parameter object only a failure is demanded and no particular code, whereas a
        // null target must give E_POINTER.
        EXPECT_NE(GetDoubleParameter(nullptr, "Real", &value), S_OK);
        EXPECT_EQ(GetDoubleParameter(parameters.Get(), "Real", nullptr), E_POINTER);
        // The stretch clamps what it reads: infinity is the largest stretch.
        EXPECT_EQ(GetDoubleParameter(parameters.Get(), "Huge", &value), S_OK);
        EXPECT_TRUE(std::isinf(value));
    }
    RevokeTesselComClasses();
    CoUninitialize();
}

}  // namespace

namespace {

using namespace effect_test;

class CopyEffects : public EffectTest {
protected:
    // The reference count of an object model object, taken and given back.
    static ULONG References(IUnknown* object) {
        // Release returns the count after the extra reference is gone, which is the count as it
        // was before AddRef.
        object->AddRef();
        return object->Release();
    }
};

// The copies join every frame and leave each frame where their object shows
// its final state; the last frame keeps only the objects.
TEST_F(CopyEffects, CopiesComeAndGoWithTheirObjects) {
    struct Case {
        const char* name;
        LONG copies;
    };
    // The number is that of the copies made for each object: two for SimpleMatrix and one for
    // SlideFastener.
    for (const Case& c : {Case{"SimpleMatrix", 2}, Case{"SlideFastener", 1}}) {
        // One object over 24 frames: copies in frames 0 … 22, gone in 23.
        auto timeline = MakeRow(1);
        ASSERT_EQ(NewEffect(c.name)->Generate(timeline.Get(), 0, 24, nullptr, nullptr), S_OK) << c.name;
        for (long frame = 0; frame < 23; ++frame) EXPECT_EQ(InstanceCount(frame), 1 + c.copies) << c.name << frame;
        EXPECT_EQ(InstanceCount(23), 1) << c.name;
        // Without an order nothing is animated, yet no copy stays behind in
        // the last frame.
        auto unordered = MakeRow(2);
        // Two objects with their copies make 6 instances for SimpleMatrix and 4 for SlideFastener.
        // Frame 4 still holds them after the failure, while frame 5, the last of the range, is
        // back to the two objects.
        EXPECT_EQ(NewEffect(c.name)->Generate(unordered.Get(), 0, 6, Parameters({{"Order", 3}}).Get(), nullptr), E_FAIL)
            << c.name;
        EXPECT_EQ(InstanceCount(4), 2 * (1 + c.copies)) << c.name;
        EXPECT_EQ(InstanceCount(5), 2) << c.name;
        EXPECT_EQ(MatrixAt(5, 2), (Matrix6{1, 0, 0, 1, 300, 0})) << c.name;
    }
}

TEST_F(CopyEffects, SimpleMatrixHidesWaitingObjectsWithTheirCopies) {
    // Two objects over 30 frames, "Interval" 0: delay 5, the second waits
    // hidden in frames 0 … 4 together with its copies.
    auto timeline = MakeRow(2);
    ASSERT_EQ(NewEffect("SimpleMatrix")->Generate(timeline.Get(), 0, 30, Parameters({{"Interval", 0}}).Get(), nullptr),
              S_OK);
    // Frame 0 is the collected one: objects first, then two copies each.
    EXPECT_EQ(AlphaAt(0, 2), 0);
    EXPECT_EQ(AlphaAt(0, 5), 0);
    EXPECT_EQ(AlphaAt(0, 6), 0);
    EXPECT_GT(AlphaAt(0, 1), 0);
    // Appended frames: each object followed by its copies.
    EXPECT_EQ(AlphaAt(4, 4), 0);
    EXPECT_GT(AlphaAt(5, 4), 0);
    // The first copy sweeps from "Height" above: -3000 twips at its start.
    EXPECT_NEAR(MatrixAt(5, 5)[5], -3000, 1e-9);
}

TEST_F(CopyEffects, GenerateGivesBackEveryReferenceItTakes) {
    for (const char* name : {"SimpleMatrix", "SlideFastener", "PyramidCaption", "Wind", "Tensility"}) {
        auto timeline = MakeRow(3);
        // This reference is held through both measurements, so it counts the same in each and
        // doesn't disturb the comparison.
        auto first = InstanceAt(0, 1);
        const ULONG layerBefore = References(layer_.Get());
        const ULONG instanceBefore = References(first.Get());
        // The effect is a temporary that is released at the end of this statement. Whatever it
        // held itself is gone before the counts are read again.
        ASSERT_EQ(NewEffect(name)->Generate(timeline.Get(), 0, 12, nullptr, ClipParameters().Get()), S_OK) << name;
        EXPECT_EQ(References(layer_.Get()), layerBefore) << name;
        EXPECT_EQ(References(first.Get()), instanceBefore) << name;
        // A copy still placed is held by its frame alone.
        if (InstanceCount(5) > 3) {
            // In an appended frame the first copy follows its object directly, so place 2 is a
            // copy whenever the frame holds more than the three objects.
            auto copy = InstanceAt(5, 2);
            EXPECT_EQ(References(copy.Get()), 2u) << name;  // the frame's and ours
        }
    }
}

class SecondHalfEffects : public EffectTest {};

// Past its span an object is held at the apex, never mirrored.
TEST_F(SecondHalfEffects, PyramidCaptionHoldsObjectsAtTheApex) {
    // Interval 4 over 3 objects: delay 2.4, span 4.8; early objects run past it.
    auto timeline = MakeRow(3);
    ASSERT_EQ(NewEffect("PyramidCaption")
                  ->Generate(timeline.Get(), 0, 12, Parameters({{"Interval", 4}, {"Height", 50}}).Get(),
                             ClipParameters().Get()),
              S_OK);
    for (long frame = 0; frame < 12; ++frame)
        for (long index = 1; index <= 3; ++index) {
            // A negative first term would mean a mirrored object. Each object is checked in each
            // frame, because the delays let them reach the end of their span at different times.
            const Matrix6 m = MatrixAt(frame, index);
            EXPECT_GE(m[0], 0) << frame << " " << index;
            EXPECT_GE(AlphaAt(frame, index), 0) << frame << " " << index;
        }
    // The first object started at offset 2: from offset 4 on (stretched
    // step 4 / 4.8 × 10 > 4.8) it stands at the apex above the middle.
    const Matrix6 apex = MatrixAt(8, 1);
    // Scale and alpha are compared exactly, since a held object has reached its final values. The
    // apex lies over the middle centre at x = 400, and a "Height" of 50 puts it 1000 units above
    // the centre line at y = 50.
    EXPECT_EQ(apex[0], 0);
    EXPECT_NEAR(apex[4], 400, 1e-9);
    EXPECT_NEAR(apex[5], 50 - 1000, 1e-9);
    EXPECT_EQ(AlphaAt(8, 1), 0);
}

// A length of 1 is the shortest valid range. It succeeds, unlike a length of 0, and leaves the
// object's matrix as it was.
TEST_F(SecondHalfEffects, TensilityOverOneFrameChangesNothing) {
    auto timeline = MakeRow(2);
    EXPECT_EQ(NewEffect("Tensility")->Generate(timeline.Get(), 0, 1, nullptr, ClipParameters().Get()), S_OK);
    EXPECT_EQ(MatrixAt(0, 2), (Matrix6{1, 0, 0, 1, 300, 0}));
}

TEST_F(SecondHalfEffects, SolidRotation2GrowsAtTheBottomAndShrinksAtTheTop) {
    auto timeline = MakeRow(1);
    ASSERT_EQ(NewEffect("SolidRotation2")->Generate(timeline.Get(), 0, 24, nullptr, nullptr), S_OK);
    // The circle takes 24 frames and is centred on the object's own centre (100, 50) with radius
    // 1200. Frame 6 is a quarter of the way round, at the bottom with y = 1250, and frame 18 is
    // three quarters round, at the top with y = -1150.
    const Matrix6 bottom = MatrixAt(6, 1);
    EXPECT_NEAR(bottom[0], 1.5, 1e-6);
    EXPECT_NEAR(bottom[1], 0, 1e-6);
    EXPECT_NEAR(bottom[4], 100, 1e-3);
    EXPECT_NEAR(bottom[5], 50 + 1200, 1e-3);
    const Matrix6 top = MatrixAt(18, 1);
    EXPECT_NEAR(top[0], -0.5, 1e-6);
    EXPECT_NEAR(top[5], 50 - 1200, 1e-3);
    EXPECT_EQ(AlphaAt(23, 1), 0);
}

// Order 0 fixes the sequence of the objects, so a difference between the two calls comes from the
// speeds drawn. The generator isn't seeded again in between, so the second call goes on where the
// first stopped.
TEST_F(SecondHalfEffects, WindDrawsNewSpeedsForEveryCallAndBlowsBothWays) {
    std::vector<Matrix6> calls[2];
    for (auto& frame : calls) {
        auto row = MakeRow(3);
        ASSERT_EQ(NewEffect("Wind")->Generate(row.Get(), 0, 12, Parameters({{"Order", 0}}).Get(), nullptr), S_OK);
        for (long index = 1; index <= 3; ++index) frame.push_back(MatrixAt(10, index));
    }
    EXPECT_NE(calls[0], calls[1]);
    // Only the sign of the direction counts: zero and below move left, anything above moves right.
    // The object starts at x = 0, moves 60 in the first frame and stands at 24 * 60 = 1440 in the
    // last.
    for (int direction : {0, -3, 1, 7}) {
        auto row = MakeRow(1);
        ASSERT_EQ(
            NewEffect("Wind")->Generate(row.Get(), 0, 24, Parameters({{"MoveDirection", direction}}).Get(), nullptr),
            S_OK);
        EXPECT_EQ(MatrixAt(0, 1)[4], direction <= 0 ? -60 : 60) << direction;
        EXPECT_EQ(MatrixAt(23, 1)[4], direction <= 0 ? -1440 : 1440) << direction;
        EXPECT_EQ(MatrixAt(23, 1)[5], 0) << direction;
    }
}

}  // namespace

namespace {

using namespace effect_test;

class ExtendedCounts : public EffectTest {
protected:
    // One layer per entry: {objects placed in each of its frames, frames}.
    ComPtr<ITSL_Timeline> MakeLayers(const std::vector<std::pair<int, int>>& layout) {
        auto clip = Create<ITSL_MovieClip>(CLSID_TSL_MovieClip);
        ComPtr<ITSL_Timeline> timeline;
        clip->GetTimeline(timeline.Receive());
        ComPtr<ITSL_LayerList> layers;
        timeline->GetLayers(layers.Receive());
        for (const auto& [objects, frameCount] : layout) {
            CComBSTR name("");
            ComPtr<ITSL_Layer> layer;
            layers->Add(1, name.Get(), layer.Receive());
            ComPtr<ITSL_FrameList> frames;
            layer->GetFrames(frames.Receive());
            auto shape = Create<ITSL_Shape>(CLSID_TSL_Shape);
            ComPtr<ITSL_Rect> rect;
            shape->GetRect(rect.Receive());
            rect->SetRect(0, 0, 200, 100);
            ComPtr<ITSL_Object> object;
            shape.As(&object);
            for (int f = 0; f < frameCount; ++f) {
                ComPtr<ITSL_Frame> frame;
                frames->Add(1, 1, frame.Receive());
                ComPtr<ITSL_InstanceList> instances;
                frame->GetInstances(instances.Receive());
                for (int i = 0; i < objects; ++i) instances->Add(object.Get(), nullptr, nullptr, nullptr);
            }
        }
        // The fixture keeps the clip after the local reference ends, while the test goes on
        // working with the returned timeline.
        clip_ = clip;
        return timeline;
    }
};

// The counts are told before the range is extended; extending then gives
// the same, whatever the layers' lengths, the start and the length.
TEST_F(ExtendedCounts, AreThoseExtendingGives) {
    const std::vector<std::vector<std::pair<int, int>>> layouts = {
        {{1, 1}}, {{3, 1}, {2, 4}, {1, 9}}, {{2, 6}, {4, 2}}, {{1, 3}, {1, 3}},
    };
    for (std::size_t l = 0; l < layouts.size(); ++l) {
        for (long start : {0L, 1L, 2L}) {
            for (long length : {1L, 2L, 5L, 12L}) {
                SCOPED_TRACE(testing::Message() << "layout " << l << " start " << start << " length " << length);
                auto timeline = MakeLayers(layouts[l]);
                FrameTable table;
                ASSERT_EQ(CollectFrames(timeline.Get(), start, length, table), S_OK);
                // A start behind the last frame, such as 1 in the layout with a single frame,
                // leaves nothing to extend. Counting an empty table is an error, as the last check
                // of this test shows.
                if (table.empty()) continue;
                std::vector<int> counts;
                // The counting must come first, because ExtendFrames fills the same table up to
                // the full length. Afterwards the table would hold the result instead of the
                // collected frames.
                ASSERT_EQ(CountExtendedFrames(table, start, length, counts), S_OK);
                ASSERT_EQ(ExtendFrames(timeline.Get(), start, length, table), S_OK);
                ASSERT_EQ(counts.size(), static_cast<std::size_t>(length));
                for (long k = 0; k < length; ++k)
                    EXPECT_EQ(counts[static_cast<std::size_t>(k)], static_cast<int>(table[static_cast<std::size_t>(k)].size()))
                        << "entry " << k;
            }
        }
    }
    std::vector<int> counts;
    EXPECT_EQ(CountExtendedFrames(FrameTable(), 0, 3, counts), E_FAIL);
}

}  // namespace
