/*
 * Builds an input clip through the object model's own interfaces, so that a test can hand its
 * timeline to an effect and then read matrices, alphas and counts back from the same layer.
 * MakeTimeline or MakeRow has to run first: they fill layer_, and InstanceAt, MatrixAt, AlphaAt
 * and InstanceCount look only there. NewEffect and the two parameter builders are static and leave
 * that state alone. The kEffects table lets a test run over effects by name and tell which ones
 * need a clip matrix too.
 */
#pragma once
// A clip timeline of placed shapes for the effects' tests, the effects made
// through the module's class factories, and parameter sets.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "TesselCom/support.h"
#include "Velmora1/module.h"
#include "platform/com/variant.h"

namespace effect_test {

using Matrix6 = std::array<double, 6>;  // a, b, c, d, tx, ty
using ParameterValue = std::variant<int, double>;
using ParameterList = std::vector<std::pair<std::string, ParameterValue>>;

// Holds one clip and one layer at a time. A second MakeTimeline replaces both, and the readers
// then see the new layer only.
class EffectTest : public TesselComTest {
protected:
    // One layer whose first key frame (length 1) places one 200 x 100 twips
    // shape (own bounds 0, 0, 200, 100) per matrix.
    ComPtr<ITSL_Timeline> MakeTimeline(const std::vector<Matrix6>& matrices) {
        auto clip = Create<ITSL_MovieClip>(CLSID_TSL_MovieClip);
        ComPtr<ITSL_Timeline> timeline;
        clip->GetTimeline(timeline.Receive());
        ComPtr<ITSL_LayerList> layers;
        timeline->GetLayers(layers.Receive());
        CComBSTR name("");
        layers->Add(1, name.Get(), layer_.Receive());
        ComPtr<ITSL_FrameList> frames;
        layer_->GetFrames(frames.Receive());
        ComPtr<ITSL_Frame> frame;
        frames->Add(1, 1, frame.Receive());
        ComPtr<ITSL_InstanceList> instances;
        frame->GetInstances(instances.Receive());
        for (const Matrix6& m : matrices) {
            auto shape = Create<ITSL_Shape>(CLSID_TSL_Shape);
            ComPtr<ITSL_Rect> rect;
            shape->GetRect(rect.Receive());
            // The same bounds for every shape, so objects differ by their matrices alone.
            rect->SetRect(0, 0, 200, 100);
            auto matrix = Create<ITSL_Matrix>(CLSID_TSL_Matrix);
            matrix->SetElements(m[0], m[1], m[2], m[3], m[4], m[5]);
            ComPtr<ITSL_Object> object;
            shape.As(&object);
            instances->Add(object.Get(), matrix.Get(), nullptr, nullptr);
        }
        // The member keeps a reference to the clip after this function's own pointer is gone.
        clip_ = clip;
        return timeline;
    }
    // Objects side by side, 300 twips apart.
    ComPtr<ITSL_Timeline> MakeRow(int count) {
        std::vector<Matrix6> matrices;
        // Shapes are 200 wide, so a gap of 100 stays between them: three objects stand at x = 0,
        // 300 and 600.
        for (int i = 0; i < count; ++i) matrices.push_back({1, 0, 0, 1, 300.0 * i, 0});
        return MakeTimeline(matrices);
    }
    // The instance `index` (from 1) of frame `frame` of the layer.
    ComPtr<ITSL_Instance> InstanceAt(long frame, long index) {
        ComPtr<ITSL_FrameList> frames;
        layer_->GetFrames(frames.Receive());
        ComPtr<ITSL_Frame> item;
        // EXPECT and not ASSERT, since a failed ASSERT returns without a value. A missing frame is
        // therefore reported here, and the null checks below carry on to an empty result.
        EXPECT_EQ(frames->GetItem(frame, item.Receive()), S_OK);
        ComPtr<ITSL_InstanceList> instances;
        if (item) item->GetInstances(instances.Receive());
        ComPtr<ITSL_Instance> instance;
        if (instances) {
            EXPECT_EQ(instances->GetItem(index, instance.Receive()), S_OK);
        }
        return instance;
    }
    // For an instance that exists, both numbers counted from 1. The second object of a fresh row
    // reads back as 1, 0, 0, 1, 300, 0.
    Matrix6 MatrixAt(long frame, long index) {
        Matrix6 m{};
        ComPtr<ITSL_Matrix> matrix;
        InstanceAt(frame, index)->GetMatrix(matrix.Receive());
        matrix->GetElements(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5]);
        return m;
    }
    double AlphaAt(long frame, long index) {
        ComPtr<ITSL_ColorTransform> cxform;
        InstanceAt(frame, index)->GetColorTransform(cxform.Receive());
        // Starts outside the range of an alpha, so a read that writes nothing cannot pass for a
        // transparent object.
        double alpha = -1;
        cxform->GetElement(4, 1, &alpha);
        return alpha;
    }
    // How many instances frame `frame` of the layer places.
    LONG InstanceCount(long frame) {
        ComPtr<ITSL_FrameList> frames;
        layer_->GetFrames(frames.Receive());
        ComPtr<ITSL_Frame> item;
        ComPtr<ITSL_InstanceList> instances;
        // Stays -1 when the frame cannot be had, which keeps a missing frame apart from an empty
        // one with count 0.
        LONG count = -1;
        if (SUCCEEDED(frames->GetItem(frame, item.Receive())) && SUCCEEDED(item->GetInstances(instances.Receive())))
            instances->GetCount(&count);
        return count;
    }
    LONG FrameCount(ITSL_Timeline* timeline) {
        LONG frames = 0;
        timeline->GetFrameCount(&frames);
        return frames;
    }

