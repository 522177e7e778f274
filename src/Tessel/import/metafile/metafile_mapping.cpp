/*
 * Maps logical coordinates to output units in steps: world transform, window origin, scale,
 * viewport origin, device scale. The scale is kept ready in m_scaleX and m_scaleY, and Recompute
 * renews it whenever the map mode, an extent or the units per inch change. Origins and the world
 * transform are read afresh at each mapping, so their setters do not call it. Points take the
 * whole chain, lengths only its scaling parts.
 */
#include "Tessel/import/metafile/metafile_mapping.h"

#include "Tessel/core/values/truncate.h"

#include <cmath>

void CMetafileMapping::SetMapMode(int32_t mode) {
    m_mapMode = mode;
    Recompute();
}

void CMetafileMapping::SetWindowExt(int32_t x, int32_t y) {
    m_windowExtX = x;
    m_windowExtY = y;
    Recompute();
}

void CMetafileMapping::SetViewportExt(int32_t x, int32_t y) {
    m_viewportExtX = x;
    m_viewportExtY = y;
    Recompute();
}

void CMetafileMapping::SetWindowOrg(int32_t x, int32_t y) {
    m_windowOrgX = x;
    m_windowOrgY = y;
}

void CMetafileMapping::SetViewportOrg(int32_t x, int32_t y) {
    m_viewportOrgX = x;
    m_viewportOrgY = y;
}

void CMetafileMapping::OffsetWindowOrg(int32_t dx, int32_t dy) {
    // Added in double, since the sum of two int32 values may not fit in 32 bits.
    m_windowOrgX = TruncToInt32(double(m_windowOrgX) + dx);
    m_windowOrgY = TruncToInt32(double(m_windowOrgY) + dy);
}

void CMetafileMapping::OffsetViewportOrg(int32_t dx, int32_t dy) {
    m_viewportOrgX = TruncToInt32(double(m_viewportOrgX) + dx);
    m_viewportOrgY = TruncToInt32(double(m_viewportOrgY) + dy);
}

void CMetafileMapping::ScaleWindowExt(int32_t xNum, int32_t xDenom, int32_t yNum, int32_t yDenom) {
    // A zero denominator on either axis leaves both extents as they were.
    if (xDenom == 0 || yDenom == 0) return;
    // The product is formed in double before the division, so it cannot overflow and 3/2 is not
    // cut to 1: an extent of 1000 becomes 1500.
    m_windowExtX = TruncToInt32(double(xNum) * m_windowExtX / xDenom);
    m_windowExtY = TruncToInt32(double(m_windowExtY) * yNum / yDenom);
    Recompute();
}

void CMetafileMapping::ScaleViewportExt(int32_t xNum, int32_t xDenom, int32_t yNum, int32_t yDenom) {
    if (xDenom == 0 || yDenom == 0) return;
    m_viewportExtX = TruncToInt32(double(xNum) * m_viewportExtX / xDenom);
    m_viewportExtY = TruncToInt32(double(m_viewportExtY) * yNum / yDenom);
    Recompute();
}

void CMetafileMapping::SetUnitsPerInch(int32_t unitsPerInch) {
    m_unitsPerInch = unitsPerInch;
    Recompute();
}

void CMetafileMapping::SetWorldTransform(float m11, float m12, float m21, float m22, float dx, float dy) {
    const double world[6] = {m11, m12, m21, m22, dx, dy};
    for (int i = 0; i < 6; ++i) m_world[i] = world[i];
}

namespace {

// The matrix that applies first and then second.
void Multiply(const double* first, const double* second, double* out) {
    // The result is built aside because out may be one of the inputs, as it is in both calls
    // below.
    const double r[6] = {
        first[0] * second[0] + first[1] * second[2],
        first[0] * second[1] + first[1] * second[3],
        first[2] * second[0] + first[3] * second[2],
        first[2] * second[1] + first[3] * second[3],
        first[4] * second[0] + first[5] * second[2] + second[4],
        first[4] * second[1] + first[5] * second[3] + second[5],
    };
    for (int i = 0; i < 6; ++i) out[i] = r[i];
}

}  // namespace

