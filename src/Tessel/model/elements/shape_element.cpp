/*
 * Stores, copies and parses vector shapes and the start and end pairs of shape tweens. Save and
 * Load mirror each other over a stream in which a count precedes each list. ReadSwf works on the
 * raw tag bytes instead, moving one shared read position through bounds, fill pairs, line pairs
 * and two bit-packed edge lists. PatchBitmapIds walks those bytes a second time as far as the
 * fills, so a change to the layout that ReadFillPair reads has to be made there too.
 */
#include "Tessel/model/elements/shape_element.h"

#include <algorithm>

#include "Tessel/core/values/byte_stream.h"
#include "Tessel/model/elements/library.h"
#include "Tessel/model/elements/load_checks.h"
#include "Tessel/model/elements/serialize_context.h"

namespace {

// Lower bounds on stored sizes: a fill style may be its 4-byte type alone, a line style is a
// colour and a width, and a record has at least its kind.
constexpr std::size_t kMinFillStyleBytes = 4;
constexpr std::size_t kLineStyleBytes = 8;
constexpr std::size_t kMinRecordBytes = 4;

// Keeps the order in which elements are first met; null is skipped.
void AddOnce(std::vector<CElement*>& list, CElement* element) {
    if (element && std::find(list.begin(), list.end(), element) == list.end()) list.push_back(element);
}

void CollectImages(const std::vector<std::unique_ptr<CFillStyle>>& fills, std::vector<CElement*>& list) {
    for (const auto& f : fills)
        if (f->IsBitmap()) AddOnce(list, f->bitmap);
}

// The image element of the context library with the id, or null.
CElement* FindImage(std::uint16_t id) {
    CSerializeContext* context = CSerializeContext::Instance();
    if (!context || !context->GetCurrentLibrary()) return nullptr;
    CElement* e = context->GetCurrentLibrary()->FindByCharacterId(id);
    // An id that belongs to another kind of element counts as missing, so a bitmap fill never
    // receives a non-image here.
    return e && e->typeCode == ElementType::kImage ? e : nullptr;
}

// The smallest rectangle around both: {10, 10, 50, 40} and {0, 20, 30, 60} give {0, 10, 50, 60}.
// An all-zero rectangle is not skipped; it pulls the origin in.
CElementRect Union(const CElementRect& a, const CElementRect& b) {
    return CElementRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                        std::max(a.bottom, b.bottom)};
}

}  // namespace

// ---- shapes -------------------------------------------------------------------

CShapeElement::CShapeElement() {
    typeCode = ElementType::kShape;
    CSerializeContext::StampElement(this);
}

CShapeElement::~CShapeElement() { Clear(); }

CByteWriter& CShapeElement::Save(CByteWriter& writer) const {
    CElement::Save(writer);
    writer.WriteUInt32(static_cast<std::uint32_t>(fillStyles.size()));
    for (const auto& f : fillStyles) f->Save(writer);
    writer.WriteUInt32(static_cast<std::uint32_t>(lineStyles.size()));
    for (const auto& l : lineStyles) l->Save(writer);
    writer.WriteUInt32(static_cast<std::uint32_t>(records.size()));
    for (const auto& r : records) {
        // The kind goes first because Load must know which class to create before it can read the
        // fields.
        writer.WriteUInt32(static_cast<std::uint32_t>(r->kind));
        r->Save(writer);
    }
    return writer.WriteBool(isMorphPart);
}

void CShapeElement::Load(CByteReader& reader) {
    CElement::Load(reader);
    // Loading replaces the contents; without this the loaded entries would be added behind the old
    // ones.
    Clear();
    std::uint32_t count = 0;
    reader.ReadUInt32(count);
    // The count comes from the stream, so it is checked against the bytes left before reserve
    // allocates for it.
    CheckCount(reader, count, kMinFillStyleBytes, "fill styles");
    fillStyles.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto f = std::make_unique<CFillStyle>();
        f->Load(reader);
        fillStyles.push_back(std::move(f));
    }
    reader.ReadUInt32(count);
    CheckCount(reader, count, kLineStyleBytes, "line styles");
    lineStyles.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto l = std::make_unique<CLineStyle>();
        l->Load(reader);
        lineStyles.push_back(std::move(l));
    }
    reader.ReadUInt32(count);
    CheckCount(reader, count, kMinRecordBytes, "shape records");
    records.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::int32_t kind = 0;
        reader.ReadInt(kind);
        std::unique_ptr<CShapeRecord> record;
        if (kind == CShapeRecord::kStyleChange)
            record = std::make_unique<CStyleChangeRecord>();
        else if (kind == CShapeRecord::kStraightEdge)
            record = std::make_unique<CStraightEdgeRecord>();
        else if (kind == CShapeRecord::kCurvedEdge)
            record = std::make_unique<CCurvedEdgeRecord>();
        else
            break;  // an unknown kind ends the list
        // The kind is already consumed, so the record's Load starts at its first own field.
        record->Load(reader);
        records.push_back(std::move(record));
    }
    reader.ReadBool(isMorphPart);
}

