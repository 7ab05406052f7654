#pragma once
// LoopbackGuard: keeps a test's program on 127.0.0.1. A test program linking the program
// harness gets its own definitions of connect(2) and getaddrinfo(3), which the C library's
// callers in this process (libcurl, libssh, Qt Network) reach before the C library's own:
// a connect to an address that is not loopback or a local socket, and a look-up of a name
// other than "localhost" or the machine's own, are refused (ENETUNREACH, EAI_NONAME) and written
// down. The harness fails the test that made them. The web engine's own processes are not covered.

#include <QStringList>

namespace LoopbackGuard {

// What was refused since the last call ("connect 192.0.2.1:21", "lookup example.org"), and
// forgets it.
QStringList takeRefused();

} // namespace LoopbackGuard
