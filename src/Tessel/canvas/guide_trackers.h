#pragma once
// The drags that make, move and remove guide lines. The creators live on
// the rulers and receive canvas client pixels; the mover lives on the
// canvas. While a drag lasts its line is state of the target (the canvas),
// drawn over the stage image; the change is one command at the drop.

#include <cstdint>
#include <optional>

#include "Tessel/editor/mouse_tracker.h"

// The canvas as the guide drags see it.
class IGuideTarget {
public:
    virtual ~IGuideTarget() = default;
    virtual int GetClientWidth() const = 0;
    virtual int GetClientHeight() const = 0;
    // The line being dragged: a horizontal line at y or a vertical one at x
    // (client pixels), or none.
    virtual void ShowGuideLine(std::optional<int> position, bool horizontal) = 0;
};

class CGuideTracker : public CMouseTracker {
public:
    void SetTarget(IGuideTarget* target) { m_target = target; }
    IGuideTarget* GetTarget() const { return m_target; }
    // The offset of the canvas's client origin in the tracking window's
    // client area (the rulers' strips).
    void SetCanvasOffset(int x, int y) {
        m_offsetX = x;
        m_offsetY = y;
    }
    void ClientToModel(CTwipsPoint& out, int x, int y) const override { out = {x - m_offsetX, y - m_offsetY}; }
    void OnCancelDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    // The line's last position (pixels).
    int GetLinePosition() const { return m_line; }

protected:
    void ShowLine(int position, bool horizontal);
    void HideLine();

    IGuideTarget* m_target = nullptr;
    int m_offsetX = 0;
    int m_offsetY = 0;
    int m_line = 0;
    bool m_horizontalLine = false;
};

// Dragged from a ruler: the creators make a guide where the line is dropped
// inside the canvas (its edges included).
class CGuideCreator : public CGuideTracker {
public:
    explicit CGuideCreator(bool horizontal) : m_horizontal(horizontal) {}
    void OnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) override;

private:
    bool m_horizontal;
};

class CVerticalGuideCreator : public CGuideCreator {
public:
    CVerticalGuideCreator() : CGuideCreator(false) {}
};

class CHorizontalGuideCreator : public CGuideCreator {
public:
    CHorizontalGuideCreator() : CGuideCreator(true) {}
};

// Moves the guide the canvas hit; dropped outside the canvas it is removed,
// and Esc puts it back.
class CGuideMover : public CGuideTracker {
public:
    void SetGuide(std::int32_t position, bool horizontal) {
        m_position = position;
        m_horizontal = horizontal;
    }
    void OnBeginDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnEndDrag(std::uint32_t flags, const CTwipsPoint& point) override;
    void OnCancelDrag(std::uint32_t flags, const CTwipsPoint& point) override;

private:
    std::int32_t m_position = 0;
    bool m_horizontal = false;
};
