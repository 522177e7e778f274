/*
 * Replays the records of a 16-bit Windows metafile as shapes, text and bitmaps, using the drawing
 * steps of its base class. Convert reads the header first, because it sets up the mapping, the
 * size of the object table and the place of the first record. PlayRecords then cuts the file into
 * records, and PlayRecord dispatches each by its function number. Records either change m_state or
 * draw with what it holds, so their order matters. A record too short for its function is skipped.
 * FinishFrame comes after the drawing, as it may need the bounds left in the mapping.
 */
#include "Tessel/import/metafile/wmf_converter.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Tessel/core/values/truncate.h"
#include "Tessel/import/metafile/metafile_bitmap.h"
#include "Tessel/import/vector/vector_frame.h"
#include "platform/text.h"

namespace {

// A file that starts with this value has 22 extra bytes before the regular 18-byte header.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableSize = 22, kHeaderSize = 18;
constexpr uint32_t kEtoOpaque = 2, kEtoClipped = 4;
constexpr uint32_t kDtCenter = 1, kDtRight = 2, kDtVCenter = 4, kDtBottom = 8;

}  // namespace

// The parameter words of one record.
class CWmfConverter::Params {
public:
    explicit Params(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    size_t Count() const { return m_bytes.size() / 2; }
    bool Has(size_t words) const { return words <= Count(); }
    // S, U and Long do not check the index, so a caller first asks Has for enough words.
    int32_t S(size_t i) const { return ReadI16(m_bytes.data() + 2 * i); }
    uint32_t U(size_t i) const { return ReadU16(m_bytes.data() + 2 * i); }
    // The low word comes first: words 0x00FF and 0x0012 give 0x001200FF.
    uint32_t Long(size_t i) const { return U(i) + U(i + 1) * 65536; }
    std::span<const uint8_t> Bytes() const { return m_bytes; }

private:
    std::span<const uint8_t> m_bytes;
};

CWmfConverter::CWmfConverter(std::string sourcePath, std::string targetPath, uint8_t quality)
    : CMetafileConverter(std::move(sourcePath), std::move(targetPath), quality, true) {}

void CWmfConverter::Convert() {
    const std::vector<uint8_t> file = ReadSource();
    ReadHeader(file);
    PlayRecords(file);
    ThrowIfStopped(m_stop);
    FinishFrame();
    WriteTarget();
}

void CWmfConverter::ReadHeader(std::span<const uint8_t> file) {
    if (file.size() < 4) throw CXMFException(XmfError::ReadSource);
    uint64_t at = 0;
    int32_t box[4] = {0, 0, 0, 0};
    uint32_t unitsPerInch = 0;
    if (ReadU32(file.data()) == kPlaceableKey) {
        if (file.size() < kPlaceableSize) throw CXMFException(XmfError::ReadSource);
        uint16_t sum = 0;
        // The checksum is the exclusive or of the ten words before it, bytes 0 to 19, and stands
        // at byte 20.
        for (int i = 0; i < 10; ++i) sum ^= ReadU16(file.data() + 2 * i);
        // A placeable header needs its checksum and a number of units per inch.
        unitsPerInch = ReadU16(file.data() + 14);
        if (sum != ReadU16(file.data() + 20) || unitsPerInch == 0) throw CXMFException(XmfError::ReadSource);
        for (int i = 0; i < 4; ++i) box[i] = ReadI16(file.data() + 6 + 2 * i);
        m_placeable = true;
        at = kPlaceableSize;
    }
    if (file.size() - at < kHeaderSize) throw CXMFException(XmfError::ReadSource);
    // This word of the header holds the number of objects, which caps the slots that later records
    // can fill.
    m_state.CreateObjectTable(ReadU16(file.data() + at + 10));
    m_recordsAt = at + kHeaderSize;

    CMetafileMapping& mapping = m_state.Mapping();
    mapping.SetMapMode(8);
    if (m_placeable) {
        // Twips per logical unit: at 96 units per inch k is 15, and a box 200 wide gives a frame
        // of 3000 twips. The zero test above keeps the division valid.
        const double k = 1440.0 / unitsPerInch;
        const int32_t w = std::abs(box[2] - box[0]), h = std::abs(box[3] - box[1]);
        m_frame.Set(0, 0, TruncToInt32(w * k), TruncToInt32(h * k));
        mapping.SetUnitsPerInch(static_cast<int32_t>(unitsPerInch));
        // Equal extents make a page scale of 1, which leaves just the units per inch until the
        // records set extents of their own.
        mapping.SetWindowExt(w, h);
        mapping.SetViewportExt(w, h);
    } else {
        // Every shape takes this frame as its bounds; the real one follows the drawing.
        m_frame.Set(0, 0, 2920, 2640);
        // SWF counts 20 twips to a pixel, so a logical unit at page scale 1 becomes one pixel.
        mapping.SetDeviceScaleX(20.0);
        mapping.SetDeviceScaleY(20.0);
    }
}

void CWmfConverter::PlayRecords(std::span<const uint8_t> file) {
    uint64_t at = m_recordsAt;
    // The unsigned difference cannot wrap: ReadHeader checked the start, and the paramBytes test
    // checks each step. Fewer than six bytes left end the loop without an error.
    while (file.size() - at >= 6) {
        ThrowIfStopped(m_stop);
        const uint32_t size = ReadU32(file.data() + at);
        const uint16_t function = ReadU16(file.data() + at + 4);
        if (size < 3) break;
        // The size counts words and includes the three of size and function, so 5 words leave 4
        // bytes of parameters. In 64 bits a size near 0xFFFFFFFF does not wrap before the test
        // against the file.
        const uint64_t paramBytes = (uint64_t(size) - 3) * 2;
        if (paramBytes > file.size() - at - 6) throw CXMFException(XmfError::ReadSource);
        // Function 0 is the end record; whatever follows it is not read.
        if (function == 0) break;
        PlayRecord(function, Params(file.subspan(at + 6, paramBytes)));
        at += 6 + paramBytes;
    }
}

void CWmfConverter::FinishFrame() {
    if (m_placeable) return;
    const CMetafileMapping& mapping = m_state.Mapping();
    // Nothing drawn: an empty frame rather than the bounds' starting values.
    if (mapping.GetMaxX() < mapping.GetMinX() || mapping.GetMaxY() < mapping.GetMinY()) {
        m_frame.Set(0, 0, 0, 0);
        return;
    }
    m_frame.Set(mapping.GetMinX(), mapping.GetMinY(), mapping.GetMaxX(), mapping.GetMaxY());
}

void CWmfConverter::OnPolygonOrLine(uint16_t function, const Params& w) {
    if (!w.Has(1)) return;
    const uint32_t count = w.U(0);
    // Each point takes two words after the count, so 3 points need 7 words.
    if (!w.Has(1 + 2 * size_t(count))) return;
    CMetafilePoints points;
    points.AddPoints16(w.Bytes().data() + 2, count);
    if (points.GetCount() == 0) return;
    const bool polygon = function == 0x0324;
    BeginDrawing();
    if (polygon) {
        points.ClosePolygon();
        m_state.DC().Polygon(points.ToArray());
    } else {
        m_state.DC().Polyline(points.ToArray());
    }
    // As in PlayRecord, the second argument is true for closed shapes and false for open lines.
    EndDrawing(true, polygon);
}

void CWmfConverter::OnPolyPolygon(const Params& w) {
    if (!w.Has(1)) return;
    const size_t polygons = w.U(0);
    if (!w.Has(1 + polygons)) return;
    size_t total = 0;
    for (size_t i = 0; i < polygons; ++i) total += w.U(1 + i);
    // All the counts come before all the points. Polygons of 3 and 4 points make a total of 7,
    // need 1 + 2 + 14 = 17 words and have their points from byte 6 on.
    if (!w.Has(1 + polygons + 2 * total) || total == 0) return;
    CMetafilePoints all;
    all.AddPoints16(w.Bytes().data() + 2 * (1 + polygons), static_cast<uint32_t>(total));
    std::vector<uint32_t> counts(polygons);
    for (size_t p = 0; p < polygons; ++p) counts[p] = w.U(1 + p);
    DrawPolyPolygon(all, counts);
}

void CWmfConverter::OnCreateFont(const Params& w) {
    if (!w.Has(9)) return;
    const std::span<const uint8_t> bytes = w.Bytes();
    LogFont font;
    // The height goes through the mapping as it stands now, so extents set by later records do not
    // change this font.
    font.height = MetafileFontHeight(m_state.Mapping(), w.S(0));
    font.width = 0;
    font.escapement = w.S(2);
    font.orientation = w.S(3);
    font.weight = static_cast<int32_t>(w.U(4));
    font.italic = bytes[10];
    font.underline = bytes[11];
    font.strikeOut = bytes[12];
    font.charSet = bytes[13];
    font.outPrecision = bytes[14];
    font.clipPrecision = bytes[15];
    font.quality = bytes[16];
    font.pitchAndFamily = bytes[17];
    std::string face;
    // The name ends at a zero byte, after 32 bytes or with the record, whichever comes first.
    for (size_t i = 18; i < bytes.size() && i < 18 + 32 && bytes[i] != 0; ++i) face.push_back(char(bytes[i]));
    font.SetFaceName(face);
    m_state.AddFont(font);
}

void CWmfConverter::DrawText(int32_t x, int32_t y, std::string_view bytes, std::span<const int32_t> advances) {
    const size_t end = bytes.find('\0');
    const std::string_view text = bytes.substr(0, end);
    int64_t width = 0;
    // Adds at most one advance per byte, in 64 bits so that the sum cannot overflow.
    for (int32_t a : advances.first(std::min(advances.size(), bytes.size()))) width += a;
    DrawTextRun(x, y, AnsiToWideString(text), advances, width);
}

void CWmfConverter::DrawMeasuredText(int32_t x, int32_t y, std::string_view bytes) {
    SelectTextFont(-m_state.GetFontHeight());
    std::vector<int32_t> advances;
    for (char byte : bytes) {
        // Widths are measured in output pixels; the advances go back to
        // logical units, which the text output maps to twips.
        const int32_t width = m_textDC.GetTextExtent(AnsiToWideString(std::string_view(&byte, 1))).cx;
        const double factor = m_state.Mapping().LengthFactorX();
        // A byte 8 pixels wide is 160 twips: 8 logical units at a factor of 20, 10 at a factor of
        // 15. A zero factor gives an advance of 0 instead of a division by zero.
        advances.push_back(factor != 0 ? TruncToInt32(width * 20.0 / factor) : 0);
    }
    DrawText(x, y, bytes, advances);
}

void CWmfConverter::OnTextOut(const Params& w) {
    if (!w.Has(1)) return;
    // Text is padded to whole words: 5 bytes take 3 words, which puts y at word 4 and x at word 5.
    const size_t count = w.U(0), textWords = (count + 1) / 2;
    if (!w.Has(1 + textWords + 2)) return;
    const std::string_view bytes(reinterpret_cast<const char*>(w.Bytes().data() + 2), count);
    DrawMeasuredText(w.S(2 + textWords), w.S(1 + textWords), bytes);
}

void CWmfConverter::OnExtTextOut(const Params& w) {
    if (!w.Has(4)) return;
    const int32_t y = w.S(0), x = w.S(1);
    const size_t count = w.U(2);
    const uint32_t options = w.U(3);
    // Either option puts a rectangle of four words before the text, which is stepped over. With
    // option 2 and 5 bytes the text is at word 8 and the advances at word 11, so 16 words are
    // needed.
    const size_t textAt = 4 + ((options & (kEtoOpaque | kEtoClipped)) ? 4 : 0);
    const size_t advancesAt = textAt + (count + 1) / 2;
    // Without advances the record draws nothing; cut-off advances skip it too.
    if (!w.Has(advancesAt + count) || w.Count() == advancesAt) return;
    std::vector<int32_t> advances(count);
    for (size_t i = 0; i < count; ++i) advances[i] = w.S(advancesAt + i);
    DrawText(x, y, std::string_view(reinterpret_cast<const char*>(w.Bytes().data() + 2 * textAt), count), advances);
}

void CWmfConverter::OnDrawText(const Params& w) {
    if (!w.Has(6)) return;
    const size_t count = w.U(5);
    if (!w.Has(6 + (count + 1) / 2)) return;
    const std::string_view bytes(reinterpret_cast<const char*>(w.Bytes().data() + 12), count);
    const int32_t left = w.S(4), top = w.S(3), right = w.S(2), bottom = w.S(1);
    const uint32_t format = w.U(0);
    SelectTextFont(-m_state.GetFontHeight());
    const TextExtent extent = m_textDC.GetTextExtent(AnsiToWideString(bytes));
    int32_t x = left, y = top;
    // Right and bottom count as part of the rectangle: for left 10, right 109 and an extent of 40,
    // centring gives 10 + 50 - 20 = 40 and right alignment 109 - 40 + 1 = 70. With both flags set
    // the later test wins.
    if (format & kDtCenter) x = left + (right - left + 1) / 2 - extent.cx / 2;
    if (format & kDtRight) x = right - extent.cx + 1;
    if (format & kDtVCenter) y = top + (bottom - top + 1) / 2 - extent.cy / 2;
    if (format & kDtBottom) y = bottom - extent.cy + 1;
    DrawMeasuredText(x, y, bytes);
}

void CWmfConverter::OnBitmap(uint16_t function, const Params& w) {
    const std::span<const uint8_t> bytes = w.Bytes();
    switch (function) {
        case 0x0922:
        case 0x0940:
            // A DIBBITBLT of twelve words (nine parameters) has no bitmap.
            if (!w.Has(8) || (function == 0x0940 && w.Count() == 9)) return;
            // Parameters are stored last first, so x is the highest word. The bitmap follows the 8
            // words, at byte 16. This record has no separate source size, so zeros are passed.
            DrawBitmap(w.S(7), w.S(6), w.S(5), w.S(4), bytes, 16, 0, 0);
            return;
        case 0x0B41:
            if (!w.Has(10)) return;
            // Ten words come before the bitmap here; words 3 and 2 hold the source width and
            // height.
            DrawBitmap(w.S(9), w.S(8), w.S(7), w.S(6), bytes, 20, w.S(3), w.S(2));
            return;
        case 0x0F43:
            if (!w.Has(11)) return;
            DrawBitmap(w.S(10), w.S(9), w.S(8), w.S(7), bytes, 22, w.S(4), w.S(3));
            return;
        default: return;
    }
}

void CWmfConverter::PlayRecord(uint16_t function, const Params& w) {
    CMetafileMapping& mapping = m_state.Mapping();
    CDrawingContext& dc = m_state.DC();
    // Parameter words each function reads directly.
    size_t needed = 0;
    // Settles the fixed length of the functions read directly below; those passed on to an On
    // method check their own.
    switch (function) {
        case 0x0103: case 0x0106: case 0x0102: case 0x012E: case 0x0127: case 0x012D: case 0x01F0: needed = 1; break;
        case 0x020B: case 0x020C: case 0x020D: case 0x020E: case 0x020F: case 0x0211: case 0x0201: case 0x0209:
        case 0x0214: case 0x0213: case 0x00F7: needed = 2; break;
        case 0x0410: case 0x0412: case 0x02FC: case 0x041B: case 0x0418: needed = 4; break;
        case 0x02FA: needed = 5; break;
        case 0x061C: needed = 6; break;
        case 0x0817: case 0x081A: case 0x0830: needed = 8; break;
        default: break;
    }
    if (!w.Has(needed)) return;
    switch (function) {
        case 0x0103: mapping.SetMapMode(w.S(0)); break;
        // Coordinates lie in reverse order in a record, so word 1 is x and word 0 is y.
        case 0x020B: mapping.SetWindowOrg(w.S(1), w.S(0)); break;
        case 0x020C: mapping.SetWindowExt(w.S(1), w.S(0)); break;
        case 0x020D: mapping.SetViewportOrg(w.S(1), w.S(0)); break;
        case 0x020E: mapping.SetViewportExt(w.S(1), w.S(0)); break;
        case 0x020F: mapping.OffsetWindowOrg(w.S(1), w.S(0)); break;
        case 0x0211: mapping.OffsetViewportOrg(w.S(1), w.S(0)); break;
        case 0x0410: mapping.ScaleWindowExt(w.U(3), w.U(2), w.U(1), w.U(0)); break;
        case 0x0412: mapping.ScaleViewportExt(w.U(3), w.U(2), w.U(1), w.U(0)); break;
        case 0x0106: m_state.SetPolyFillMode(w.S(0)); break;
        case 0x0102: m_state.SetBkMode(w.S(0)); break;
        case 0x0201: m_state.SetBkColor(w.Long(0)); break;
        case 0x0209: m_state.SetTextColor(w.Long(0)); break;
        case 0x012E: m_state.SetTextAlign(w.U(0)); break;
        case 0x001E: m_state.SaveDC(); break;
        case 0x0127: m_state.RestoreDC(w.S(0)); break;
        // A 16-bit handle cannot carry the stock flag of the high word, so these records select
        // from the table only.
        case 0x012D: m_state.SelectObject(w.U(0)); break;
        // The freed slot can be taken again by the next Add call, which picks the lowest free one;
        // later handles count on that numbering.
        case 0x01F0: m_state.DeleteObject(w.U(0)); break;
        // The width is stored as a point of two words; word 2, its y, is passed over and the
        // colour starts at word 3.
        case 0x02FA: m_state.AddPen(w.S(0), w.S(1), w.Long(3)); break;
        case 0x02FC: m_state.AddBrush(w.S(0), w.Long(1), w.S(3)); break;
        case 0x02FB: OnCreateFont(w); break;
        case 0x00F7: {
            const uint32_t count = w.U(1);
            // The length test above covers the two fixed words only. Sixteen entries need 2 + 32 =
            // 34 words and start at byte 4.
            if (w.Has(2 + 2 * size_t(count))) m_state.AddPalette(uint16_t(count), w.Bytes().subspan(4, size_t(count) * 4));
            break;
        }
        // Sets the point from which a following LineTo starts, so there is no drawing to begin or
        // end.
        case 0x0214: dc.MoveTo(w.S(1), w.S(0)); break;
        case 0x0213:
            BeginDrawing();
            dc.LineTo(w.S(1), w.S(0));
            EndDrawing(true, false);
            break;
        case 0x0324:
        case 0x0325: OnPolygonOrLine(function, w); break;
        case 0x0538: OnPolyPolygon(w); break;
        case 0x041B:
        case 0x0418:
            BeginDrawing();
            if (function == 0x041B)
                dc.Rectangle(w.S(3), w.S(2), w.S(1), w.S(0));
            else
                dc.Ellipse(w.S(3), w.S(2), w.S(1), w.S(0));
            m_state.CloseFigure();
            EndDrawing(true, true);
            break;
        case 0x061C:
            BeginDrawing();
            dc.RoundRect(w.S(5), w.S(4), w.S(3), w.S(2), w.S(1), w.S(0));
            EndDrawing(true, true);
            break;
        case 0x0817:
        case 0x081A:
        case 0x0830:
            BeginDrawing();
            // The bounding box comes first, in words 7 to 4, then the two points that set where
            // the curve starts and ends.
            if (function == 0x0817) dc.Arc(w.S(7), w.S(6), w.S(5), w.S(4), w.S(3), w.S(2), w.S(1), w.S(0));
            if (function == 0x081A) dc.Pie(w.S(7), w.S(6), w.S(5), w.S(4), w.S(3), w.S(2), w.S(1), w.S(0));
            if (function == 0x0830) dc.Chord(w.S(7), w.S(6), w.S(5), w.S(4), w.S(3), w.S(2), w.S(1), w.S(0));
            EndDrawing(true, function != 0x0817);
            break;
        case 0x0521: OnTextOut(w); break;
        case 0x0A32: OnExtTextOut(w); break;
        case 0x062F: OnDrawText(w); break;
        case 0x0922:
        case 0x0940:
        case 0x0B41:
        case 0x0F43: OnBitmap(function, w); break;
        default: break;
    }
}

int ConvertWmfToSwf(const char* sourcePath, const char* targetPath, uint8_t quality, CVectorFailure* failure,
                    const CConversionStop* stop) {
    return ConvertMetafile<CWmfConverter>(sourcePath, targetPath, quality, failure, stop);
}
