// The timeline window driven by offscreen mouse, key and wheel events: each
// drag gives one command in the real command manager or none.
// The model fixture first: its signal table is named like a Qt keyword.
#include "Tessel/editing/commands/edit_support.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "Tessel/model/document/effect_instance.h"
#include "Tessel/model/elements/element.h"
#include "Tessel/model/elements/movie_clip_element.h"
#include "Tessel/ui/drawing/drawing.h"
#include "Tessel/ui/core/skin.h"
#include "platform/string_table.h"
#include "Tessel/ui/core/app_options.h"
#include "Tessel/ui/resources/resource_panel.h"
#include "Tessel/ui/timeline/effect_bar.h"
#include "Tessel/ui/timeline/effect_icons.h"
#include "Tessel/ui/timeline/effect_wnd.h"
#include "timeline_support.h"
#include "support/deadline.h"

namespace {

void EnsureApp() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "timeline_window_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

class TimelineWindowTest : public edit_test::EditTest {
protected:
    void SetUp() override {
        EnsureApp();
        EditTest::SetUp();
        clsid = AddEffect(1, {"Spin", 1, 24});
        LoadEffects();
        SetTimelineShowAll(false);
    }
    void TearDown() override {
        window.reset();
        EditTest::TearDown();
    }
    void Open() {
        window = std::make_unique<CEffectWnd>();
        window->Model().lockState = [this] { return lock; };
        window->resize(600, 260);
        window->show();
        window->RecalcLayout();
        QApplication::processEvents();
    }
    CEffectInstance* AddEffectTo(CInstance* instance, int start, int length) {
        return timeline_test::AddEffectTo(instance, clsid, start, length);
    }
    CSceneSound* AddSound(int start, int length) { return timeline_test::AddSound(Scene(), start, length); }
    const TimelineGeometry& G() { return window->Model().geometry; }
    QPoint At(double frame, int row, int dy = 9) {
        return QPoint(G().GridLeft() + static_cast<int>(frame * G().frameWidth), G().RowTop(row) + dy);
    }
    QPoint Name(int row, int x = 60) { return QPoint(x, G().RowTop(row) + 9); }
    void Drag(QPoint from, QPoint to, bool cancel = false) {
        QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(window.get(), (from + to) / 2);
        QTest::mouseMove(window.get(), to);
        if (cancel) QTest::keyClick(window.get(), Qt::Key_Escape);
        QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, to);
    }
    // One undo step, checked by undoing it.
    void ExpectOneStep(const std::function<void()>& afterUndo) {
        ASSERT_TRUE(Manager().CanUndo());
        ASSERT_TRUE(Manager().Undo());
        afterUndo();
        EXPECT_FALSE(Manager().CanUndo());
    }
    QImage Grab() {
        QImage image(window->size(), QImage::Format_ARGB32);
        QPainter painter(&image);
        window->PaintAll(painter, window->rect());
        return image;
    }

    CLSID clsid{};
    int lock = 4;
    std::unique_ptr<CEffectWnd> window;
};

TEST_F(TimelineWindowTest, BarDragsMoveAndResizeInOneStepAndEscapeCancels) {
    auto objects = AddInstances({"a"});
    CEffectInstance* effect = AddEffectTo(objects[0], 10, 10);
    Open();
    // Move by four frames.
    Drag(At(14.5, 1), At(18.5, 1));
    EXPECT_EQ(effect->start, 14);
    EXPECT_EQ(effect->length, 10);
    ExpectOneStep([&] { EXPECT_EQ(effect->start, 10); });
    // Start edge right by 3, end edge left past the start.
    Drag(At(10.5, 1), At(13.5, 1));
    EXPECT_EQ(effect->start, 13);
    EXPECT_EQ(effect->length, 7);
    ExpectOneStep([&] { EXPECT_EQ(effect->length, 10); });
    Drag(At(19.5, 1), At(2.5, 1));
    EXPECT_EQ(effect->start, 10);
    EXPECT_EQ(effect->length, 1);
    ExpectOneStep([&] { EXPECT_EQ(effect->length, 10); });
    // Escape: nothing changes, no command.
    Drag(At(14.5, 1), At(30.5, 1), true);
    EXPECT_EQ(effect->start, 10);
    EXPECT_FALSE(Manager().CanUndo());
    EXPECT_FALSE(window->IsTracking());
}

