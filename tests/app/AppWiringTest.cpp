// The application wired to the DirectDraw display and the widget manager on
// the headless host: scripted pointer input reaches a widget in the tree, and
// what the widget paints into the screen image is what the presenter shows.
#include "tests/app/DisplayAppFixture.h"

#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "platform/DrawDevice.h"
#include "platform/Presenter.h"
#include "widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Vorn;
using namespace Vorn::Plat;

// Filled straight into the 32-bit screen surface, 255 is stored as 254.
constexpr uint32_t kIdleArgb = 0xFF0000FE;
constexpr uint32_t kClickedArgb = 0xFFFE0000;

// Paints one colour until it was clicked, another after; keeps the clicks.
class ProbeWidget : public Widget {
public:
    int downs = 0;
    int downX = -1;
    int downY = -1;

    void PointerDown(int px, int py, ClickCode code) override
    {
        Widget::PointerDown(px, py, code);
        ++downs;
        downX = px;
        downY = py;
        Invalidate();
    }
    void Paint(Graphics& g) override
    {
        g.SetColor(downs > 0 ? Color(255, 0, 0) : Color(0, 0, 255));
        g.FillRect(0, 0, width, height);
    }
};

class AppWiringTest : public VornTest::DisplayAppFixture {
protected:
    AppWiringTest() : DisplayAppFixture(320, 240) {}

    // The presented pixel under a point of the main window's client area:
    // a windowed display presents its client area only.
    uint32_t ShownAt(int clientX, int clientY) const { return presenter->PixelAt(clientX, clientY); }
};

TEST_F(AppWiringTest, AClickReachesTheWidgetAndItsPaintIsPresented)
{
    ProbeWidget probe;
    probe.SetBounds(100, 80, 60, 40);
    app->mWidgetManager->AttachChild(&probe);
    app->Init();
    ASSERT_NE(app->mMainWindow, 0u);
    ASSERT_NE(app->GetDisplay()->GetScreenImage(), nullptr);
    EXPECT_EQ(app->mWidgetManager->drawImage, static_cast<Image*>(app->GetDisplay()->GetScreenImage()));

    uint32_t beforeClick = 0;
    uint32_t outsideBeforeClick = 0;
    app->onUpdate = [&] {
        const int n = app->GetUpdateCount();
        if (n == 20) {
            beforeClick = ShownAt(130, 100);
            outsideBeforeClick = ShownAt(20, 20);
        }
        if (n == 60)
            app->Shutdown();
    };
    host->Script(AtUpdate(25), ScriptedInput::Move(110, 95));
    host->Script(AtUpdate(27), ScriptedInput::Press(MouseButton::Left, 110, 95));
    host->Script(AtUpdate(29), ScriptedInput::Release(MouseButton::Left, 110, 95));
    app->Start();
    ASSERT_EQ(presenter->Width(), 320);
    ASSERT_EQ(presenter->Height(), 240);

    // The first frame showed the widget as painted before the click, and
    // nothing of it outside its bounds.
    EXPECT_EQ(beforeClick, kIdleArgb);
    EXPECT_NE(outsideBeforeClick, kIdleArgb);

    // The click arrived once, in the widget's own coordinates.
    EXPECT_EQ(probe.downs, 1);
    EXPECT_EQ(probe.downX, 10);
    EXPECT_EQ(probe.downY, 15);

    // The repaint it asked for went through the screen image to the window.
    EXPECT_EQ(ShownAt(130, 100), kClickedArgb);
    EXPECT_EQ(ShownAt(100, 80), kClickedArgb);
    EXPECT_EQ(ShownAt(159, 119), kClickedArgb);
    EXPECT_NE(ShownAt(160, 120), kClickedArgb);
    EXPECT_NE(ShownAt(99, 79), kClickedArgb);
}

// Images take the display's lock and pixel format from the application while
// it lives, and the defaults again once it is gone.
TEST_F(AppWiringTest, TheApplicationServesImagesWhileItLives)
{
    EXPECT_EQ(GetImageServices(), app.get());
    app->Init();
    auto* display = dynamic_cast<DDAppDisplay*>(app->GetDisplay());
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(&GetImageServices()->GetDisplayLock(), &display->Display().GetLock());
    EXPECT_EQ(GetImageServices()->GetNativeDisplay(), &display->Display());
    EXPECT_EQ(GetImageServices()->GetNativeDisplay()->bitsPerPixel, 32);
    EXPECT_FALSE(GetImageServices()->Is3DOn());

    // Gone with the application: the built-in defaults serve again.
    app.reset();
    EXPECT_EQ(dynamic_cast<VornAppBase*>(GetImageServices()), nullptr);
}

}  // namespace
