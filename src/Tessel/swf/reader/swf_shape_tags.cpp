// Shape and morph-shape tags, and the style and shape-record readers that the
// glyphs of fonts share.

#include <algorithm>

#include "Tessel/swf/reader/swf_reader.h"

namespace {

// Fill types are tested by bit, not by equality: 0x10, 0x12 and 0x13 all contain this bit and take
// the gradient branch. The exact value 0x13 is compared afterwards, because it alone carries extra
// focal data.
constexpr std::uint8_t kGradientFill = 0x10;
constexpr std::uint8_t kFocalGradientFill = 0x13;
constexpr std::uint8_t kBitmapFill = 0x40;
// Line-style flag bits of DefineShape4 and DefineMorphShape2.
constexpr std::uint8_t kLineHasFill = 0x08;
constexpr std::uint8_t kLineHasMiter = 0x20;
// Takes the place of the miter field in the dump when a line's flags lack kLineHasMiter. In that
// case the tag holds no such field, so nothing may be read for it.
constexpr unsigned kDefaultMiter = 0x0300;

// State flags of a style-change record.
enum : std::uint32_t {
    // The values match the five bits as GetBits(5) returns them, first bit read highest. For
    // example 00101 is 0x05, a move plus a new FillStyle1.
    kMoveTo = 0x01,
    kFillStyle0 = 0x02,
    kFillStyle1 = 0x04,
    kLineStyle = 0x08,
    kNewStyles = 0x10,
};

const char* Yes(bool b) { return b ? "true" : "false"; }

const char* const kOutOfShape = "Incorrect shape style record, out of the shape tag end.\n\n";

}  // namespace

// A count of 0 to 254 takes one byte. The byte 0xFF is an escape for a 16-bit count, so the bytes
// FF 2C 01 give 300, and 255 itself can only be stored in the long form.
std::uint16_t CSwfReader::ReadStyleCount() {
    std::uint16_t count = m_in.ReadU8();
    if (count == 0xFF) count = m_in.ReadU16();
    return count;
}

// Reads one DefineShape tag in its stored order: id, bounds, style arrays, then records. The
// version must be 1 to 4, since it indexes the tables here less one. It also decides whether
// colours carry alpha and which line-style layout is read.
void CSwfReader::ParseDefineShape(const std::string& prefix, int version) {
    static constexpr std::uint16_t kCodes[] = {kSwfDefineShape, kSwfDefineShape2, kSwfDefineShape3, kSwfDefineShape4};
    const char* p = prefix.c_str();
    const std::uint16_t id = m_in.ReadU16();
    m_currentCharacterId = id;
    // Zero-based number of this shape, used as the node's ordinal and in the generated variable
    // names. The counter must already include this shape: with a count of 3 the name is vct2,
    // while a count of 0 would wrap.
    const unsigned n = static_cast<unsigned>(counters[kShapes] - 1);
    CSwfTagNode* node = AddTagNodeToRoot(id, kCodes[version - 1], static_cast<std::uint16_t>(n));
    // Has to be set before the styles are read, because ParseFillStyle links bitmap fills to
    // m_currentShape.
    m_currentShape = node;
    Print(m_builder, "\n// Create shape, tag id: %u\n", id);
    static constexpr const char* kSuffixes[] = {"", "2", "3", "4"};
    Print(m_dump, "%stagDefineShape%s \ttagid %-5u\n", p, kSuffixes[version - 1], id);
    m_in.ReadRect(node->bounds);
    WriteRect(node->bounds, "");
    if (version == 4) {
        CSwfRectRecord edges;
        m_in.ReadRect(edges);
        WriteRect(edges, "");
        // The flag byte is consumed while the arguments are evaluated, so the cursor moves on even
        // when no dump is attached. Making this call conditional would shift every later read by
        // one byte.
        Print(m_dump, "%sDefineShape4 flags:%d\n", p, m_in.ReadU8());
    }
    Print(m_builder, "\tFDTDefineShape%s* vct%u = new FDTDefineShape%s(rc);\n", kSuffixes[version - 1], n,
          kSuffixes[version - 1]);
    Print(m_builder, "\tU16 tag%uID = vct%u->ID();\n", id, n);
    ParseStyleArrays(prefix, version);
    ParseShapeRecords(prefix, version);
    if (!m_builder || !builderSwitch) return;
    std::string folder;
    // The folder ends up inside a string literal of the generated source, so each backslash is
    // doubled: C:\out is written as C:\\out.
    for (const char c : dumpFolderPath) folder += c == '\\' ? std::string("\\\\") : std::string(1, c);
    Print(m_builder, "\tvct%u->AddShapeRec(new FShapeRecEnd());\n", n);
    Print(m_builder, "\tflashObjects->AddFObj(vct%u);\n", n);
    Print(m_builder, "\tU32 tag%uID = GetShape(flashObjects, \"%s\\\\shape%u.bin\");\n", id, folder.c_str(), n);
}

