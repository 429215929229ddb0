// SPDX-License-Identifier: MIT
#include "recordinghttpserver.h"

#include "tlssession.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

namespace standin {

namespace {

// Runs every connection on a stream that buffers what it reads, keeps a copy of the request head
// and polls in short slices, so that a stop ends its waits.
// RecordingHttpServer::process_and_close_socket makes the stream, after a TLS handshake where a
// context is set, and serves requests on it until a limit, a failure or a handler ends the loop.
// For each request the capture starts before httplib reads and ends in the callback that runs once
// the head is parsed. Thread-local variables let the static functions, called from a handler,
// reach the connection their own thread serves.
constexpr int PollSliceMs = 50; // how often waits look at the stop flag

class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(socket_t sock, const std::atomic<bool> &stopping, int readTimeoutMs,
                     int writeTimeoutMs, TlsSession *tls = nullptr)
        : m_sock(sock), m_stopping(stopping), m_readTimeoutMs(readTimeoutMs),
          m_writeTimeoutMs(writeTimeoutMs), m_tls(tls)
    {
    }

    bool is_readable() const override
    {
        // Bytes already taken off the socket, by this buffer or by the TLS session, would not wake
        // poll(), so both are asked first.
        return m_pos < m_buffer.size() || tlsPending() || waitFor(POLLIN, m_readTimeoutMs);
    }
    bool is_writable() const override
    {
        return !m_aborted && waitFor(POLLOUT, m_writeTimeoutMs) && !peerClosed();
    }

