#pragma once
// One running instance per user and name: the first holds an flock on
// "<name>.lock" in RuntimeFolder() and listens on the local socket
// "<name>.sock" beside it; a later one finds the lock taken and sends the
// first a small notification through the socket instead.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Vorn::Plat {

// What a later instance sent: the two message parameters.
struct InstanceNotice {
    uint64_t wParam = 0;
    uint64_t lParam = 0;
};

class Instance {
public:
    Instance() = default;
    ~Instance();   // Release()
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // False only when another instance holds the lock. When the lock cannot
    // be taken at all (no runtime folder, a lock file of another user) the
    // program runs unguarded: true, with the reason in Error(). A first
    // instance whose socket cannot be set up still holds the lock (true,
    // Error() set) but receives no notifications.
    bool TryAcquire(std::string_view name);
    bool Held() const { return mLockFd >= 0; }

    // From a later instance (TryAcquire gave false): sends (wParam, lParam)
    // to the first. False when it could not be delivered.
    bool NotifyFirst(uint64_t wParam, uint64_t lParam = 0);

    // On the first instance: the notifications received since the last
    // call, in order of arrival. Never blocks.
    std::vector<InstanceNotice> Poll();

    // Stops listening, removes the socket file and drops the lock. The lock
    // file stays: removing it could let two instances hold a lock at once.
    void Release();

    const std::string& Error() const { return mError; }
    const std::string& LockPath() const { return mLockPath; }
    const std::string& SocketPath() const { return mSocketPath; }

    // Letters, digits, '-' and '_' are kept, every other byte becomes '_',
    // so that a name cannot leave the runtime folder; at most 64 bytes.
    static std::string SafeName(std::string_view name);

    // The record on the socket, for tests that speak it by hand.
    static constexpr uint32_t kMagic = 0x4E49564Eu;   // "NVIN" little-endian
    static constexpr size_t kRecordSize = 24;         // magic, size, wParam, lParam

private:
    struct Pending {
        int fd;
        std::chrono::steady_clock::time_point since;
    };
    void AcceptWaiting();

    int mLockFd = -1;
    int mListenFd = -1;
    bool mOwnsSocketFile = false;
    std::vector<Pending> mPending;
    std::string mLockPath;
    std::string mSocketPath;
    std::string mError;
};

}  // namespace Vorn::Plat
