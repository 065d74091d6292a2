#pragma once
// A TCP stream socket over POSIX: non-blocking from the start, connect
// checked through SO_ERROR, waits through poll with a wake-up pipe that
// another thread can trip, sends that never raise SIGPIPE. -1 is "no
// socket". Every operation can be made to fail in tests (InjectFailure),
// and host names can be given fixed answers (SetHostOverride) so that no
// test needs a name server.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Vorn::Plat {

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

enum class SocketOp { Resolve, Create, Connect, Send, Receive, Wait, Count };

enum class ResolveStatus { Ok, NotFound, Failed };
enum class ConnectStatus { Connected, InProgress, Failed };
enum class WaitStatus { Ready, Timeout, Woken, Failed };

class Socket {
public:
    static constexpr int kNone = -1;

    Socket() = default;
    ~Socket() { Close(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Addresses for a host name or a numeric address (never looked up) and
    // a port, IPv4 and IPv6.
    static ResolveStatus Resolve(const std::string& host, int port, std::vector<SocketAddress>& out);

    bool Open(int family);
    // Starts connecting; InProgress means: wait for writable, then Finish.
    ConnectStatus Connect(const SocketAddress& address);
    // The outcome of a connect that was in progress: 0, or the errno.
    int ConnectError();
    // Waits up to timeoutMs for the wanted readiness (an error or hang-up
    // counts as ready: the next call reports it), or for the waker.
    WaitStatus Wait(bool readable, bool writable, int timeoutMs, int wakeFd);
    // Bytes sent or received; 0 for "try again later" (send) or the peer's
    // close (receive), -1 on failure with the errno in LastError().
    long Send(const void* data, size_t length);
    long Receive(void* data, size_t length);
    int LastError() const { return mLastError; }
    void Close();
    int Handle() const { return mFd; }

    // Test faults: the next `count` calls of the operation fail with the
    // errno (for Resolve: NotFound when error is 0, else Failed).
    static void InjectFailure(SocketOp op, int error, int count = 1);
    static void ClearFailures();
    // Calls made of an operation since the last ClearFailures.
    static int CallCount(SocketOp op);
    // The address a host name resolves to from now on (empty address: the
    // name does not exist); names not overridden go to the resolver.
    static void SetHostOverride(const std::string& host, const std::string& numericAddress);
    static void ClearHostOverrides();

private:
    int mFd = kNone;
    int mLastError = 0;
};

// A pipe that wakes a socket's Wait from another thread.
class SocketWaker {
public:
    SocketWaker();
    ~SocketWaker();
    SocketWaker(const SocketWaker&) = delete;
    SocketWaker& operator=(const SocketWaker&) = delete;

    void Wake();    // any thread
    void Drain();   // before waiting again
    int Fd() const { return mRead; }

private:
    int mRead = -1;
    int mWrite = -1;
};

}  // namespace Vorn::Plat
