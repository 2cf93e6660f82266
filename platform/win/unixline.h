#pragma once
// The pieces of a Unix socket that the machine's programs talk over: the
// address of a socket file, and one line of a short request or answer.

#include <cstddef>
#include <string>
#include <sys/un.h>

// The address of the socket file at path; false when the path is too long
// for one.
bool UnixAddress(const std::string& path, sockaddr_un& address);

// Reads from fd until what came ends with a newline, the peer stops, most
// bytes have come or timeoutMs have passed, and gives what came.
std::string ReadLine(int fd, int timeoutMs, size_t most);
