/*
 * Implements Socket and SocketWaker over POSIX calls. Every socket operation first passes through
 * FaultDue, which counts the call in a process-wide Faults table and may return an injected errno
 * before any system call is made. Tests arm that table with InjectFailure, read it with CallCount
 * and reset it with ClearFailures. Resolve also checks the table's host overrides, then tries the
 * name as a numeric address before asking the resolver. Socket::Wait polls the waker's pipe read
 * end beside the socket, so Wake from another thread ends the wait early.
 */
#include "platform/Socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace Vorn::Plat {

namespace {

// Process-wide test state, indexed by SocketOp and touched only under lock: error is the errno an
// injected fault reports, remaining how many more calls fail, calls how many were made, hosts a
// name-to-address override map.
struct Faults {
    std::mutex lock;
    std::array<int, static_cast<size_t>(SocketOp::Count)> error{};
    std::array<int, static_cast<size_t>(SocketOp::Count)> remaining{};
    std::array<int, static_cast<size_t>(SocketOp::Count)> calls{};
    std::map<std::string, std::string> hosts;
};

Faults& TheFaults() {
    // Allocated on first use and never deleted, so no destructor order at exit can leave the table
    // destroyed while a call still reaches it.
    static Faults* faults = new Faults;
    return *faults;
}

// Counts the call; true (and the errno to fail with) when a fault is due.
bool FaultDue(SocketOp op, int& error) {
    Faults& f = TheFaults();
    std::lock_guard<std::mutex> hold(f.lock);
    const auto i = static_cast<size_t>(op);
    // Every call is counted, failed or not, so CallCount includes injected failures.
    ++f.calls[i];
    // With a count of 2, the first two calls report the stored errno and the third goes through.
    if (f.remaining[i] <= 0)
        return false;
    --f.remaining[i];
    error = f.error[i];
    return true;
}

// Appends each returned address to out. Returns false on a resolver error, with the code left in
// gaiError, or when no address fitted. AI_NUMERICSERV makes the resolver take the port as decimal
// text, never as a service name.
bool LookUp(const std::string& host, int port, int flags, std::vector<SocketAddress>& out, int& gaiError) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const std::string service = std::to_string(port);
    gaiError = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (gaiError != 0)
        return false;
    for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
        // A longer address would overrun the storage in the copy below, so it is skipped.
        if (a->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        SocketAddress address;
        std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
        address.length = a->ai_addrlen;
        out.push_back(address);
    }
    freeaddrinfo(list);
    // A lookup that succeeded but had every address skipped counts as a failure, with gaiError 0.
    return !out.empty();
}

}  // namespace

ResolveStatus Socket::Resolve(const std::string& host, int port, std::vector<SocketAddress>& out) {
    out.clear();
    int error = 0;
    // An injected Resolve fault with errno 0 reports NotFound; any other errno reports Failed.
    if (FaultDue(SocketOp::Resolve, error))
        return error == 0 ? ResolveStatus::NotFound : ResolveStatus::Failed;
    // An empty name, or a port outside 1..65535, is reported as NotFound without a lookup.
    if (host.empty() || port <= 0 || port > 65535)
        return ResolveStatus::NotFound;
    std::string name = host;
    {
        Faults& f = TheFaults();
        std::lock_guard<std::mutex> hold(f.lock);
        auto found = f.hosts.find(host);
        if (found != f.hosts.end()) {
            // An empty override makes the name unknown without asking the resolver.
            if (found->second.empty())
                return ResolveStatus::NotFound;
            name = found->second;
        }
    }
    int gaiError = 0;
    // A numeric address is taken as it is, without asking the resolver.
    if (LookUp(name, port, AI_NUMERICHOST, out, gaiError))
        return ResolveStatus::Ok;
    // LookUp appends, so out is emptied before the second try.
    out.clear();
    // AI_ADDRCONFIG asks only for the address families that have an address configured on this
    // machine.
    if (LookUp(name, port, AI_ADDRCONFIG, out, gaiError))
        return ResolveStatus::Ok;
    // Answers meaning "no such name or no addresses" become NotFound; all other resolver errors,
    // such as EAI_AGAIN or EAI_SYSTEM, become Failed.
    return gaiError == EAI_NONAME || gaiError == EAI_NODATA || gaiError == EAI_FAIL ? ResolveStatus::NotFound
                                                                                     : ResolveStatus::Failed;
}

bool Socket::Open(int family) {
    // Any socket already open is closed first, so reopening does not keep the old descriptor.
    Close();
    int error = 0;
    if (FaultDue(SocketOp::Create, error)) {
        mLastError = error;
        return false;
    }
    // Created non-blocking, so Connect returns InProgress instead of blocking; CLOEXEC keeps the
    // descriptor out of executed child programs.
    mFd = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (mFd < 0) {
        mLastError = errno;
        mFd = kNone;
        return false;
    }
    return true;
}

