// Kept apart from the port writer: the kernel's own <linux/tcp.h> (with the acknowledged-bytes
// counter the C library's <netinet/tcp.h> lacks here) cannot be included beside the headers of
// libcups, which bring the C library's.

#include "platform/print/tcp_info.h"

#include <sys/socket.h>
#include <cstddef>
#ifdef __linux__
#include <linux/tcp.h>
#include <netinet/in.h>
#endif

namespace platform::print {

std::optional<qint64> tcpBytesAcknowledged(int fd) {
#if defined(__linux__) && defined(TCP_INFO)
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
        length >= socklen_t(offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked))
        return qint64(info.tcpi_bytes_acked);
#endif
    Q_UNUSED(fd);
    return std::nullopt;
}

}  // namespace platform::print
