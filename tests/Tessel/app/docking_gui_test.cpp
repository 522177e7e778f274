// The docking panels of the real main frame, offscreen: drags on the main
// window's separators and on the collapse strips follow the bars' rules,
// and the View menu brings panels back by theirs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QStyle>
#include <QTest>

#include <filesystem>
#include <string>

#include "Tessel/app/app_host.h"
#include "Tessel/app/main_frame.h"
#include "Tessel/core/signals/signals.h"
#include "Tessel/model/document/stage_hooks.h"
#include "Tessel/ui/core/app_options.h"
#include "Tessel/ui/panels/sizing_bar.h"
#include "Tessel/ui/player/shockwave_flash.h"
#include "platform/profile.h"
#include "platform/registry/registry.h"

namespace fs = std::filesystem;

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "docking_gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        PrepareRuntimeFolder();
        PrepareWebEngine();
        auto* created = new QApplication(argc, argv);
        RegisterStartupSignals();
        return created;
    }();
    return *app;
}

constexpr int kScenes = 59433, kTimeline = 59434, kCategory = 59435, kOutput = 59436;

class Docking : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        m_folder = fs::temp_directory_path() / ("tessel-docking-" + std::to_string(::getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        GetAppProfile().SetPath(m_folder / "profile.ini");
        SetRegistryFile(TESSEL_BUILD_REGISTRY);
        FreeAppOptions();
        m_frame = std::make_unique<CMainFrame>();
        m_frame->resize(1200, 900);
        m_frame->show();
        Settle();
    }
    void TearDown() override {
        m_frame.reset();
        FreeAppOptions();
        SetRegistryFile({});
        fs::remove_all(m_folder);
    }
    static void Settle() {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
    CSizingControlBar* Bar(int id) const { return qobject_cast<CSizingControlBar*>(m_frame->GetPanel(id)); }
    QWidget* View() const { return m_frame->centralWidget(); }

    // A point on the main window's separator along the bar's view side.
    QPoint SeparatorOf(CSizingControlBar* bar) const {
        QRect g = bar->geometry();
        int half = std::max(1, m_frame->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, m_frame.get()) / 2);
        switch (bar->GetState().dockSide) {
        case kDockLeft: return {g.right() + 1 + half, g.center().y()};
        case kDockRight: return {g.left() - 1 - half, g.center().y()};
        case kDockTop: return {g.center().x() + 100, g.bottom() + 1 + half};
        default: return {g.center().x() + 100, g.top() - 1 - half};
        }
    }
    // Presses at `from` on `target`, moves by `by` in steps, releases.
    static void Drag(QWidget* target, QPoint from, QPoint by) {
        auto send = [target](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
            QApplication::sendEvent(target, &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step) send(QEvent::MouseMove, from + by * step / 4, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, from + by, Qt::NoButton);
        Settle();
    }
    // Thickness change that asks for `wanted` pixels.
    static QPoint Towards(CSizingControlBar* bar, int wanted) {
        int d = wanted - bar->GetState().GetThickness();
        switch (bar->GetState().dockSide) {
        case kDockLeft: return {d, 0};
        case kDockRight: return {-d, 0};
        case kDockTop: return {0, d};
        default: return {0, -d};
        }
    }
    static int Thickness(CSizingControlBar* bar) {
        return bar->GetState().IsHorzDocked() ? bar->height() : bar->width();
    }

    std::unique_ptr<CMainFrame> m_frame;

private:
    fs::path m_folder;
};

// Which way the arrow painted on the bar's collapse button points: the side
// of the triangle with the longer run of arrow pixels is its base.
ArrowDirection PaintedArrow(CSizingControlBar* bar) {
    QImage image = bar->widget()->grab().toImage();
    QPoint c = bar->GetCollapseButtonRect().center();
    auto arrowPixels = [&](int dx, int dy, bool column) {
        int count = 0;
        for (int i = -5; i <= 5; ++i) {
            QPoint at = column ? QPoint(c.x() + dx, c.y() + i) : QPoint(c.x() + i, c.y() + dy);
            QColor color = image.pixelColor(at);
            bool black = qGray(color.rgb()) < 80, red = color.red() > 200 && color.green() < 80;
            count += black || red;
        }
        return count;
    };
    if (bar->GetState().IsVertDocked())
        return arrowPixels(-1, 0, true) > arrowPixels(1, 0, true) ? ArrowDirection::Right : ArrowDirection::Left;
    return arrowPixels(0, -1, false) > arrowPixels(0, 1, false) ? ArrowDirection::Down : ArrowDirection::Up;
}

struct DragCase {
    int bar;
    bool onStrip;  // the collapse arrow, else the main window's separator
    int wanted;
    int thickness;
    bool collapsed;
};

TEST_F(Docking, DragsFollowTheBarsRules) {
    const DragCase cases[] = {
        // Down to 10 pixels a bar counts as collapsed, never under 9.
        {kScenes, false, 5, 9, true},
        {kScenes, true, 5, 9, true},
        {kTimeline, false, 10, 10, true},
        {kCategory, false, 11, 11, false},
        // The output bar stays at least 180 high while expanded.
        {kOutput, false, 100, 180, false},
        {kOutput, true, 100, 180, false},
        {kOutput, false, 240, 240, false},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.bar) + (c.onStrip ? " strip " : " separator ") + std::to_string(c.wanted));
        TearDown();
        SetUp();
        CSizingControlBar* bar = Bar(c.bar);
        ASSERT_NE(bar, nullptr);
        ASSERT_FALSE(bar->IsCollapsed());
        const ArrowDirection expanded = PaintedArrow(bar);
        if (c.onStrip) {
            QWidget* surface = bar->widget();
            Drag(surface, bar->GetCollapseButtonRect().center(), Towards(bar, c.wanted));
        } else {
            Drag(m_frame.get(), SeparatorOf(bar), Towards(bar, c.wanted));
        }
        EXPECT_EQ(Thickness(bar), c.thickness);
        EXPECT_EQ(bar->GetState().GetThickness(), c.thickness);
        if (!c.collapsed) EXPECT_EQ(PaintedArrow(bar), expanded);
        EXPECT_EQ(bar->IsCollapsed(), c.collapsed);
        // Collapsed, the content is hidden and the arrow points away from
        // the side the bar collapses to; a click gives the full size back.
        auto* panel = qobject_cast<CPanelCtrlBar*>(bar);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->GetDockPanel()->isVisible(), !c.collapsed);
        if (c.collapsed) {
            EXPECT_EQ(expanded, c.bar == kScenes ? ArrowDirection::Left : ArrowDirection::Up);
            EXPECT_EQ(PaintedArrow(bar), c.bar == kScenes ? ArrowDirection::Right : ArrowDirection::Down);
            QTest::mouseClick(bar->widget(), Qt::LeftButton, {}, bar->GetCollapseButtonRect().center());
            Settle();
            EXPECT_FALSE(bar->IsCollapsed());
            EXPECT_GT(Thickness(bar), 100);
        }
    }
}