// Config... on an object whose one effect row shows selected with it opens
// that effect's sheet (the object's common page is its first); on an object
// of several effects, the common settings alone; on a clicked effect row,
// that effect's.
TEST_F(TimelineWindowTest, ConfigOnAnObjectOfOneEffectOpensThatEffectsSheet) {
    auto objects = AddInstances({"one", "two"});
    CEffectInstance* only = AddEffectTo(objects[0], 0, 10);
    CEffectInstance* first = AddEffectTo(objects[1], 0, 10);
    AddEffectTo(objects[1], 10, 10);
    Open();
    std::vector<std::pair<CInstance*, CEffectInstance*>> sheets;
    window->configure = [&](CInstance& instance, CEffectInstance* effect) {
        sheets.emplace_back(&instance, effect);
        return false;
    };
    window->Model().SelectObject(objects[0]);
    window->OnTimeLineConfig();
    window->Model().SelectObject(objects[1]);
    window->OnTimeLineConfig();
    window->Model().SelectEffect(objects[1], first);
    window->OnTimeLineConfig();
    using Sheet = std::pair<CInstance*, CEffectInstance*>;
    EXPECT_EQ(sheets, (std::vector<Sheet>{{objects[0], only}, {objects[1], nullptr}, {objects[1], first}}));
}

TEST_F(TimelineWindowTest, SummaryAndSoundDragsMoveEverythingTogether) {
    auto objects = AddInstances({"a"});
    CEffectInstance* e1 = AddEffectTo(objects[0], 0, 5);
    CEffectInstance* e2 = AddEffectTo(objects[0], 5, 5);
    objects[0]->expanded = 0;
    CSceneSound* s1 = AddSound(0, 10);
    CSceneSound* s2 = AddSound(4, 10);
    Scene().soundsExpanded = 0;
    Open();
    // Rows: sound header 0, object 1. The summary strip is the top 7 pixels.
    Drag(At(2.5, 1, 3), At(5.5, 1, 3));
    EXPECT_EQ(e1->start, 3);
    EXPECT_EQ(e2->start, 8);
    ExpectOneStep([&] {
        EXPECT_EQ(e1->start, 0);
        EXPECT_EQ(e2->start, 5);
    });
    Drag(At(2.5, 0, 3), At(7.5, 0, 3));
    EXPECT_EQ(s1->startFrame, 5);
    EXPECT_EQ(s2->startFrame, 9);
    ExpectOneStep([&] { EXPECT_EQ(s2->startFrame, 4); });
    // Below the strip, the last sound under the pointer moves alone.
    Drag(At(12.5, 0, 12), At(14.5, 0, 12));
    EXPECT_EQ(s2->startFrame, 6);
    EXPECT_EQ(s1->startFrame, 0);
}

TEST_F(TimelineWindowTest, ALockedObjectsSummaryStaysPut) {
    auto objects = AddInstances({"a"});
    CEffectInstance* effect = AddEffectTo(objects[0], 0, 10);
    objects[0]->locked = 1;
    Open();
    Drag(At(4.5, 0), At(9.5, 0));
    Drag(At(4.5, 1), At(9.5, 1));
    EXPECT_EQ(effect->start, 0);
    EXPECT_FALSE(Manager().CanUndo());
}

TEST_F(TimelineWindowTest, AutoScrollGrowsTheRangeWhileHeldPastTheEdge) {
    auto objects = AddInstances({"a"});
    CEffectInstance* effect = AddEffectTo(objects[0], 0, 10);
    Open();
    const QPoint from = At(4.5, 1);
    const QPoint past(G().Grid().right + 60, from.y());
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(window.get(), past);
    // The scroll timer's ticks come late on a busy machine: the wait is for the
    // scroll, with a generous bound.
    EXPECT_TRUE(QTest::qWaitFor([&] { return G().hpos >= 30; }, test_support::ScaledMs(20000))) << G().hpos;
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, past);
    EXPECT_GT(effect->start, 30);
    EXPECT_EQ(window->FrameScrollBar()->value(), G().hpos);
    ExpectOneStep([&] { EXPECT_EQ(effect->start, 0); });
}

