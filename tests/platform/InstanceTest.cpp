/*
 * Tests the single-instance guard. Instance::TryAcquire takes a named lock file in the fixture's
 * "run" folder and, when it wins, binds a socket beside it. A later Instance that loses the lock
 * can call NotifyFirst, which sends a 24-byte record that the holder reads back as InstanceNotice
 * values through Poll. The tests cover refusal within one process and across fork, release, a
 * holder killed mid-run, a stale socket file, name sanitizing, malformed records and a peer
 * running as another user.
 */
#include "platform/Instance.h"

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace Vorn::Plat;
using VornTest::TempHome;

namespace {

// Polls until something arrives or about two seconds have gone.
std::vector<InstanceNotice> PollFor(Instance& first, size_t want = 1) {
    // One Poll may return several notices or none, so they are gathered across polls. If the
    // deadline passes first, fewer than want come back, which is why callers assert the size.
    std::vector<InstanceNotice> all;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (all.size() < want && std::chrono::steady_clock::now() < end) {
        for (const InstanceNotice& n : first.Poll())
            all.push_back(n);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return all;
}

// Polls for a while and expects nothing.
void ExpectQuiet(Instance& first, std::chrono::milliseconds span = std::chrono::milliseconds(150)) {
    auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        // Every poll in the span must come back empty, and each non-empty one is reported on its
        // own.
        EXPECT_TRUE(first.Poll().empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A connected SEQPACKET socket to path, or -1.
int Connect(const std::string& path) {
    // SEQPACKET keeps message boundaries, so each send arrives as one whole record. That is what
    // lets a record one byte too long be told apart from a good one.
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The copy stops one byte short and sockaddr_un was zero-filled, so the path always ends in a
    // terminator, even when it is cut short.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // If socket failed, fd is already -1 and is returned as it is.
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Lays the fields out little-endian: bytes 0-3 magic, 4-7 size, 8-15 w, 16-23 l. For example, size
// 24 gives bytes 4-7 as 24,0,0,0. A good record built with w=9 and l=10 arrives as wParam 9 and
// lParam 10.
std::vector<uint8_t> Record(uint32_t magic, uint32_t size, uint64_t w, uint64_t l) {
    std::vector<uint8_t> r(24);
    for (int i = 0; i < 4; ++i) {
        r[i] = uint8_t(magic >> (8 * i));
        r[4 + i] = uint8_t(size >> (8 * i));
    }
    for (int i = 0; i < 8; ++i) {
        r[8 + i] = uint8_t(w >> (8 * i));
        r[16 + i] = uint8_t(l >> (8 * i));
    }
    return r;
}

// Members are built in declaration order, so home exists before run asks it for its "run"
// subfolder.
class InstanceTest : public ::testing::Test {
protected:
    TempHome home;
    std::string run = home.Sub("run");
};

TEST_F(InstanceTest, SecondInstanceIsRefusedAndReachesTheFirst) {
    Instance first;
    ASSERT_TRUE(first.TryAcquire("TessmereMutex"));
    EXPECT_TRUE(first.Held());
    EXPECT_EQ(first.Error(), "");
    // Both paths are the name plus ".lock" or ".sock", placed directly in run.
    EXPECT_EQ(first.LockPath(), run + "/TessmereMutex.lock");
    EXPECT_EQ(first.SocketPath(), run + "/TessmereMutex.sock");
    EXPECT_TRUE(fs::is_socket(first.SocketPath()));
    EXPECT_TRUE(first.Poll().empty());

    // flock belongs to the open file description: a second open in the same
    // process is refused like another process.
    Instance second;
    EXPECT_FALSE(second.TryAcquire("TessmereMutex"));
    EXPECT_FALSE(second.Held());
    // With one argument, lParam arrives as 0.
    ASSERT_TRUE(second.NotifyFirst(0));
    ASSERT_TRUE(second.NotifyFirst(5, 0x1122334455667788ull));
    // The two notices arrive in the order they were sent.
    auto got = PollFor(first, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].wParam, 0u);
    EXPECT_EQ(got[0].lParam, 0u);
    EXPECT_EQ(got[1].wParam, 5u);
    EXPECT_EQ(got[1].lParam, 0x1122334455667788ull);
    // The holder itself has no earlier instance to reach, so NotifyFirst fails.
    EXPECT_FALSE(first.NotifyFirst(0));   // nobody before the first

    // Another process.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports through exit codes: 1 if it wrongly took the lock, 2 if the notice failed.
    // _exit leaves without running the parent's test framework teardown in the child.
    if (child == 0) {
        Instance other;
        if (other.TryAcquire("TessmereMutex"))
            _exit(1);
        _exit(other.NotifyFirst(7) ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    got = PollFor(first);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam, 7u);

    // Released: the socket goes, the lock file stays, the next one is first.
    first.Release();
    EXPECT_FALSE(first.Held());
    EXPECT_FALSE(fs::exists(run + "/TessmereMutex.sock"));
    EXPECT_TRUE(fs::exists(run + "/TessmereMutex.lock"));
    EXPECT_FALSE(second.NotifyFirst(0));
    Instance third;
    EXPECT_TRUE(third.TryAcquire("TessmereMutex"));
    EXPECT_TRUE(third.Held());
    // Other names do not interfere.
    Instance different;
    EXPECT_TRUE(different.TryAcquire("OtherMutex"));
}

TEST_F(InstanceTest, LockIsFreedWhenTheFirstProcessDies) {
    // A first instance that crashes leaves its socket file behind.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child takes the lock and then waits in pause until it is killed. The pipe tells the
    // parent it holds the lock, so the parent does not race its startup.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Instance crashed;
        char ok = crashed.TryAcquire("TessmereMutex") && crashed.Held() ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    // This blocks until the child has written its single result byte.
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    close(ready[1]);
    ASSERT_EQ(ok, 'y');
    Instance waiting;
    // While the child lives, the lock is refused.
    EXPECT_FALSE(waiting.TryAcquire("TessmereMutex"));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // SIGKILL gives the child no chance to unlink its socket. The lock still frees because the
    // kernel closes the dead process's descriptors.
    ASSERT_TRUE(fs::is_socket(run + "/TessmereMutex.sock"));   // stale

    // The new holder must rebind over the leftover socket file without reporting an error.
    Instance first;
    ASSERT_TRUE(first.TryAcquire("TessmereMutex"));
    EXPECT_EQ(first.Error(), "");
    Instance second;
    EXPECT_FALSE(second.TryAcquire("TessmereMutex"));
    ASSERT_TRUE(second.NotifyFirst(0));
    EXPECT_EQ(PollFor(first).size(), 1u);
}

TEST_F(InstanceTest, StaleSocketFileDoesNotBlock) {
    // Something bound here once and is gone: connecting is refused.
    {
        // Binding creates the socket file, and closing leaves the file with nothing listening, so
        // any connect to it is refused.
        int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string path = run + "/TessmereMutex.sock";
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        close(fd);
    }
    Instance first;
    ASSERT_TRUE(first.TryAcquire("TessmereMutex"));
    EXPECT_EQ(first.Error(), "");
    Instance second;
    EXPECT_FALSE(second.TryAcquire("TessmereMutex"));
    ASSERT_TRUE(second.NotifyFirst(3));
    auto got = PollFor(first);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam, 3u);
}

TEST_F(InstanceTest, NamesCannotLeaveTheRuntimeFolder) {
    // Letters, digits, '-' and '_' pass through. Each other character becomes '_', so "../x" gives
    // "___x". Names are cut to 64 characters, so 100 'a's give 64.
    EXPECT_EQ(Instance::SafeName("Tess-mere_2"), "Tess-mere_2");
    EXPECT_EQ(Instance::SafeName("../x"), "___x");
    EXPECT_EQ(Instance::SafeName(std::string(100, 'a')), std::string(64, 'a'));
    // The names try parent references, an absolute path, backslashes, non-ASCII bytes and a
    // newline. Each must still acquire, with both files placed directly in run and made only of
    // the allowed characters.
    for (const char* name : {"../Escape", "..", "a/../../b", "/etc/passwd", "Tess\\..\\mere",
                             "Tess\xC3\xA8re", "new\nline"}) {
        SCOPED_TRACE(name);
        Instance inst;
        ASSERT_TRUE(inst.TryAcquire(name));
        ASSERT_TRUE(inst.Held()) << inst.Error();
        for (const std::string& path : {inst.LockPath(), inst.SocketPath()}) {
            fs::path p(path);
            EXPECT_EQ(p.parent_path(), fs::path(run));
            std::string file = p.filename().string();
            EXPECT_EQ(file.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                             "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_."),
                      std::string::npos)
                << file;
            EXPECT_TRUE(fs::exists(path));
        }
    }
    // Nothing may have been created outside the runtime folder.
    EXPECT_FALSE(fs::exists(home.Sub("Escape.lock")));
    EXPECT_FALSE(fs::exists("/etc/passwd.lock"));

    // An empty name locks nothing: the program runs, unguarded, and says so.
    Instance unnamed;
    // An empty name returns true so the caller carries on, but nothing is held and Error explains
    // why.
    EXPECT_TRUE(unnamed.TryAcquire(""));
    EXPECT_FALSE(unnamed.Held());
    EXPECT_NE(unnamed.Error(), "");
}

TEST_F(InstanceTest, MalformedRecordsAreDropped) {
    Instance first;
    ASSERT_TRUE(first.TryAcquire("TessmereMutex"));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // A valid 24-byte record with one extra byte, 25 bytes in all.
    auto longer = Record(Instance::kMagic, 24, 0, 0);
    longer.push_back(0);
    const std::vector<Case> cases = {
        {"short", {1, 2, 3, 4, 5}},
        {"wrong magic", Record(0x12345678, 24, 0, 0)},
        {"wrong size field", Record(Instance::kMagic, 25, 0, 0)},
        {"one byte too long", longer},
        {"nothing sent", {}},
    };
    // Each case uses its own connection. "nothing sent" only connects and closes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int fd = Connect(first.SocketPath());
        ASSERT_GE(fd, 0);
        if (!c.bytes.empty()) {
            ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), ssize_t(c.bytes.size()));
        }
        close(fd);
    }
    // Every bad case must be dropped silently for 150 ms.
    ExpectQuiet(first);

