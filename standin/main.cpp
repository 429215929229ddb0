// SPDX-License-Identifier: MIT
// quavel-standin: the stand-in music service and link proxy on loopback.
#include "standinserver.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pthread.h>

namespace {

void usage()
{
    std::fprintf(stderr,
                 "usage: quavel-standin [--service-port N] [--proxy-port N] [--catalog DIR]\n"
                 "                      [--keep-alive-requests N] [--tls [--authority-file PATH]]\n"
                 "  ports default to 18080 and 18081; 0 picks a free port\n"
                 "  a connection carries at most N requests (default 5)\n"
                 "  --tls serves both over TLS and writes the authority to trust to PATH\n"
                 "  (default quavel-standin-ca.pem in the current folder)\n");
}

// Accepts a whole decimal number from 1 to 1000000. Empty text and trailing characters such as
// "5x" are refused, and a number too large for long is clamped by strtol() to a value outside the
// range. *count is written on success alone, so the caller's default survives a refusal.
bool parseCount(const char *text, std::size_t *count)
{
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < 1 || value > 1000000)
        return false;
    *count = static_cast<std::size_t>(value);
    return true;
}

// Follows the same rules as parseCount(), but lets 0 through, since that asks for a free port.
bool parsePort(const char *text, int *port)
{
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < 0 || value > 65535)
        return false;
    *port = static_cast<int>(value);
    return true;
}

// Makes the certificates and leaves the authority where a client's caFile can name it.
bool writeAuthority(standin::StandInServer &server, const std::string &path)
{
    // The certificates have to exist before authorityPem() is read, and main() calls this before
    // start().
    if (!server.useTls()) {
        std::fprintf(stderr, "quavel-standin: cannot make the TLS certificates\n");
        return false;
    }
    const std::string pem = server.authorityPem();
    std::FILE *file = std::fopen(path.c_str(), "wb");
    const bool written = file && std::fwrite(pem.data(), 1, pem.size(), file) == pem.size();
    // Buffered bytes may reach the disk only at the close, so a full disk can show up here
    // although fwrite() reported success. The file is closed after a short write too.
    if (file && std::fclose(file) != 0)
        return false;
    if (!written)
        std::fprintf(stderr, "quavel-standin: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return written;
}

} // namespace

int main(int argc, char **argv)
{
    int servicePort = 18080;
    int proxyPort = 18081;
    std::string catalog = standin::defaultCatalogDir();
    std::size_t keepAliveRequests = standin::DefaultKeepAliveRequests;
    bool tls = false;
    std::string authorityFile = "quavel-standin-ca.pem";
    for (int i = 1; i < argc; ++i) {
        // An option whose value is missing or refused by its parser matches none of the branches
        // and ends in the usage text with exit code 2, as "--service-port 70000" does.
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--service-port") && hasValue && parsePort(argv[i + 1], &servicePort)) {
            ++i;
        } else if (!std::strcmp(argv[i], "--proxy-port") && hasValue && parsePort(argv[i + 1], &proxyPort)) {
            ++i;
        } else if (!std::strcmp(argv[i], "--keep-alive-requests") && hasValue
                   && parseCount(argv[i + 1], &keepAliveRequests)) {
            ++i;
        } else if (!std::strcmp(argv[i], "--catalog") && hasValue) {
            catalog = argv[++i];
        } else if (!std::strcmp(argv[i], "--tls")) {
            tls = true;
        } else if (!std::strcmp(argv[i], "--authority-file") && hasValue) {
            authorityFile = argv[++i];
        } else {
            usage();
            return 2;
        }
    }

    // Block the stop signals in every thread; the main thread takes them with sigwait.
    sigset_t signals;
    // This has to happen before the server is made: threads inherit the mask of the thread that
    // starts them, and a thread with these signals unblocked could be ended by them before
    // sigwait() sees them.
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the client has closed would otherwise raise SIGPIPE and end the
    // process; ignored, it becomes an ordinary write error.
    std::signal(SIGPIPE, SIG_IGN);

    standin::StandInServer server(catalog);
    if (!server.catalogError().empty()) {
        std::fprintf(stderr, "quavel-standin: %s\n", server.catalogError().c_str());
        return 1;
    }
    server.setKeepAliveRequests(keepAliveRequests);
    if (tls && !writeAuthority(server, authorityFile))
        return 1;
    if (!server.start(servicePort, proxyPort)) {
        std::fprintf(stderr, "quavel-standin: %s\n", server.startError().c_str());
        return 1;
    }
    // Printed after start(), because with port 0 the real port is not known earlier.
    std::printf("service %s\nproxy %s\n", server.serviceHost().c_str(), server.proxyHost().c_str());
    if (tls)
        std::printf("authority %s\n", authorityFile.c_str());
    // Output to a pipe is held in a buffer, and the process now waits without printing more.
    // Without the flush, a program that started it to read the addresses would wait in vain.
    std::fflush(stdout);

    int received = 0;
    // Sleeps until SIGINT or SIGTERM arrives, so that stop() runs on the main thread as ordinary
    // code, not inside a signal handler.
    sigwait(&signals, &received);
    server.stop();
    return 0;
}
