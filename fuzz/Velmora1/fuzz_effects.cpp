// Builds a small clip (layers of frames placing shapes, texts, clips,
// buttons and images with any bounds and matrices a document can hold)
// and an effect parameter set of any types and values from the input, runs
// one effect of the pack on it, and requires every matrix and colour
// transform of the clip to hold only finite values afterwards. No input
// may crash an effect.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Quorvel/Quorvel.h"
#include "TesselCom/tesselcom.h"
#include "Velmora1/effect_classes.h"
#include "Velmora1/module.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/runtime.h"
#include "platform/com/variant.h"

namespace {

// Turns the input into an effect, its parameters and a clip, runs the effect, then walks the clip
// for numbers that are not finite. Input supplies the bytes for every choice, in the order the
// code asks for them, so adding or moving a read changes the meaning of stored inputs. The placed
// matrices are built from finite numbers, while parameter values may be NaN or infinite, and the
// effect must keep those out of the clip. Failed setup calls abort through Check, except in the
// layer and frame loops, which skip the item.
void Check(bool ok) {
    if (!ok) std::abort();
}

// Reads the input front to back and gives zeros once it runs out, so short input still builds a
// complete case. It keeps only a pointer, so the bytes must outlive it.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    template <class T>
    T Raw() {
        T value{};
        std::uint8_t bytes[sizeof(T)] = {};
        for (auto& b : bytes) b = Byte();
        // Copying the bytes accepts any bit pattern and needs no alignment, so a floating-point T
        // can come out as NaN or infinity.
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    // A value a document can hold: a finite single-precision number.
    double Number() {
        // NaN and infinity become 0 but still use up four bytes.
        const float value = Raw<float>();
        return std::isfinite(value) ? value : 0;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// An entry is picked by a byte modulo the table's length, so adding a key shifts which key stored
// inputs select.
const char* const kKeys[] = {"Interval",  "Order",    "Height",     "OutspreadAnage",    "ChangeScale",
                             "MoveSpeed", "Radius",   "StartAngle", "RotationDirection", "Times",
                             "Volution",  "FixedPoint", "Scale",    "LookAwry",          "MoveDirection",
                             "Width",     "Move",     "Orient",     "RefractionCounts",  "MaxXAngleSpeed",
                             "MaxYAngleSpeed", "MaxXScaleSpeed"};

ComPtr<ITSL_Matrix> NewMatrix(Input& in) {
    ComPtr<ITSL_Matrix> matrix;
    Check(SUCCEEDED(CoCreateInstance(CLSID_TSL_Matrix, nullptr, CLSCTX_ALL, ITSL_Matrix::iid, matrix.ReceiveVoid())));
    // Six numbers take 24 bytes of input.
    matrix->SetElements(in.Number(), in.Number(), in.Number(), in.Number(), in.Number(), in.Number());
    return matrix;
}

void SetValue(ITSL_Parameters* parameters, const char* key, CComVariant value) {
    CComBSTR name(key);
    parameters->SetValue(name.Get(), value);
}

// A value of any kind the parameter set may hold.
CComVariant AnyValue(Input& in) {
    switch (in.Byte() % 8) {
    case 0: return CComVariant(static_cast<LONG>(in.Raw<std::int32_t>()));
    case 1: return CComVariant(in.Raw<double>());  // NaN and infinities too
    // Small signed integers, -128 to 127: byte 255 gives -1. Case 0 covers the full 32-bit range.
    case 2: return CComVariant(static_cast<LONG>(static_cast<std::int8_t>(in.Byte())));
    case 3: {
        std::string text;
        // Up to seven characters of any value, zero bytes included; a count of 0 gives an empty
        // text.
        for (int n = in.Byte() % 8; n > 0; --n) text.push_back(static_cast<char>(in.Byte()));
        return CComVariant(std::string_view(text));
    }
    case 4: return CComVariant(in.Byte() % 2 == 1);
    case 5: {
        // The type is set by hand to get an explicit null, a separate case from the
        // default-constructed value below.
        CComVariant null;
        null.vt = VT_NULL;
        return null;
    }
    case 6: {
        ComPtr<ITSL_Matrix> matrix = NewMatrix(in);
        return CComVariant(static_cast<IUnknown*>(matrix.Get()));
    }
    default: return CComVariant();
    }
}

ComPtr<ITSL_Object> NewObject(Input& in) {
    static const CLSID kKinds[] = {CLSID_TSL_Shape, CLSID_TSL_StaticText, CLSID_TSL_MovieClip, CLSID_TSL_Button,
                                   CLSID_TSL_Image};
    ComPtr<ITSL_Object> object;
    const CLSID& kind = kKinds[in.Byte() % std::size(kKinds)];
    Check(SUCCEEDED(CoCreateInstance(kind, nullptr, CLSCTX_ALL, ITSL_Object::iid, object.ReceiveVoid())));
    ComPtr<ITSL_Shape> shape;
    ComPtr<ITSL_Rect> rect;
    // Only an object that answers as a shape and hands out a rectangle uses 16 more bytes for
    // bounds; other kinds take none.
    if (SUCCEEDED(object->QueryInterface(ITSL_Shape::iid, shape.ReceiveVoid())) &&
        SUCCEEDED(shape->GetRect(rect.Receive())) && rect)
        rect->SetRect(in.Number(), in.Number(), in.Number(), in.Number());
    return object;
}

// Every matrix element and colour-transform element of the clip is finite.
bool AllFinite(ITSL_Timeline* timeline) {
    ComPtr<ITSL_LayerList> layers;
    LONG layerCount = 0;
    // A list that can't be read counts as finite, here and in the loops below: the check judges
    // only values it can get.
    if (FAILED(timeline->GetLayers(layers.Receive())) || FAILED(layers->GetCount(&layerCount))) return true;
    // Layers and instances are numbered from 1 up to and including the count, but frames from 0 up
    // to the count, so the loop limits differ.
    for (LONG l = 1; l <= layerCount; ++l) {
        ComPtr<ITSL_Layer> layer;
        ComPtr<ITSL_FrameList> frames;
        LONG frameCount = 0;
        if (FAILED(layers->GetItem(l, layer.Receive())) || FAILED(layer->GetFrames(frames.Receive())) ||
            FAILED(frames->GetCount(&frameCount)))
            continue;
        for (LONG f = 0; f < frameCount; ++f) {
            ComPtr<ITSL_Frame> frame;
            ComPtr<ITSL_InstanceList> instances;
            LONG count = 0;
            if (FAILED(frames->GetItem(f, frame.Receive())) || FAILED(frame->GetInstances(instances.Receive())) ||
                FAILED(instances->GetCount(&count)))
                continue;
            for (LONG i = 1; i <= count; ++i) {
                ComPtr<ITSL_Instance> instance;
                ComPtr<ITSL_Matrix> matrix;
                ComPtr<ITSL_ColorTransform> cxform;
                if (FAILED(instances->GetItem(i, instance.Receive()))) continue;
                if (SUCCEEDED(instance->GetMatrix(matrix.Receive()))) {
                    // Starting from zero keeps any element the call does not write from failing
                    // the check.
                    double m[6] = {};
                    matrix->GetElements(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5]);
                    for (double v : m)
                        if (!std::isfinite(v)) return false;
                }
                // Four rows of two columns, both numbered from 1, make eight elements.
                if (SUCCEEDED(instance->GetColorTransform(cxform.Receive())))
                    for (LONG row = 1; row <= 4; ++row)
                        for (LONG column = 1; column <= 2; ++column) {
                            double v = 0;
                            if (SUCCEEDED(cxform->GetElement(row, column, &v)) && !std::isfinite(v)) return false;
                        }
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        CoInitialize(nullptr);
        RegisterTesselComClasses();
        return true;
    }();
    (void)ready;
    Input in(data, size);

    // The effect: one of the classes this module has.
    const EffectClassInfo* info = nullptr;
    // The limit ends the search when input runs out, since each further byte is then 0 and picks
    // the same class again.
    for (int tries = 0; tries < 25 && !info; ++tries) {
        const EffectClassInfo& candidate = kEffectClasses[in.Byte() % kEffectClasses.size()];
        if (IsEffectImplemented(candidate)) info = &candidate;
    }
    // The first class is the fallback, so its factory and object must also be created by the
    // checks below.
    if (!info) info = &kEffectClasses[0];
    ComPtr<IClassFactory> factory;
    Check(SUCCEEDED(GetEffectClassObject(nullptr, info->clsid, IID_IClassFactory, factory.ReceiveVoid())));
    ComPtr<ITSL_EffectGenerator> effect;
    Check(SUCCEEDED(factory->CreateInstance(nullptr, ITSL_EffectGenerator::iid, effect.ReceiveVoid())));

    // Gives 0 to 3.
    const LONG start = in.Byte() % 4;
    // Gives -1 to 38: byte 0 gives -1, byte 39 gives 38 and byte 40 gives -1 again.
    const LONG length = static_cast<LONG>(in.Byte() % 40) - 1;  // a few out of range

    ComPtr<ITSL_Parameters> parameters, clipParameters;
    Check(SUCCEEDED(CoCreateInstance(CLSID_TSL_Parameters, nullptr, CLSCTX_ALL, ITSL_Parameters::iid,
                                     parameters.ReceiveVoid())));
    Check(SUCCEEDED(CoCreateInstance(CLSID_TSL_Parameters, nullptr, CLSCTX_ALL, ITSL_Parameters::iid,
                                     clipParameters.ReceiveVoid())));
    // Sets up to nine values; a key may come up more than once, with a value of another type.
    for (int n = in.Byte() % 10; n > 0; --n) {
        const char* key = kKeys[in.Byte() % std::size(kKeys)];
        SetValue(parameters.Get(), key, AnyValue(in));
    }
    // Left unset when the byte is a multiple of 4, which includes exhausted input, so effects also
    // run without this value.
    if (in.Byte() % 4 != 0) SetValue(clipParameters.Get(), "MovieClip.Matrix", AnyValue(in));

    ComPtr<ITSL_MovieClip> clip;
    Check(SUCCEEDED(
        CoCreateInstance(CLSID_TSL_MovieClip, nullptr, CLSCTX_ALL, ITSL_MovieClip::iid, clip.ReceiveVoid())));
    ComPtr<ITSL_Timeline> timeline;
    ComPtr<ITSL_LayerList> layers;
    Check(SUCCEEDED(clip->GetTimeline(timeline.Receive())) && SUCCEEDED(timeline->GetLayers(layers.Receive())));
    // One to three layers, each with up to four frames of up to four instances, so at most 48
    // placements. Each count is read once, when its loop starts.
    for (int l = in.Byte() % 3 + 1; l > 0; --l) {
        CComBSTR name("");
        ComPtr<ITSL_Layer> layer;
        ComPtr<ITSL_FrameList> frames;
        if (FAILED(layers->Add(1, name.Get(), layer.Receive())) || FAILED(layer->GetFrames(frames.Receive()))) continue;
        for (int f = in.Byte() % 5; f > 0; --f) {
            ComPtr<ITSL_Frame> frame;
            ComPtr<ITSL_InstanceList> instances;
            // Skipping a frame reads no instance count, so the next bytes go to the following
            // frame.
            if (FAILED(frames->Add(1, 1, frame.Receive())) || FAILED(frame->GetInstances(instances.Receive())))
                continue;
            for (int o = in.Byte() % 5; o > 0; --o) {
                ComPtr<ITSL_Object> object = NewObject(in);
                ComPtr<ITSL_Matrix> matrix = NewMatrix(in);
                ComPtr<ITSL_Instance> placed;
                instances->Add(object.Get(), matrix.Get(), nullptr, placed.Receive());
            }
        }
    }

    // The result is ignored because an effect may refuse these arguments; the clip must be finite
    // either way.
    effect->Generate(timeline.Get(), start, length, parameters.Get(), clipParameters.Get());
    Check(AllFinite(timeline.Get()));
    return 0;
}