TEST_F(TimelineWindowTest, ReorderDragsAndTheSplitter) {
    auto objects = AddInstances({"a", "b"});
    CEffectInstance* b1 = AddEffectTo(objects[1], 0, 5);
    CEffectInstance* b2 = AddEffectTo(objects[1], 5, 5);
    AddEffectTo(objects[0], 0, 5);
    Open();
    // Rows: b 0, b1 1, b2 2, a 3, a1 4. Drop b1 after b2.
    Drag(Name(1), QPoint(60, G().RowTop(3) + 2));
    EXPECT_EQ(objects[1]->effects[1].get(), b1);
    ExpectOneStep([&] { EXPECT_EQ(objects[1]->effects[1].get(), b2); });
    // Object b below a; then the same drag cancelled by Escape.
    Drag(Name(0), Name(3));
    EXPECT_EQ(Order(), "b,a");
    ExpectOneStep([&] { EXPECT_EQ(Order(), "a,b"); });
    Drag(Name(0), Name(3), true);
    EXPECT_EQ(Order(), "a,b");
    EXPECT_FALSE(Manager().CanUndo());
    // The splitter stops at 103; Escape keeps it.
    const int start = window->GetSplitterPos();
    Drag(QPoint(start, 30), QPoint(0, 30));
    EXPECT_EQ(window->GetSplitterPos(), 103);
    Drag(QPoint(103, 30), QPoint(300, 30), true);
    EXPECT_EQ(window->GetSplitterPos(), 103);
}

TEST_F(TimelineWindowTest, PaintingTintsFifthFramesSelectionAndHint) {
    auto objects = AddInstances({"a"});
    Open();
    // No rows: the hint text is drawn in black somewhere in the grid.
    QImage image = Grab();
    bool dark = false;
    const TimelineRect grid = G().Grid();
    for (int y = grid.top; y < grid.bottom && !dark; ++y)
        for (int x = grid.left; x < grid.right && !dark; ++x) dark = qGray(image.pixel(x, y)) < 80;
    EXPECT_TRUE(dark);

    CEffectInstance* effect = AddEffectTo(objects[0], 20, 10);
    window->RecalcLayout();
    window->SelectEffect(objects[0], effect);
    image = Grab();
    // The fifth column within the scene frames, at row 0 away from bars.
    const QPoint fifth(G().GridLeft() + 4 * G().frameWidth + 3, G().RowTop(0) + 9);
    EXPECT_EQ(image.pixel(fifth) & 0xFFFFFF, 0xE6E6E6u);
    const QPoint plain(G().GridLeft() + 2 * G().frameWidth + 3, G().RowTop(0) + 9);
    EXPECT_EQ(image.pixel(plain) & 0xFFFFFF, 0xFAFAFAu);
    // The selected effect's cell: 0xC46A31 as a COLORREF.
    EXPECT_EQ(image.pixel(QPoint(20, G().RowTop(1) + 2)) & 0xFFFFFF, 0x316AC4u);
    EXPECT_EQ(image.pixel(QPoint(20, G().RowTop(0) + 2)) & 0xFFFFFF, 0xFFFFFFu);
}

// The strip under the names column (and the one under the grid, behind the
// frame scroll bar) is the names background with a sunken edge along its
// top: one line of the button shadow.
TEST_F(TimelineWindowTest, TheBottomStripHasASunkenTopEdge) {
    AddInstances({"a"});
    Open();
    const QImage image = Grab();
    const QRgb shadow = window->palette().color(QPalette::Dark).rgb() & 0xFFFFFF;
    const QRgb names = image.pixel(2, G().top + 2) & 0xFFFFFF;  // the names ruler's background
    ASSERT_NE(shadow, names);
    for (const TimelineRect& strip : {G().BottomStrip(), G().HScroll()}) {
        ASSERT_FALSE(strip.IsEmpty());
        for (int x = strip.left; x < strip.right; ++x) {
            ASSERT_EQ(image.pixel(x, strip.top) & 0xFFFFFF, shadow) << "x " << x;
            for (int y = strip.top + 1; y < strip.bottom; ++y)
                ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF, names) << "x " << x << " y " << y;
        }
    }
}

