// The pieces of the game that later work adds, each made here by kind, so
// that the flow reaches them through the calls it will always make. A piece
// that does not exist yet answers null (its caller then shows nothing) or is
// a stand-in screen that says so.
#include "game/app/GameApp.h"
#include "game/services/UIScale.h"
#include "game/services/ParticleManager.h"
#include "game/boards/CSimpleBoard.h"
#include "game/boards/CPuzzleBoard.h"
#include "game/boards/CPairBoard.h"
#include "game/screens/HelpDialog.h"
#include "game/screens/CCloseAppDialog.h"
#include "game/screens/CCompetitionScreen.h"
#include "game/screens/CCreateUserDialog.h"
#include "game/screens/CDeleteUserDialog.h"
#include "game/screens/COptionsDialog.h"
#include "game/screens/CSelectLevelScreen.h"
#include "game/screens/CUserManagerDialog.h"
#include "widgets/Dialog.h"

namespace Vorn {

// Dialog 9, opened when the window is closed during play. Without it the
// close goes ahead.
Dialog* GameApp::MakeCloseAppDialog()
{
    return new CCloseAppDialog(*this);
}

// Dialog 6, from the main menu's options button ("IMAGE_SETTINGS_BACK").
Dialog* GameApp::MakeOptionsDialog()
{
    Image* background = GetResourceImage("IMAGE_SETTINGS_BACK", true);
    return background ? new COptionsDialog(*this, background) : nullptr;
}

void GameApp::OptionsScreenModeChanged(Dialog* options)
{
    if (auto* dialog = dynamic_cast<COptionsDialog*>(options))
        dialog->SyncFullScreenCheckbox();
}

// Dialog 3, the profile list, from the main menu's profile plate.
Dialog* GameApp::MakeUserManagerDialog(Image* background)
{
    return new CUserManagerDialog(*this, background);
}

// Dialog 4, from the main menu while there is no profile, and from dialog 3.
Dialog* GameApp::MakeCreateUserDialog(Image* background)
{
    return new CCreateUserDialog(*this, background);
}

// Dialog 5, from dialog 3.
Dialog* GameApp::MakeDeleteUserDialog(const std::u16string& name, Image* background)
{
    return new CDeleteUserDialog(*this, name, background);
}

Widget* GameApp::MakeSelectLevelScreen()
{
    return new CSelectLevelScreen(*this);
}

Widget* GameApp::MakeCompetitionScreen()
{
    return new CCompetitionScreen(*this);
}

// CSimpleBoard (1), CPairBoard (2), CPuzzleBoard (3).
CBaseBoard* GameApp::MakeBoard(LevelKind kind, const std::string& levelPath)
{
    if (kind == LevelKindPuzzle)
        return new CPuzzleBoard(*this, levelPath);
    if (kind == LevelKindPairs)
        return new CPairBoard(*this, levelPath);
    return new CSimpleBoard(*this, levelPath);
}

// The board base keeps the board's effects.
ParticleManager* GameApp::GetBoardParticles()
{
    return mBoard != nullptr ? mBoard->GetParticleManager() : nullptr;
}

// The comics scene's closing help opens on the current board; with no board
// there is nothing to show it over.
void GameApp::ShowBoardHelp(Image* image, const std::u16string& text, int top, Font* font)
{
    if (mBoard == nullptr)
        return;
    CHelpDialog* dialog = mBoard->ShowHelpDialog(image, text, {});
    if (dialog == nullptr)
        return;
    if (top != -1)
        dialog->SetTop(top);
    if (font != nullptr)
        dialog->SetTextFont(font);
}

ParticleEmitter* GameApp::StartBoardEffect(const std::string& psiPath, Image* image, float x, float y)
{
    return StartEffect(GetBoardParticles(), psiPath, image, x, y);
}

void GameApp::TrailBubble(TrailPlace place, ParticleManager* particles, int px, int py)
{
    const float s = GetUIScale();
    const int x = static_cast<int>(px / s);
    const int y = static_cast<int>(py / s);
    if (mTrails[static_cast<int>(place)].MoveTo(x, y))
        StartEffect(particles, "particles/bubble.psi", GetResourceImage("IMAGE_BUBBLE", false), static_cast<float>(x),
                    static_cast<float>(y));
}

ParticleEmitter* GameApp::StartEffect(ParticleManager* particles, const std::string& psiPath, Image* image, float x,
                                      float y)
{
    const ParticleDef* def = particles ? GetParticleDef(psiPath) : nullptr;
    ParticleEmitter* emitter = def ? particles->AddEmitter(def->header, image, x, y) : nullptr;
    if (emitter != nullptr)
        emitter->mAdditive = def->additive;
    return emitter;
}

}  // namespace Vorn
