#include "app/DemoPanel.h"

#include "app/VornAppBase.h"
#include "widgets/Dialog.h"

#include <algorithm>

namespace Vorn {

DemoPanel::DemoPanel(VornAppBase& app) : mApp(app), mManager(this)
{
    // The game's picture area, mapped from the window as the game's is.
    if (const WidgetManager* game = app.mWidgetManager) {
        mManager.SetPointerMapping(Rect(game->mapSrcX, game->mapSrcY, game->mapSrcWidth, game->mapSrcHeight),
                                   Rect(game->mapDstX, game->mapDstY, game->mapDstWidth, game->mapDstHeight));
        mManager.SetDrawImage(game->drawImage);
    }
}

DemoPanel::~DemoPanel()
{
    // The derived panel's widgets are gone from the tree by now; nothing
    // may be left pointing at this manager.
    mManager.DetachAllChildren(false, false);
}

bool DemoPanel::NeedsPaint() const
{
    return std::any_of(mManager.children.begin(), mManager.children.end(),
                       [](const Widget* child) { return child->dirty; });
}

void DemoPanel::Present(Dialog& dialog)
{
    dialog.dialogListener = this;
    dialog.MoveTo(std::max(0, (mManager.width - dialog.width) / 2), std::max(0, (mManager.height - dialog.height) / 2));
    mManager.AttachChild(&dialog);
}

void DemoPanel::SetCursorKind(CursorKind kind)
{
    mApp.SetCursorKind(kind);
}

std::string DemoPanel::GetClipboardText()
{
    Plat::Host* host = mApp.GetHost();
    return host ? host->GetClipboardText() : std::string();
}

void DemoPanel::CopyToClipboard(std::string_view text)
{
    if (Plat::Host* host = mApp.GetHost())
        host->SetClipboardText(text);
}

std::u16string DemoPanel::GetString(std::string_view id, std::u16string_view fallback) const
{
    return mApp.GetString(id, fallback);
}

}  // namespace Vorn