// The grid's background is copied down the rows a band at a time and the
// frame ruler is kept between paints: every row shows the first row's
// columns, and the ruler shows what a new window shows after any scroll or
// resize.
TEST_F(TimelineWindowTest, EveryRowShowsTheFirstRowsColumnsAndTheRulerFollowsScrollsAndResizes) {
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) names.push_back("object " + std::to_string(i));
    // Their bars lie beyond the frames in view.
    for (CInstance* object : AddInstances(names)) AddEffectTo(object, 400, 10);
    Open();
    window->resize(600, 700);
    window->RecalcLayout();
    const TimelineRect grid = G().Grid();
    const int rows = std::min(30, (grid.bottom - G().GridTop()) / G().rowHeight);
    ASSERT_GT(rows * G().rowHeight, 200);
    QImage image = Grab();
    for (int row = 1; row < rows; ++row)
        for (int y = 0; y < G().rowHeight; ++y)
            for (int x = grid.left; x < grid.right; ++x)
                ASSERT_EQ(image.pixel(x, G().RowTop(row) + y), image.pixel(x, G().RowTop(0) + y))
                    << "row " << row << " at " << x << "," << y;
    EXPECT_EQ(image.pixel(At(4.5, 3)) & 0xFFFFFF, 0xE6E6E6u);
    EXPECT_EQ(image.pixel(At(2.5, 3)) & 0xFFFFFF, 0xFAFAFAu);

    const TimelineRect r = G().FrameRuler();
    const QRect ruler(r.left, r.top, r.Width(), r.Height());
    const QImage first = Grab().copy(ruler);
    window->Model().SetHpos(100);
    ASSERT_EQ(G().hpos, 100);
    const QImage scrolled = Grab().copy(ruler);
    EXPECT_NE(scrolled, first);
    window->Model().SetHpos(0);
    EXPECT_EQ(Grab().copy(ruler), first);
    window->resize(500, 700);
    window->RecalcLayout();
    const TimelineRect narrow = G().FrameRuler();
    const QImage resized = Grab().copy(QRect(narrow.left, narrow.top, narrow.Width(), narrow.Height()));
    // A new window at each place and size.
    Open();
    window->resize(600, 700);
    window->RecalcLayout();
    window->Model().SetHpos(100);
    EXPECT_EQ(Grab().copy(ruler), scrolled);
    window->Model().SetHpos(0);
    Open();
    window->resize(500, 700);
    window->RecalcLayout();
    EXPECT_EQ(Grab().copy(QRect(narrow.left, narrow.top, narrow.Width(), narrow.Height())), resized);
}

TEST_F(TimelineWindowTest, TouchpadWheelDeltasScrollWholeNotches) {
    auto objects = AddInstances({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    for (CInstance* i : objects) AddEffectTo(i, 0, 5);
    Open();
    auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(300, 100), window->mapToGlobal(QPointF(300, 100)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window.get(), &event);
    };
    wheel(-60);
    EXPECT_EQ(G().vpos, 0);
    wheel(-60);
    EXPECT_EQ(G().vpos, 1);
    EXPECT_EQ(window->RowScrollBar()->value(), 1);
}

}  // namespace

namespace {

TEST(PanelAccessorsTest, OneObjectPerClassUntilThePanelGoes) {
    EnsureApp();
    CCommonTabWnd* resource = CCommonTabWnd::GetInstance();
    CCompTabWnd* components = CCompTabWnd::GetInstance();
    EXPECT_EQ(CCommonTabWnd::GetInstance(), resource);
    EXPECT_EQ(CCompTabWnd::GetInstance(), components);
    EXPECT_NE(static_cast<QWidget*>(resource), static_cast<QWidget*>(components));
    {
        CExploreResWnd panel;
        EXPECT_EQ(panel.GetResourceTab(), resource);
        EXPECT_EQ(panel.GetComponentTab(), components);
    }
    // The panel took both with it; the next call makes a new object.
    CCompTabWnd* again = CCompTabWnd::GetInstance();
    EXPECT_FALSE(again->isVisible());
    EXPECT_EQ(again->parent(), nullptr);
    CCompTabWnd::DestroyInstance();
    CCommonTabWnd::DestroyInstance();
}

}  // namespace

