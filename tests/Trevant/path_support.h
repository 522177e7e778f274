/*
 * Builds small timelines through the COM interfaces and turns them back into plain numbers, so
 * that a test can compare an effect's result with literal matrices. MakeTimeline fills one layer
 * and remembers it in the fixture; the test runs an effect from NewEffect over the returned
 * timeline, Matrices reads the remembered layer, and ExpectMatrices compares. MakeTimeline
 * therefore has to come before Matrices, and a second call makes Matrices read the newer layer.
 * The effect's settings and the clip's matrix travel in two separate parameter sets.
 */
#pragma once
// Clip timelines, parameter sets and path objects for the path effects'
// tests, and the effects made through the module's class factories.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "TesselCom/support.h"
#include "Trevant/module.h"
#include "Trevant/motion_path.h"
#include "platform/com/variant.h"

namespace path_test {

using Matrix6 = std::array<double, 6>;  // a, b, c, d, tx, ty

#include "Trevant/motion_literals.inc"

// The instances every frame of a test timeline places, as the literals
// expect them.
inline const std::vector<Matrix6> kPlaced = {{1, 0, 0, 1, 200, 300}, {2, 0, 0.5, 1.5, -400, 80}};
inline const Matrix6 kClip = {1, 0, 0, 1, 100, 50};
// Halves a point and then shifts it: (200, 100) becomes (200 × 0.5 + 10, 100 × 0.5 + 20) = (110,
// 70).
inline const Matrix6 kPathMatrix = {0.5, 0, 0, 0.5, 10, 20};

class PathTest : public TesselComTest {
protected:
    // One layer of `frames` key frames of length 1, each placing one
    // 200 x 100 twips shape per matrix.
    ComPtr<ITSL_Timeline> MakeTimeline(int frames, const std::vector<Matrix6>& placed = kPlaced) {
        auto clip = Create<ITSL_MovieClip>(CLSID_TSL_MovieClip);
        ComPtr<ITSL_Timeline> timeline;
        clip->GetTimeline(timeline.Receive());
        ComPtr<ITSL_LayerList> layers;
        timeline->GetLayers(layers.Receive());
        CComBSTR name("");
        layers->Add(1, name.Get(), layer_.Receive());
        ComPtr<ITSL_FrameList> list;
        layer_->GetFrames(list.Receive());
        // One shape serves all placements, while each placement gets a new matrix, so the
        // instances can differ only in their matrices.
        auto shape = Create<ITSL_Object>(CLSID_TSL_Shape);
        for (int f = 0; f < frames; ++f) {
            ComPtr<ITSL_Frame> frame;
            list->Add(1, 1, frame.Receive());
            ComPtr<ITSL_InstanceList> instances;
            frame->GetInstances(instances.Receive());
            for (const Matrix6& m : placed) instances->Add(shape.Get(), NewMatrix(m).Get(), nullptr, nullptr);
        }
        // The caller receives only the timeline, so the fixture holds on to the clip it came from.
        clip_ = clip;
        return timeline;
    }
    // The matrices of every instance of every frame of the layer.
    std::vector<std::vector<Matrix6>> Matrices() {
        std::vector<std::vector<Matrix6>> frames;
        ComPtr<ITSL_FrameList> list;
        layer_->GetFrames(list.Receive());
        LONG count = 0;
        list->GetCount(&count);
        // Frames are fetched by indices from 0, but the instances inside a frame by indices from
        // 1; mixing the two up would skip an entry at one end and ask for a missing one at the
        // other.
        for (LONG f = 0; f < count; ++f) {
            ComPtr<ITSL_Frame> frame;
            ComPtr<ITSL_InstanceList> instances;
            list->GetItem(f, frame.Receive());
            frame->GetInstances(instances.Receive());
            LONG n = 0;
            instances->GetCount(&n);
            std::vector<Matrix6> row;
            for (LONG i = 1; i <= n; ++i) {
                ComPtr<ITSL_Instance> instance;
                ComPtr<ITSL_Matrix> matrix;
                instances->GetItem(i, instance.Receive());
                instance->GetMatrix(matrix.Receive());
                Matrix6 m{};
                matrix->GetElements(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5]);
                row.push_back(m);
            }
            frames.push_back(row);
        }
        return frames;
    }

