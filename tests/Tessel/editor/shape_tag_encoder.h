/*
 * Encode turns a Shape into the bytes of a tag, and Describe goes the other way, from a stage
 * outline to a Shape. Encode picks a version from the tag code and hands the shape to an Encoder,
 * which sends its fields through one BitWriter and puts the header in front once the length is
 * known. The encoder carries the bit widths of the style indices from the last style list written
 * to the records after it, so styles and records must go out in order.
 */
#pragma once
// Test helper: writes shape tags from a plain description of their records,
// always choosing the smallest field sizes, and reads an outline back into
// the same description, so that a walked outline can be written again and
// compared byte for byte with the tag it came from.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Tessel/editor/outline_styles.h"
#include "Tessel/editor/stage_model.h"

namespace shape_tag {

// Which fields count depends on type: gradients use matrix and stops, bitmaps use bitmapId and
// matrix, and the rest use color. The defaults describe an opaque black solid.
struct Fill {
    uint8_t type = 0;  // 0 solid, 0x10 linear, 0x12 radial, 0x40..0x43 bitmap
    uint32_t color = 0xFF000000u;
    CAffineMatrix matrix;
    std::vector<CRenderGradientStop> stops;
    uint16_t bitmapId = 0;
};

struct Line {
    uint16_t width = 20;
    uint32_t color = 0xFF000000u;
};

enum Kind { kEnd = 0, kStyle = 1, kLine = 2, kCurve = 3 };

// One flat struct serves all kinds. For a style change, a position, index or list is written only
// when its bit in flags is set, so a value without its flag is dropped. Style indices count from
// 1, and 0 means no style.
struct Record {
    Kind kind = kEnd;
    uint32_t flags = 0;  // style change: 1 move, 2 fill0, 4 fill1, 8 line, 16 new styles
    int32_t x = 0, y = 0;
    uint32_t fill0 = 0, fill1 = 0, line = 0;
    std::vector<Fill> fills;
    std::vector<Line> lines;
    int32_t dx = 0, dy = 0, adx = 0, ady = 0;  // line: dx, dy; curve: control dx, dy, anchor dx, dy
};

struct Shape {
    int code = 32;
    uint16_t id = 1;
    int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    std::vector<Fill> fills;
    std::vector<Line> lines;
    std::vector<Record> records;  // without the end record
    // Forces the header with the separate 32-bit length even for a body short enough for the
    // compact one.
    bool longHeader = false;
};

// Packs fields from the highest bit down. Between calls used stays in 0 to 7, and bits still
// waiting in acc are missing from bytes until Align pushes them out.
class BitWriter {
public:
    // Writes the low n bits of value, so a negative number cast to unsigned goes out in two's
    // complement. With n of 0 nothing is written.
    void Bits(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            acc = static_cast<uint8_t>((acc << 1) | ((value >> i) & 1u));
            if (++used == 8) Flush();
        }
    }
    // Pads the open byte with zero bits on the right: after the three bits 101 it stores 0xA0. On
    // a byte boundary it adds nothing.
    void Align() {
        if (used > 0) {
            acc = static_cast<uint8_t>(acc << (8 - used));
            Flush();
        }
    }
    void U8(uint32_t v) {
        Align();
        bytes.push_back(static_cast<uint8_t>(v));
    }
    void U16(uint32_t v) {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    std::vector<uint8_t> bytes;

private:
    void Flush() {
        bytes.push_back(acc);
        acc = 0;
        used = 0;
    }
    uint8_t acc = 0;
    int used = 0;
};

// Counts the sign bit, so 0 and -1 take 1 bit, 1 takes 2, 127 takes 8 and 128 takes 9.
inline int SignedBits(int32_t v) {
    int n = 1;
    while (n < 32 && !(v >= -(int64_t{1} << (n - 1)) && v < (int64_t{1} << (n - 1)))) ++n;
    return n;
}

// 0 takes no bits, 3 takes 2 and 4 takes 3. The test on n comes first because shifting a 32-bit
// value by 32 is undefined.
inline int UnsignedBits(uint32_t v) {
    int n = 0;
    while (n < 32 && (v >> n) != 0) ++n;
    return n;
}

// Good for one tag: the writer is not emptied between calls, so a second Tag would append to the
// first body.
class Encoder {
public:
    explicit Encoder(int version) : version(version) {}

