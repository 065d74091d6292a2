// Entry of the game: makes the one game application, runs it and deletes it.
//
// Frames are painted by the widget manager into the DirectDraw display's
// screen image and shown in the SDL window through a presenter; that wiring
// to the real window system (game/app/GameAppProgram.h) is the only thing the
// program adds to the game application. Closing the window ends the program
// the normal way, so the settings are written; SIGTERM, SIGINT and SIGHUP end
// it as a confirmed close does, without asking (a second one at once). A
// write past the file size limit fails as on a full disk.
#include "crash/CrashReporter.h"
#include "game/app/GameAppProgram.h"
#include "platform/AudioOutput.h"
#include "platform/CommandLine.h"
#include "platform/Files.h"
#include "platform/HostSignals.h"
#include "platform/SdlHost.h"
#include "resources/PakInterface.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using namespace Vorn;

int main(int argc, char** argv)
{
    // Before anything is written, the crash reporter's text included.
    Plat::IgnoreFileSizeSignal();
    // The crash catcher of a crashed run starts a copy of the program to
    // show the report.
    if (argc == 3 && std::strcmp(argv[1], kCrashReportOption) == 0)
        return RunCrashReporter(argv[2]);
    InstallCrashHandler(Plat::UserDataFolder() + GameApp::kCompanyName + "/" + GameApp::kProductName + "/");
    Plat::SetCommandLine(argc, argv);
    // Before the window system, which would otherwise take them itself.
    Plat::InstallStopSignalHandlers();
    // Sound goes to the sound card (SDL_AUDIODRIVER=dummy plays to nothing).
    Plat::SetDefaultAudioOutputName("sdl");
    std::string error;
    std::unique_ptr<Plat::SdlHost> host = Plat::SdlHost::Create(&error);
    if (!host) {
        std::fprintf(stderr, "Tessmere: the window system could not be started: %s\n", error.c_str());
        return 1;
    }
    // The process's one archive file system; the application adds "main.pak"
    // to it during Init, and it outlives the application.
    PakInterface archives;
    int status = 0;
    {
        ProgramApp app(*host);
        app.Init();
        app.Start();
    }
    // Read once the application is gone: a recorded demo is saved last.
    status = VornAppBase::FinalExitStatus();
    Plat::RestoreStopSignalHandlers();
    RestoreCrashHandler();
    return status;
}