int CShapeElement::CopyTo(CElement* target) const {
    auto* shape = dynamic_cast<CShapeElement*>(target);
    if (!shape) return -1;
    // Copying onto itself must stop here: the loops below would append to the very vectors they
    // iterate over.
    if (shape == this) return 1;
    if (CElement::CopyTo(shape) != 1) return -1;
    // Entries already in the target stay in front and the copied records' style indexes are not
    // shifted, so a caller that wants an exact copy passes an empty shape or clears it first.
    for (const auto& f : fillStyles) shape->fillStyles.push_back(f->Clone());
    for (const auto& l : lineStyles) shape->lineStyles.push_back(l->Clone());
    for (const auto& r : records) shape->records.push_back(r->Clone());
    shape->isMorphPart = isMorphPart;
    return 1;
}

// The new shape's tables are empty, so the appending CopyTo gives an exact copy. If it fails, the
// new shape is freed and the result is null.
std::unique_ptr<CElement> CShapeElement::Clone() const {
    auto copy = std::make_unique<CShapeElement>();
    if (CopyTo(copy.get()) != 1) return nullptr;
    return copy;
}

void CShapeElement::CollectUsedElements(std::vector<CElement*>& list) const {
    CollectImages(fillStyles, list);
    // The static_cast relies on kind matching the record's real class.
    for (const auto& r : records)
        if (r->kind == CShapeRecord::kStyleChange)
            CollectImages(static_cast<const CStyleChangeRecord&>(*r).newFillStyles, list);
}

// Tests go from the highest answer down. An opaque shape whose record brings new opaque styles
// gives 2; if one of those styles had alpha 128 it would give 3, which is why the loop goes on
// after the first new styles.
int CShapeElement::GetDefineShapeVersion() const {
    if (isMorphPart) return 3;
    auto anyAlpha = [](const auto& fills, const auto& lines) {
        return std::any_of(fills.begin(), fills.end(), [](const auto& f) { return f->UsesAlpha(); }) ||
               std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l->UsesAlpha(); });
    };
    if (anyAlpha(fillStyles, lineStyles)) return 3;
    bool newStyles = false;
    for (const auto& r : records) {
        if (r->kind != CShapeRecord::kStyleChange) continue;
        const auto& change = static_cast<const CStyleChangeRecord&>(*r);
        // Styles left in a record whose flag is clear do not count.
        if (!change.hasNewStyles) continue;
        newStyles = true;
        if (anyAlpha(change.newFillStyles, change.newLineStyles)) return 3;
    }
    return newStyles ? 2 : 1;
}

void CShapeElement::ClearFillStyles() { fillStyles.clear(); }

// Leaves isMorphPart and the bounds alone, so the halves of a morph shape stay marked when ReadSwf
// empties them. Images that fills point at are not destroyed.
void CShapeElement::Clear() {
    fillStyles.clear();
    lineStyles.clear();
    records.clear();
}

// Dropping null here lets the loops over records dereference each entry without a check.
void CShapeElement::AddRecord(std::unique_ptr<CShapeRecord> record) {
    if (record) records.push_back(std::move(record));
}

// ---- morph shapes ---------------------------------------------------------------

CMorphShapeElement::CMorphShapeElement()
    : startShape(std::make_unique<CShapeElement>()), endShape(std::make_unique<CShapeElement>()) {
    // Both shapes exist from construction on, so the other methods use them without a null check.
    typeCode = ElementType::kMorphShape;
    CSerializeContext::StampElement(this);
    // Makes GetDefineShapeVersion answer 3 for each half whatever its styles are.
    startShape->isMorphPart = true;
    endShape->isMorphPart = true;
}

CMorphShapeElement::~CMorphShapeElement() = default;

CByteWriter& CMorphShapeElement::Save(CByteWriter& writer) const {
    CElement::Save(writer);
    startShape->Save(writer);
    return endShape->Save(writer);
}