// Reads the two starting index widths, then records until ParseShapeRecord returns true. The
// widths live in members because a style-change record can replace them midway. The loop ends on
// damaged data too, since a cursor past the tag end or an overrun also returns true.
void CSwfReader::ParseShapeRecords(const std::string& prefix, int version) {
    m_in.Align();
    m_glyphFillBits = static_cast<std::uint16_t>(m_in.GetBits(4));
    m_glyphLineBits = static_cast<std::uint16_t>(m_in.GetBits(4));
    std::int32_t x = 0, y = 0;
    while (!ParseShapeRecord(prefix, x, y, version)) {
    }
}

// Reads the fill styles and then the line styles, both at the start of a shape and again inside a
// style-change record. Styles are numbered from 1, and slot 0 of the generated arrays means no
// style, which is why count + 1 entries are allocated.
void CSwfReader::ParseStyleArrays(const std::string& prefix, int version) {
    const unsigned n = static_cast<unsigned>(counters[kShapes] - 1);
    // The count of a style array with its output lines.
    auto beginArray = [this](const char* kind, const char* array) {
        const unsigned count = ReadStyleCount();
        Print(m_dump, "\tNumber of %s styles \t%u\n", kind, count);
        Print(m_builder, "\tif (!%s) delete %s;\n", array, array);
        Print(m_builder, "\t%s = (U32*)malloc(sizeof(U32)*%d);\n", array, static_cast<int>(count + 1));
        Print(m_builder, "\t%s[0] = 0;\n", array);
        return count;
    };
    // A style that would start past the tag end ends the arrays.
    auto outside = [this] {
        // Checked before each style because a damaged count can claim up to 65535 entries. A
        // cursor exactly at the tag end still passes; the next read then runs over and the
        // following check stops the loop.
        if (m_in.Tell() <= m_tagEnd && !m_in.Overrun()) return false;
        Print(m_dump, "%s", kOutOfShape);
        return true;
    };
    const unsigned fills = beginArray("fill", "fs");
    for (unsigned i = 1; i <= fills; ++i) {
        if (outside()) return;
        ParseFillStyle(prefix, m_in.ReadU8(), version);
    }
    const unsigned lines = beginArray("line", "ls");
    for (unsigned i = 1; i <= lines; ++i) {
        if (outside()) return;
        // Widths are in twips, twentieths of a pixel: a stored 30 is dumped as 1.5, while the
        // builder line gets the raw 30.
        const unsigned width = m_in.ReadU16();
        Print(m_dump, "\tLine style %-5u width %g\n", i, width / 20.0);
        if (version < 4) {
            const std::uint32_t colour = m_in.ReadColor(version == 3);
            WriteColor(colour, version == 3);
            Print(m_dump, "\tLine style %-5u solid color: 0x%08x\n", i, colour);
        } else {
            const std::uint8_t flags1 = m_in.ReadU8();
            const std::uint8_t flags2 = m_in.ReadU8();
            // The miter field sits between the two flag bytes and the fill or colour, so it must
            // be read here, before either of them.
            const unsigned miter = (flags1 & kLineHasMiter) ? m_in.ReadU16() : kDefaultMiter;
            Print(m_dump, "\tLine style %-5u joinType 0x%02x joinParam 0x%04x capType 0x%02x\n", i, flags1, miter,
                  flags2);
            // With this flag a complete fill style stands in place of the RGBA colour. Reading
            // both would lose the position of the next line style.
            if (flags1 & kLineHasFill) {
                ParseFillStyle(prefix, m_in.ReadU8(), version);
            } else {
                const std::uint32_t colour = m_in.ReadColor(true);
                WriteColor(colour, true);
                Print(m_dump, "\tLine style %-5u solid color: 0x%08x\n", i, colour);
            }
        }
        if (version == 1)
            Print(m_builder, "\tls[%u] = vct%u->AddLineStyle(%u, cl);\n", i, n, width);
        else
            Print(m_builder, "\tlsArray->Add(new FLineStyle(%u, cl));\n", width);
    }
    if (version == 1) Print(m_builder, "\tvct%u->FinishStyleArrays();\n", n);
}

