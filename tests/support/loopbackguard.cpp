/*
 * Defines connect and getaddrinfo with C linkage, so in this program they are found before the C
 * library's. Each call is checked, then passed to the next definition in lookup order, found once
 * through dlsym(RTLD_NEXT). A refused call is recorded under a mutex and fails as if the network
 * or name were unavailable. takeRefused() hands over and clears what was recorded.
 */
#include "loopbackguard.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Plain C++ only: the program's threads may connect before or after Qt's statics live.
std::mutex &refusedLock()
{
    // Function-local statics are built on first use, so a call made during another unit's static
    // initialization still finds a ready lock and list.
    static std::mutex lock;
    return lock;
}

std::vector<std::string> &refused()
{
    static std::vector<std::string> list;
    return list;
}

void note(const std::string &what)
{
    std::lock_guard<std::mutex> hold(refusedLock());
    refused().push_back(what);
}

// Loopback, a local socket, or a family that carries no address (AF_UNSPEC dissolves a
// datagram socket's association).
bool allowed(const sockaddr *address, socklen_t length, std::string *shown)
{
    // A null or truncated address is let through for the real connect to judge.
    if (!address || length < socklen_t(sizeof(sa_family_t)))
        return true;
    char text[INET6_ADDRSTRLEN] = {};
    switch (address->sa_family) {
    case AF_INET: {
        const auto *in = reinterpret_cast<const sockaddr_in *>(address);
        if ((ntohl(in->sin_addr.s_addr) >> 24) == 127)
            return true;
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        *shown = std::string(text) + ':' + std::to_string(ntohs(in->sin_port));
        return false;
    }
    case AF_INET6: {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(address);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr))
            return true;
        // A v4-mapped address ::ffff:a.b.c.d keeps its IPv4 part in bytes 12 to 15, so byte 12 is
        // the first octet.
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127)
            return true;
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        *shown = '[' + std::string(text) + "]:" + std::to_string(ntohs(in6->sin6_port));
        return false;
    }
    default:
        // Local sockets, AF_UNSPEC and any other family pass unchecked.
        return true;
    }
}

bool loopbackName(const char *node)
{
    if (!node)
        return true; // a local (passive) address
    const std::string name(node);
    if (name == "localhost" || name == "localhost." || name == "::1" || name == "ip6-localhost")
        return true;
    // This machine's own name (libcurl asks for it); /etc/hosts answers it.
    char own[256] = {};
    // Reading one byte less than the buffer leaves the zeroed last byte as a terminator even if
    // the name is cut. The comparison is exact and case-sensitive.
    if (gethostname(own, sizeof own - 1) == 0 && name == own)
        return true;
    in_addr v4{};
    // A numeric literal passes only if it is 127.x.y.z or, for IPv6, exactly ::1.
    if (inet_pton(AF_INET, node, &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, node, &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    // Any other name is refused before any lookup, even if a hosts file would map it to loopback.
    return false;
}

template<typename Function> Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int connect(int socket, const sockaddr *address, socklen_t length)
{
    using Connect = int (*)(int, const sockaddr *, socklen_t);
    // Resolved once; initialization of a function-local static is thread-safe.
    static const Connect real = next<Connect>("connect");
    std::string shown;
    if (!allowed(address, length, &shown)) {
        note("connect " + shown);
        // errno is set before returning -1, so the caller sees an ordinary connect failure.
        errno = ENETUNREACH;
        return -1;
    }
    return real(socket, address, length);
}

extern "C" int getaddrinfo(const char *node, const char *service, const addrinfo *hints,
                           addrinfo **result)
{
    using GetAddrInfo = int (*)(const char *, const char *, const addrinfo *, addrinfo **);
    static const GetAddrInfo real = next<GetAddrInfo>("getaddrinfo");
    if (!loopbackName(node)) {
        note(std::string("lookup ") + node);
        // result is left untouched, as with any failed lookup.
        return EAI_NONAME;
    }
    return real(node, service, hints, result);
}

namespace LoopbackGuard {

QStringList takeRefused()
{
    // The lock covers both the copy and the clear, so an entry recorded at the same moment lands
    // either in this list or the next one, never in neither.
    std::lock_guard<std::mutex> hold(refusedLock());
    QStringList list;
    for (const std::string &entry : refused())
        list << QString::fromStdString(entry);
    refused().clear();
    return list;
}

} // namespace LoopbackGuard