// Mode 1 resets to identity and ignores the values given; 2 applies them before the current
// transform, 3 after it; another mode changes nothing. With a current shift of 10 and a given
// scale of 2, mode 2 maps x to 2x + 10 and mode 3 to 2x + 20.
void CMetafileMapping::ModifyWorldTransform(float m11, float m12, float m21, float m22, float dx, float dy,
                                            uint32_t mode) {
    const double given[6] = {m11, m12, m21, m22, dx, dy};
    if (mode == 1) {
        const double identity[6] = {1, 0, 0, 1, 0, 0};
        for (int i = 0; i < 6; ++i) m_world[i] = identity[i];
    } else if (mode == 2) {
        Multiply(given, m_world, m_world);
    } else if (mode == 3) {
        Multiply(m_world, given, m_world);
    }
}

PathPoint CMetafileMapping::MapPoint(int32_t x, int32_t y) const {
    const double wx = x * m_world[0] + y * m_world[2] + m_world[4];
    const double wy = x * m_world[1] + y * m_world[3] + m_world[5];
    // With an identity world, window origin 20, scale 0.5, viewport origin 10 and device scale 15,
    // x = 100 gives (80 * 0.5 + 10) * 15 = 750.
    return {TruncToInt32(((wx - m_windowOrgX) * m_scaleX + m_viewportOrgX) * m_deviceScaleX),
            TruncToInt32(((wy - m_windowOrgY) * m_scaleY + m_viewportOrgY) * m_deviceScaleY)};
}

double CMetafileMapping::LengthFactorX() const {
    // hypot is the length of the transformed x unit vector, so a rotation leaves lengths alone.
    // The factor is still negative when the extents have opposite signs.
    return m_deviceScaleX * m_scaleX * std::hypot(m_world[0], m_world[1]);
}

double CMetafileMapping::LengthFactorY() const {
    return m_deviceScaleY * m_scaleY * std::hypot(m_world[2], m_world[3]);
}

int32_t CMetafileMapping::ScaleLengthX(int32_t n) const { return TruncToInt32(LengthFactorX() * n); }
int32_t CMetafileMapping::ScaleLengthY(int32_t n) const { return TruncToInt32(LengthFactorY() * n); }

// Expects points already mapped, as EmitPathShape passes them; the bounds only ever grow.
void CMetafileMapping::ExtendBounds(std::span<const PathPoint> points) {
    for (const PathPoint& p : points) {
        if (p.x < m_minX) m_minX = p.x;
        if (p.y < m_minY) m_minY = p.y;
        if (p.x > m_maxX) m_maxX = p.x;
        if (p.y > m_maxY) m_maxY = p.y;
    }
}

// Takes over extents and map mode only; origins, world transform, units per inch and device scale
// stay this object's own.
void CMetafileMapping::CopyFrom(const CMetafileMapping& other) {
    m_viewportExtX = other.m_viewportExtX;
    m_viewportExtY = other.m_viewportExtY;
    m_windowExtX = other.m_windowExtX;
    m_windowExtY = other.m_windowExtY;
    m_mapMode = other.m_mapMode;
    Recompute();
}

void CMetafileMapping::Recompute() {
    double x = m_scaleX, y = m_scaleY;
    switch (m_mapMode) {
        case 1: x = y = 1.0; break;
        case 2: x = y = 0.1; break;
        case 3:
        case 4: x = y = 0.01; break;
        case 5: x = y = 0.001; break;
        case 6: x = y = 1.0 / 1440; break;
        case 7:
            // A zero window extent cannot be divided by, so the previous scale stays in force
            // until a usable one is set.
            if (m_windowExtX == 0) return;
            // Both axes take the x ratio, which keeps proportions: viewport 200 over window 1000
            // gives 0.2 for each.
            x = y = double(m_viewportExtX) / m_windowExtX;
            break;
        case 8:
            if (m_windowExtX == 0 || m_windowExtY == 0) return;
            x = double(m_viewportExtX) / m_windowExtX;
            y = double(m_viewportExtY) / m_windowExtY;
            break;
        default: return;
    }
    // A placeable header without units per inch keeps the factors of 1440.
    const double inch = m_unitsPerInch > 0 ? 1440.0 / m_unitsPerInch : 1.0;
    // Each case that gets here has set x and y anew, so the inch factor is never applied twice.
    m_scaleX = x * inch;
    m_scaleY = y * inch;
}
