/*
 * Turns the text of SVG transform items into affine matrices. An item is split into a kind and its
 * argument text, the arguments are checked for that kind, and only then are they read as numbers
 * and applied. The yes/no check and the applying function share both steps, so they agree on what
 * is well formed. A list is read item by item, each into its own matrix that starts as the
 * identity.
 */
#include "Tessel/import/svg/svg_transform.h"

#include <cmath>
#include <string_view>

#include "Tessel/import/svg/svg_exception.h"
#include "Tessel/import/svg/svg_values.h"

namespace {

enum class TransformKind { Invalid, Matrix, Translate, Scale, Rotate, SkewX, SkewY };

struct ParsedTransform {
    TransformKind kind = TransformKind::Invalid;
    CParseString arguments;  // the text between the parentheses
};

// Trims and lower-cases the item, then looks for a keyword at its start. What follows the keyword
// must itself be parenthesized: "scale(2)" gives Scale with the arguments "2". Anything else comes
// back with the Invalid kind, which CheckArguments rejects.
ParsedTransform Split(CParseString item)
{
    static constexpr struct {
        const char* keyword;
        TransformKind kind;
    } kKeywords[] = {{"matrix", TransformKind::Matrix}, {"translate", TransformKind::Translate},
                     {"scale", TransformKind::Scale},   {"rotate", TransformKind::Rotate},
                     {"skewx", TransformKind::SkewX},   {"skewy", TransformKind::SkewY}};
    item.Trim();
    item.MakeLower();
    for (const auto& k : kKeywords) {
        const std::string_view keyword(k.keyword);
        if (!std::string_view(item.Str()).starts_with(keyword))
            continue;
        const CParseString rest = item.Mid(static_cast<int>(keyword.size()), item.GetLength());
        if (!rest.IsParenthesized())
            return {};
        return {k.kind, rest.StripParentheses()};
    }
    return {};
}

// Item i of the arguments as a number; false when missing or malformed.
bool NumberAt(const CParseString& arguments, int i, double* value = nullptr)
{
    CParseString item;
    if (!GetListItem(arguments, i, item) || !IsSvgNumber(item))
        return false;
    // Written only on success, so callers can preset a default for an optional argument.
    if (value)
        *value = CSvgNumber(item).GetValue();
    return true;
}

bool HasItem(const CParseString& arguments, int i)
{
    CParseString item;
    return GetListItem(arguments, i, item);
}

bool CheckArguments(const ParsedTransform& t)
{
    const CParseString& args = t.arguments;
    switch (t.kind) {
    case TransformKind::Matrix:
        for (int i = 0; i < 6; ++i) {
            if (!NumberAt(args, i))
                return false;
        }
        return true;
    case TransformKind::Translate:
    case TransformKind::Scale:
        // The second number may be left out, but if it is there it must be well formed.
        return NumberAt(args, 0) && (!HasItem(args, 1) || NumberAt(args, 1));
    case TransformKind::Rotate: {
        CParseString angle;
        GetListItem(args, 0, angle);
        if (!IsSvgAngle(angle))
            return false;
        // The centre is given whole or not at all: an angle followed by just one coordinate fails.
        if (!HasItem(args, 1))
            return true;
        return NumberAt(args, 1) && NumberAt(args, 2);
    }
    case TransformKind::SkewX:
    case TransformKind::SkewY:
        // The whole argument text is taken as one angle, so a second number after a comma or blank
        // makes it malformed.
        return IsSvgAngle(args);
    case TransformKind::Invalid:
        break;
    }
    return false;
}

}  // namespace

bool IsSvgTransform(CParseString item)
{
    return CheckArguments(Split(std::move(item)));
}

void ApplySvgTransform(CDoubleMatrix& matrix, const CParseString& item)
{
    const ParsedTransform t = Split(item);
    if (!CheckArguments(t))
        throw CSVGException(SvgError::BadValue);
    const CParseString& args = t.arguments;
    switch (t.kind) {
    case TransformKind::Matrix: {
        double v[6];
        // The results can be ignored because CheckArguments has already accepted all six items.
        for (int i = 0; i < 6; ++i)
            NumberAt(args, i, &v[i]);
        matrix = CDoubleMatrix(v[0], v[1], v[2], v[3], v[4], v[5]);
        break;
    }
    case TransformKind::Translate: {
        double tx = 0.0, ty = 0.0;
        NumberAt(args, 0, &tx);
        NumberAt(args, 1, &ty);
        matrix.e += tx;
        matrix.f += ty;
        break;
    }
    case TransformKind::Scale: {
        double sx = 1.0;
        NumberAt(args, 0, &sx);
        // Preset to sx so that scale(3) scales both axes by 3, while scale(3,2) overwrites it with
        // 2.
        double sy = sx;
        NumberAt(args, 1, &sy);
        matrix.Multiply(matrix, CDoubleMatrix(sx, 0.0, 0.0, sy, 0.0, 0.0));
        break;
    }
    case TransformKind::Rotate: {
        CParseString angle;
        GetListItem(args, 0, angle);
        double cx = 0.0, cy = 0.0;
        NumberAt(args, 1, &cx);
        NumberAt(args, 2, &cy);
        matrix.RotateAbout(CSvgAngle(angle).GetValue(), cx, cy);
        break;
    }
    case TransformKind::SkewX:
        matrix.SkewX(CSvgAngle(args).GetValue());
        break;
    case TransformKind::SkewY:
        matrix.SkewY(CSvgAngle(args).GetValue());
        break;
    case TransformKind::Invalid:
        break;
    }
}

CDoubleMatrix MakeSvgTransform(const CParseString& item)
{
    CDoubleMatrix matrix;
    ApplySvgTransform(matrix, item);
    return matrix;
}

void ReadSvgTransformList(const CParseString& value, std::vector<CDoubleMatrix>& out)
{
    // Items are collected here first, so an exception from a malformed item leaves out unchanged.
    std::vector<CDoubleMatrix> read;
    for (const CParseString& item : GetListItems(value))
        read.push_back(MakeSvgTransform(item));
    out.insert(out.end(), read.begin(), read.end());
}
