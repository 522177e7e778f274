#pragma once
// What the grammar's actions work on during one load: the document being
// filled and the objects still open (layer, groups, text object, text path,
// gradient, gradient instance, raster). An open object belongs to the state;
// its closing operator hands it to its container. Objects still open when
// the load ends are discarded.

#include <array>
#include <deque>
#include <initializer_list>
#include <memory>
#include <vector>

#include "Tessel/import/ai/ai_document.h"
#include "Tessel/import/ai/ai_objects.h"
#include "Tessel/import/ai/ai_scanner.h"
#include "Tessel/import/vector/vector_frame.h"

// Groups nested deeper than this are refused (code 2).
constexpr size_t kMaxAiGroupDepth = 256;
// Rasters of more pixels, or more bytes, than these are refused (code 2).
constexpr int64_t kMaxAiRasterPixels = int64_t{1} << 26;
constexpr int64_t kMaxAiRasterBytes = int64_t{1} << 28;

std::vector<double> Reals(std::initializer_list<AiToken> numbers);

class AiParseState {
public:
    explicit AiParseState(CAiDocument& document) : m_document(document) {}

    CAiDocument& Document() { return m_document; }
    // Hands a new object to the open text path, else the open text object,
    // else the innermost group, else the open layer, else the document.
    void Add(std::unique_ptr<CAiObject> object);
    // The same for text attributes and runs; code 2 outside a text object.
    void AddText(std::unique_ptr<CAiObject> object);

    void BeginLayer(const std::array<AiToken, 10>& operands);
    void SetLayerName(const AiToken& name);
    void EndLayer();
    void BeginGroup();
    void EndGroup();
    void BeginGradient(const AiToken& name);
    void SetGradientType(const AiToken& name, const AiToken& type);
    // colors: the stop's colour operands (gray; CMYK; CMYK and RGB); name and
    // tint for the custom styles, else null.
    void AddStop(int style, std::initializer_list<AiToken> colors, const AiToken* name, const AiToken* tint,
                 const AiToken& midpoint, const AiToken& rampPoint);
    void EndGradient();
    void BeginInstance();
    void SetInstanceOrigin(const std::array<AiToken, 4>& values);
    void SetInstanceGradient(const AiToken& flag, const AiToken& name, const std::array<AiToken, 10>& values);
    void SetInstancePaint(char letter);
    void EndInstance(const AiToken& endFlag);
    void BeginTextObject(const AiToken& kind);
    void EndTextObject();
    void BeginTextPath(const std::array<AiToken, 6>& matrix, const AiToken& start);
    void EndTextPath();
    void BeginRaster();
    void SetRasterHeader(const std::array<AiToken, 6>& matrix, const std::array<AiToken, 12>& operands);
    void AddHexLine(const AiToken& line);
    void EndRaster();

    CAiScanner scanner;
    // The code an action failed with, -1 while none did.
    int failure = -1;
    // Looked at before every token: once set, the parse ends with code
    // XmfError::Stopped.
    const CConversionStop* stop = nullptr;

private:
    CAiDocument& m_document;
    std::unique_ptr<CAiLayer> m_layer;
    std::deque<std::unique_ptr<CAiGroup>> m_groups;
    std::unique_ptr<CAiTextObject> m_textObject;
    std::unique_ptr<CAiTextPath> m_textPath;
    std::unique_ptr<CAiGradient> m_gradient;
    std::unique_ptr<CAiGradientInstance> m_instance;
    std::unique_ptr<CAiRaster> m_raster;
    uint64_t m_rasterBytes = 0;
};

// Runs the parser over the state's scanner input: 0 accepted, 1 given up
// after a syntax error it could not recover from, 2 stack exhausted. A
// failing action leaves its code in state.failure.
int AiParse(AiParseState& state);
