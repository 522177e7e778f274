// Menus assembled item by item and the menus' hook, offscreen: the look
// given to menus without one, and the effect demonstration that follows
// the highlight, driven through a recording player.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScreen>

#include <memory>
#include <string>
#include <vector>

#include "Tessel/ui/core/ui_rules.h"
#include "Tessel/ui/player/flash_player.h"
#include "Tessel/ui/shell/menu_hook.h"
#include "Tessel/ui/shell/menu_style.h"
#include "ui_test_app.h"

namespace {

// Records the calls the demo window makes.
class RecordingPlayer : public QWidget, public IFlashPlayer {
public:
    // The log is held by reference and belongs to the test fixture, so its entries can still be
    // read after the player is gone. The parent widget owns the player.
    explicit RecordingPlayer(QWidget* parent, std::vector<std::string>& log) : QWidget(parent), log_(log) {}
    QWidget* GetWidget() override { return this; }
    void SetMovie(const QString& path) override {
        movie_ = path;
        // The path is logged just as it comes, which lets a test tell the real movie from the "1"
        // that the demo window sets to unload it.
        log_.push_back("movie " + path.toStdString());
    }
    QString GetMovie() const override { return movie_; }
    void Play() override {}
    void StopPlay() override { log_.push_back("stop"); }
    void SetLoop(bool) override {}
    void SetBackgroundColor(std::uint32_t) override {}
    void SetScaleMode(int) override {}
    void SetMenu(bool) override {}
    void Zoom(int) override {}
    void TGotoLabel(const QString& target, const QString& label) override {
        // Target and label are joined by a blank: target "/" with label "Spin" is logged as "goto
        // / Spin".
        log_.push_back("goto " + target.toStdString() + " " + label.toStdString());
    }
    void GotoFrame(int) override {}
    void SetFsCommandHandler(FsCommandHandler) override {}
    void SetTraceHandler(TraceHandler) override {}

private:
    std::vector<std::string>& log_;
    QString movie_;
};

TEST(MenuEx, ItemsAssembledOneByOne) {
    EnsureTestApp();
    QMenu menu;
    QMenu kinds(QStringLiteral("Entrance"));
    QImage bitmap(16, 16, QImage::Format_RGB32);
    // Every pixel is magenta except (5, 5), so one bitmap gives the checks below both a
    // transparent and an opaque pixel.
    bitmap.fill(0xFF00FF);
    bitmap.setPixel(5, 5, 0x102030);

    QAction* popup = CMenuEx::AppendImageItem(&menu, 1, QStringLiteral("Entrance"), QIcon(QPixmap::fromImage(bitmap)), &kinds);
    // Id 0 makes the entry a separator, whatever text comes with it.
    QAction* separator = CMenuEx::AppendItem(&menu, 0, QStringLiteral("ignored"));
    QAction* plain = CMenuEx::AppendItem(&menu, 10000, QStringLiteral("More Effects..."));
    QAction* effect = CMenuEx::AppendBitmapItem(&menu, 10001, QStringLiteral("Fade In"), bitmap, true);
    QAction* still = CMenuEx::AppendBitmapItem(&menu, 10002, QStringLiteral("Blur"), bitmap, false);
    // Id 0 together with the demo flag: the separator has to win over the flag.
    QAction* demoSeparator = CMenuEx::AppendBitmapItem(&menu, 0, QString(), bitmap, true);

    EXPECT_EQ(popup->menu(), &kinds);
    EXPECT_EQ(popup->text(), QStringLiteral("Entrance"));
    EXPECT_FALSE(popup->icon().isNull());
    EXPECT_TRUE(separator->isSeparator());
    EXPECT_EQ(plain->data().toInt(), 10000);
    EXPECT_TRUE(plain->icon().isNull());
    EXPECT_EQ(effect->data().toInt(), 10001);
    EXPECT_TRUE(CMenuEx::HasDemo(effect));
    EXPECT_FALSE(CMenuEx::HasDemo(still));
    EXPECT_FALSE(CMenuEx::HasDemo(plain));
    EXPECT_TRUE(demoSeparator->isSeparator());
    EXPECT_FALSE(CMenuEx::HasDemo(demoSeparator)) << "a separator has no demonstration";
    // Magenta is left out of the bitmap's image.
    QImage image = effect->icon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    // The pixel was set as 0x102030 without alpha and has to come back fully opaque, as
    // 0xFF102030.
    EXPECT_EQ(image.pixel(5, 5), 0xFF102030u);
}

class MenuHookTest : public ::testing::Test {
protected:
    // The factory is set before the demo window exists and the hook before the menu pops up, so
    // both are in force for everything the tests observe.
    void SetUp() override {
        EnsureTestApp();
        // The lambda captures the fixture, so TearDown has to take the factory out again before
        // the fixture dies.
        SetFlashPlayerFactory([this](QWidget* parent) -> IFlashPlayer* {
            ++playersMade_;
            return new RecordingPlayer(parent, log_);
        });
        owner_ = std::make_unique<QWidget>();
        InstallMenuHook();
        // The owner widget deletes this window. After owner_.reset() the pointer dangles and must
        // not be used.
        demo_ = CreateEffectDemoWnd(owner_.get());
        demo_->SetMoviePath(QStringLiteral("/tmp/demo.swf"));
        menu_ = std::make_unique<QMenu>();
        // A null image is enough here: whether an item has a demonstration depends on the flag,
        // not on a picture.
        fade_ = CMenuEx::AppendBitmapItem(menu_.get(), 10001, QStringLiteral("Fade In"), QImage(), true);
        plain_ = CMenuEx::AppendItem(menu_.get(), 10000, QStringLiteral("More Effects..."));
        spin_ = CMenuEx::AppendBitmapItem(menu_.get(), 10002, QStringLiteral("Spin"), QImage(), true);
        // popup() returns at once, unlike exec(), and leaves the menu shown, so its item geometry
        // can be read and its highlight set from the test.
        menu_->popup(QPoint(100, 100));
    }
    // The menu goes while the hook is still installed, then the hook, then the owner with the demo
    // window and any player in it. The log is a member and outlives them all.
    void TearDown() override {
        menu_.reset();
        RemoveMenuHook();
        owner_.reset();
        SetFlashPlayerFactory(nullptr);
    }
    // Where the demonstration of the action belongs.
    QRect ExpectedRect(QAction* action) const {
        QRect item = menu_->actionGeometry(action);
        QPoint top = menu_->mapToGlobal(item.topLeft());
        QRect window = menu_->frameGeometry();
        QRect work = menu_->screen()->availableGeometry();
        // Right and bottom are built as left + width and top + height, because QRect::right() is
        // one less. A menu at 100 that is 120 wide ends at 220 here, while right() gives 219.
        CRectI rect = MenuDemoRect({window.left(), window.top(), window.left() + window.width(), window.top() + window.height()},
                                   top.y(), top.y() + item.height(), work.top() + work.height());
        return QRect(rect.left, rect.top, rect.Width(), rect.Height());
    }

