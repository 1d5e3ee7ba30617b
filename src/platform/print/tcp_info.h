#pragma once

#include <QtGlobal>
#include <optional>

namespace platform::print {

// The bytes of data (and the closing FIN) the peer of a TCP socket has acknowledged since the
// connection was made; the count survives a reset of the connection. std::nullopt where the system
// does not say (Linux before 4.1, other systems).
std::optional<qint64> tcpBytesAcknowledged(int fd);

}  // namespace platform::print
