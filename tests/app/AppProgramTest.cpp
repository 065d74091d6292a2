// The game program itself on SDL's dummy video driver: it starts, loads its
// resource group on the loading thread while its loop runs, and a
// termination request closes it the normal way, writing its settings.
// Skipped when the program has not been built.
#include "platform/Settings.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

int Dword(Vorn::Plat::Settings& s, const char* name)
{
    Vorn::Plat::RegType type = 0;
    std::vector<uint8_t> data;
    if (!s.QueryValue("SOFTWARE\\Orlavent\\Tessmere", name, type, data) || data.size() != 4)
        return -1000;
    return static_cast<int>(data[0] | data[1] << 8 | data[2] << 16 | uint32_t{data[3]} << 24);
}

TEST(AppProgramTest, StartsOnTheDummyDriverAndClosesCleanly)
{
    const std::string program = std::string(VORN_BINARY_DIR) + "/tessmere";
    const std::string data = std::string(VORN_BINARY_DIR) + "/data-out";
    if (!std::filesystem::exists(program) || !std::filesystem::exists(data + "/main.pak"))
        GTEST_SKIP() << "the program or its data is not built";

    VornTest::TempHome home;
    std::filesystem::create_directories(home.Sub("run"));
    setenv("XDG_RUNTIME_DIR", home.Sub("run").c_str(), 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string settingsFile = Vorn::Plat::Settings::DefaultPath("Orlavent", "Ostrandel");

    // Its debug output (stderr) tells what it loaded.
    const std::string output = home.Sub("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // It runs in the built data folder, as ./play starts it.
    const std::string changeDir = "-changedir=" + data;
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(changeDir.c_str()), nullptr};
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_EQ(spawned, 0);

    // Running once it has marked the settings "in progress" and its main
    // loop has seen the group loaded.
    const std::regex loaded("Resource group [A-Za-z]+: ([0-9]+) of \\1 loaded");
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool running = false;
    bool groupLoaded = false;
    while (!(running && groupLoaded) && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (std::filesystem::exists(settingsFile)) {
            Vorn::Plat::Settings s(settingsFile);
            running = Dword(s, "InProgress") == 1;
        }
        groupLoaded = std::regex_search(VornTest::ReadFile(output), loaded);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(running);
    EXPECT_TRUE(groupLoaded) << VornTest::ReadFile(output);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    Vorn::Plat::Settings s(settingsFile);
    EXPECT_EQ(Dword(s, "InProgress"), 0);  // a clean exit
    EXPECT_EQ(Dword(s, "MusicVolume"), 80);  // the game's default volume
}

}  // namespace