// Reads the body of a fill style whose type byte the caller has already taken. Alpha is present in
// colours from version 3 on, so a wrong version misplaces everything after the first colour.
void CSwfReader::ParseFillStyle(const std::string& prefix, std::uint8_t type, int version) {
    const char* p = prefix.c_str();
    const bool alpha = version >= 3;
    if (type & kGradientFill) {
        CSwfMatrixRecord matrix;
        m_in.ReadMatrix(matrix);
        const std::uint8_t gradient = m_in.ReadU8();
        // The low four bits hold the number of colours, at most 15, and the high four are dumped
        // as the flag: 0x42 gives 2 colours and flag 4.
        const unsigned count = gradient & 0x0F;
        Print(m_dump, "%s\tGradient Fill with %u colors and flag %u\n", p, count, static_cast<unsigned>(gradient >> 4));
        Print(m_builder, "\tgrad = new FGradient();\n");
        for (unsigned c = 0; c < count; ++c) {
            if (m_in.Tell() > m_tagEnd || m_in.Overrun()) {
                Print(m_dump, "%s", kOutOfShape);
                return;
            }
            const unsigned ratio = m_in.ReadU8();
            const std::uint32_t colour = m_in.ReadColor(alpha);
            Print(m_dump, "%s\tcolor:%d: at:%d  RGBA:%08x\n", p, c, ratio, colour);
            WriteColor(colour, alpha);
            Print(m_builder, "\tgrad->Add(new FGradRecord(%u, cl));\n", ratio);
        }
        Print(m_dump, "%s\tGradient Matrix:\n", p);
        WriteMatrix(matrix, prefix);
        // The focal offset follows the last colour and is stored only for type 0x13. As an
        // argument of Print it is consumed whether or not a dump is attached.
        if (type == kFocalGradientFill)
            Print(m_dump, "%s\tGradient offset: %d\n", p, static_cast<std::int16_t>(m_in.ReadU16()));
    } else if (type & kBitmapFill) {
        const std::uint16_t id = m_in.ReadU16();
        Print(m_dump, "%s\tBitmap Fill: %04x\n", p, id);
        CSwfMatrixRecord matrix;
        m_in.ReadMatrix(matrix);
        WriteMatrix(matrix, prefix);
        if (id != 0) LinkBitmap(m_currentShape, id);
    } else {
        const std::uint32_t colour = m_in.ReadColor(alpha);
        WriteColor(colour, alpha);
        Print(m_dump, "%s\tSolid Color Fill RGB_HEX %06x\n", p, colour);
    }
}

// Records the use of a bitmap on both sides: its id on the user and, when the bitmap is found, the
// user's id on the bitmap. The reference is kept even if no such node exists.
void CSwfReader::LinkBitmap(CSwfTagNode* user, std::uint16_t bitmapId) {
    if (!user) return;
    user->referencedIds.insert(bitmapId);
    CSwfTagNode* bitmap = m_root->FindById(bitmapId, true);
    // The lookup can return the root container itself, which must not be hung below one of its own
    // nodes.
    if (!bitmap || bitmap == m_root.get()) return;
    bitmap->userIds.insert(user->id);
    // Keeps a shape that uses the same bitmap in several fills from receiving it as a child more
    // than once.
    if (!user->FindById(bitmapId, false)) Link(user, bitmap);
}

