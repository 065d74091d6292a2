/*
 * Keeps one running instance per user and name, and lets later instances hand the first a pair of
 * 64-bit values. TryAcquire builds the lock and socket paths from the cleaned name and takes a
 * non-blocking exclusive flock; when it wins, it clears any stale socket file and listens on a
 * non-blocking SOCK_SEQPACKET socket. When it loses, it returns false with the socket path kept,
 * which NotifyFirst then needs. Poll, called from the first instance's loop, accepts waiting
 * peers, keeps each until a record arrives or its time runs out, and returns the valid records.
 * Release, also run by the destructor and at the start of TryAcquire, undoes the steps in reverse
 * order.
 */
#include "platform/Instance.h"

#include "platform/Files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace Vorn::Plat {

namespace {

// SafeName keeps at most this many bytes of the name. kMaxPending caps the connections accepted
// but not yet read; any beyond it are closed as soon as they are accepted.
constexpr size_t kMaxName = 64;
constexpr size_t kMaxPending = 16;
// A peer that connected but sent nothing within this time is dropped.
constexpr auto kPendingLimit = std::chrono::seconds(2);
// A later instance may start while the first holds the lock but is not
// listening yet: it retries for about this long.
constexpr int kConnectTries = 20;
// With 20 tries and 19 pauses between them, a later instance gives up after roughly 950 ms plus
// the time the connect calls take.
constexpr auto kConnectPause = std::chrono::milliseconds(50);

std::string ErrnoText(int err) {
    return std::strerror(err);
}

// Put32 and Put64 write the least significant byte first, so Put32 of 0x01020304 stores 04 03 02
// 01. Get32 and Get64 read the same order back, so the record does not depend on the host's byte
// order.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void Put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Get32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

uint64_t Get64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

bool MakeAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // The path must leave room for its terminating NUL in sun_path. A longer path is refused
    // rather than cut, since a cut path would name another file.
    if (path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The other end runs as the same user.
bool SameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
           cred.uid == ::getuid();
}

}  // namespace

Instance::~Instance() {
    Release();
}

std::string Instance::SafeName(std::string_view name) {
    std::string out;
    // Names that differ only in replaced bytes share one lock: "a.b" and "a b" both become "a_b".
    // A name made only of replaced bytes still gives a non-empty result; only an empty name gives
    // an empty one.
    for (char c : name.substr(0, kMaxName)) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
        out += keep ? c : '_';
    }
    return out;
}

bool Instance::TryAcquire(std::string_view name) {
    Release();
    mError.clear();
    std::string safe = SafeName(name);
    // An empty name returns true with no lock at all: the program runs, and nothing stops another
    // instance from starting.
    if (safe.empty()) {
        mError = "no instance name; running without the single-instance lock";
        return true;
    }
    std::string folder = RuntimeFolder();
    mLockPath = folder + safe + ".lock";
    mSocketPath = folder + safe + ".sock";

    int fd = ::open(mLockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        mError = "cannot open " + mLockPath + ": " + ErrnoText(errno) +
                 "; running without the single-instance lock";
        return true;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        mError = mLockPath + " belongs to another user; running without the single-instance lock";
        return true;
    }
    // With LOCK_NB, a held lock fails at once with EWOULDBLOCK, the only case that returns false.
    // The lock lasts as long as mLockFd stays open.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return false;
        mError = "cannot lock " + mLockPath + ": " + ErrnoText(err) +
                 "; running without the single-instance lock";
        return true;
    }
    mLockFd = fd;

    // We hold the lock, so a socket file left here is from a run that ended
    // without cleaning up: nobody listens on it any more.
    sockaddr_un addr;
    if (!MakeAddress(mSocketPath, addr)) {
        mError = "socket path too long: " + mSocketPath + "; notifications are off";
        return true;
    }
    if (::unlink(mSocketPath.c_str()) != 0 && errno != ENOENT) {
        mError = "cannot remove " + mSocketPath + ": " + ErrnoText(errno) + "; notifications are off";
        return true;
    }
    int sock = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        mError = "cannot create a socket: " + ErrnoText(errno) + "; notifications are off";
        return true;
    }
    if (::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        mError = "cannot bind " + mSocketPath + ": " + ErrnoText(errno) + "; notifications are off";
        ::close(sock);
        return true;
    }
    // bind has created the socket file, so from here on it is this object's to remove: by Release,
    // or right below if listen fails.
    mOwnsSocketFile = true;
    ::chmod(mSocketPath.c_str(), 0600);
    if (::listen(sock, 8) != 0) {
        mError = "cannot listen on " + mSocketPath + ": " + ErrnoText(errno) + "; notifications are off";
        ::close(sock);
        ::unlink(mSocketPath.c_str());
        mOwnsSocketFile = false;
        return true;
    }
    mListenFd = sock;
    return true;
}

