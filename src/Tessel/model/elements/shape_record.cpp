/*
 * Implements the parts a shape is made of: gradients, fill and line styles, and the style change
 * and edge records, each with Save, Load and Clone. Saving nests, a fill style writing its
 * gradient and the gradient its stops, and each Load reads the same fields in the same order, so
 * the two must change together. Clone also carries values the stream leaves out, such as line caps
 * and focal points. Copies are deep except for images, which clones share.
 */
#include "Tessel/model/elements/shape_record.h"

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/element_ref.h"
#include "Tessel/model/elements/load_checks.h"

namespace {

// The smallest stored sizes, for checking counts against what remains.
constexpr std::size_t kMinFillStyleBytes = 4;
// Four colour bytes and a 4-byte width.
constexpr std::size_t kLineStyleBytes = 8;
// Four colour bytes and one ratio byte.
constexpr std::size_t kGradientRecordBytes = 5;

}  // namespace

// ---- gradients --------------------------------------------------------------

CByteWriter& CGradientRecord::Save(CByteWriter& writer) const {
    // Colour before ratio, the reverse of the order ReadFillPair meets in the SWF tag.
    color.Save(writer);
    // One byte is stored, so a ratio keeps its value in the range 0 to 255; a larger one loses its
    // upper bits.
    return writer.WriteByte(static_cast<std::uint8_t>(ratio));
}

void CGradientRecord::Load(CByteReader& reader) {
    color.Load(reader);
    std::uint8_t r = 0;
    reader.ReadByte(r);
    ratio = r;
}

std::unique_ptr<CGradientRecord> CGradientRecord::Clone() const { return std::make_unique<CGradientRecord>(ratio, color); }

CByteWriter& CGradient::Save(CByteWriter& writer) const {
    writer.WriteUInt32(static_cast<std::uint32_t>(records.size()));
    for (const auto& r : records) r->Save(writer);
    return matrix.Save(writer);
}

void CGradient::Load(CByteReader& reader) {
    records.clear();
    std::uint32_t count = 0;
    reader.ReadUInt32(count);
    // Bounds the loop below, which creates one object per counted record.
    CheckCount(reader, count, kGradientRecordBytes, "gradient records");
    for (std::uint32_t i = 0; i < count; ++i) {
        auto r = std::make_unique<CGradientRecord>();
        r->Load(reader);
        records.push_back(std::move(r));
    }
    matrix.Load(reader);
}

std::unique_ptr<CGradient> CGradient::Clone() const {
    auto copy = std::make_unique<CGradient>();
    for (const auto& r : records) copy->records.push_back(r->Clone());
    copy->matrix = matrix;
    // These three are not in the saved bytes, so a clone keeps them while a save and load does
    // not.
    copy->spreadBits = spreadBits;
    copy->interpolationBit = interpolationBit;
    copy->focalPoint = focalPoint;
    return copy;
}

void CGradient::AddRecord(std::unique_ptr<CGradientRecord> record) {
    if (record) records.push_back(std::move(record));
}

// ---- fill and line styles ---------------------------------------------------

CByteWriter& CFillStyle::Save(CByteWriter& writer) const {
    // The type decides which fields follow. A type that is neither solid, gradient nor bitmap
    // writes nothing more.
    writer.WriteInt(type);
    if (type == kSolid) {
        color.Save(writer);
    } else if (IsGradient()) {
        gradientMatrix.Save(writer);
        if (gradient) {
            gradient->Save(writer);
        } else {
            // Load reads a gradient for each gradient fill, so a missing one is written as an
            // empty gradient to keep the stream in step.
            CGradient().Save(writer);
        }
    } else if (IsBitmap()) {
        bitmapMatrix.Save(writer);
        // The reference is written even without an image, as -1, because Load expects one here.
        if (bitmap)
            WriteElementRef(writer, bitmap);
        else
            writer.WriteInt16(-1);
    }
    return writer;
}