void CMorphShapeElement::Load(CByteReader& reader) {
    CElement::Load(reader);
    startShape->Load(reader);
    endShape->Load(reader);
}

int CMorphShapeElement::CopyTo(CElement* target) const {
    auto* morph = dynamic_cast<CMorphShapeElement*>(target);
    if (!morph) return -1;
    if (morph == this) return 1;
    if (CElement::CopyTo(morph) != 1) return -1;
    // The shape's CopyTo appends, so both halves are emptied first. A failure after this point
    // leaves the target changed.
    morph->startShape->Clear();
    morph->endShape->Clear();
    if (startShape->CopyTo(morph->startShape.get()) != 1 || endShape->CopyTo(morph->endShape.get()) != 1) return -1;
    morph->morphVersion = morphVersion;
    return 1;
}

std::unique_ptr<CElement> CMorphShapeElement::Clone() const {
    auto copy = std::make_unique<CMorphShapeElement>();
    if (CopyTo(copy.get()) != 1) return nullptr;
    return copy;
}

// ReadFillPair gives both sides of a bitmap fill the same image, so the start shape's fills are
// enough.
void CMorphShapeElement::CollectUsedElements(std::vector<CElement*>& list) const {
    CollectImages(startShape->fillStyles, list);
}

// The tag stores each start value next to its end value, so both styles are built together and
// have the same kind. Bit 0x10 of the type selects a gradient, 0x40 a bitmap, and anything else is
// read as two solid colours; each branch sets both pointers.
void CMorphShapeElement::ReadFillPair(std::unique_ptr<CFillStyle>& start, std::unique_ptr<CFillStyle>& end) {
    const std::uint8_t type = ReadU8();
    if (type & 0x10) {
        // 0x12 and 0x13 both become radial; the focal points read further down are what sets 0x13
        // apart.
        const std::int32_t kind = type == 0x10 ? CFillStyle::kLinearGradient : CFillStyle::kRadialGradient;
        start = std::make_unique<CFillStyle>(kind);
        end = std::make_unique<CFillStyle>(kind);
        start->gradient = std::make_unique<CGradient>();
        end->gradient = std::make_unique<CGradient>();
        ReadMatrix(start->gradientMatrix);
        ReadMatrix(end->gradientMatrix);
        // The matrix is held twice because the fill style and its gradient each save their own
        // copy.
        start->gradient->matrix = start->gradientMatrix;
        end->gradient->matrix = end->gradientMatrix;
        // One byte serves both gradients: the low four bits count the stops, bit 4 is the
        // interpolation bit and the bits above it are the spread bits. For 0x53 that gives 3
        // stops, interpolationBit 1 and spreadBits 4.
        const std::uint8_t g = ReadU8();
        for (CGradient* gradient : {start->gradient.get(), end->gradient.get()}) {
            gradient->spreadBits = static_cast<std::uint8_t>((g >> 4) & 0x0E);
            gradient->interpolationBit = static_cast<std::uint8_t>((g >> 4) & 1);
        }
        for (int i = 0; i < (g & 0x0F); ++i) {
            auto a = std::make_unique<CGradientRecord>();
            a->ratio = ReadU8();
            ReadRGB(a->color, true);
            auto b = std::make_unique<CGradientRecord>();
            b->ratio = ReadU8();
            ReadRGB(b->color, true);
            start->gradient->AddRecord(std::move(a));
            end->gradient->AddRecord(std::move(b));
        }
        // Focal points are stored for this type alone; reading them for another would consume the
        // next fill's bytes.
        if (type == 0x13) {
            start->gradient->focalPoint = ReadU16();
            end->gradient->focalPoint = ReadU16();
        }
    } else if (type & 0x40) {
        // The low bits of the type are not kept: 0x40 to 0x43 all become kTiledBitmap.
        const std::uint16_t id = ReadU16();
        CElement* image = FindImage(id);
        if (image) {
            start = std::make_unique<CFillStyle>(CFillStyle::kTiledBitmap);
            end = std::make_unique<CFillStyle>(CFillStyle::kTiledBitmap);
            start->bitmap = end->bitmap = image;
        } else {
            // A missing image shows as solid red.
            start = std::make_unique<CFillStyle>(CFillStyle::kSolid);
            end = std::make_unique<CFillStyle>(CFillStyle::kSolid);
            start->color = end->color = CRGBA(255, 0, 0, 255);
        }
        // Read even when the image is missing, since the next fill starts after both matrices.
        ReadMatrix(start->bitmapMatrix);
        ReadMatrix(end->bitmapMatrix);
    } else {
        start = std::make_unique<CFillStyle>(CFillStyle::kSolid);
        end = std::make_unique<CFillStyle>(CFillStyle::kSolid);
        ReadRGB(start->color, true);
        ReadRGB(end->color, true);
    }
}

