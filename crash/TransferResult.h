#pragma once
// The outcome of an HTTP transfer. The numbers are stored in demo files.
#include <cstdint>

namespace Vorn {

enum class TransferResult : uint8_t {
    Done = 0,
    Idle = 1,
    InProgress = 2,
    NotFound = 3,
    HttpError = 4,
    Aborted = 5,
    SocketError = 6,
    HostNotFound = 7,
    ConnectFailed = 8,
    SendFailed = 9,
};

}  // namespace Vorn