TEST_F(Docking, TheViewKeepsFourPixels) {
    for (int id : {kScenes, kCategory, kTimeline, kOutput}) {
        SCOPED_TRACE(id);
        TearDown();
        SetUp();
        CSizingControlBar* bar = Bar(id);
        bool horizontal = bar->GetState().IsHorzDocked();
        CSizingControlBar* opposite = Bar(id == kScenes ? kCategory : id == kCategory ? kScenes : id == kTimeline ? kOutput : kTimeline);
        const int across = Thickness(opposite);
        Drag(m_frame.get(), SeparatorOf(bar), Towards(bar, 3000));
        EXPECT_FALSE(bar->IsCollapsed());
        // The room comes from the view alone, which stays on screen.
        EXPECT_EQ(Thickness(opposite), across);
        EXPECT_TRUE(m_frame->rect().contains(View()->geometry()));
        if (horizontal) {
            // The bars beside the view keep their content's height.
            int least = std::max(Bar(kScenes)->minimumSizeHint().height(), Bar(kCategory)->minimumSizeHint().height());
            EXPECT_EQ(View()->height(), std::max(4, least));
        } else {
            EXPECT_EQ(View()->width(), 4);
        }
    }
}

TEST_F(Docking, ViewMenuBringsPanelsBackByTheirRules) {
    CSizingControlBar* timeline = Bar(kTimeline);
    CSizingControlBar* output = Bar(kOutput);
    // An expanded timeline comes back at the size it had.
    Drag(m_frame.get(), SeparatorOf(timeline), Towards(timeline, 150));
    ASSERT_EQ(Thickness(timeline), 150);
    m_frame->OnCmdMsg(271);
    m_frame->OnCmdMsg(271);
    Settle();
    EXPECT_EQ(Thickness(timeline), 150);
    // A collapsed one comes back at its size from before the collapse.
    QTest::mouseClick(timeline->widget(), Qt::LeftButton, {}, timeline->GetCollapseButtonRect().center());
    Settle();
    ASSERT_TRUE(timeline->IsCollapsed());
    m_frame->OnCmdMsg(271);
    m_frame->OnCmdMsg(271);
    Settle();
    EXPECT_FALSE(timeline->IsCollapsed());
    EXPECT_EQ(Thickness(timeline), 150);
    // The output bar always comes back at the size saved by its last
    // collapse (its preset before the first), without its minimum.
    Drag(m_frame.get(), SeparatorOf(output), Towards(output, 260));
    ASSERT_EQ(Thickness(output), 260);
    m_frame->OnCmdMsg(33119);
    m_frame->OnCmdMsg(33119);
    Settle();
    EXPECT_FALSE(output->IsCollapsed());
    EXPECT_EQ(output->GetState().horz.cy, 200);
    EXPECT_EQ(Thickness(output), 200);
}

TEST_F(Docking, ABarShownInASharedRowKeepsItsLength) {
    CSizingControlBar* scenes = Bar(kScenes);
    CSizingControlBar* category = Bar(kCategory);
    m_frame->removeDockWidget(category);
    m_frame->splitDockWidget(scenes, category, Qt::Vertical);
    category->show();
    Settle();
    ASSERT_EQ(scenes->GetRowBars().size(), 2u);
    // Hide the resource bar, give it 300 pixels, show it again: the scene
    // list absorbs the difference.
    m_frame->OnCmdMsg(33304);
    Settle();
    category->GetState().vert.cy = 300;
    m_frame->OnCmdMsg(33304);
    Settle();
    Settle();
    EXPECT_FALSE(category->GetState().keepSize);
    EXPECT_NEAR(category->height(), 300, 4);
    // One strip spans the row: both bars show their parts of it at the
    // same place across the area, and its arrow collapses both.
    QRect a = scenes->GetCollapseStripRect(), b = category->GetCollapseStripRect();
    EXPECT_EQ(scenes->widget()->mapTo(m_frame.get(), a.topLeft()).x(), category->widget()->mapTo(m_frame.get(), b.topLeft()).x());
    EXPECT_EQ(a.width(), 11);
    CSizingControlBar* owner = scenes->widget()->rect().contains(scenes->GetCollapseButtonRect().center()) ? scenes : category;
    QTest::mouseClick(owner->widget(), Qt::LeftButton, {}, owner->GetCollapseButtonRect().center());
    Settle();
    EXPECT_TRUE(scenes->IsCollapsed());
    EXPECT_TRUE(category->IsCollapsed());
}

}  // namespace
