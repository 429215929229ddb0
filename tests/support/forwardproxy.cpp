// SPDX-License-Identifier: MIT
#include "support/forwardproxy.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>

namespace {
// Bounds what is buffered while the blank line that ends a head is still missing: 65536 bytes are
// kept waiting, one more aborts the client.
constexpr int MaxHeadBytes = 64 * 1024;

// One client connection: its head first, then bytes both ways until either side closes.
class ProxiedConnection : public QObject
{
public:
    // The client socket is this object's parent, so its deleteLater on disconnect takes this
    // object and the upstream socket with it. The list is borrowed, not owned.
    ProxiedConnection(QTcpSocket *client, QStringList *lines)
        : QObject(client), m_client(client), m_lines(lines)
    {
        connect(client, &QTcpSocket::readyRead, this, &ProxiedConnection::readClient);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    }

private:
    void readClient()
    {
        // An upstream socket exists only once the head has been handled, so from then on client
        // bytes are forwarded without being parsed.
        if (m_upstream) {
            m_upstream->write(m_client->readAll());
            return;
        }
        m_head += m_client->readAll();
        // The whole buffer is searched on each read, since the head, and even its four-byte end,
        // can arrive split over several reads.
        const int end = m_head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_head.size() > MaxHeadBytes)
                m_client->abort();
            return;
        }
        // Whatever came in the same read behind the head, such as the start of a body, must be
        // forwarded too.
        const QByteArray rest = m_head.mid(end + 4);
        QList<QByteArray> headLines = m_head.left(end).split('\n');
        // Splitting at '\n' leaves a '\r' on each line, which trimmed() removes. Taking the first
        // line off leaves only header fields for the loop below.
        const QList<QByteArray> requestLine = headLines.takeFirst().trimmed().split(' ');
        if (requestLine.size() != 3) {
            m_client->abort();
            return;
        }
        const QByteArray method = requestLine.at(0);
        const QByteArray target = requestLine.at(1);
        m_lines->append(QString::fromLatin1(method + ' ' + target));

        m_upstream = new QTcpSocket(this);
        connect(m_upstream, &QTcpSocket::readyRead, this, [this] { m_client->write(m_upstream->readAll()); });
        connect(m_upstream, &QTcpSocket::disconnected, this, [this] { m_client->disconnectFromHost(); });
        // A refused connection never emits disconnected, so without this the client would be left
        // waiting.
        connect(m_upstream, &QTcpSocket::errorOccurred, this, [this] { m_client->disconnectFromHost(); });
        connect(m_client, &QTcpSocket::disconnected, m_upstream, &QTcpSocket::disconnectFromHost);
        if (method == "CONNECT") {
            // The leading "//" makes QUrl read "host:8443" as host and port; without it "host"
            // would be parsed as a scheme.
            const QUrl authority(QStringLiteral("//") + QString::fromLatin1(target));
            // The client hears of success only once the upstream is really connected.
            connect(m_upstream, &QTcpSocket::connected, this, [this, rest] {
                m_client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                m_upstream->write(rest);
            });
            m_upstream->connectToHost(QHostAddress::LocalHost, quint16(authority.port(80)));
            return;
        }
        const QUrl url(QString::fromLatin1(target));
        QByteArray head = method + ' ' + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1\r\n";
        for (const QByteArray &line : headLines) {
            const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
            // One request per connection, so the next one comes with its own request line.
            if (name != "proxy-connection" && name != "connection")
                head += line.trimmed() + "\r\n";
        }
        head += "Connection: close\r\n\r\n";
        m_upstream->connectToHost(QHostAddress::LocalHost, quint16(url.port(80)));
        // Held until connected, ahead of any body bytes that come meanwhile.
        m_upstream->write(head + rest);
    }

    QTcpSocket *m_client;
    QTcpSocket *m_upstream = nullptr;
    QStringList *m_lines;
    QByteArray m_head;
};
} // namespace

quint16 closedPort()
{
    QTcpServer server;
    // With no port given the system picks a free one, which has to be read before close() gives it
    // up.
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

ForwardProxy::ForwardProxy()
{
    connect(&m_server, &QTcpServer::newConnection, this, &ForwardProxy::accept);
    if (!m_server.listen(QHostAddress::LocalHost))
        qFatal("the test proxy cannot listen");
}

quint16 ForwardProxy::port() const
{
    return m_server.serverPort();
}

QString ForwardProxy::address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QStringList ForwardProxy::requestLines() const
{
    return m_lines;
}

void ForwardProxy::accept()
{
    // One newConnection signal can stand for several waiting clients, so the queue is emptied.
    while (QTcpSocket *client = m_server.nextPendingConnection())
        new ProxiedConnection(client, &m_lines);
}