    std::vector<uint8_t> Tag(const Shape& s) {
        w.U16(s.id);
        w.Align();
        // The four bounds share one width, so the widest of them decides it.
        const int n = std::max({SignedBits(s.xmin), SignedBits(s.xmax), SignedBits(s.ymin), SignedBits(s.ymax)});
        w.Bits(static_cast<uint32_t>(n), 5);
        for (int32_t v : {s.xmin, s.xmax, s.ymin, s.ymax}) w.Bits(static_cast<uint32_t>(v), n);
        Styles(s.fills, s.lines);
        for (const Record& r : s.records) RecordBits(r);
        // Six zero bits are a style change with no flags, which is how a reader recognises the end
        // of the records.
        w.Bits(0, 6);  // end record
        w.Align();
        std::vector<uint8_t> out;
        const size_t length = w.bytes.size();
        // 63 in the low six bits announces a separate length, so the compact form stops at 62.
        // Code 32 with 40 bytes gives 32 x 64 + 40 = 0x0828, stored as 28 08.
        if (length < 63 && !s.longHeader) {
            const uint32_t header = (static_cast<uint32_t>(s.code) << 6) | static_cast<uint32_t>(length);
            out = {static_cast<uint8_t>(header), static_cast<uint8_t>(header >> 8)};
        } else {
            const uint32_t header = (static_cast<uint32_t>(s.code) << 6) | 63u;
            out = {static_cast<uint8_t>(header), static_cast<uint8_t>(header >> 8)};
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(length >> (8 * i)));
        }
        out.insert(out.end(), w.bytes.begin(), w.bytes.end());
        return out;
    }

private:
    void Color(uint32_t argb) {
        w.U8((argb >> 16) & 0xFF);
        w.U8((argb >> 8) & 0xFF);
        w.U8(argb & 0xFF);
        if (version == 3) w.U8(argb >> 24);
    }

    // 0xFF is the mark for a 16-bit count, so 254 still fits in one byte while 255 is written as
    // FF FF 00.
    void Count(size_t n) {
        if (n < 0xFF) {
            w.U8(static_cast<uint32_t>(n));
        } else {
            w.U8(0xFF);
            w.U16(static_cast<uint32_t>(n));
        }
    }

    // 16.16 fixed point, rounded to nearest: 1.5 becomes 98304.
    static int32_t Fixed(float v) { return static_cast<int32_t>(std::lround(static_cast<double>(v) * 65536.0)); }

    // Scale and rotation are left out when they change nothing, but the translation width is
    // always present. An identity matrix is therefore two clear flags and a zero width, seven bits
    // padded to a single zero byte.
    void Matrix(const CAffineMatrix& m) {
        w.Align();
        const bool scale = m.a != 1.0f || m.d != 1.0f;
        w.Bits(scale, 1);
        if (scale) {
            const int n = std::max(SignedBits(Fixed(m.a)), SignedBits(Fixed(m.d)));
            w.Bits(static_cast<uint32_t>(n), 5);
            w.Bits(static_cast<uint32_t>(Fixed(m.a)), n);
            w.Bits(static_cast<uint32_t>(Fixed(m.d)), n);
        }
        const bool rotate = m.b != 0.0f || m.c != 0.0f;
        w.Bits(rotate, 1);
        if (rotate) {
            const int n = std::max(SignedBits(Fixed(m.b)), SignedBits(Fixed(m.c)));
            w.Bits(static_cast<uint32_t>(n), 5);
            w.Bits(static_cast<uint32_t>(Fixed(m.b)), n);
            w.Bits(static_cast<uint32_t>(Fixed(m.c)), n);
        }
        const int n = (m.tx == 0 && m.ty == 0) ? 0 : std::max(SignedBits(m.tx), SignedBits(m.ty));
        w.Bits(static_cast<uint32_t>(n), 5);
        w.Bits(static_cast<uint32_t>(m.tx), n);
        w.Bits(static_cast<uint32_t>(m.ty), n);
        w.Align();
    }