// Reads one edge or style-change record and returns true when the shape is finished, either by its
// end record or by running out of the tag. x and y are the pen position in twips, carried between
// calls by the caller; edges add to it and a move replaces it.
bool CSwfReader::ParseShapeRecord(const std::string& prefix, std::int32_t& x, std::int32_t& y, int version) {
    if (m_in.Tell() > m_tagEnd || m_in.Overrun()) {
        Print(m_dump, "Incorrect shape record, out of the shape tag end.\n\n");
        return true;
    }
    const unsigned n = static_cast<unsigned>(counters[kShapes] - 1);
    // Adds through unsigned values so that extreme deltas in damaged data wrap around instead of
    // causing signed overflow, which is undefined.
    auto wrapAdd = [](std::int32_t a, std::int32_t b) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
    };
    if (m_in.GetBits(1)) {
        const bool straight = m_in.GetBits(1) != 0;
        // The width is stored less two, so the four bits 0 to 15 stand for deltas of 2 to 17 bits.
        const int bits = static_cast<int>(m_in.GetBits(4)) + 2;
        if (straight) {
            if (m_in.GetBits(1)) {
                // Each delta is read in a statement of its own, because the order in which
                // function arguments are evaluated is not fixed and x must come first.
                const std::int32_t dx = m_in.GetSBits(bits);
                const std::int32_t dy = m_in.GetSBits(bits);
                x = wrapAdd(x, dx);
                y = wrapAdd(y, dy);
                Print(m_builder, "\tvct%u->AddShapeRec(new FShapeRecEdgeStraight(%li, %li));\n", n, long{dx}, long{dy});
                Print(m_dump, "\tlineto: (%g,%g).\n", x / 20.0, y / 20.0);
            } else {
                // A horizontal or vertical line stores this direction bit and a single delta; the
                // other coordinate stays as it was.
                const bool vertical = m_in.GetBits(1) != 0;
                const std::int32_t d = m_in.GetSBits(bits);
                if (vertical) {
                    y = wrapAdd(y, d);
                    Print(m_builder, "\tvct%u->AddShapeRec(new FShapeRecEdgeStraight(0, %li));\n", n, long{d});
                    Print(m_dump, "\tvlineto: (%g,%g).\n", x / 20.0, y / 20.0);
                } else {
                    x = wrapAdd(x, d);
                    Print(m_builder, "\tvct%u->AddShapeRec(new FShapeRecEdgeStraight(%li, 0));\n", n, long{d});
                    Print(m_dump, "\thlineto: (%g,%g).\n", x / 20.0, y / 20.0);
                }
            }
        } else {
            const std::int32_t cx = m_in.GetSBits(bits);
            const std::int32_t cy = m_in.GetSBits(bits);
            const std::int32_t ax = m_in.GetSBits(bits);
            const std::int32_t ay = m_in.GetSBits(bits);
            // The control point is relative to the pen and the anchor is relative to the control
            // point. From (100,100) with deltas (40,0) and (0,40) the control is (140,100) and the
            // new pen (140,140), dumped as (7,5)(7,7). The builder line gets the deltas unchanged.
            x = wrapAdd(x, cx);
            y = wrapAdd(y, cy);
            Print(m_dump, "\tcurveto: (%g,%g)", x / 20.0, y / 20.0);
            x = wrapAdd(x, ax);
            y = wrapAdd(y, ay);
            Print(m_dump, "(%g,%g)\n", x / 20.0, y / 20.0);
            Print(m_builder, "\tvct%u->AddShapeRec(new FShapeRecEdgeCurved(%li, %li, %li, %li));\n", n, long{cx},
                  long{cy}, long{ax}, long{ay});
        }
        return false;
    }
    // The fields follow in a fixed order whatever the flags: move, FillStyle0, FillStyle1, line
    // style, new styles. Each is present only if its flag is set, and no flags at all marks the
    // end record.
    const std::uint32_t flags = m_in.GetBits(5);
    if (flags == 0) {
        Print(m_dump, "\tEnd of shape.\n\n");
        return true;
    }
    std::int32_t moveX = 0, moveY = 0;
    std::uint32_t fill0 = 0, fill1 = 0, line = 0;
    if (flags & kMoveTo) {
        // Unlike edge widths, this one takes five bits and has nothing added to it.
        const int bits = static_cast<int>(m_in.GetBits(5));
        moveX = m_in.GetSBits(bits);
        moveY = m_in.GetSBits(bits);
        x = moveX;
        y = moveY;
        Print(m_dump, "\n\tmoveto: (%g,%g)\n", x / 20.0, y / 20.0);
    }
    if (flags & kFillStyle0) {
        fill0 = m_in.GetBits(m_glyphFillBits);
        Print(m_dump, "\tFillStyle0: %d (%d bits)\n", static_cast<int>(fill0), m_glyphFillBits);
    }
    if (flags & kFillStyle1) {
        fill1 = m_in.GetBits(m_glyphFillBits);
        Print(m_dump, "\tFillStyle1: %d (%d bits)\n", static_cast<int>(fill1), m_glyphFillBits);
    }
    if (flags & kLineStyle) {
        line = m_in.GetBits(m_glyphLineBits);
        Print(m_dump, "\tLineStyle: %d\n", static_cast<int>(line));
    }
    // Comes last because the indices above are read with the old widths. The new widths follow the
    // new style arrays and apply from the next record on.
    if (flags & kNewStyles) {
        Print(m_dump, "\tFound more Style info\n");
        Print(m_builder, "\tfsArray = new FFillStyleArray();\n");
        Print(m_builder, "\tlsArray = new FLineStyleArray();\n");
        ParseStyleArrays(prefix, version);
        m_glyphFillBits = static_cast<std::uint16_t>(m_in.GetBits(4));
        m_glyphLineBits = static_cast<std::uint16_t>(m_in.GetBits(4));
    }
    const bool newStyles = flags & kNewStyles;
    Print(m_builder,
          "\tvct%u->AddShapeRec(new FShapeRecChange(%s, %s, %s, %s, %s, %li, %li, fs[%u], fs[%u], ls[%u], %s, %s));\n", n,
          Yes(newStyles), Yes(flags & kLineStyle), Yes(flags & kFillStyle1), Yes(flags & kFillStyle0),
          Yes(flags & kMoveTo), long{moveX}, long{moveY}, fill0, fill1, line, newStyles ? "fsArray" : "NULL",
          newStyles ? "lsArray" : "NULL");
    return false;
}