    std::vector<std::string> log_;
    int playersMade_ = 0;
    std::unique_ptr<QWidget> owner_;
    CEffectDemoWnd* demo_ = nullptr;
    std::unique_ptr<QMenu> menu_;
    QAction* fade_ = nullptr;
    QAction* plain_ = nullptr;
    QAction* spin_ = nullptr;
};

TEST_F(MenuHookTest, MenusWithoutALookTakeTheProgramsUntilTheHookGoes) {
    CMenuHook* hook = GetMenuHook();
    ASSERT_TRUE(hook);
    EXPECT_EQ(menu_->style(), hook->GetStyle());
    // Declared before the menu that uses it, so it is destroyed after it. setStyle() does not take
    // ownership of the style.
    CMenuEx own;
    QMenu styled;
    styled.setStyle(&own);
    styled.addAction(QStringLiteral("x"));
    styled.popup(QPoint(10, 10));
    EXPECT_EQ(styled.style(), &own) << "a menu's own look stays";
    styled.hide();
    // TearDown calls this a second time, so removing the hook has to work when none is installed.
    RemoveMenuHook();
    EXPECT_EQ(menu_->style(), QApplication::style());
    EXPECT_FALSE(GetMenuHook());
}

TEST_F(MenuHookTest, HoldingADemoItemShowsItsDemonstrationBesideTheMenu) {
    CMenuHook* hook = GetMenuHook();
    menu_->setActiveAction(fade_);
    // Highlighting an item starts just the wait. The tests call OnDemoTimer() themselves instead
    // of letting the time pass.
    ASSERT_TRUE(hook->IsDemoPending());
    EXPECT_EQ(hook->GetPendingRect(), ExpectedRect(fade_));
    EXPECT_EQ(hook->GetPendingRect().size(), QSize(80, 60));
    // right() is the last column inside the menu, so + 1 reaches its edge and + 2 is the gap. With
    // right() at 199 the demonstration starts at 202.
    EXPECT_EQ(hook->GetPendingRect().left(), menu_->frameGeometry().right() + 1 + 2);

    // Leaving it within the wait shows nothing.
    menu_->setActiveAction(plain_);
    EXPECT_FALSE(hook->IsDemoPending());
    // A tick that arrives after the highlight has moved on must do nothing.
    hook->OnDemoTimer();
    EXPECT_FALSE(demo_->isVisible());
    // The player is made when a demonstration is first shown, not together with the window.
    EXPECT_EQ(playersMade_, 0);

    menu_->setActiveAction(spin_);
    ASSERT_TRUE(hook->IsDemoPending());
    hook->OnDemoTimer();
    EXPECT_TRUE(demo_->isVisible());
    EXPECT_EQ(demo_->geometry(), ExpectedRect(spin_));
    // The movie has to be loaded before the jump, and the label jumped to is the text of the item.
    EXPECT_EQ(log_, (std::vector<std::string>{"movie /tmp/demo.swf", "goto / Spin"}));

    // The menu moving takes it away: stopped, unloaded, hidden.
    log_.clear();
    menu_->move(menu_->pos() + QPoint(5, 0));
    EXPECT_FALSE(demo_->isVisible());
    EXPECT_EQ(log_, (std::vector<std::string>{"stop", "movie 1"}));

    // So does the menu closing while one is pending.
    menu_->setActiveAction(fade_);
    ASSERT_TRUE(hook->IsDemoPending());
    menu_->hide();
    EXPECT_FALSE(hook->IsDemoPending());
}

TEST_F(MenuHookTest, NothingShowsWithoutAMovieOrAWindow) {
    CMenuHook* hook = GetMenuHook();
    demo_->SetMoviePath(QString());
    menu_->setActiveAction(spin_);
    hook->OnDemoTimer();
    EXPECT_FALSE(demo_->isVisible());
    EXPECT_EQ(playersMade_, 0);
    // demo_ dangles from here on, which is why the next check asks GetEffectDemoWnd() instead.
    owner_.reset();
    EXPECT_FALSE(GetEffectDemoWnd()) << "the demo window goes with its owner";
    menu_->setActiveAction(fade_);
    EXPECT_FALSE(hook->IsDemoPending());
}

}  // namespace
