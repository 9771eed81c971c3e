#pragma once
// What the program's helper processes (the drawing process and the reading check) share with the
// program and with each other: each is handed one end of a packet socket, gets its work there as
// packets with memory files attached, and limits itself before it reads any byte of a document.

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace kelvo::helper {

// The most descriptors one packet carries.
inline constexpr std::size_t kMaxAttached = 3;

inline void setLimit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit limit{soft, hard};
    setrlimit(resource, &limit);
}

// Sends one packet with the descriptors attached (at most kMaxAttached); true when all of it went.
inline bool sendPacket(int socket, const void* data, std::size_t size, const int* fds, std::size_t count) {
    iovec io{const_cast<void*>(data), size};
    alignas(cmsghdr) char control[CMSG_SPACE(kMaxAttached * sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    count = std::min(count, kMaxAttached);
    if (count > 0) {
        msg.msg_control = control;
        msg.msg_controllen = CMSG_SPACE(count * sizeof(int));
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(count * sizeof(int));
        std::memcpy(CMSG_DATA(c), fds, count * sizeof(int));
    }
    ssize_t n;
    do {
        n = ::sendmsg(socket, &msg, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n == ssize_t(size);
}

// Receives one packet into buffer: its size, 0 when the other end has closed, -1 on a failure. The
// descriptors attached go into fds in their order (at most count of them, close-on-exec), -1 into
// the rest; truncated tells whether the packet was larger than the buffer.
inline ssize_t receivePacket(int socket, void* buffer, std::size_t capacity, int* fds, std::size_t count,
                             bool* truncated) {
    iovec io{buffer, capacity};
    alignas(cmsghdr) char control[CMSG_SPACE(kMaxAttached * sizeof(int))];
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    std::fill(fds, fds + count, -1);
    *truncated = (msg.msg_flags & MSG_TRUNC) != 0;
    if (n < 0)
        return n;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            const std::size_t got = std::min(count, (c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
            std::memcpy(fds, CMSG_DATA(c), got * sizeof(int));
        }
    }
    return n;
}

} // namespace kelvo::helper