    void Styles(const std::vector<Fill>& fills, const std::vector<Line>& lines) {
        Count(fills.size());
        for (const Fill& f : fills) {
            w.U8(f.type);
            if (f.type & 0x10) {
                Matrix(f.matrix);
                w.U8(static_cast<uint32_t>(f.stops.size()));
                for (const CRenderGradientStop& s : f.stops) {
                    w.U8(s.ratio);
                    Color(s.color);
                }
            } else if (f.type & 0x40) {
                w.U16(f.bitmapId);
                Matrix(f.matrix);
            } else {
                Color(f.color);
            }
        }
        Count(lines.size());
        for (const Line& l : lines) {
            w.U16(l.width);
            Color(l.color);
        }
        // An index runs from 0 for no style up to the count, so three fills need 2 bits and an
        // empty list needs none. Records that follow are written with these widths until another
        // style list replaces them.
        fillBits = UnsignedBits(static_cast<uint32_t>(fills.size()));
        lineBits = UnsignedBits(static_cast<uint32_t>(lines.size()));
        w.Align();
        w.Bits(static_cast<uint32_t>(fillBits), 4);
        w.Bits(static_cast<uint32_t>(lineBits), 4);
    }

    void RecordBits(const Record& r) {
        if (r.kind == kStyle) {
            w.Bits(0, 1);
            w.Bits(r.flags, 5);
            if (r.flags & 1) {
                const int n = std::max(SignedBits(r.x), SignedBits(r.y));
                w.Bits(static_cast<uint32_t>(n), 5);
                w.Bits(static_cast<uint32_t>(r.x), n);
                w.Bits(static_cast<uint32_t>(r.y), n);
            }
            // The indices must go out before the new lists at the end of this record, since Styles
            // changes the widths and these indices still belong to the earlier lists.
            if (r.flags & 2) w.Bits(r.fill0, fillBits);
            if (r.flags & 4) w.Bits(r.fill1, fillBits);
            if (r.flags & 8) w.Bits(r.line, lineBits);
            if (r.flags & 16) Styles(r.fills, r.lines);
        } else if (r.kind == kLine) {
            w.Bits(1, 1);
            w.Bits(1, 1);
            // The width is stored less 2 in four bits, so it cannot be below 2. An edge of 100, 0
            // needs 8 bits and stores 6.
            const int n = std::max({2, SignedBits(r.dx), SignedBits(r.dy)});
            w.Bits(static_cast<uint32_t>(n - 2), 4);
            const bool general = r.dx != 0 && r.dy != 0;
            w.Bits(general, 1);
            if (general) {
                w.Bits(static_cast<uint32_t>(r.dx), n);
                w.Bits(static_cast<uint32_t>(r.dy), n);
            } else {
                // An edge along one axis stores a single delta. One of zero length has dx 0 too
                // and is written as vertical.
                const bool vertical = r.dx == 0;
                w.Bits(vertical, 1);
                w.Bits(static_cast<uint32_t>(vertical ? r.dy : r.dx), n);
            }
        } else if (r.kind == kCurve) {
            w.Bits(1, 1);
            w.Bits(0, 1);
            const int n = std::max({2, SignedBits(r.dx), SignedBits(r.dy), SignedBits(r.adx), SignedBits(r.ady)});
            w.Bits(static_cast<uint32_t>(n - 2), 4);
            for (int32_t v : {r.dx, r.dy, r.adx, r.ady}) w.Bits(static_cast<uint32_t>(v), n);
        }
    }

    int version;
    BitWriter w;
    int fillBits = 0;
    int lineBits = 0;
};

inline std::vector<uint8_t> Encode(const Shape& s) {
    const int version = s.code == 32 ? 3 : s.code == 22 ? 2 : 1;
    return Encoder(version).Tag(s);
}

