#pragma once
// The ids under which the application keeps the open game dialogs.
namespace Vorn {

enum GameDialogId : int {
    DialogIdHelp = 0,
    DialogIdExit = 1,
    DialogIdLose = 2,
    DialogIdUserManager = 3,
    DialogIdCreateUser = 4,
    DialogIdDeleteUser = 5,
    DialogIdOptions = 6,
    DialogIdStats = 7,
    DialogIdNoTurns = 8,
    DialogIdCloseApp = 9,
};

}  // namespace Vorn