// Appends the records of one bit-packed edge list to the shape until the end record. Records are
// not byte-aligned, so each GetBits call must take exactly the width the format gives, or
// everything after it is misread.
void CMorphShapeElement::ReadEdges(CShapeElement& shape) {
    ResetBits();
    // These two widths hold for the whole list and size each fill and line index in it.
    const int fillBits = static_cast<int>(GetBits(4));
    const int lineBits = static_cast<int>(GetBits(4));
    for (;;) {
        if (GetBits(1) == 0) {
            const std::uint32_t flags = GetBits(5);
            if (flags == 0) break;  // end record (also where the data runs out)
            auto change = std::make_unique<CStyleChangeRecord>();
            // The fields are stored in the order of these tests, which must not be swapped: flags
            // 0x05 mean a move followed by fillStyle1.
            if (flags & 0x01) {
                const int n = static_cast<int>(GetBits(5));
                change->hasMoveTo = 1;
                change->moveX = GetSBits(n);
                change->moveY = GetSBits(n);
            }
            if (flags & 0x02) {
                change->hasFillStyle0 = 1;
                change->fillStyle0 = GetBits(fillBits);
            }
            if (flags & 0x04) {
                change->hasFillStyle1 = 1;
                change->fillStyle1 = GetBits(fillBits);
            }
            if (flags & 0x08) {
                change->hasLineStyle = 1;
                change->lineStyle = GetBits(lineBits);
            }
            shape.AddRecord(std::move(change));
        } else if (GetBits(1) == 1) {
            // The width is stored less 2, so bits 0011 give n = 5. A following 1 means both deltas
            // are present; otherwise one more bit chooses a vertical (1) or horizontal (0) line,
            // and the other delta keeps its initial value.
            const int n = static_cast<int>(GetBits(4)) + 2;
            auto edge = std::make_unique<CStraightEdgeRecord>();
            if (GetBits(1) == 1) {
                edge->deltaX = GetSBits(n);
                edge->deltaY = GetSBits(n);
            } else if (GetBits(1) == 1) {
                edge->deltaY = GetSBits(n);
            } else {
                edge->deltaX = GetSBits(n);
            }
            shape.AddRecord(std::move(edge));
        } else {
            // One width serves all four deltas, control point before anchor.
            const int n = static_cast<int>(GetBits(4)) + 2;
            auto edge = std::make_unique<CCurvedEdgeRecord>();
            edge->controlDeltaX = GetSBits(n);
            edge->controlDeltaY = GetSBits(n);
            edge->anchorDeltaX = GetSBits(n);
            edge->anchorDeltaY = GetSBits(n);
            shape.AddRecord(std::move(edge));
        }
        // Every record takes at least 6 bits; stop once the data is spent.
        if (position > rawDataLength) break;
    }
}

