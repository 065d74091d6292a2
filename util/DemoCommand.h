#pragma once
// The command numbers of the demo stream's command events (5 bits each).
// The numbers are stored in demo files: never renumber them. Numbers that
// are missing here are never written.
namespace Vorn {

enum class DemoCommand : int {
    MouseMove = 0,
    ActiveChange = 1,
    MinimizeChange = 2,
    KeyDown = 3,
    KeyUp = 4,
    KeyChar = 5,
    Close = 6,
    MouseEnter = 7,
    MouseLeave = 8,
    LoadingDone = 9,
    RegistryRead = 11,
    RegistryWrite = 12,
    FileExists = 14,
    NetResult = 17,
    SyncData = 18,
    MouseWheel = 21,
    ScreenMode = 23,
    Filler = 31,
};

}  // namespace Vorn
