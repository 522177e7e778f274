/*
 * Builds the object tree of an Illustrator file from operator calls that arrive one at a time. A
 * Begin call opens an object in a member of the state, setters fill it, and the End call moves it
 * out, which makes room for the next one. Groups stack; of the other kinds one object can be open
 * at a time. The members thus also record where the parse stands, and Add reads them to choose a
 * container. Most calls that break the nesting throw the read error, while some gradient calls are
 * ignored instead. Operands arrive as tokens and are converted here.
 */
#include "Tessel/import/ai/ai_parse_state.h"

#include <algorithm>

namespace {

[[noreturn]] void Malformed() { throw CXMFException(XmfError::ReadSource); }

// The array's type fixes N, and out must have room for that many doubles.
template <size_t N>
void ToReals(const std::array<AiToken, N>& tokens, double* out) {
    for (size_t i = 0; i < N; ++i) out[i] = tokens[i].Real();
}

// Gives -1 for a character that is no hex digit, which AddHexLine tests before it joins two
// digits. 'B' gives 66 - 65 + 10 = 11.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

// Keeps the order of the list; AddStop finds the colour components by their position.
std::vector<double> Reals(std::initializer_list<AiToken> numbers) {
    std::vector<double> values;
    for (const AiToken& t : numbers) values.push_back(t.Real());
    return values;
}

void AiParseState::Add(std::unique_ptr<CAiObject> object) {
    // Tested from the inside out. A text path is opened inside a text object, so it has to come
    // first, or its contents would land in the text object around it.
    if (m_textPath) m_textPath->Add(std::move(object));
    else if (m_textObject) m_textObject->Add(std::move(object));
    else if (!m_groups.empty()) m_groups.back()->Add(std::move(object));
    else if (m_layer) m_layer->Add(std::move(object));
    else m_document.Add(std::move(object));
}

void AiParseState::AddText(std::unique_ptr<CAiObject> object) {
    // Add alone would accept the object outside text and put it into a group, the layer or the
    // document, so the check comes first.
    if (!m_textObject) Malformed();
    Add(std::move(object));
}

void AiParseState::BeginLayer(const std::array<AiToken, 10>& operands) {
    if (m_layer) Malformed();
    auto layer = std::make_unique<CAiLayer>();
    for (int i = 0; i < 6; ++i) layer->flags[i] = static_cast<uint8_t>(operands[i].Int());
    layer->colorIndex = static_cast<int32_t>(operands[6].Int());
    // Each component is cut to its low byte before the shift, so a large operand can't spill into
    // its neighbour. Red 255, green 128 and blue 0 give 255 + 128 * 256 = 33023.
    layer->color = (static_cast<uint32_t>(operands[7].Int()) & 0xFF) |
                   (static_cast<uint32_t>(operands[8].Int()) & 0xFF) << 8 |
                   (static_cast<uint32_t>(operands[9].Int()) & 0xFF) << 16;
    m_layer = std::move(layer);
}

void AiParseState::SetLayerName(const AiToken& name) {
    if (!m_layer) Malformed();
    m_layer->name = name.Str().StripParentheses();
}

void AiParseState::EndLayer() {
    if (!m_layer) Malformed();
    // A layer goes straight to the document and not through Add, so a group still open doesn't
    // take it in.
    m_document.Add(std::move(m_layer));
}

void AiParseState::BeginGroup() {
    if (m_groups.size() >= kMaxAiGroupDepth) Malformed();
    m_groups.push_back(std::make_unique<CAiGroup>());
}

void AiParseState::EndGroup() {
    if (m_groups.empty()) Malformed();
    // The group leaves the stack before Add runs, because Add looks at the back of the stack and
    // must find the parent there. With A and B open outside text, closing B makes A the back, and
    // B becomes A's child.
    std::unique_ptr<CAiGroup> group = std::move(m_groups.back());
    m_groups.pop_back();
    Add(std::move(group));
}

void AiParseState::BeginGradient(const AiToken& name) {
    if (m_gradient) Malformed();
    m_gradient = std::make_unique<CAiGradient>(name.Str().StripParentheses());
}

void AiParseState::SetGradientType(const AiToken& name, const AiToken& type) {
    if (!m_gradient) Malformed();
    // The type operator has to name the open gradient. On a mismatch the gradient is dropped
    // before the throw, so that a half-read definition doesn't block a later BeginGradient.
    if (!(name.Str().StripParentheses() == m_gradient->GetName())) {
        m_gradient.reset();
        Malformed();
    }
    m_gradient->SetType(static_cast<int>(type.Int()));
}

void AiParseState::AddStop(int style, std::initializer_list<AiToken> colors, const AiToken* name,
                           const AiToken* tint, const AiToken& midpoint, const AiToken& rampPoint) {
    if (!m_gradient) Malformed();
    auto stop = std::make_unique<CAiGradientStop>(style);
    const std::vector<double> values = Reals(colors);
    // The caller must supply one value for gray and at least four for the other styles. Of seven
    // values, 0 to 3 fill cmyk and 4 to 6 fill rgb; with four, rgb stays zero.
    if (style == AiColorStyle::Gray) {
        stop->gray = static_cast<float>(values[0]);
    } else {
        for (size_t i = 0; i < 4; ++i) stop->cmyk[i] = static_cast<float>(values[i]);
        for (size_t i = 4; i < values.size() && i < 7; ++i) stop->rgb[i - 4] = static_cast<float>(values[i]);
    }
    if (name) stop->name = name->Str().StripParentheses();
    if (tint) stop->tint = static_cast<int32_t>(tint->Int());
    stop->SetMidpoint(static_cast<int>(midpoint.Int()));
    stop->SetRampPoint(rampPoint.Real());
    m_gradient->AddStop(std::move(stop));
}

void AiParseState::EndGradient() {
    // Without an open gradient this does nothing, where the other End calls throw.
    if (m_gradient) m_document.Gradients().Add(std::move(m_gradient));
}

void AiParseState::BeginInstance() {
    if (m_instance) Malformed();
    m_instance = std::make_unique<CAiGradientInstance>();
}

void AiParseState::SetInstanceOrigin(const std::array<AiToken, 4>& values) {
    // Outside an instance the values are ignored, as in the next two setters; only BeginInstance
    // and EndInstance insist on the pairing.
    if (m_instance) ToReals(values, m_instance->origin);
}

void AiParseState::SetInstanceGradient(const AiToken& flag, const AiToken& name,
                                       const std::array<AiToken, 10>& values) {
    if (!m_instance) return;
    m_instance->flag = static_cast<int32_t>(flag.Int());
    m_instance->name = name.Str().StripParentheses();
    ToReals(values, m_instance->values);
}

void AiParseState::SetInstancePaint(char letter) {
    // A second letter within the same instance replaces the first.
    if (m_instance) m_instance->paintOperator = letter;
}

void AiParseState::EndInstance(const AiToken& endFlag) {
    if (!m_instance) Malformed();
    m_instance->endFlag = static_cast<int32_t>(endFlag.Int());
    Add(std::move(m_instance));
}

void AiParseState::BeginTextObject(const AiToken& kind) {
    if (m_textObject) Malformed();
    m_textObject = std::make_unique<CAiTextObject>(static_cast<int32_t>(kind.Int()));
}

void AiParseState::EndTextObject() {
    if (!m_textObject) Malformed();
    // With m_textObject emptied, Add chooses the container around the text and not the text
    // itself.
    std::unique_ptr<CAiTextObject> text = std::move(m_textObject);
    Add(std::move(text));
}

void AiParseState::BeginTextPath(const std::array<AiToken, 6>& matrix, const AiToken& start) {
    if (!m_textObject || m_textPath) Malformed();
    double m[6];
    ToReals(matrix, m);
    m_textPath = std::make_unique<CAiTextPath>(m, start.Real());
}

void AiParseState::EndTextPath() {
    if (!m_textObject || !m_textPath) Malformed();
    // m_textPath is empty from here on, so Add falls through to the text object, which the check
    // above guarantees.
    std::unique_ptr<CAiTextPath> path = std::move(m_textPath);
    Add(std::move(path));
}

void AiParseState::BeginRaster() {
    if (m_raster) Malformed();
    m_raster = std::make_unique<CAiRaster>();
}

void AiParseState::SetRasterHeader(const std::array<AiToken, 6>& matrix, const std::array<AiToken, 12>& operands) {
    if (!m_raster) Malformed();
    CAiRaster& r = *m_raster;
    ToReals(matrix, r.matrix);
    for (int i = 0; i < 4; ++i) r.bounds[i] = operands[i].Real();
    r.width = static_cast<int32_t>(operands[4].Int());
    r.height = static_cast<int32_t>(operands[5].Int());
    r.operand7 = static_cast<int32_t>(operands[6].Int());
    r.channels = static_cast<int32_t>(operands[7].Int());
    for (int i = 0; i < 4; ++i) r.operands9to12[i] = static_cast<int32_t>(operands[8 + i].Int());
    // The sizes come from the file: a raster that is empty or too large to
    // hold is refused before anything is allocated.
    const int64_t pixels = int64_t{r.width} * r.height;
    const int64_t bytes = pixels * r.channels;
    // The limits themselves are allowed: 8192 by 8192 is 2^26 pixels, with 4 channels 2^28 bytes,
    // and passes, while a fifth channel is refused.
    if (r.width <= 0 || r.height <= 0 || r.channels <= 0 || pixels > kMaxAiRasterPixels || bytes > kMaxAiRasterBytes) {
        m_raster.reset();
        Malformed();
    }
    // A repeated header starts the pixel data again from its first byte.
    m_rasterBytes = 0;
    r.AllocData(static_cast<size_t>(bytes));
}

void AiParseState::AddHexLine(const AiToken& line) {
    if (!m_raster) Malformed();
    // Drops the percent sign that opens a hex line. Digits pair up within one line, so an odd
    // count is refused even if the next line could complete the pair.
    const std::string_view hex = line.View().substr(1);
    if (hex.size() % 2 != 0) {
        m_raster.reset();
        Malformed();
    }
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexValue(hex[i]), low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            m_raster.reset();
            Malformed();
        }
        // Bytes past the end of the buffer are counted but not stored, so EndRaster can tell that
        // there were too many. %FF0A gives 15 * 16 + 15 = 255 and then 10.
        if (m_rasterBytes < m_raster->data.size()) m_raster->data[m_rasterBytes] = static_cast<uint8_t>(high << 4 | low);
        ++m_rasterBytes;
    }
}

void AiParseState::EndRaster() {
    if (!m_raster) Malformed();
    std::unique_ptr<CAiRaster> raster = std::move(m_raster);
    // The hex lines must fill the buffer exactly; one byte more or less refuses the raster. It has
    // already left the state, so the throw destroys it.
    if (m_rasterBytes != raster->data.size()) Malformed();
    Add(std::move(raster));
}