    // A hand-made good record still arrives.
    int fd = Connect(first.SocketPath());
    ASSERT_GE(fd, 0);
    auto good = Record(Instance::kMagic, 24, 9, 10);
    ASSERT_EQ(send(fd, good.data(), good.size(), MSG_NOSIGNAL), 24);
    close(fd);
    auto got = PollFor(first);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam, 9u);
    EXPECT_EQ(got[0].lParam, 10u);
}

TEST_F(InstanceTest, OtherUsersAreNotHeard) {
    // Only root can switch the child to another user.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    // A runtime folder another user can reach, with the socket opened to all:
    // only the peer check stands in the way.
    std::string tmpl = (fs::temp_directory_path() / "vorn-run-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    ASSERT_EQ(chmod(tmpl.c_str(), 0755), 0);
    setenv("XDG_RUNTIME_DIR", tmpl.c_str(), 1);

    {
        Instance first;
        ASSERT_TRUE(first.TryAcquire("TessmereMutex"));
        // With the socket open to everyone, file permissions do not stop the other user.
        ASSERT_EQ(chmod(first.SocketPath().c_str(), 0777), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child drops to uid and gid 65534, exiting with 3 if that is refused, 4 if it
            // cannot connect and 5 on an unexpected send error.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(3);
            int fd = Connect(first.SocketPath());
            if (fd < 0)
                _exit(4);
            auto rec = Record(Instance::kMagic, 24, 0, 0);
            // The first may already have hung up on us: a refused send is fine.
            bool sent = send(fd, rec.data(), rec.size(), MSG_NOSIGNAL) == 24;
            if (!sent && errno != EPIPE && errno != ECONNRESET)
                _exit(5);
            // Wait for the other end to hang up before leaving.
            char b;
            (void)!recv(fd, &b, 1, 0);
            _exit(0);
        }
        // No notice may come from the other user in 300 ms.
        ExpectQuiet(first, std::chrono::milliseconds(300));
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);

        // The same user still gets through.
        Instance second;
        EXPECT_FALSE(second.TryAcquire("TessmereMutex"));
        EXPECT_TRUE(second.NotifyFirst(0));
        EXPECT_EQ(PollFor(first).size(), 1u);
    }
    // Removes the temporary runtime folder.
    fs::remove_all(tmpl);
}

}  // namespace
