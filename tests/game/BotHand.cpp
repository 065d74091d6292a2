/*
 * Turns a test's actions into scripted input on the headless host: pointer moves and clicks in
 * window pixels, design points scaled to the window, keys and typed text. AnswerDialogs finds the
 * first open game dialog in a fixed order and answers it through these same input paths, with at
 * most one action per call.
 */
#include "tests/game/BotHand.h"

#include <cmath>

#include "game/app/GameApp.h"
#include "game/services/UIScale.h"
#include "game/rules/Cell.h"
#include "game/screens/GameDialog.h"
#include "game/screens/GameDialogId.h"
#include "game/screens/HelpDialog.h"
#include "widgets/DialogButton.h"

using namespace Vorn;
using Vorn::Plat::MouseButton;
using Vorn::Plat::ScriptedInput;

namespace VornTest {

namespace {

constexpr uint8_t kSpace = 32;

}  // namespace

void BotHand::Move(int x, int y)
{
    mHost.Inject(ScriptedInput::Move(x, y));
}

void BotHand::Click(int x, int y)
{
    // The move comes first, so the press lands where the pointer already stands, as a person's
    // would.
    mHost.Inject(ScriptedInput::Move(x, y));
    mHost.Inject(ScriptedInput::Press(MouseButton::Left, x, y));
    mHost.Inject(ScriptedInput::Release(MouseButton::Left, x, y));
}

void BotHand::ClickWidget(const Widget& widget)
{
    const Point at = widget.GetScreenPos();
    // The centre uses integer halves: a widget 101 wide at x 0 is clicked at 50.
    Click(at.x + widget.width / 2, at.y + widget.height / 2);
}

int BotHand::Window(float design)
{
    // This rounds up: design 10.3 at scale 1.5 is 15.45, which is sent as 16. Design(16) gives
    // 10.67, which truncates to 10.
    return static_cast<int>(std::ceil(design * GetUIScale()));
}

int BotHand::Design(int window)
{
    return static_cast<int>(window / GetUIScale());
}

void BotHand::ClickDesign(float x, float y)
{
    Click(Window(x), Window(y));
}

void BotHand::MoveDesign(float x, float y)
{
    Move(Window(x), Window(y));
}

void BotHand::Key(uint8_t vk)
{
    mHost.Inject(ScriptedInput::KeyDown(vk));
    mHost.Inject(ScriptedInput::KeyUp(vk));
}

void BotHand::Type(const std::u16string& text)
{
    mHost.Inject(ScriptedInput::Type(text));
}

bool BotHand::AnswerDialogs(GameApp& app, bool dismissLoss)
{
    // The dialogs are checked in this order, and the first one found decides the single action of
    // the call.
    for (int id : {DialogIdHelp, DialogIdNoTurns, DialogIdStats, DialogIdLose}) {
        auto* dialog = dynamic_cast<GameDialog*>(app.FindDialog(id));
        if (dialog == nullptr || (id == DialogIdLose && !dismissLoss))
            continue;
        // A closing dialog counts as handled, so no second answer lands on it while it goes.
        if (dialog->IsClosing())
            return true;
        auto* help = dynamic_cast<CHelpDialog*>(dialog);
        if (help != nullptr && help->IsWaitingForAction()) {
            // The guided move: keys are not taken, the marked cell is.
            if (const Cell* cell = help->GetMarkedCell()) {
                const FloatPoint centre = cell->GetCenter();
                ClickDesign(centre.x, centre.y);
            }
            // This returns true even when no cell is marked, and then the bubble is left
            // untouched.
            return true;
        }
        DialogButton* ok = dialog->OkButton();
        if (ok != nullptr && ok->shown)
            ClickWidget(*ok);
        else
            Key(kSpace);
        return true;
    }
    return false;
}

}  // namespace VornTest