void CFillStyle::Load(CByteReader& reader) {
    // A style loaded a second time must not keep the gradient or image of its former type.
    gradient.reset();
    bitmap = nullptr;
    type = kNone;
    reader.ReadInt(type);
    if (type == kSolid) {
        color.Load(reader);
    } else if (IsGradient()) {
        gradientMatrix.Load(reader);
        // A new object also gives the spread, interpolation and focal values, which the stream
        // lacks, their initial state.
        gradient = std::make_unique<CGradient>();
        gradient->Load(reader);
    } else if (IsBitmap()) {
        bitmapMatrix.Load(reader);
        bitmap = ReadElementRef(reader);
        // A missing image (reference -1 or an unknown id) leaves a solid fill.
        if (bitmap == nullptr) type = kSolid;
    }
}

std::unique_ptr<CFillStyle> CFillStyle::Clone() const {
    auto copy = std::make_unique<CFillStyle>(type);
    copy->color = color;
    if (gradient) copy->gradient = gradient->Clone();
    copy->gradientMatrix = gradientMatrix;
    // Both styles now point at the same image element; neither owns it.
    copy->bitmap = bitmap;
    copy->bitmapMatrix = bitmapMatrix;
    return copy;
}

// An alpha of 254 already counts. Bitmap fills answer false, whatever their image contains, and so
// does a gradient fill without a gradient.
bool CFillStyle::UsesAlpha() const {
    if (type == kSolid) return color.a != 255;
    if (IsGradient() && gradient)
        for (const auto& r : gradient->records)
            if (r->color.a != 255) return true;
    return false;
}

CByteWriter& CLineStyle::Save(CByteWriter& writer) const {
    color.Save(writer);
    // Only colour and width are stored; caps, joins, the miter limit and the line's fill are not.
    return writer.WriteUInt32(static_cast<std::uint32_t>(width));
}

void CLineStyle::Load(CByteReader& reader) {
    color.Load(reader);
    std::uint32_t w = 0;
    reader.ReadUInt32(w);
    width = static_cast<std::int32_t>(w);
    // The fields the stream lacks go back to fixed values, so a reused style does not mix old
    // settings with the loaded ones.
    capStyle = 1;
    joinStyle = 1;
    miterLimit = 768;
    fill.reset();
    pixelHinting = 0;
    noScale = 0;
}

std::unique_ptr<CLineStyle> CLineStyle::Clone() const {
    auto copy = std::make_unique<CLineStyle>();
    copy->width = width;
    copy->color = color;
    copy->capStyle = capStyle;
    copy->joinStyle = joinStyle;
    copy->miterLimit = miterLimit;
    // The fill is optional and owned by its line style, so the copy needs one of its own.
    if (fill) copy->fill = fill->Clone();
    copy->pixelHinting = pixelHinting;
    copy->noScale = noScale;
    return copy;
}

// ---- records ----------------------------------------------------------------

CByteWriter& CShapeRecord::Save(CByteWriter& writer) const { return writer; }
// The base record has no fields; the shape itself writes and reads the kind in front of each
// record.
void CShapeRecord::Load(CByteReader&) {}

std::unique_ptr<CShapeRecord> CStyleChangeRecord::Clone() const {
    auto copy = std::make_unique<CStyleChangeRecord>();
    copy->hasNewStyles = hasNewStyles;
    copy->hasLineStyle = hasLineStyle;
    copy->hasFillStyle0 = hasFillStyle0;
    copy->hasFillStyle1 = hasFillStyle1;
    copy->hasMoveTo = hasMoveTo;
    copy->moveX = moveX;
    copy->moveY = moveY;
    copy->fillStyle0 = fillStyle0;
    copy->fillStyle1 = fillStyle1;
    copy->lineStyle = lineStyle;
    for (const auto& f : newFillStyles) copy->newFillStyles.push_back(f->Clone());
    for (const auto& l : newLineStyles) copy->newLineStyles.push_back(l->Clone());
    return copy;
}