// Reads a morph shape: paired start and end values for bounds and styles, then two separate record
// lists, the start edges and the end edges. Bitmap fills are linked to the local node, so
// m_currentShape is left untouched.
void CSwfReader::ParseDefineMorphShape(const std::string& prefix, int version) {
    const char* p = prefix.c_str();
    const std::uint16_t id = m_in.ReadU16();
    CSwfTagNode* node = AddTagNodeToRoot(id, version == 1 ? kSwfDefineMorphShape : kSwfDefineMorphShape2,
                                         static_cast<std::uint16_t>(counters[kMorphs] - 1));
    Print(m_dump, version == 1 ? "%stagDefineMorphShape: tagid:%d\n" : "%stagDefineMorphShape2: tagid:%d\n", p, id);
    CSwfRectRecord start, end;
    m_in.ReadRect(start);
    m_in.ReadRect(end);
    if (version == 2) {
        CSwfRectRecord edges;
        m_in.ReadRect(edges);
        // The version 2 edge bounds and flag byte are read only to move the cursor past them.
        m_in.ReadRect(edges);
        m_in.ReadU8();
    }
    // The node gets the box that encloses both ends of the morph: x ranges 0 to 100 and 50 to 200
    // give 0 to 200.
    node->bounds = {std::min(start.xmin, end.xmin), std::max(start.xmax, end.xmax), std::min(start.ymin, end.ymin),
                    std::max(start.ymax, end.ymax)};
    const std::uint32_t offset = m_in.ReadU32();
    // The offset counts from the byte after its own field: with the cursor at 40 and an offset of
    // 100, the end edges start at 140. The sum is 64-bit, so a huge offset cannot wrap.
    const std::int64_t endEdges = m_in.Tell() + offset;
    const unsigned fills = ReadStyleCount();
    for (unsigned i = 0; i < fills && m_in.Tell() <= m_tagEnd && !m_in.Overrun(); ++i)
        ParseMorphFillStyle(prefix, m_in.ReadU8(), node);
    const unsigned lines = ReadStyleCount();
    for (unsigned i = 1; i <= lines && m_in.Tell() <= m_tagEnd && !m_in.Overrun(); ++i) {
        // Start width and end width, which are not dumped.
        m_in.ReadU16();
        m_in.ReadU16();
        if (version == 2) {
            const std::uint8_t flags1 = m_in.ReadU8();
            const std::uint8_t flags2 = m_in.ReadU8();
            const unsigned miter = (flags1 & kLineHasMiter) ? m_in.ReadU16() : kDefaultMiter;
            Print(m_dump, "\tLine style %-5u joinType 0x%02x joinParam 0x%04x capType 0x%02x\n", i, flags1, miter,
                  flags2);
            if (flags1 & kLineHasFill) {
                ParseMorphFillStyle(prefix, m_in.ReadU8(), node);
                continue;
            }
        }
        // The start colour and then the end colour, always with alpha, so both lines of the dump
        // carry the same style number.
        for (int k = 0; k < 2; ++k) {
            const std::uint32_t colour = m_in.ReadColor(true);
            Print(m_builder, "\tcl = new FColor(0x%x, 0x%x, 0x%x, 0x%x);\n", (colour >> 16) & 0xFF, (colour >> 8) & 0xFF,
                  colour & 0xFF, colour >> 24);
            Print(m_dump, "\tLine style %-5u solid color: 0x%08x\n", i, colour);
        }
    }
    m_in.Align();
    m_glyphFillBits = static_cast<std::uint16_t>(m_in.GetBits(4));
    m_glyphLineBits = static_cast<std::uint16_t>(m_in.GetBits(4));
    Print(m_dump, "\n\t--- StartShape ---");
    std::int32_t x = 0, y = 0;
    while (!ParseShapeRecord(prefix, x, y, 1)) {
    }
    // The end edges are read only if the start edges finished exactly where the offset points.
    // Otherwise the tag keeps its node, bounds and bitmap links, but the end shape is left out.
    if (m_in.Tell() != endEdges) {
        Print(m_dump, "Bad offset to end shape\n");
        return;
    }
    Print(m_dump, "\t--- EndShape ---");
    // The end edges begin with index widths of their own, which ParseShapeRecords reads again.
    ParseShapeRecords(prefix, 1);
}

