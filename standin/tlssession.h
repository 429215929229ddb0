// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <cstddef>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace standin {

// The server side of TLS on one accepted connection, over a socket it makes non-blocking: each
// call does what it can without waiting and says which socket event it needs to go on, so the
// stream's own waits (which end when the server stops) stay the only ones.
class TlsSession {
public:
    TlsSession(SSL_CTX *context, int sock);
    ~TlsSession();
    TlsSession(const TlsSession &) = delete;
    TlsSession &operator=(const TlsSession &) = delete;

    // 1 when the handshake is complete, 0 when it waits for *wantEvents, -1 when it failed.
    int handshake(short *wantEvents);
    // Bytes read or written; 0 when it waits for *wantEvents; -1 at the end or on failure.
    ssize_t read(char *ptr, std::size_t size, short *wantEvents);
    ssize_t write(const char *ptr, std::size_t size, short *wantEvents);
    // Decrypted bytes held that the socket no longer shows as readable.
    bool pending() const;
    // Sends close_notify, without waiting for the peer's.
    void shutdown();

private:
    int step(int result, short *wantEvents);

    SSL *m_ssl = nullptr;
};

} // namespace standin
