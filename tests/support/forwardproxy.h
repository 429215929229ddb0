// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QStringList>
#include <QTcpServer>

// A loopback port that nothing listens on: a connection to it is refused.
quint16 closedPort();

// A forward HTTP proxy on a free loopback port, as a desktop names one: an absolute-form request
// ("GET http://HOST:PORT/path HTTP/1.1") goes on in origin form, one request per connection;
// "CONNECT HOST:PORT" opens a tunnel. Whatever host is asked for, it connects to 127.0.0.1 at that
// port, so a test can name a host other than this machine and every byte stays on loopback.
class ForwardProxy : public QObject
{
    Q_OBJECT

public:
    ForwardProxy();

    quint16 port() const;
    // "http://127.0.0.1:PORT", as [network] proxy and http_proxy name it.
    QString address() const;
    // The request line of each request it was asked to carry, in order, without " HTTP/1.1".
    QStringList requestLines() const;

private:
    void accept();

    QTcpServer m_server;
    QStringList m_lines;
};
