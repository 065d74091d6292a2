#pragma once
// Requests from outside to end the program: SIGTERM, SIGINT (Ctrl+C) and
// SIGHUP (the terminal went away). The first one is only noted, so that the
// main thread ends the run from its loop as a confirmed close does (settings
// saved, no question asked); a second one ends the process at once, by the
// signal's own default action, whatever the program is doing (a shutdown
// stuck behind a blocked thread included).
namespace Vorn::Plat {

// Installs the handlers for the three signals (the program's entry, before
// the window system starts: SDL then keeps its own handlers off).
void InstallStopSignalHandlers();
// Puts back the handlers found by InstallStopSignalHandlers.
void RestoreStopSignalHandlers();

// A write past the file size limit (ulimit -f) would end the process by
// SIGXFSZ; ignored, the write fails with EFBIG as on a full disk and the
// writer reports it. The program's entry calls this first; the setting
// lasts for the process and the programs it starts.
void IgnoreFileSizeSignal();

// The signal of a request the main thread has not taken yet, 0 when none;
// taking it clears it. The request still counts as the first: a later
// signal ends the process.
int TakeStopRequest();
// Notes a request as the first signal would (the seam tests use: a real
// signal would end a second request's process).
void RequestStop(int signal);

}  // namespace Vorn::Plat
