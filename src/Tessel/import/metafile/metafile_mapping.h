#pragma once
// The coordinate mapping of a metafile: logical units to twips through a
// world transform (world to page space, as the graphics interface applies
// it), the page mapping (map mode, window and viewport origins and extents),
// the units per inch of a placeable WMF and a device scale taken from the
// file's header. The y axis is never turned over. The mapping also keeps the
// bounds of every point that went into a shape.

#include <cstdint>
#include <span>

#include "Tessel/core/geometry/curves.h"
#include "Tessel/import/vector/cubic_split.h"

class CMetafileMapping {
public:
    CMetafileMapping() { Recompute(); }

    void SetMapMode(int32_t mode);
    int32_t GetMapMode() const { return m_mapMode; }
    void SetWindowExt(int32_t x, int32_t y);
    void SetViewportExt(int32_t x, int32_t y);
    void SetWindowOrg(int32_t x, int32_t y);
    void SetViewportOrg(int32_t x, int32_t y);
    void OffsetWindowOrg(int32_t dx, int32_t dy);
    void OffsetViewportOrg(int32_t dx, int32_t dy);
    // Extent = trunc(extent * num / denom) per axis; a zero denominator
    // leaves the extents as they were.
    void ScaleWindowExt(int32_t xNum, int32_t xDenom, int32_t yNum, int32_t yDenom);
    void ScaleViewportExt(int32_t xNum, int32_t xDenom, int32_t yNum, int32_t yDenom);
    void SetUnitsPerInch(int32_t unitsPerInch);
    void SetDeviceScaleX(double scale) { m_deviceScaleX = scale; }
    void SetDeviceScaleY(double scale) { m_deviceScaleY = scale; }
    // The world transform: x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy,
    // applied to logical points before the page mapping.
    void SetWorldTransform(float m11, float m12, float m21, float m22, float dx, float dy);
    // 1: identity; 2 (left multiply): the given transform first, then the
    // stored one; 3 (right multiply): the stored one first, then the given
    // one; other modes: no change.
    void ModifyWorldTransform(float m11, float m12, float m21, float m22, float dx, float dy, uint32_t mode);

    PathPoint MapPoint(int32_t x, int32_t y) const;
    // Twips of one logical unit along x (y): device scale times page scale
    // times the length of the world transform's x (y) column.
    double LengthFactorX() const;
    double LengthFactorY() const;
    // A length in twips: trunc(LengthFactorX() * n), trunc(LengthFactorY() * n).
    int32_t ScaleLengthX(int32_t n) const;
    int32_t ScaleLengthY(int32_t n) const;
    void ExtendBounds(std::span<const PathPoint> points);

    PathPoint GetWindowOrg() const { return {m_windowOrgX, m_windowOrgY}; }
    PathPoint GetWindowExt() const { return {m_windowExtX, m_windowExtY}; }
    PathPoint GetViewportExt() const { return {m_viewportExtX, m_viewportExtY}; }
    double GetScaleX() const { return m_scaleX; }
    double GetScaleY() const { return m_scaleY; }
    int32_t GetMinX() const { return m_minX; }
    int32_t GetMinY() const { return m_minY; }
    int32_t GetMaxX() const { return m_maxX; }
    int32_t GetMaxY() const { return m_maxY; }
    // The world transform as stored: m11, m12, m21, m22, dx, dy.
    const double* GetWorldTransform() const { return m_world; }

    // Takes the map mode and both extents of other (what a saved level
    // carries) and recomputes; device scale, units per inch, world
    // transform and bounds describe the whole file and stay.
    void CopyFrom(const CMetafileMapping& other);
    // Scale x and y from the map mode and the extents, times 1440 / units
    // per inch. Modes 7 and 8 with a zero window extent keep the old factors.
    void Recompute();

private:
    int32_t m_mapMode = 1;
    int32_t m_windowOrgX = 0, m_windowOrgY = 0;
    int32_t m_viewportOrgX = 0, m_viewportOrgY = 0;
    int32_t m_windowExtX = 1, m_windowExtY = 1;
    int32_t m_viewportExtX = 1, m_viewportExtY = 1;
    double m_scaleX = 1.0, m_scaleY = 1.0;
    int32_t m_unitsPerInch = 1440;
    double m_deviceScaleX = 1.0, m_deviceScaleY = 1.0;
    double m_world[6] = {1, 0, 0, 1, 0, 0};
    int32_t m_minX = INT32_MAX, m_minY = INT32_MAX;
    int32_t m_maxX = -1, m_maxY = -1;
};
