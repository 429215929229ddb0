// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QString>

class QNetworkReply;
class QNetworkRequest;
class QUrl;

// Whether the host is this machine: 127.0.0.0/8, ::1 or localhost.
bool isLoopbackHost(const QString &host);

// The proxy the environment names for url, as the desktop's tools read it: https_proxy for https,
// else http_proxy, each also in upper case (the lower-case one first); none when no_proxy (or
// NO_PROXY) lists the host, one of its parent domains, or "*".
QNetworkProxy environmentProxy(const QUrl &url);

// The proxy of every request of the program: none for this machine itself, else what
// [network] proxy says, by default the environment's (environmentProxy).
class SettingsProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override;
};

// Every request goes through this before it is sent (plainRequest does it): the first one installs
// the proxy factory for every network manager, and an https request gets the certificate
// authorities of [network] caFile beside the system's, read at the first such request.
void prepareRequest(QNetworkRequest *request);

// "HOST:PORT" of the proxy a request for url goes through; empty when it goes direct.
QString proxyNameFor(const QUrl &url);

// Keeps the faults of the server's certificate, should its check fail, for replyErrorText: the
// reply's own error text says only that the handshake failed.
void keepCertificateFaults(QNetworkReply *reply);
// A failed reply's error text, with the proxy named when the proxy failed, and the certificate's
// faults when its check failed.
QString replyErrorText(const QNetworkReply *reply);
