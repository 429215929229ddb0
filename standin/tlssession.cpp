// SPDX-License-Identifier: MIT
#include "tlssession.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <fcntl.h>
#include <poll.h>

#include <algorithm>

namespace standin {

// Runs one connection's TLS over a non-blocking socket. The handshake, reads and writes pass their
// OpenSSL result through step(), which turns it into progress, a poll event to wait for, or
// failure; after a wait the caller repeats the same call.
TlsSession::TlsSession(SSL_CTX *context, int sock)
{
    ::fcntl(sock, F_SETFL, ::fcntl(sock, F_GETFL) | O_NONBLOCK);
    m_ssl = SSL_new(context);
    if (m_ssl)
        SSL_set_fd(m_ssl, sock);
}

TlsSession::~TlsSession()
{
    SSL_free(m_ssl);
}

int TlsSession::step(int result, short *wantEvents)
{
    if (result > 0)
        return result;
    switch (SSL_get_error(m_ssl, result)) {
    case SSL_ERROR_WANT_READ:
        *wantEvents = POLLIN;
        return 0;
    case SSL_ERROR_WANT_WRITE:
        *wantEvents = POLLOUT;
        return 0;
    default:
        // A client that refused the certificate leaves its alert here; it is not ours to keep.
        ERR_clear_error();
        return -1;
    }
}

int TlsSession::handshake(short *wantEvents)
{
    return m_ssl ? step(SSL_accept(m_ssl), wantEvents) : -1;
}

ssize_t TlsSession::read(char *ptr, std::size_t size, short *wantEvents)
{
    // The size is capped at 1 GiB because SSL_read takes an int; a larger request is simply served
    // in part.
    return step(SSL_read(m_ssl, ptr, static_cast<int>(std::min<std::size_t>(size, 1 << 30))), wantEvents);
}

ssize_t TlsSession::write(const char *ptr, std::size_t size, short *wantEvents)
{
    return step(SSL_write(m_ssl, ptr, static_cast<int>(std::min<std::size_t>(size, 1 << 30))), wantEvents);
}

bool TlsSession::pending() const
{
    return m_ssl && SSL_pending(m_ssl) > 0;
}

void TlsSession::shutdown()
{
    // SSL_shutdown is an error during a handshake, so an unfinished one sends nothing.
    if (m_ssl && SSL_is_init_finished(m_ssl))
        SSL_shutdown(m_ssl);
    ERR_clear_error();
}

} // namespace standin