bool Instance::NotifyFirst(uint64_t wParam, uint64_t lParam) {
    // A process holding the lock has no first instance to notify. A later one has mSocketPath left
    // by its failed TryAcquire.
    if (Held()) {
        mError = "this is the first instance";
        return false;
    }
    sockaddr_un addr;
    if (mSocketPath.empty() || !MakeAddress(mSocketPath, addr)) {
        mError = "no instance to notify";
        return false;
    }
    int sock = -1;
    for (int attempt = 0;; ++attempt) {
        sock = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (sock < 0) {
            mError = "cannot create a socket: " + ErrnoText(errno);
            return false;
        }
        if (::connect(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            break;
        int err = errno;
        ::close(sock);
        // ENOENT and ECONNREFUSED cover a first instance that holds the lock but has not bound or
        // is not listening yet; EAGAIN covers a full backlog. Any other error fails at once.
        bool retry = err == ENOENT || err == ECONNREFUSED || err == EAGAIN;
        if (!retry || attempt + 1 >= kConnectTries) {
            mError = "cannot connect to " + mSocketPath + ": " + ErrnoText(err);
            return false;
        }
        std::this_thread::sleep_for(kConnectPause);
    }
    if (!SameUser(sock)) {
        ::close(sock);
        mError = mSocketPath + " is served by another user";
        return false;
    }
    // The record is 24 bytes: kMagic at 0, the record size at 4, wParam at 8 and lParam at 16,
    // each least significant byte first. Poll checks the first two fields.
    uint8_t record[kRecordSize];
    Put32(record, kMagic);
    Put32(record + 4, static_cast<uint32_t>(kRecordSize));
    Put64(record + 8, wParam);
    Put64(record + 16, lParam);
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. errno is saved before close can
    // change it, and a short count is reported as EMSGSIZE.
    ssize_t sent = ::send(sock, record, sizeof record, MSG_NOSIGNAL);
    int err = errno;
    ::close(sock);
    if (sent != static_cast<ssize_t>(sizeof record)) {
        mError = "cannot send to " + mSocketPath + ": " + ErrnoText(sent < 0 ? err : EMSGSIZE);
        return false;
    }
    return true;
}

void Instance::AcceptWaiting() {
    for (;;) {
        int fd = ::accept4(mListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;   // EAGAIN: nobody else waiting
        }
        if (!SameUser(fd) || mPending.size() >= kMaxPending) {
            ::close(fd);
            continue;
        }
        mPending.push_back({fd, std::chrono::steady_clock::now()});
    }
}

std::vector<InstanceNotice> Instance::Poll() {
    std::vector<InstanceNotice> out;
    if (mListenFd < 0)
        return out;
    AcceptWaiting();
    auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < mPending.size();) {
        Pending& p = mPending[i];
        uint8_t record[kRecordSize + 1];
        // MSG_TRUNC: the length of the whole packet, so a longer one shows.
        ssize_t n = ::recv(p.fd, record, sizeof record, MSG_DONTWAIT | MSG_TRUNC);
        // A peer that has sent nothing stays until kPendingLimit passes, so one that connected 3 s
        // ago is closed on this pass. n == 0, a peer that closed without sending, is not waiting
        // and is dropped at once.
        bool waiting = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
        if (waiting && now - p.since < kPendingLimit) {
            ++i;
            continue;
        }
        if (n == static_cast<ssize_t>(kRecordSize) && Get32(record) == kMagic &&
            Get32(record + 4) == kRecordSize)
            out.push_back({Get64(record + 8), Get64(record + 16)});
        // One record per connection; anything else is dropped.
        ::close(p.fd);
        // Erasing leaves i unchanged, so the entry moved into slot i is read next.
        mPending.erase(mPending.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return out;
}

void Instance::Release() {
    // Each step checks its own state, so a second call, or a call before TryAcquire, changes
    // nothing. The lock is closed last.
    for (Pending& p : mPending)
        ::close(p.fd);
    mPending.clear();
    if (mListenFd >= 0) {
        ::close(mListenFd);
        mListenFd = -1;
    }
    // Removed while the lock is still held, so a new first instance's
    // socket is never the one removed.
    if (mOwnsSocketFile) {
        ::unlink(mSocketPath.c_str());
        mOwnsSocketFile = false;
    }
    if (mLockFd >= 0) {
        ::close(mLockFd);
        mLockFd = -1;
    }
}

}  // namespace Vorn::Plat
