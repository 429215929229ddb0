// SPDX-License-Identifier: MIT
#include "support/privatebus.h"

#include <QDBusConnectionInterface>
#include <QUuid>

// Runs a dbus-daemon as a child process, takes the bus address from the first line it prints and
// opens separately named connections to it. If the daemon does not start, the address stays empty.
// At the end the connections are closed before the daemon is asked to quit, and it is killed after
// 5 seconds.
PrivateBus::PrivateBus()
{
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                   QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted())
        return;
    // Output may arrive in pieces, so this waits for a full line, giving up after 10 seconds of
    // silence or when the daemon exits.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    for (const QString &name : qAsConst(m_connections))
        QDBusConnection::disconnectFromBus(name);
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000))
        m_daemon.kill();
    m_daemon.waitForFinished();
}

QString PrivateBus::address() const
{
    return m_address;
}

QDBusConnection PrivateBus::connect()
{
    // Qt hands out the same connection for the same name, so each call needs a fresh one.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_connections.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}