namespace {

TEST_F(TimelineWindowTest, ShowAllFromTheOptionsAddsRowsAtOnce) {
    auto objects = AddInstances({"a", "b"});
    AddEffectTo(objects[0], 0, 5);
    Open();
    EXPECT_EQ(window->Model().GetRows().GetTotalRowCount(), 2);
    GetAppOptions().showAllElementsInTimeline = true;
    window->OnOptionsChanged();
    EXPECT_EQ(window->Model().GetRows().GetTotalRowCount(), 3);
    GetAppOptions().showAllElementsInTimeline = false;
    window->OnOptionsChanged();
}

}  // namespace

namespace {

// The move buttons show the up and down triangles, the group menus their
// titles, not the bytes of them read one by one.
TEST(EffectToolBarTest, ArrowsAndGroupTitlesShowTheirCharacters) {
    EnsureApp();
    {
        QWidget parent;
        CEffectToolBar* bar = CEffectToolBar::GetToolBarPanel(&parent);
        EXPECT_EQ(bar->Button(1440)->text(), QString(QChar(0x25B2)));
        EXPECT_EQ(bar->Button(1441)->text(), QString(QChar(0x25BC)));
        bar->BuildMenu({});
        QStringList groups;
        for (QAction* action : bar->GetAddEffectMenu()->actions())
            if (action->menu()) groups << action->text();
        EXPECT_EQ(groups, (QStringList{"Entrance", "Emphasis", "Exit", "Motion Path"}));
    }
    CEffectToolBar::ReleaseInstance();
}

}  // namespace

namespace {
// The picture as it should appear over a cell's white background.
QImage OnCell(const QImage& picture) {
    QImage cell(picture.size(), QImage::Format_ARGB32);
    cell.fill(Qt::white);
    QPainter painter(&cell);
    painter.drawImage(QPoint(0, 0), picture);
    return cell;
}
// Mean difference per channel between the picture and the same-sized
// region of the image at the point.
double Difference(const QImage& image, QPoint at, const QImage& picture) {
    double total = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb a = image.pixel(at.x() + x, at.y() + y), b = picture.pixel(x, y);
            total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    return total / (3.0 * picture.width() * picture.height());
}
}  // namespace

TEST_F(TimelineWindowTest, NamesColumnShowsEachElementKindsIconAndDefaultName) {
    struct Case {
        std::uint16_t type;
        bool group;
        int icon;
        const char* name;
    };
    const Case cases[] = {
        {ElementType::kText, false, 4, "Text"},           {ElementType::kButton, false, 3, "Button"},
        {ElementType::kMovieClip, true, 8, "Group"},      {ElementType::kMovieClip, false, 2, "Movie Clip"},
        {ElementType::kMovieClip2, false, 2, "Movie Clip"}, {ElementType::kComponent, false, 13, "Component"},
        {0x101, false, 1, "Shape"},
    };
    std::vector<std::unique_ptr<CMovieClipElement>> elements;
    std::vector<CInstance*> instances;
    for (const Case& c : cases) {
        elements.push_back(std::make_unique<CMovieClipElement>());
        elements.back()->typeCode = c.type;
        elements.back()->isGroup = c.group;
        instances.push_back(AddInstance(elements.back().get(), 0));
        const TimelineElementLook look = TimelineElementLookOf(*instances.back());
        EXPECT_EQ(look.icon, c.icon) << c.name;
        EXPECT_EQ(LoadStringId(look.defaultName), c.name);
    }
    EXPECT_EQ(LoadStringId(8017), "Sounds");
    GetAppOptions().showAllElementsInTimeline = true;
    Open();
    GetAppOptions().showAllElementsInTimeline = false;
    const QImage image = Grab();
    const QImage types = LoadPicture(4387);
    ASSERT_EQ(types.width(), 14 * 16);
    // The rows list the top of the stacking order first.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const int row = static_cast<int>(std::size(cases) - 1 - i);
        const QPoint at(G().NameRow(row).left + 16, G().RowTop(row) + 1);
        const double own = Difference(image, at, OnCell(StripImage(types, cases[i].icon, 16)));
        EXPECT_LT(own, 2.0) << cases[i].name;
        // Another kind's icon does not match: the comparison tells icons apart.
        const int other = cases[i].icon == 1 ? 4 : 1;
        EXPECT_GT(Difference(image, at, OnCell(StripImage(types, other, 16))), 4.0) << cases[i].name;
    }
    // The marks of a visible, unlocked object: set, then clear.
    const int r = G().NameRow(0).right;
    const QImage set = OnCell(LoadPicture(509).scaled(16, G().rowHeight));
    const QImage clear = OnCell(LoadPicture(510).scaled(16, G().rowHeight));
    EXPECT_LT(Difference(image, QPoint(r - 33, G().RowTop(0)), set), 3.0);
    EXPECT_LT(Difference(image, QPoint(r - 16, G().RowTop(0)), clear), 3.0);
    EXPECT_GT(Difference(image, QPoint(r - 16, G().RowTop(0)), set), 4.0);
}