CByteWriter& CStyleChangeRecord::Save(CByteWriter& writer) const {
    // The flags go out in the same order as the pointer list in Load; reordering one list alone
    // would swap their meanings.
    for (std::int32_t flag : {hasNewStyles, hasLineStyle, hasFillStyle0, hasFillStyle1, hasMoveTo})
        writer.WriteUInt32(static_cast<std::uint32_t>(flag));
    writer.WriteInt(moveX);
    writer.WriteInt(moveY);
    // The indexes, like the move, are written even when their flags are clear, so the part before
    // the style lists is always ten 4-byte values, 40 bytes.
    writer.WriteUInt32(fillStyle0);
    writer.WriteUInt32(fillStyle1);
    writer.WriteUInt32(lineStyle);
    // Both counts are written even when hasNewStyles is 0, since Load reads them without looking
    // at the flag.
    writer.WriteUInt32(static_cast<std::uint32_t>(newFillStyles.size()));
    for (const auto& f : newFillStyles) f->Save(writer);
    writer.WriteUInt32(static_cast<std::uint32_t>(newLineStyles.size()));
    for (const auto& l : newLineStyles) l->Save(writer);
    return writer;
}

void CStyleChangeRecord::Load(CByteReader& reader) {
    std::uint32_t v = 0;
    for (std::int32_t* flag : {&hasNewStyles, &hasLineStyle, &hasFillStyle0, &hasFillStyle1, &hasMoveTo}) {
        reader.ReadUInt32(v);
        *flag = static_cast<std::int32_t>(v);
    }
    reader.ReadInt(moveX);
    reader.ReadInt(moveY);
    reader.ReadUInt32(fillStyle0);
    reader.ReadUInt32(fillStyle1);
    reader.ReadUInt32(lineStyle);
    // Loading replaces the style lists instead of adding to them.
    newFillStyles.clear();
    newLineStyles.clear();
    std::uint32_t count = 0;
    reader.ReadUInt32(count);
    // Checked before reserve, so the allocation follows a count that was compared with the
    // remaining bytes.
    CheckCount(reader, count, kMinFillStyleBytes, "fill styles");
    newFillStyles.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto f = std::make_unique<CFillStyle>();
        f->Load(reader);
        newFillStyles.push_back(std::move(f));
    }
    reader.ReadUInt32(count);
    CheckCount(reader, count, kLineStyleBytes, "line styles");
    newLineStyles.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto l = std::make_unique<CLineStyle>();
        l->Load(reader);
        newLineStyles.push_back(std::move(l));
    }
}

std::unique_ptr<CShapeRecord> CStraightEdgeRecord::Clone() const {
    return std::make_unique<CStraightEdgeRecord>(deltaX, deltaY);
}

CByteWriter& CStraightEdgeRecord::Save(CByteWriter& writer) const {
    writer.WriteInt(deltaX);
    return writer.WriteInt(deltaY);
}

void CStraightEdgeRecord::Load(CByteReader& reader) {
    reader.ReadInt(deltaX);
    reader.ReadInt(deltaY);
}

std::unique_ptr<CShapeRecord> CCurvedEdgeRecord::Clone() const {
    return std::make_unique<CCurvedEdgeRecord>(controlDeltaX, controlDeltaY, anchorDeltaX, anchorDeltaY);
}

// The anchor is stored before the control point, although the constructor and the SWF edge data
// take the control point first. Load uses the same order; changing one side alone would exchange
// the two points and bend each curve differently.
CByteWriter& CCurvedEdgeRecord::Save(CByteWriter& writer) const {
    writer.WriteInt(anchorDeltaX);
    writer.WriteInt(anchorDeltaY);
    writer.WriteInt(controlDeltaX);
    return writer.WriteInt(controlDeltaY);
}

void CCurvedEdgeRecord::Load(CByteReader& reader) {
    reader.ReadInt(anchorDeltaX);
    reader.ReadInt(anchorDeltaY);
    reader.ReadInt(controlDeltaX);
    reader.ReadInt(controlDeltaY);
}