ConnectStatus Socket::Connect(const SocketAddress& address) {
    int error = 0;
    if (FaultDue(SocketOp::Connect, error)) {
        mLastError = error;
        return ConnectStatus::Failed;
    }
    // A closed socket fails without a system call and leaves mLastError unchanged.
    if (mFd < 0)
        return ConnectStatus::Failed;
    int result;
    do {
        result = connect(mFd, reinterpret_cast<const sockaddr*>(&address.storage), address.length);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return ConnectStatus::Connected;
    mLastError = errno;
    // For InProgress, mLastError keeps EINPROGRESS until ConnectError reads the real outcome once
    // the socket is writable.
    return errno == EINPROGRESS ? ConnectStatus::InProgress : ConnectStatus::Failed;
}

int Socket::ConnectError() {
    if (mFd < 0)
        return EBADF;
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears the pending error, so a second call after a failed connect
    // reads 0.
    if (getsockopt(mFd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    mLastError = error;
    return error;
}

WaitStatus Socket::Wait(bool readable, bool writable, int timeoutMs, int wakeFd) {
    int error = 0;
    if (FaultDue(SocketOp::Wait, error)) {
        mLastError = error;
        return WaitStatus::Failed;
    }
    if (mFd < 0)
        return WaitStatus::Failed;
    pollfd fds[2];
    fds[0].fd = mFd;
    // With neither readable nor writable asked, events is 0, and only an error, a hang-up or the
    // waker can end the wait early.
    fds[0].events = static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
    fds[0].revents = 0;
    fds[1].fd = wakeFd;
    fds[1].events = POLLIN;
    fds[1].revents = 0;
    // A negative wakeFd leaves the pipe out of the poll.
    const nfds_t count = wakeFd >= 0 ? 2 : 1;
    const int result = poll(fds, count, timeoutMs);
    if (result < 0) {
        // A signal during the wait reports Timeout rather than Failed.
        if (errno == EINTR)
            return WaitStatus::Timeout;
        mLastError = errno;
        return WaitStatus::Failed;
    }
    // The waker wins over socket readiness reported in the same poll. Until the pipe is drained,
    // every later Wait returns Woken at once.
    if (count == 2 && fds[1].revents != 0)
        return WaitStatus::Woken;
    // POLLNVAL means mFd is not an open descriptor.
    if (fds[0].revents & POLLNVAL) {
        mLastError = EBADF;
        return WaitStatus::Failed;
    }
    // Errors and hang-ups are left to the next send or receive to report.
    return fds[0].revents != 0 ? WaitStatus::Ready : WaitStatus::Timeout;
}

long Socket::Send(const void* data, size_t length) {
    int error = 0;
    if (FaultDue(SocketOp::Send, error)) {
        mLastError = error;
        return -1;
    }
    if (mFd < 0)
        return -1;
    for (;;) {
        // MSG_NOSIGNAL: a peer that went away is an error here, not a
        // SIGPIPE that ends the process.
        const ssize_t n = send(mFd, data, length, MSG_NOSIGNAL);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EINTR)
            continue;
        // A full send buffer returns 0: wait for writable and send again. A partial send returns
        // the number of bytes actually sent.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        mLastError = errno;
        return -1;
    }
}

long Socket::Receive(void* data, size_t length) {
    int error = 0;
    if (FaultDue(SocketOp::Receive, error)) {
        mLastError = error;
        return -1;
    }
    if (mFd < 0)
        return -1;
    for (;;) {
        const ssize_t n = recv(mFd, data, length, 0);
        // 0 is the peer's orderly close. EAGAIN is not special here, so an empty non-blocking
        // socket returns -1 with LastError EAGAIN.
        if (n >= 0)
            return static_cast<long>(n);
        if (errno == EINTR)
            continue;
        mLastError = errno;
        return -1;
    }
}

void Socket::Close() {
    if (mFd >= 0)
        close(mFd);
    // Resetting to kNone makes a second Close, including the destructor's, do nothing.
    mFd = kNone;
}

void Socket::InjectFailure(SocketOp op, int error, int count) {
    Faults& f = TheFaults();
    std::lock_guard<std::mutex> hold(f.lock);
    f.error[static_cast<size_t>(op)] = error;
    // Replaces any fault still pending for op, and count 0 disarms it; the call count is left as
    // it was.
    f.remaining[static_cast<size_t>(op)] = count;
}

void Socket::ClearFailures() {
    Faults& f = TheFaults();
    std::lock_guard<std::mutex> hold(f.lock);
    // Host overrides survive this; ClearHostOverrides removes them.
    f.error.fill(0);
    f.remaining.fill(0);
    f.calls.fill(0);
}

int Socket::CallCount(SocketOp op) {
    Faults& f = TheFaults();
    std::lock_guard<std::mutex> hold(f.lock);
    return f.calls[static_cast<size_t>(op)];
}

void Socket::SetHostOverride(const std::string& host, const std::string& numericAddress) {
    Faults& f = TheFaults();
    std::lock_guard<std::mutex> hold(f.lock);
    f.hosts[host] = numericAddress;
}

void Socket::ClearHostOverrides() {
    Faults& f = TheFaults();
    std::lock_guard<std::mutex> hold(f.lock);
    f.hosts.clear();
}

// ------------------------------------------------------------ SocketWaker

SocketWaker::SocketWaker() {
    int fds[2];
    // On failure both ends stay -1: Fd() gives -1, which Wait treats as no waker, and Wake and
    // Drain do nothing.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        mRead = fds[0];
        mWrite = fds[1];
    }
}

SocketWaker::~SocketWaker() {
    if (mRead >= 0)
        close(mRead);
    if (mWrite >= 0)
        close(mWrite);
}

void SocketWaker::Wake() {
    if (mWrite >= 0) {
        const char byte = 1;
        // A full pipe is already awake.
        [[maybe_unused]] ssize_t n = write(mWrite, &byte, 1);
    }
}

void SocketWaker::Drain() {
    if (mRead < 0)
        return;
    char bytes[64];
    // Reads until the non-blocking pipe is empty, so any number of Wakes since the last Drain
    // produce a single Woken.
    while (read(mRead, bytes, sizeof bytes) > 0) {
    }
}

}  // namespace Vorn::Plat