    // The C++ type of a value picks the variant type: 1 is stored as VT_I4, 1.0 as VT_R8. Write
    // the literal in the type the effect's parameter has.
    static ComPtr<ITSL_Parameters> Parameters(const ParameterList& values) {
        auto parameters = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
        for (const auto& [key, value] : values) {
            CComVariant v;
            if (std::holds_alternative<int>(value)) {
                v.vt = VT_I4;
                v.lVal = std::get<int>(value);
            } else {
                v.vt = VT_R8;
                v.dblVal = std::get<double>(value);
            }
            CComBSTR name(key.c_str());
            parameters->SetValue(name.Get(), v);
        }
        return parameters;
    }
    // Clip parameters holding "MovieClip.Matrix", a move by (x, y).
    static ComPtr<ITSL_Parameters> ClipParameters(double x = 100, double y = 50) {
        auto parameters = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
        auto matrix = Create<ITSL_Matrix>(CLSID_TSL_Matrix);
        matrix->SetElements(1, 0, 0, 1, x, y);
        CComVariant v;
        v.vt = VT_UNKNOWN;
        v.punkVal = matrix.Get();
        // The variant releases its punkVal when it is destroyed, and the ComPtr releases its own
        // reference too. Without this AddRef the matrix would be released once too often.
        matrix->AddRef();
        CComBSTR name("MovieClip.Matrix");
        parameters->SetValue(name.Get(), v);
        return parameters;
    }
    // The effect of the pack's class, made by the module's class factory.
    static ComPtr<ITSL_EffectGenerator> NewEffect(const std::string& name) {
        const EffectClassInfo* info = FindEffectClass(name);
        EXPECT_NE(info, nullptr) << name;
        ComPtr<ITSL_EffectGenerator> effect;
        // An unknown name has already failed the expectation; the caller gets an empty pointer.
        if (!info) return effect;
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(GetEffectClassObject(nullptr, info->clsid, IID_IClassFactory, factory.ReceiveVoid()), S_OK) << name;
        if (factory) factory->CreateInstance(nullptr, ITSL_EffectGenerator::iid, effect.ReceiveVoid());
        EXPECT_TRUE(effect) << name;
        return effect;
    }

    ComPtr<ITSL_MovieClip> clip_;
    ComPtr<ITSL_Layer> layer_;
};

// The effects of this module besides BigBang, and which of them need
// "MovieClip.Matrix".
struct EffectName {
    const char* name;
    // True for the effects that a test must give ClipParameters as well.
    bool needsClipMatrix;
};
// The names are the keys NewEffect passes to FindEffectClass, so they must match the class table
// letter for letter.
inline constexpr EffectName kEffects[] = {
    {"Breath", true},     {"BubbleUp", false},       {"Clock", true},     {"CloseIn", true},
    {"Cyclone", true},    {"Cyprinoid", false},      {"Elongate", false}, {"GentlemanQueue", true},
    {"Honeybee", false},  {"MixRound", false},         {"Plectrum", false}, {"PyramidCaption", true},
    {"Rabbit", false},    {"Refraction", true},      {"RoadRoller", false}, {"SeaMew", false},
    {"SimpleMatrix", false}, {"SlideFastener", false}, {"SolidRotation", false}, {"SolidRotation2", false},
    {"SpaceContort", false}, {"Tensility", true},    {"Wave3D", false},   {"Wind", false},
};

}  // namespace effect_test
