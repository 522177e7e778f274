#include "Tessel/import/ai/ai_objects.h"

#include <new>

#include "Tessel/import/vector/vector_frame.h"

namespace {

// The letter of an operator whose stroke form is the upper-case one.
char Letter(bool fill, char letter) { return fill ? static_cast<char>(letter - 'A' + 'a') : letter; }

bool IsFill(int type) { return type >= AiObjectType::FillGray && type <= AiObjectType::FillRgb; }

}  // namespace

void CAiGrayColor::Write(std::ostream& stream) const {
    stream << gray << ' ' << Letter(IsFill(GetType()), 'G') << '\n';
}

void CAiCmykColor::Write(std::ostream& stream) const {
    stream << cyan << ' ' << magenta << ' ' << yellow << ' ' << black << ' ' << Letter(IsFill(GetType()), 'K')
           << '\n';
}

void CAiCustomColor::Write(std::ostream& stream) const {
    stream << cyan << ' ' << magenta << ' ' << yellow << ' ' << black << " (" << name.Str() << ") " << tint << ' '
           << Letter(IsFill(GetType()), 'X') << '\n';
}

void CAiRgbColor::Write(std::ostream& stream) const {
    stream << red << ' ' << green << ' ' << blue << (IsFill(GetType()) ? " Xa" : " XA") << '\n';
}

void CAiLineWidth::Write(std::ostream& stream) const { stream << width << " w\n"; }

void CAiMoveTo::Write(std::ostream& stream) const { stream << x << ' ' << y << " m\n"; }

void CAiLineTo::Write(std::ostream& stream) const { stream << x << ' ' << y << (smooth ? " l" : " L") << '\n'; }

void CAiCurveTo::Write(std::ostream& stream) const {
    for (double v : values) stream << v << ' ';
    stream << (smooth ? " c" : " C") << '\n';
}

void CAiCurveTo4::Write(std::ostream& stream) const {
    for (double v : values) stream << v << ' ';
    const char letter = GetType() == AiObjectType::CurveToV ? 'V' : 'Y';
    stream << ' ' << Letter(smooth != 0, letter) << '\n';
}

void CAiPaint::Write(std::ostream& stream) const {
    char letter = 'F';
    switch (GetType()) {
        case AiObjectType::StrokePaint: letter = 'S'; break;
        case AiObjectType::NoPaint: letter = 'N'; break;
        case AiObjectType::FillStrokePaint: letter = 'B'; break;
        default: break;
    }
    stream << Letter(close != 0, letter) << '\n';
}

void CAiCompoundMarker::Write(std::ostream& stream) const { stream << (begin ? "*u" : "*U") << '\n'; }

void CAiGradientInstance::Write(std::ostream& stream) const {
    stream << "Bb\n";
    stream << origin[0] << ' ' << origin[1] << ' ' << origin[2] << ' ' << origin[3] << " Bh\n";
    stream << flag << ' ' << name.Str();
    for (double v : values) stream << ' ' << v;
    stream << " Bg\n";
    stream << endFlag << " BB\n";
}

void CAiGradientInstance::Assign(const CAiGradientInstance& other) {
    for (int i = 0; i < 4; ++i) origin[i] = other.origin[i];
    flag = other.flag;
    name = other.name;
    for (int i = 0; i < 10; ++i) values[i] = other.values[i];
    endFlag = other.endFlag;
}

void CAiTextPath::Write(std::ostream& stream) const {
    for (double v : matrix) stream << v << ' ';
    stream << start << " Tp\n";
}

void CAiTextIntValue::Write(std::ostream& stream) const {
    const char* op = GetType() == AiObjectType::TextRenderMode ? " Tr"
                     : GetType() == AiObjectType::TextAlignment ? " Ta"
                                                                 : " TV";
    stream << value << op << '\n';
}

void CAiTextRealValue::Write(std::ostream& stream) const {
    stream << value << (GetType() == AiObjectType::TextRise ? " Ts" : " Tz") << '\n';
}

void CAiTextFont::Write(std::ostream& stream) const { stream << "/_" << name.Str() << ' ' << size << " Tf\n"; }

void CAiTextString::Write(std::ostream& stream) const {
    stream << text.Str() << (GetType() == AiObjectType::TextTj ? " Tj" : " Tx") << '\n';
}

void CAiTextTk::Write(std::ostream& stream) const { stream << first << ' ' << second << " Tk\n"; }

void CAiTextMatrix::Write(std::ostream& stream) const {
    for (int i = 0; i < 6; ++i) stream << matrix[i] << (i < 5 ? " " : " Tm\n");
}

void CAiTextPosition::Write(std::ostream& stream) const { stream << x << ' ' << y << " Td\n"; }

void CAiRaster::AllocData(size_t size) {
    try {
        data.assign(size, 0);
    } catch (const std::bad_alloc&) {
        throw CXMFException(XmfError::OutOfMemory);
    } catch (const std::length_error&) {
        throw CXMFException(XmfError::OutOfMemory);
    }
}

void CAiGradientStop::Write(std::ostream& stream) const {
    switch (m_colorStyle) {
        case AiColorStyle::Gray: stream << gray; break;
        case AiColorStyle::Cmyk:
        case AiColorStyle::CustomCmyk:
            stream << cmyk[0] << ' ' << cmyk[1] << ' ' << cmyk[2] << ' ' << cmyk[3];
            break;
        default:
            stream << cmyk[0] << ' ' << cmyk[1] << ' ' << cmyk[2] << ' ' << cmyk[3] << ' ' << rgb[0] << ' '
                   << rgb[1] << ' ' << rgb[2];
            break;
    }
    if (m_colorStyle == AiColorStyle::CustomCmyk || m_colorStyle == AiColorStyle::CustomCmykRgb)
        stream << " (" << name.Str() << ") " << tint;
    stream << ' ' << m_colorStyle << ' ' << m_midpoint << ' ' << m_rampPoint << " %_Bs\n";
}
