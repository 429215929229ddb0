// SPDX-License-Identifier: MIT
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace standin {

// The request line and header lines of the request being handled, as the bytes arrived.
struct RawHead {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
};

// httplib::Server keeps headers in a sorted multimap, so the received order is lost.
// This server runs each connection on a stream of its own that keeps the bytes of each
// request head; httplib still does all parsing and routing. The stream also lets fault
// handlers stall, notice a vanished client and end a connection with a reset.
class RecordingHttpServer : public httplib::Server {
public:
    explicit RecordingHttpServer(const std::atomic<bool> &stopping);
    // Every connection from now on speaks TLS with this context, which outlives the server.
    void setTlsContext(SSL_CTX *context) { m_tlsContext = context; }
    // Connections that began a TLS handshake, whether or not the client took the certificate:
    // one the client refuses never shows in the request log.
    int tlsHandshakes() const { return m_tlsHandshakes; }

    // Valid inside a handler (and its content providers) on the handler's thread.
    static const RawHead &currentHead();
    // True when the client of the current connection has closed it.
    static bool currentPeerClosed();
    // Makes the current connection fail from now on and end with a TCP reset.
    static void abortCurrentConnection();
    // Closes the current connection gracefully once its response is written: an answer
    // without Content-Length ends where the connection ends.
    static void closeCurrentConnectionAfterResponse();

    std::uint64_t acceptedConnections() const { return m_accepted; }

private:
    bool process_and_close_socket(socket_t sock) override;

    const std::atomic<bool> &m_stopping;
    std::atomic<std::uint64_t> m_accepted{0};
    std::atomic<SSL_CTX *> m_tlsContext{nullptr};
    std::atomic<int> m_tlsHandshakes{0};
};

} // namespace standin