    static ComPtr<ITSL_Matrix> NewMatrix(const Matrix6& m) {
        auto matrix = Create<ITSL_Matrix>(CLSID_TSL_Matrix);
        matrix->SetElements(m[0], m[1], m[2], m[3], m[4], m[5]);
        return matrix;
    }
    // Hands the points over as a two-dimensional array of doubles, written as x, y pairs: point 3
    // fills elements 6 and 7. An empty list gives a new path on which SetPoints was never called.
    static ComPtr<ITSL_Path> NewPath(const std::vector<PathPoint>& points) {
        auto path = Create<ITSL_Path>(CLSID_TSL_Path);
        if (points.empty()) return path;
        SAFEARRAYBOUND bounds[2];
        bounds[0].cElements = static_cast<ULONG>(points.size());
        bounds[1].cElements = 2;
        SAFEARRAY* array = SafeArrayCreate(VT_R8, 2, bounds);
        double* data = static_cast<double*>(array->pvData);
        for (std::size_t i = 0; i < points.size(); ++i) {
            data[2 * i] = points[i].x;
            data[2 * i + 1] = points[i].y;
        }
        EXPECT_EQ(path->SetPoints(array), S_OK);
        // SetPoints does not take the array over; it is still owned and freed here.
        SafeArrayDestroy(array);
        return path;
    }
    // A failed ASSERT leaves only this helper, not the calling test, which goes on with the value
    // unset.
    static void SetObject(ITSL_Parameters* parameters, const char* key, IUnknown* object) {
        CComVariant value(object);
        CComBSTR name(key);
        ASSERT_EQ(parameters->SetValue(name.Get(), value), S_OK);
    }
    static void SetInt(ITSL_Parameters* parameters, const char* key, int number) {
        CComVariant value;
        value.vt = VT_I4;
        value.lVal = number;
        CComBSTR name(key);
        ASSERT_EQ(parameters->SetValue(name.Get(), value), S_OK);
    }
    // The effect's parameters: the path, and the ease, orientation and path
    // matrix when given.
    static ComPtr<ITSL_Parameters> EffectParameters(ITSL_Path* path, int ease = 0, int orient = 0,
                                                    const Matrix6* pathMatrix = nullptr) {
        // Ease and orientation are written even when they are 0, but a null path or path matrix
        // leaves its key out, so a test can also run an effect on a set without them.
        auto parameters = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
        if (path) SetObject(parameters.Get(), "Path", path);
        SetInt(parameters.Get(), "Path.Ease", ease);
        SetInt(parameters.Get(), "Path.OrientToPath", orient);
        if (pathMatrix) SetObject(parameters.Get(), "Path.Matrix", NewMatrix(*pathMatrix).Get());
        return parameters;
    }
    static ComPtr<ITSL_Parameters> ClipParameters(const Matrix6& clip = kClip) {
        auto parameters = Create<ITSL_Parameters>(CLSID_TSL_Parameters);
        SetObject(parameters.Get(), "MovieClip.Matrix", NewMatrix(clip).Get());
        return parameters;
    }
    // The effect of the class, made by the module's class factory.
    static ComPtr<ITSL_EffectGenerator> NewEffect(const std::string& name) {
        // The name is used only to find the class id; the object itself comes from the module's
        // factory. An unknown name is recorded as a failure and gives an empty pointer, which
        // callers must not dereference.
        const PathEffectInfo* info = FindPathEffect(name);
        EXPECT_NE(info, nullptr) << name;
        ComPtr<ITSL_EffectGenerator> effect;
        if (!info) return effect;
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(GetPathEffectClassObject(nullptr, info->clsid, IID_IClassFactory, factory.ReceiveVoid()), S_OK);
        if (factory) factory->CreateInstance(nullptr, ITSL_EffectGenerator::iid, effect.ReceiveVoid());
        EXPECT_TRUE(effect) << name;
        return effect;
    }
    // The oval the oval effect supplies.
    static ComPtr<ITSL_Path> OvalOfEffect() {
        // The effect is asked for its second interface, ITSL_PathSource, which returns the path as
        // a bare IUnknown; a further query turns it into an ITSL_Path.
        ComPtr<ITSL_PathSource> source;
        EXPECT_EQ(NewEffect("OvalPath").As(&source), S_OK);
        ComPtr<IUnknown> path;
        EXPECT_EQ(source->GetPath(path.Receive()), S_OK);
        ComPtr<ITSL_Path> typed;
        EXPECT_EQ(path.As(&typed), S_OK);
        return typed;
    }

    ComPtr<ITSL_MovieClip> clip_;
    ComPtr<ITSL_Layer> layer_;
};

inline void ExpectPoints(const std::vector<PathPoint>& actual, const std::vector<PathPoint>& expected,
                         const std::string& what) {
    // The sizes have to match before the loop, because it indexes both lists by the length of the
    // first.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1e-9) << what << " point " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1e-9) << what << " point " << i;
    }
}

inline void ExpectMatrices(const std::vector<std::vector<Matrix6>>& actual,
                           const std::vector<std::vector<Matrix6>>& expected, const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t f = 0; f < actual.size(); ++f) {
        // Checked for each frame, since frames may hold different numbers of instances and the
        // inner loop indexes both rows together.
        ASSERT_EQ(actual[f].size(), expected[f].size()) << what << " frame " << f;
        for (std::size_t i = 0; i < actual[f].size(); ++i)
            for (std::size_t e = 0; e < 6; ++e)
                EXPECT_NEAR(actual[f][i][e], expected[f][i][e], 1e-9)
                    << what << " frame " << f << " instance " << i << " element " << e;
    }
}

}  // namespace path_test