    ssize_t read(char *ptr, size_t size) override
    {
        // The socket is read only when the buffer is used up, so a call may return less than
        // asked: with 10 bytes left and size 4096 it returns 10.
        if (m_pos == m_buffer.size()) {
            if (!tlsPending() && !waitFor(POLLIN, m_readTimeoutMs))
                return -1;
            char chunk[4096];
            const ssize_t n = m_tls ? tlsRead(chunk, sizeof chunk) : ::recv(m_sock, chunk, sizeof chunk, 0);
            if (n <= 0)
                return n;
            m_buffer.assign(chunk, static_cast<size_t>(n));
            m_pos = 0;
        }
        const size_t n = std::min(size, m_buffer.size() - m_pos);
        std::memcpy(ptr, m_buffer.data() + m_pos, n);
        // Only what httplib consumed counts as head; read-ahead may hold the body.
        if (m_capturing)
            m_head.append(ptr, n);
        m_pos += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (m_aborted || !waitFor(POLLOUT, m_writeTimeoutMs))
            return -1;
        // Without waiting: a large write to a client that stops reading would otherwise hold
        // the connection's thread in send() past stop(); httplib calls again for the rest.
        if (m_tls) {
            short wanted = 0;
            return m_tls->write(ptr, size, &wanted);
        }
        // Without MSG_NOSIGNAL, a send to a closed connection would raise SIGPIPE, which by
        // default ends the process.
        const ssize_t sent = ::send(m_sock, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        return sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : sent;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        addressOf(::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        addressOf(::getsockname, ip, port);
    }
    socket_t socket() const override { return m_sock; }

    // Waits for the next request of a kept-alive connection.
    bool waitForRequest(int timeoutMs) const
    {
        return m_pos < m_buffer.size() || tlsPending() || waitFor(POLLIN, timeoutMs);
    }
    void beginHead()
    {
        m_head.clear();
        m_capturing = true;
    }
    // The capture has to stop before the body is read, or body bytes would be parsed as header
    // lines.
    RawHead takeHead()
    {
        m_capturing = false;
        return parseHead(m_head);
    }
    bool peerClosed() const
    {
        char c;
        // Peeking leaves the byte for read(). 0 is an orderly close; EAGAIN means open and quiet,
        // and unread data also counts as open.
        const ssize_t n = ::recv(m_sock, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
    void abort() { m_aborted = true; }
    bool wait(short events, int timeoutMs) const { return waitFor(events, timeoutMs); }
    bool aborted() const { return m_aborted; }

private:
    bool tlsPending() const { return m_tls && m_tls->pending(); }
    // A TLS record may arrive in pieces: wait for the rest within the read time-out.
    ssize_t tlsRead(char *ptr, size_t size)
    {
        // A result of 0 means no data yet, and wanted then names the poll event to wait for. Each
        // round gets the whole read time-out anew.
        for (;;) {
            short wanted = 0;
            const ssize_t n = m_tls->read(ptr, size, &wanted);
            if (n != 0)
                return n;
            if (!waitFor(wanted, m_readTimeoutMs))
                return -1;
        }
    }

    bool waitFor(short events, int timeoutMs) const
    {
        // Time is counted in slices: 120 ms allows three polls, up to 150 ms, and 0 ms returns
        // false without polling. An interrupted poll uses up its slice.
        for (int waited = 0; !m_stopping && waited < timeoutMs; waited += PollSliceMs) {
            pollfd pfd{m_sock, events, 0};
            const int r = ::poll(&pfd, 1, PollSliceMs);
            if (r > 0)
                return true;
            if (r < 0 && errno != EINTR)
                return false;
        }
        return false;
    }

    template <typename F>
    void addressOf(F getName, std::string &ip, int &port) const
    {
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        char text[INET_ADDRSTRLEN] = {};
        // On failure ip and port keep the caller's values.
        if (getName(m_sock, reinterpret_cast<sockaddr *>(&addr), &len) == 0
            && ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text)) {
            ip = text;
            port = ntohs(addr.sin_port);
        }
    }

    // The head bytes were already accepted by httplib's parser; this only splits them
    // into lines and name/value pairs to keep their order.
    static RawHead parseHead(const std::string &bytes)
    {
        RawHead head;
        bool first = true;
        httplib::detail::split(bytes.data(), bytes.data() + bytes.size(), '\n',
                               [&](const char *b, const char *e) {
            std::string line(b, e);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty())
                return;
            if (first) {
                first = false;
                const auto sp1 = line.find(' ');
                const auto sp2 = line.rfind(' ');
                // "GET /x HTTP/1.1" has its spaces at 3 and 6, so the target is the 2 characters
                // from 4. A line with fewer than two spaces leaves both fields empty.
                if (sp1 != std::string::npos && sp2 > sp1) {
                    head.method = line.substr(0, sp1);
                    head.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
                }
                return;
            }
            const auto colon = line.find(':');
            if (colon == std::string::npos)
                return;
            // Only the first colon splits: "Host: a:80" gives "Host" and "a:80".
            head.headers.emplace_back(line.substr(0, colon),
                                      httplib::detail::trim_copy(line.substr(colon + 1)));
        });
        return head;
    }

    socket_t m_sock;
    const std::atomic<bool> &m_stopping;
    int m_readTimeoutMs;
    int m_writeTimeoutMs;
    std::string m_buffer;
    size_t m_pos = 0;
    std::string m_head;
    bool m_capturing = false;
    bool m_aborted = false;
    // Not owned; null on a plain connection.
    TlsSession *m_tls;
};

thread_local ConnectionStream *t_stream = nullptr;
thread_local RawHead t_head;
// Reset before each request, so one answer's wish to close does not reach another connection.
thread_local bool t_closeAfterResponse = false;

} // namespace

RecordingHttpServer::RecordingHttpServer(const std::atomic<bool> &stopping) : m_stopping(stopping)
{
}

const RawHead &RecordingHttpServer::currentHead()
{
    // The object belongs to the thread, and its next request overwrites the content, so copy what
    // must last longer.
    return t_head;
}

bool RecordingHttpServer::currentPeerClosed()
{
    // A thread that serves no connection gets true.
    return !t_stream || t_stream->peerClosed();
}

void RecordingHttpServer::closeCurrentConnectionAfterResponse()
{
    t_closeAfterResponse = true;
}

void RecordingHttpServer::abortCurrentConnection()
{
    if (t_stream)
        t_stream->abort();
}

// Mirrors httplib's own keep-alive loop, but on ConnectionStream and with waits that end
// as soon as the server stops.
bool RecordingHttpServer::process_and_close_socket(socket_t sock)
{
    // httplib hands every accepted socket here once.
    ++m_accepted;
    const int readMs = static_cast<int>(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000);
    const int writeMs = static_cast<int>(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000);
    std::unique_ptr<TlsSession> tls;
    // Read once per connection: a context set later applies to later connections only.
    if (SSL_CTX *context = m_tlsContext) {
        tls = std::make_unique<TlsSession>(context, sock);
        ++m_tlsHandshakes;
        short wanted = 0;
        int done = 0;
        // This stream only lends its stoppable wait; it has no TLS session and reads nothing.
        ConnectionStream handshaking(sock, m_stopping, readMs, writeMs);
        while ((done = tls->handshake(&wanted)) == 0 && handshaking.wait(wanted, readMs)) {
        }
        // A time-out or a stop leaves done at 0, which counts as failure like a negative result.
        if (done <= 0) {
            ::close(sock);
            return false;
        }
    }
    ConnectionStream stream(sock, m_stopping, readMs, writeMs, tls.get());
    t_stream = &stream;

    bool ok = false;
    for (size_t left = keep_alive_max_count_; left > 0 && !m_stopping; --left) {
        if (!stream.waitForRequest(static_cast<int>(keep_alive_timeout_sec_ * 1000)))
            break;
        bool connectionClosed = false;
        stream.beginHead();
        t_head = RawHead();
        t_closeAfterResponse = false;
        ok = process_request(stream, left == 1, connectionClosed,
                             [&stream](httplib::Request &) { t_head = stream.takeHead(); });
        if (!ok || connectionClosed || stream.aborted() || t_closeAfterResponse)
            break;
    }

    // Cleared before stream is destroyed, since the pool thread goes on to other connections.
    t_stream = nullptr;
    if (stream.aborted()) {
        // A zero linger time turns close() into a reset.
        linger hard{1, 0};
        ::setsockopt(sock, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    } else {
        // The TLS close message needs a socket that can still send, so it goes before shutdown().
        if (tls)
            tls->shutdown();
        ::shutdown(sock, SHUT_RDWR);
    }
    ::close(sock);
    return ok;
}

} // namespace standin