TEST_F(TimelineWindowTest, EffectRowsShowTheInstalledIconOrTheMissingEffectPicture) {
    auto objects = AddInstances({"a"});
    AddEffectTo(objects[0], 0, 10);
    CLSID unknown{};
    unknown.Data1 = 0x5EED;
    AddEffectTo(objects[0], 10, 10)->clsid = unknown;
    objects[0]->effects.back()->installed = nullptr;
    ASSERT_NE(objects[0]->effects.front()->installed, nullptr);
    // The installed effect's own icon, as its module would carry it: green
    // inside a see-through frame.
    auto* entry = const_cast<CEffectList::Entry*>(objects[0]->effects.front()->installed);
    entry->icon.assign(256, 0xFF30A040u);
    for (int i = 0; i < 16; ++i)
        entry->icon[i] = entry->icon[240 + i] = entry->icon[i * 16] = entry->icon[i * 16 + 15] = 0;
    entry->imageIndex = CEffectList::kFirstEffectImage;
    Open();
    const QImage image = Grab();
    const QImage installed = OnCell(EffectListImage(entry));
    const QImage missing = OnCell(LoadPicture(4442));
    ASSERT_FALSE(missing.isNull());
    const QPoint first(G().NameRow(1).left + 32, G().RowTop(1) + 1), second(G().NameRow(2).left + 32, G().RowTop(2) + 1);
    EXPECT_LT(Difference(image, first, installed), 2.0);
    EXPECT_GT(Difference(image, first, missing), 4.0);
    EXPECT_LT(Difference(image, second, missing), 2.0);
    // The object row's expand icon (expanded) at the left edge.
    const QImage expanded = OnCell(StripImage(LoadPicture(4444), 1, 16));
    EXPECT_LT(Difference(image, QPoint(G().NameRow(0).left, G().RowTop(0) + 1), expanded), 2.0);
}

namespace {
class MainWindowSkinHost : public ISkinHost {
public:
    std::uint32_t GetSystemColor(SystemColor) override { return 0; }
    bool HasMainWindow() override { return true; }
    void SetWorkAreaColor(std::uint32_t) override {}
};
}  // namespace

TEST_F(TimelineWindowTest, TheMenuButtonShowsTheSkinsPicture) {
    Open();
    MainWindowSkinHost host;
    SetSkinHost(&host);
    for (int skin : {kSkinBlue, kSkinGray}) {
        SetSkinType(skin);
        QToolButton* button = window->MenuButton();
        EXPECT_TRUE(button->text().isEmpty());
        const QImage shown = button->icon().pixmap(17, 19).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage picture = OnCell(LoadPicture(skin == kSkinBlue ? 649 : 506));
        ASSERT_EQ(shown.size(), picture.size());
        EXPECT_LT(Difference(OnCell(shown), QPoint(0, 0), picture), 2.0) << skin;
    }
    SetSkinHost(nullptr);
    ResetSkinType();
}