void CMorphShapeElement::ReadSwf() {
    startShape->Clear();
    endShape->Clear();
    position = 0;
    ResetBits();
    ReadRect(startShape->bounds);
    ReadRect(endShape->bounds);
    // Covers both ends of the tween.
    bounds = Union(startShape->bounds, endShape->bounds);
    // The second version adds two edge rectangles and a flag byte; they are read just to get past
    // them.
    if (morphVersion == 2) {
        CElementRect edgeBounds;
        ReadRect(edgeBounds);
        ReadRect(edgeBounds);
        ReadU8();
    }
    const std::uint32_t offset = ReadU32();
    // The offset counts from the byte after its own field: with the position at 40, an offset of
    // 300 puts the end edges at 340. The sum is 64 bits wide because a damaged offset can reach
    // 4294967295.
    const std::int64_t endEdges = std::int64_t{position} + offset;

    // 0xFF announces a 16-bit count: the bytes FF 2C 01 mean 300.
    auto readCount = [this] {
        std::uint32_t n = ReadU8();
        if (n == 0xFF) n = ReadU16();
        return n;
    };
    const std::uint32_t fillCount = readCount();
    // Reads past the end give zeros, so without the position test a damaged count would add
    // thousands of empty fills.
    for (std::uint32_t i = 0; i < fillCount && position < rawDataLength; ++i) {
        std::unique_ptr<CFillStyle> start, end;
        ReadFillPair(start, end);
        // Both lists grow together, so an index names the same fill in each; PatchBitmapIds
        // depends on this too.
        startShape->fillStyles.push_back(std::move(start));
        endShape->fillStyles.push_back(std::move(end));
    }
    const std::uint32_t lineCount = readCount();
    for (std::uint32_t i = 0; i < lineCount && position < rawDataLength; ++i) {
        auto start = std::make_unique<CLineStyle>();
        auto end = std::make_unique<CLineStyle>();
        start->width = ReadU16();
        end->width = ReadU16();
        if (morphVersion == 2) {
            const std::uint8_t f = ReadU8();
            const std::uint8_t e = ReadU8();
            // The limit is present just when this bit is set, as it is for join value 2, and
            // precedes the colours or fill.
            if (f & 0x20) start->miterLimit = end->miterLimit = ReadU16();
            if (f & 0x08) {
                ReadFillPair(start->fill, end->fill);
            } else {
                ReadRGB(start->color, true);
                ReadRGB(end->color, true);
            }
            // Caps and joins are renumbered. The tag's round, none and square caps (0, 1, 2)
            // become 1, 0, 2, and its round, bevel and miter joins (0, 1, 2) become 1, 2, 0; other
            // values fall back to 1.
            const std::uint8_t cap = e == 1 ? 0 : e == 2 ? 2 : 1;
            // For f = 0x25, j is 2, so join is 0, pixelHinting is 1 and noScale is 2.
            const int j = (f >> 4) & 3;
            const std::uint8_t join = j == 1 ? 2 : j == 2 ? 0 : 1;
            for (CLineStyle* l : {start.get(), end.get()}) {
                l->capStyle = cap;
                l->joinStyle = join;
                l->pixelHinting = f & 1;
                l->noScale = (f >> 1) & 3;
            }
        } else {
            ReadRGB(start->color, true);
            ReadRGB(end->color, true);
        }
        startShape->lineStyles.push_back(std::move(start));
        endShape->lineStyles.push_back(std::move(end));
    }
    ReadEdges(*startShape);
    // The end edges are found by the offset, wherever the start edges stopped. An offset beyond
    // the data lands on its end, where the zeros read as an end record and the shape gets no
    // edges.
    position = static_cast<std::int32_t>(std::clamp<std::int64_t>(endEdges, 0, rawDataLength));
    ReadEdges(*endShape);
}

void CMorphShapeElement::PatchBitmapIds() {
    std::vector<CElement*> images;
    CollectUsedElements(images);
    if (images.empty() || !rawData) return;
    position = 0;
    ResetBits();
    // Values go into throwaway variables; the reads matter for moving the position.
    CElementRect skip;
    ReadRect(skip);
    ReadRect(skip);
    if (morphVersion == 2) {
        ReadRect(skip);
        ReadRect(skip);
        ReadU8();
    }
    // The edge offset stays valid because ids are overwritten in place and no size changes.
    ReadU32();
    std::uint32_t count = ReadU8();
    if (count == 0xFF) count = ReadU16();
    CMatrix m;
    CRGBA c;
    for (std::uint32_t i = 0; i < count && position < rawDataLength; ++i) {
        const std::uint8_t type = ReadU8();
        if (type & 0x10) {
            ReadMatrix(m);
            ReadMatrix(m);
            const int stops = ReadU8() & 0x0F;
            for (int s = 0; s < stops; ++s) {
                ReadU8();
                ReadRGB(c, true);
                ReadU8();
                ReadRGB(c, true);
            }
            if (type == 0x13) {
                ReadU16();
                ReadU16();
            }
        } else if (type & 0x40) {
            // Fills are matched by index. One without an image, such as the red substitute, keeps
            // the id already in the bytes.
            const CFillStyle* fill = i < startShape->fillStyles.size() ? startShape->fillStyles[i].get() : nullptr;
            if (fill && fill->bitmap && position >= 0 && position + 2 <= rawDataLength) {
                // Low byte first: id 300 is written as 2C 01.
                rawData[position] = static_cast<std::uint8_t>(fill->bitmap->characterId);
                rawData[position + 1] = static_cast<std::uint8_t>(fill->bitmap->characterId >> 8);
            }
            // The direct write did not move the position, so this steps over the id.
            ReadU16();
            ReadMatrix(m);
            ReadMatrix(m);
        } else {
            ReadRGB(c, true);
            ReadRGB(c, true);
        }
    }
}