// A null fill or a type without a case here comes back as the default solid, which keeps the later
// fills at their index.
inline Fill FillOf(const CRenderFill* f) {
    Fill out;
    if (!f) return out;
    switch (f->GetFillType()) {
        case kRenderFillLinearGradient:
        case kRenderFillRadialGradient: {
            const auto* g = static_cast<const CRenderGradientFill*>(f);
            out.type = f->GetFillType() == kRenderFillRadialGradient ? 0x12 : 0x10;
            out.matrix = g->GetMatrix();
            out.stops = g->GetStops();
            break;
        }
        case kRenderFillSolid:
            out.color = static_cast<const CRenderSolidFill*>(f)->GetColor().GetARGB();
            break;
        default:
            break;
    }
    return out;
}

inline void StylesOf(const COutlineGroup& g, std::vector<Fill>& fills, std::vector<Line>& lines) {
    for (int i = 1; i <= g.fillStyles.GetCount(); ++i) fills.push_back(FillOf(g.fillStyles.GetAt(i)));
    for (int i = 1; i <= g.lineStyles.GetCount(); ++i) {
        const CRenderLineStyle* l = g.lineStyles.GetAt(i);
        lines.push_back(Line{static_cast<uint16_t>(l->GetWidth()), l->GetColor().GetARGB()});
    }
}

// Reads the outline's groups and paths back into records: each path starts
// with a move carrying the styles that changed, later style changes come
// without a move, each further group with a new-styles record of its own.
inline Shape Describe(CStagePos outline, int code, uint16_t id) {
    Shape s;
    s.code = code;
    s.id = id;
    CTwipsRect b;
    outline.GetBounds(b);
    s.xmin = b.xmin, s.xmax = b.xmax, s.ymin = b.ymin, s.ymax = b.ymax;
    bool first = true;
    for (CStagePos gp = outline.GetGroupsBegin(); gp != outline.GetGroupsEnd(); gp = gp.Next()) {
        const COutlineGroup& g = *gp.Group();
        if (first) {
            StylesOf(g, s.fills, s.lines);
        } else {
            Record r;
            r.kind = kStyle;
            r.flags = 16;
            StylesOf(g, r.fills, r.lines);
            s.records.push_back(r);
        }
        first = false;
        // Each group has its own style lists, so the current indices start again from none and the
        // first edge restates whatever it uses.
        int32_t f0 = 0, f1 = 0, line = 0;
        for (CStagePos p = g.GetPathsBegin(); p != g.GetPathsEnd(); p = p.Next()) {
            COutlineEdge* head = p.PathHead();
            bool startOfPath = true;
            // The path is a ring closed by its head, which is not an edge itself: the walk starts
            // after it and stops on coming back, and an empty path adds no records.
            for (COutlineEdge* e = head->pathNext; e != head; e = e->pathNext) {
                Record sc;
                sc.kind = kStyle;
                if (startOfPath) {
                    sc.flags |= 1;
                    sc.x = e->start->x;
                    sc.y = e->start->y;
                }
                // The assignment inside the cast also remembers the new index, so following edges
                // with the same style add no flag.
                if (e->fill0 != f0) sc.flags |= 2, sc.fill0 = static_cast<uint32_t>(f0 = e->fill0);
                if (e->fill1 != f1) sc.flags |= 4, sc.fill1 = static_cast<uint32_t>(f1 = e->fill1);
                if (e->line != line) sc.flags |= 8, sc.line = static_cast<uint32_t>(line = e->line);
                // A style change without flags would be encoded as the end of the shape and cut
                // off the edges after it.
                if (sc.flags) s.records.push_back(sc);
                startOfPath = false;
                Record r;
                if (e->kind == kEdgeCurved) {
                    const COutlineVertex* c = static_cast<const COutlineCurvedEdge*>(e)->control;
                    r.kind = kCurve;
                    // The control point is relative to the start and the anchor relative to the
                    // control point. From 0,0 through 50,0 to 100,100 this gives 50, 0 and then
                    // 50, 100.
                    r.dx = c->x - e->start->x;
                    r.dy = c->y - e->start->y;
                    r.adx = e->end->x - c->x;
                    r.ady = e->end->y - c->y;
                } else {
                    r.kind = kLine;
                    r.dx = e->end->x - e->start->x;
                    r.dy = e->end->y - e->start->y;
                }
                s.records.push_back(r);
            }
        }
    }
    return s;
}

}  // namespace shape_tag
