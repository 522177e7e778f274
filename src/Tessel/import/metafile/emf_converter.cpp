/*
 * Plays the records of an enhanced metafile into a movie. The header is read first, since it sets
 * up the object table, the mapping, the scale from device pixels to twips and the movie frame.
 * Then the records are walked in file order and dispatched by type number: some change the
 * mapping, objects or drawing state, others draw with the state as it stands. Shape handlers such
 * as OnPoints put their calls between BeginDrawing and EndDrawing. A broken chain of record sizes
 * throws, while a record too short for its own fields is passed over. The target is written only
 * after the whole walk.
 */
#include "Tessel/import/metafile/emf_converter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "Tessel/import/metafile/metafile_bitmap.h"
#include "Tessel/import/vector/vector_frame.h"
#include "platform/text.h"

namespace {

constexpr uint32_t kEmfSignature = 0x464D4520;
constexpr uint32_t kHeaderFieldsEnd = 88;  // the header fields read end here
constexpr uint32_t kEof = 14;

float ReadFloat(const uint8_t* p) {
    const uint32_t bits = ReadU32(p);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Whether length bytes at offset lie within the record.
bool Within(std::span<const uint8_t> record, uint64_t offset, uint64_t length) {
    // Written as a subtraction so that huge offsets and lengths cannot wrap round; the first test
    // keeps the subtraction from going below zero. An offset of 20 in a 16-byte record fails
    // there.
    return offset <= record.size() && length <= record.size() - offset;
}

// The twips of one device pixel on one axis: the reference device's pixel
// at its size on paper, shown at 96 pixels of 20 twips to the inch, so
// that a drawing comes in at the size its picture frame gives it whatever
// the resolution of the device it was recorded for (a 96-dpi screen or a
// 1200-dpi printer). The size in micrometres, which newer headers carry,
// is the finer one; a header that gives no finite positive scale counts
// one device pixel as one pixel.
double DeviceScale(int32_t millimetres, int32_t micrometres, int32_t pixels) {
    constexpr double kTwipsPerInch = 20.0 * 96.0;
    // A device of 508000 micrometres and 1920 pixels has 96 pixels to the inch and gives 20 twips
    // a pixel; 25400 micrometres with 1200 pixels give 1.6.
    const double scale = micrometres > 0 ? double(micrometres) * kTwipsPerInch / (double(pixels) * 25400.0)
                                         : double(millimetres) * 100.0 * kTwipsPerInch / (double(pixels) * 2540.0);
    // A pixel count of zero makes an infinity or NaN in floating point and no trap, so it ends in
    // the fallback of 20, as a negative scale does.
    return std::isfinite(scale) && scale > 0 ? scale : 20.0;
}

// The bytes a record of the type must hold for the fields read directly;
// records with counts and offsets check those themselves.
uint32_t RequiredSize(uint32_t type) {
    // Sizes include the 8 bytes of type and size: type 27 reads two integers at 8 and 12 and so
    // needs 16. Whoever reads a further field of a type in PlayRecord must raise its number here.
    // Zero means no check at this point.
    switch (type) {
        case 33: case 59: case 60: case 61: case 62: case 63: case 64: return 8;
        case 17: case 18: case 19: case 22: case 24: case 25: case 34: case 37: case 40: case 48: case 57: case 58:
            return 12;
        case 9: case 10: case 11: case 12: case 27: case 49: case 54: return 16;
        case 31: case 32: case 39: case 42: case 43: return 24;
        case 38: case 41: return 28;
        case 35: case 44: return 32;
        case 36: return 36;
        case 45: case 46: case 55: return 40;
        case 95: return 44;
        case 81: return 80;
        case 76: return 88;
        case 77: return 108;
        default: return 0;
    }
}

int32_t Twips(int32_t pixels, double scale) {
    // Clamped before the cast, as converting a double outside the integer's range is undefined.
    // Truncation is toward zero: -3 pixels at 12.6 give -37.
    return static_cast<int32_t>(std::clamp(std::trunc(double(pixels) * scale), double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

CEmfConverter::CEmfConverter(std::string sourcePath, std::string targetPath, uint8_t quality)
    : CMetafileConverter(std::move(sourcePath), std::move(targetPath), quality, false) {}

void CEmfConverter::Convert() {
    const std::vector<uint8_t> file = ReadSource();
    ReadHeader(file);
    PlayRecords(file);
    ThrowIfStopped(m_stop);
    WriteTarget();
}

void CEmfConverter::ReadHeader(std::span<const uint8_t> file) {
    if (file.size() < 8) throw CXMFException(XmfError::ReadSource);
    const uint32_t type = ReadU32(file.data()), size = ReadU32(file.data() + 4);
    // The order of the tests matters: the signature at byte 40 is read only once the size is known
    // to cover the header fields and to fit the file. Passing them all makes the fixed reads below
    // byte 88 valid.
    if (type != 1 || size < kHeaderFieldsEnd || size > file.size() || ReadU32(file.data() + 40) != kEmfSignature)
        throw CXMFException(XmfError::ReadSource);
    const uint8_t* h = file.data();
    m_headerSize = size;
    for (int i = 0; i < 4; ++i) m_bounds[i] = ReadI32(h + 8 + 4 * i);
    m_state.CreateObjectTable(ReadU16(h + 56));
    // The device size in micrometres follows the basic header when its
    // record is long enough (108 bytes).
    const bool micrometres = size >= 108;

    // Mode 8 is the anisotropic mode, where window and viewport extents are both free. With 1 by 1
    // on either side, a logical unit starts out as one device pixel until records change it.
    CMetafileMapping& mapping = m_state.Mapping();
    mapping.SetMapMode(8);
    mapping.SetWindowExt(1, 1);
    mapping.SetViewportExt(1, 1);
    const double scaleX = DeviceScale(ReadI32(h + 80), micrometres ? ReadI32(h + 100) : 0, ReadI32(h + 72));
    const double scaleY = DeviceScale(ReadI32(h + 84), micrometres ? ReadI32(h + 104) : 0, ReadI32(h + 76));
    mapping.SetDeviceScaleX(scaleX);
    mapping.SetDeviceScaleY(scaleY);
    // The movie frame is the drawing's bounds (device pixels) at that scale.
    m_frame.xmin = Twips(m_bounds[0], scaleX);
    m_frame.xmax = Twips(m_bounds[2], scaleX);
    m_frame.ymin = Twips(m_bounds[1], scaleY);
    m_frame.ymax = Twips(m_bounds[3], scaleY);
}

void CEmfConverter::PlayRecords(std::span<const uint8_t> file) {
    uint64_t at = m_headerSize;
    // The difference cannot wrap: the header and each record were checked to end within the file,
    // so the position never passes its size. Fewer than 8 bytes left end the walk, so an end
    // record is not required.
    while (file.size() - at >= 8) {
        ThrowIfStopped(m_stop);
        const uint32_t type = ReadU32(file.data() + at), size = ReadU32(file.data() + at + 4);
        if (type == kEof) break;
        // A size below 8 could not hold its own type and size, and a size of 0 would keep the walk
        // in place for ever.
        if (size < 8 || size > file.size() - at) throw CXMFException(XmfError::ReadSource);
        PlayRecord(type, file.subspan(at, size));
        at += size;
    }
}

// Pulls outside points to the nearest edge, in place, and tells whether at least one point was
// inside already.
bool CEmfConverter::ClampPolygonToBounds(std::span<PathPoint> points) const {
    const int32_t left = m_bounds[0], top = m_bounds[1], right = m_bounds[2], bottom = m_bounds[3];
    bool inside = false;
    for (PathPoint& p : points) {
        // Inside leaves out the right and bottom edges. With bounds from 0 to 100, a point at x =
        // 100 does not count as inside yet stays where it is, while x = 130 becomes 100.
        if (left <= p.x && p.x < right && top <= p.y && p.y < bottom) {
            inside = true;
            continue;
        }
        if (p.x > right) p.x = right;
        if (p.x < left) p.x = left;
        if (p.y > bottom) p.y = bottom;
        if (p.y < top) p.y = top;
    }
    return inside;
}

// Types 85 to 89 are types 2 to 6 with 16-bit points, each 83 higher. The count stands at byte 24
// and the points begin at 28; the 16 bytes before the count are not read.
void CEmfConverter::OnPoints(uint32_t type, std::span<const uint8_t> record, bool wide) {
    if (!Within(record, 24, 4)) return;
    const uint32_t count = ReadU32(record.data() + 24);
    const uint64_t pointSize = wide ? 8 : 4;
    if (!Within(record, 28, count * pointSize)) return;
    CMetafilePoints points;
    if (wide)
        points.AddPoints(record.data() + 28, count);
    else
        points.AddPoints16(record.data() + 28, count);
    if (points.GetCount() == 0) return;
    // A 16-bit polygon with no point inside the header bounds draws nothing.
    if (type == 86 && !ClampPolygonToBounds(points.Mutable())) return;
    CDrawingContext& dc = m_state.DC();
    bool fill = false;
    BeginDrawing();
    switch (type) {
        case 2:
        case 85: dc.PolyBezier(points.ToArray()); break;
        case 3:
            points.ClosePolygon();
            // Only the points the record holds are passed on, without one that ClosePolygon may
            // have added.
            dc.Polygon(points.ToArray().first(count));
            fill = true;
            break;
        case 86:
            points.ClosePolygon();
            dc.Polygon(points.ToArray());
            fill = true;
            break;
        case 4:
        case 87: dc.Polyline(points.ToArray()); break;
        case 5:
        case 88: dc.PolyBezierTo(points.ToArray()); break;
        default: dc.PolylineTo(points.ToArray()); break;
    }
    EndDrawing(true, fill);
}

void CEmfConverter::OnPolyPoly(uint32_t type, std::span<const uint8_t> record, bool wide) {
    if (!Within(record, 24, 4)) return;
    const uint64_t polygons = ReadU32(record.data() + 24);
    // Two polygons of 3 and 4 points have their counts at 32 and 36 and the 7 points from 40 on.
    // This test comes before the vector is made, so its size is bounded by the record.
    if (!Within(record, 32, polygons * 4)) return;
    std::vector<uint32_t> counts(polygons);
    uint64_t total = 0;
    for (uint64_t i = 0; i < polygons; ++i) total += counts[i] = ReadU32(record.data() + 32 + 4 * i);
    const uint64_t pointsAt = 32 + 4 * polygons;
    // Capping the total first keeps the product from wrapping in 64 bits and lets the total fit
    // the 32-bit casts below.
    if (total > record.size() || !Within(record, pointsAt, total * (wide ? 8 : 4))) return;
    CMetafilePoints all;
    if (wide)
        all.AddPoints(record.data() + pointsAt, static_cast<uint32_t>(total));
    else
        all.AddPoints16(record.data() + pointsAt, static_cast<uint32_t>(total));
    if (all.GetCount() == 0) return;
    if (type == 7 || type == 90) {
        BeginDrawing();
        m_state.DC().PolyPolyline(all.ToArray(), counts);
        EndDrawing(true, false);
        return;
    }
    DrawPolyPolygon(all, counts);
}

void CEmfConverter::OnPolyDraw(std::span<const uint8_t> record, bool wide) {
    if (!Within(record, 24, 4)) return;
    const int32_t count = ReadI32(record.data() + 24);
    // Tested while signed, since a negative count would become a huge unsigned one.
    if (count <= 0) return;
    const uint64_t pointBytes = uint64_t(count) * (wide ? 8 : 4);
    // The points are followed by one type byte each: 5 narrow points take bytes 28 to 47 and their
    // types 48 to 52.
    if (!Within(record, 28, pointBytes + uint64_t(count))) return;
    CMetafilePoints points;
    if (wide)
        points.AddPoints(record.data() + 28, count);
    else
        points.AddPoints16(record.data() + 28, count);
    BeginDrawing();
    m_state.DC().PolyDraw(points.ToArray(), record.subspan(28 + pointBytes, count));
    EndDrawing(true, false);
}

void CEmfConverter::OnCreateFont(std::span<const uint8_t> record) {
    // The 96 bytes are the object's index at 8 and the font description from 12 up to the end of
    // the face name at 104.
    if (!Within(record, 8, 96)) return;
    const uint8_t* r = record.data();
    std::u16string face;
    for (int i = 0; i < 32; ++i) {
        const char16_t c = ReadU16(r + 40 + 2 * i);
        if (c == 0) break;
        face.push_back(c);
    }
    LogFont font;
    font.height = MetafileFontHeight(m_state.Mapping(), ReadI16(r + 12));
    // A width of 0 leaves the glyphs' width to follow from the height and the face; the record's
    // own width is not used.
    font.width = 0;
    font.escapement = ReadI32(r + 20);
    font.orientation = ReadI32(r + 24);
    font.weight = ReadI32(r + 28);
    font.italic = r[32];
    font.underline = r[33];
    font.strikeOut = r[34];
    font.charSet = r[35];
    font.outPrecision = r[36];
    font.clipPrecision = r[37];
    font.quality = r[38];
    font.pitchAndFamily = r[39];
    font.SetFaceName(WideToAnsiString(face));
    m_state.CreateFont(ReadU32(r + 8), font);
}

void CEmfConverter::OnText(std::span<const uint8_t> record, uint64_t at, bool wide) {
    // The text item: reference point, count, string offset, options, rectangle, advances offset.
    if (!Within(record, at, 40)) return;
    const uint8_t* item = record.data() + at;
    const int32_t x = ReadI32(item), y = ReadI32(item + 4);
    const uint32_t count = ReadU32(item + 8), textAt = ReadU32(item + 12), advancesAt = ReadU32(item + 36);
    // Both offsets count from the start of the record, not of the item, which is why the whole
    // record is passed in.
    if (!Within(record, textAt, uint64_t(count) * (wide ? 2 : 1)) || !Within(record, advancesAt, uint64_t(count) * 4))
        return;
    std::vector<int32_t> advances(count);
    int64_t width = 0;
    for (uint32_t i = 0; i < count; ++i) width += advances[i] = ReadI32(record.data() + advancesAt + 4 * i);
    std::u16string text;
    if (wide) {
        for (uint32_t i = 0; i < count; ++i) {
            const char16_t c = ReadU16(record.data() + textAt + 2 * i);
            // A zero ends the text early, but the width and the advances still cover the full
            // count.
            if (c == 0) break;
            text.push_back(c);
        }
    } else {
        text = AnsiToWideString(std::string_view(reinterpret_cast<const char*>(record.data() + textAt), count));
    }
    DrawTextRun(x, y, text, advances, width);
}

void CEmfConverter::OnPolyText(std::span<const uint8_t> record, bool wide) {
    if (!Within(record, 36, 4)) return;
    const uint64_t items = ReadU32(record.data() + 36);
    if (!Within(record, 40, items * 40)) return;
    // Each item takes 40 bytes, so item 2 lies at 120. One that fails its own checks is left out
    // and the others are still tried.
    for (uint64_t i = 0; i < items; ++i) OnText(record, 40 + 40 * i, wide);
}

void CEmfConverter::PlayRecord(uint32_t type, std::span<const uint8_t> record) {
    const uint8_t* r = record.data();
    // With this test passed, the fields that the cases below read directly lie within the record.
    if (record.size() < RequiredSize(type)) return;
    CMetafileMapping& mapping = m_state.Mapping();
    CDrawingContext& dc = m_state.DC();
    const auto box = [&](int at) { return std::array<int32_t, 4>{ReadI32(r + at), ReadI32(r + at + 4), ReadI32(r + at + 8), ReadI32(r + at + 12)}; };
    switch (type) {
        case 2: case 3: case 4: case 5: case 6: OnPoints(type, record, true); break;
        case 85: case 86: case 87: case 88: case 89: OnPoints(type, record, false); break;
        case 7: case 8: OnPolyPoly(type, record, true); break;
        case 90: case 91: OnPolyPoly(type, record, false); break;
        case 56: OnPolyDraw(record, true); break;
        case 92: OnPolyDraw(record, false); break;
        case 9: mapping.SetWindowExt(ReadI32(r + 8), ReadI32(r + 12)); break;
        case 10: mapping.SetWindowOrg(ReadI32(r + 8), ReadI32(r + 12)); break;
        case 11: mapping.SetViewportExt(ReadI32(r + 8), ReadI32(r + 12)); break;
        case 12: mapping.SetViewportOrg(ReadI32(r + 8), ReadI32(r + 12)); break;
        case 17: mapping.SetMapMode(ReadI32(r + 8)); break;
        case 31: mapping.ScaleViewportExt(ReadI32(r + 8), ReadI32(r + 12), ReadI32(r + 16), ReadI32(r + 20)); break;
        case 32: mapping.ScaleWindowExt(ReadI32(r + 8), ReadI32(r + 12), ReadI32(r + 16), ReadI32(r + 20)); break;
        case 35:
            mapping.SetWorldTransform(ReadFloat(r + 8), ReadFloat(r + 12), ReadFloat(r + 16), ReadFloat(r + 20),
                                      ReadFloat(r + 24), ReadFloat(r + 28));
            break;
        case 36:
            mapping.ModifyWorldTransform(ReadFloat(r + 8), ReadFloat(r + 12), ReadFloat(r + 16), ReadFloat(r + 20),
                                         ReadFloat(r + 24), ReadFloat(r + 28), ReadU32(r + 32));
            break;
        case 18: m_state.SetBkMode(ReadI32(r + 8)); break;
        case 19: m_state.SetPolyFillMode(ReadI32(r + 8)); break;
        case 22: m_state.SetTextAlign(ReadU32(r + 8)); break;
        case 24: m_state.SetTextColor(ReadU32(r + 8)); break;
        case 25: m_state.SetBkColor(ReadU32(r + 8)); break;
        case 33: m_state.SaveDC(); break;
        case 34: m_state.RestoreDC(ReadI32(r + 8)); break;
        case 37: m_state.SelectObject(ReadU32(r + 8)); break;
        case 38: m_state.CreatePen(ReadU32(r + 8), ReadI32(r + 12), ReadI32(r + 16), ReadU32(r + 24)); break;
        // The same three values as in type 38, each 16 bytes further on.
        case 95: m_state.CreatePen(ReadU32(r + 8), ReadI32(r + 28), ReadI32(r + 32), ReadU32(r + 40)); break;
        case 39: m_state.CreateBrush(ReadU32(r + 8), ReadI32(r + 12), ReadU32(r + 16), ReadI32(r + 20)); break;
        case 40: m_state.DeleteObject(ReadU32(r + 8)); break;
        case 48: m_state.SelectPalette(ReadU32(r + 8)); break;
        case 49: {
            const uint16_t count = ReadU16(r + 14);
            // An entry takes 4 bytes; a count that runs past the record creates no palette at all.
            if (Within(record, 16, uint64_t(count) * 4))
                m_state.CreatePalette(ReadU32(r + 8), count, record.subspan(16, size_t(count) * 4));
            break;
        }
        case 82: OnCreateFont(record); break;
        case 27: dc.MoveTo(ReadI32(r + 8), ReadI32(r + 12)); break;
        case 54: dc.LineTo(ReadI32(r + 8), ReadI32(r + 12)); break;
        case 41:
            BeginDrawing();
            dc.AngleArc(ReadI32(r + 8), ReadI32(r + 12), ReadU32(r + 16), ReadFloat(r + 20), ReadFloat(r + 24));
            EndDrawing(true, false);
            break;
        case 42: case 43: case 44: {
            const auto b = box(8);
            BeginDrawing();
            if (type == 42) dc.Ellipse(b[0], b[1], b[2], b[3]);
            if (type == 43) dc.Rectangle(b[0], b[1], b[2], b[3]);
            if (type == 44) dc.RoundRect(b[0], b[1], b[2], b[3], ReadI32(r + 24), ReadI32(r + 28));
            // Closed before EndDrawing, so that the outline is complete when it is drawn and
            // filled.
            m_state.CloseFigure();
            EndDrawing(true, true);
            break;
        }
        case 45: case 46: case 55: {
            const auto b = box(8);
            const int32_t xs = ReadI32(r + 24), ys = ReadI32(r + 28), xe = ReadI32(r + 32), ye = ReadI32(r + 36);
            BeginDrawing();
            if (type == 45) dc.Arc(b[0], b[1], b[2], b[3], xs, ys, xe, ye);
            if (type == 46) dc.Chord(b[0], b[1], b[2], b[3], xs, ys, xe, ye);
            if (type == 55) dc.ArcTo(b[0], b[1], b[2], b[3], xs, ys, xe, ye);
            // Only the chord is a closed shape and gets filled; both arcs stay open.
            EndDrawing(true, type == 46);
            break;
        }
        case 57: dc.SetArcDirection(ReadI32(r + 8)); break;
        case 58: dc.SetMiterLimit(ReadFloat(r + 8)); break;
        case 59:
            m_state.BeginPath();
            m_brackets.push_back(1);
            break;
        case 60:
            m_state.EndPath();
            // An end without a begin finds the list empty and must not pop it.
            if (!m_brackets.empty()) m_brackets.pop_back();
            break;
        case 61: m_state.CloseFigure(); break;
        // The flags stand for outline and fill: 62 fills, 63 does both, 64 outlines.
        case 62: EmitPathShape(false, true); break;
        case 63: EmitPathShape(true, true); break;
        case 64: EmitPathShape(true, false); break;
        case 76:
        case 77: {
            // A raster operation without a source carries no bitmap (offset 0).
            const uint32_t bitmapAt = ReadU32(r + 84);
            if (bitmapAt == 0) break;
            const int32_t cxSrc = type == 77 ? ReadI32(r + 100) : 0, cySrc = type == 77 ? ReadI32(r + 104) : 0;
            DrawBitmap(ReadI32(r + 24), ReadI32(r + 28), ReadI32(r + 32), ReadI32(r + 36), record, bitmapAt, cxSrc,
                       cySrc);
            break;
        }
        case 81:
            DrawBitmap(ReadI32(r + 24), ReadI32(r + 28), ReadI32(r + 72), ReadI32(r + 76), record, ReadU32(r + 48), 0,
                       0);
            break;
        // Types 83 and 84 hold a single text item at byte 36; types 96 and 97 hold a counted list
        // of them.
        case 83: OnText(record, 36, false); break;
        case 84: OnText(record, 36, true); break;
        case 96: OnPolyText(record, false); break;
        case 97: OnPolyText(record, true); break;
        default: break;
    }
}

int ConvertEmfToSwf(const char* sourcePath, const char* targetPath, uint8_t quality, CVectorFailure* failure,
                    const CConversionStop* stop) {
    return ConvertMetafile<CEmfConverter>(sourcePath, targetPath, quality, failure, stop);
}