// Reads a fill style in which each value is stored for the start and then the end of the morph.
// Only bitmap fills are dumped and linked; gradients and solid colours are stepped over, so the
// sizes skipped here must match the stored layout exactly.
void CSwfReader::ParseMorphFillStyle(const std::string& prefix, std::uint8_t type, CSwfTagNode* node) {
    CSwfMatrixRecord matrix;
    if (type & kGradientFill) {
        m_in.ReadMatrix(matrix);
        m_in.ReadMatrix(matrix);
        const unsigned count = m_in.ReadU8() & 0x0F;
        // Each gradient stop takes 10 bytes, a ratio byte and an RGBA colour for both ends, so 3
        // stops skip 30 bytes.
        m_in.Skip(count * 10);
        // Two 16-bit focal offsets, one for each end.
        if (type == kFocalGradientFill) m_in.Skip(4);
    } else if (type & kBitmapFill) {
        const std::uint16_t id = m_in.ReadU16();
        Print(m_dump, "%s\tBitmap Fill: %04x\n", prefix.c_str(), id);
        m_in.ReadMatrix(matrix);
        WriteMatrix(matrix, prefix);
        m_in.ReadMatrix(matrix);
        WriteMatrix(matrix, prefix);
        if (id != 0) LinkBitmap(node, id);
    } else {
        // Two RGBA colours of four bytes each.
        m_in.Skip(8);
    }
}
