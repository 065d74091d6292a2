/*
 * Binds a listening socket to a free loopback port and starts one thread that runs Serve until the
 * destructor sets mStop or 20 s pass. Connections are taken one at a time: Handle reads the
 * request, stores it, plays the whole script and closes before the next accept, so each
 * connection, retries included, gets the same script. The test thread reads the stored requests
 * under mLock and the connection count from an atomic. The destructor joins the thread before it
 * closes the listening socket.
 */
#pragma once
// A TCP server on 127.0.0.1 for the HTTP tests: it accepts connections,
// reads the request (headers and a Content-Length body) and then plays a
// script of sends, pauses and closes. Every loop is bounded in time; the
// server stops when the object goes.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VornTest {

// ms means the wait after each byte for Drip, the length for Pause, and the upper bound for
// SendForever and Silent; Close and Reset use neither field.
struct ServerStep {
    enum Kind {
        Send,        // bytes
        Drip,        // bytes, one every ms
        Pause,       // ms
        Close,       // an orderly close
        Reset,       // an abortive close (RST)
        SendForever, // bytes, again and again until the client goes or ms pass
        Silent,      // nothing until the client goes or ms pass
    };
    Kind kind = Send;
    std::string bytes;
    int ms = 0;
};

inline ServerStep Send(std::string bytes) { return {ServerStep::Send, std::move(bytes), 0}; }
inline ServerStep Drip(std::string bytes, int ms) { return {ServerStep::Drip, std::move(bytes), ms}; }
inline ServerStep Pause(int ms) { return {ServerStep::Pause, {}, ms}; }
inline ServerStep CloseNow() { return {ServerStep::Close, {}, 0}; }
inline ServerStep ResetNow() { return {ServerStep::Reset, {}, 0}; }
inline ServerStep SendForever(std::string bytes, int ms) { return {ServerStep::SendForever, std::move(bytes), ms}; }
inline ServerStep Silent(int ms) { return {ServerStep::Silent, {}, ms}; }

class LoopbackServer {
public:
    // readLimit: the server stops reading the request after that many bytes
    // (0: the whole request).
    explicit LoopbackServer(std::vector<ServerStep> script, size_t readLimit = 0)
        : mScript(std::move(script)), mReadLimit(readLimit)
    {
        mListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, read back by getsockname below so Port() and
        // Address() name it.
        address.sin_port = 0;
        bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(mListen, 8);
        socklen_t length = sizeof address;
        getsockname(mListen, reinterpret_cast<sockaddr*>(&address), &length);
        mPort = ntohs(address.sin_port);
        // The thread starts last, once mPort is set and the socket is listening.
        mThread = std::thread([this] { Serve(); });
    }
    ~LoopbackServer()
    {
        // Every loop in the thread checks mStop, but a Pause or a Drip delay sleeps through it, so
        // join can wait for that sleep to end.
        mStop = true;
        mThread.join();
        close(mListen);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return mPort; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(mPort); }
    int Connections() const { return mConnections.load(); }
    // Request gives the latest request, Requests every one in arrival order.
    std::string Request() const
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mRequest;
    }
    std::vector<std::string> Requests() const
    {
        std::lock_guard<std::mutex> hold(mLock);
        return mRequests;
    }

private:
    using Clock = std::chrono::steady_clock;

    static bool Expired(Clock::time_point end) { return Clock::now() >= end; }

    void Serve()
    {
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (!mStop && !Expired(end)) {
            pollfd p{mListen, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            const int fd = accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            ++mConnections;
            Handle(fd);
        }
    }

    // Reading stops at the read limit, once headers plus Content-Length bytes are in, when the
    // client closes or fails, on stop, or after 5 s.
    void ReadRequest(int fd, std::string& request)
    {
        const auto end = Clock::now() + std::chrono::seconds(5);
        char buffer[65536];
        size_t expected = std::string::npos;
        while (!mStop && !Expired(end)) {
            if (mReadLimit != 0 && request.size() >= mReadLimit)
                return;
            if (expected != std::string::npos && request.size() >= expected)
                return;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            // Each recv asks for no more than the limit still allows, so with a limit of 1024 the
            // stored request never exceeds 1024 bytes.
            const size_t want = mReadLimit != 0 ? std::min(sizeof buffer, mReadLimit - request.size()) : sizeof buffer;
            const ssize_t n = recv(fd, buffer, want, 0);
            if (n <= 0)
                return;
            request.append(buffer, static_cast<size_t>(n));
            const size_t headersEnd = request.find("\r\n\r\n");
            if (expected == std::string::npos && headersEnd != std::string::npos) {
                size_t length = 0;
                // The header must have exactly this spelling and one space and lie before the
                // blank line, so such text in a body is ignored; headers ending at offset 60 with
                // Content-Length: 4 give expected = 60 + 4 + 4 = 68.
                const size_t at = request.find("Content-Length: ");
                if (at != std::string::npos && at < headersEnd)
                    length = std::stoul(request.substr(at + 16));
                expected = headersEnd + 4 + length;
            }
        }
    }

    // Waits up to ms for the client to go; true when it went.
    bool ClientGone(int fd, int ms)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0)
            return false;
        char byte;
        // A readable socket that still yields data counts as present; the byte read is dropped.
        return recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
    }

    void Handle(int fd)
    {
        std::string request;
        ReadRequest(fd, request);
        {
            std::lock_guard<std::mutex> hold(mLock);
            // The request is stored before the script runs, so tests can read it while the script
            // is still waiting.
            mRequest = request;
            mRequests.push_back(request);
        }
        bool open = true;
        for (const ServerStep& step : mScript) {
            if (!open || mStop)
                break;
            switch (step.kind) {
            case ServerStep::Send: send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL); break;
            case ServerStep::Drip:
                for (char c : step.bytes) {
                    if (mStop || send(fd, &c, 1, MSG_NOSIGNAL) != 1)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
                }
                break;
            case ServerStep::Pause: std::this_thread::sleep_for(std::chrono::milliseconds(step.ms)); break;
            // Close and Reset only end the script; the close(fd) at the end does the closing.
            case ServerStep::Close: open = false; break;
            case ServerStep::Reset: {
                linger l{1, 0};
                // Linger on with a zero timeout makes the close at the end send a reset instead of
                // an orderly shutdown.
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
                open = false;
                break;
            }
            case ServerStep::SendForever: {
                const auto end = Clock::now() + std::chrono::milliseconds(step.ms);
                while (!mStop && !Expired(end)) {
                    pollfd p{fd, POLLOUT, 0};
                    if (poll(&p, 1, 20) <= 0)
                        continue;
                    // The sends do not block, so a client that stops reading leaves the loop
                    // polling rather than stuck; a failure other than EAGAIN ends the step.
                    if (p.revents & (POLLERR | POLLHUP) ||
                        send(fd, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
                        if (errno != EAGAIN)
                            break;
                    }
                }
                break;
            }
            case ServerStep::Silent: {
                const auto end = Clock::now() + std::chrono::milliseconds(step.ms);
                // Waits in 20 ms slices so both mStop and a client close are noticed quickly.
                while (!mStop && !Expired(end) && !ClientGone(fd, 20)) {
                }
                break;
            }
            }
        }
        close(fd);
    }

    std::vector<ServerStep> mScript;
    size_t mReadLimit;
    int mListen = -1;
    int mPort = 0;
    std::atomic<bool> mStop{false};
    std::atomic<int> mConnections{0};
    // Guards mRequest and mRequests between the server thread and the test.
    mutable std::mutex mLock;
    std::string mRequest;
    std::vector<std::string> mRequests;
    std::thread mThread;
};

}  // namespace VornTest
