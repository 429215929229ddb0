// SPDX-License-Identifier: MIT
#include "service/networksetup.h"

#include "service/hostsettings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QStringList>
#include <QUrl>

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// The system's authorities and those of caFile, loaded once per file: reading the system's
// store costs time that start-up must not pay, so the first https request does.
const QSslConfiguration &tlsConfiguration(const QString &caFile)
{
    static QString loadedFile;
    static QSslConfiguration configuration;
    static bool loaded = false;
    if (!loaded || loadedFile != caFile) {
        configuration = QSslConfiguration::defaultConfiguration();
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(caFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
        if (extra.isEmpty())
            qWarning().noquote() << QStringLiteral("network/caFile=%1 holds no PEM certificate; only the system's authorities are trusted").arg(caFile);
        configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
        loadedFile = caFile;
        loaded = true;
    }
    return configuration;
}

constexpr char CertificateFaults[] = "quavelCertificateFaults";

QByteArray environmentValue(const char *lowerCase, const char *upperCase)
{
    const QByteArray value = qgetenv(lowerCase).trimmed();
    return value.isEmpty() ? qgetenv(upperCase).trimmed() : value;
}

bool listedInNoProxy(const QString &host)
{
    const QString list = QString::fromLocal8Bit(environmentValue("no_proxy", "NO_PROXY"));
    for (QString entry : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        if (entry == QLatin1String("*"))
            return true;
        if (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        if (!entry.isEmpty() && (host == entry || host.endsWith(QLatin1Char('.') + entry)))
            return true;
    }
    return false;
}

bool isProxyError(QNetworkReply::NetworkError error)
{
    return error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError;
}
} // namespace

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || host.endsWith(QLatin1String(".localhost"), Qt::CaseInsensitive))
        return true;
    QString bare = host;
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    const QHostAddress address(bare);
    return !address.isNull() && address.isLoopback();
}

QNetworkProxy environmentProxy(const QUrl &url)
{
    QByteArray named;
    if (url.scheme() == QLatin1String("https"))
        named = environmentValue("https_proxy", "HTTPS_PROXY");
    if (named.isEmpty())
        named = environmentValue("http_proxy", "HTTP_PROXY");
    if (named.isEmpty() || listedInNoProxy(url.host().toLower()))
        return QNetworkProxy(QNetworkProxy::NoProxy);
    QString text = QString::fromLocal8Bit(named);
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    const QUrl proxy(text, QUrl::StrictMode);
    if (!proxy.isValid() || proxy.host().isEmpty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const bool socks = proxy.scheme().startsWith(QLatin1String("socks"));
    return QNetworkProxy(socks ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy, proxy.host(),
                         quint16(proxy.port(socks ? 1080 : 8080)), proxy.userName(), proxy.password());
}

QList<QNetworkProxy> SettingsProxyFactory::queryProxy(const QNetworkProxyQuery &query)
{
    const HostSettings &settings = hostSettings();
    if (isLoopbackHost(query.peerHostName()) || settings.httpProxyMode == HttpProxyMode::None)
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    if (settings.httpProxyMode == HttpProxyMode::Named) {
        const QUrl proxy(QStringLiteral("http://") + settings.httpProxy);
        return {QNetworkProxy(QNetworkProxy::HttpProxy, proxy.host(), quint16(proxy.port()))};
    }
    return {environmentProxy(query.url())};
}

void prepareRequest(QNetworkRequest *request)
{
    static bool proxyInstalled = false;
    if (!proxyInstalled) {
        QNetworkProxyFactory::setApplicationProxyFactory(new SettingsProxyFactory);
        proxyInstalled = true;
    }
    const QString &caFile = hostSettings().caFile;
    if (!caFile.isEmpty() && request->url().scheme() == QLatin1String("https"))
        request->setSslConfiguration(tlsConfiguration(caFile));
}

QString proxyNameFor(const QUrl &url)
{
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    if (proxies.isEmpty() || proxies.first().type() == QNetworkProxy::NoProxy
        || proxies.first().type() == QNetworkProxy::DefaultProxy)
        return QString();
    return proxies.first().hostName() + QLatin1Char(':') + QString::number(proxies.first().port());
}

void keepCertificateFaults(QNetworkReply *reply)
{
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply](const QList<QSslError> &errors) {
        QStringList faults;
        for (const QSslError &error : errors)
            faults << error.errorString();
        faults.removeDuplicates();
        reply->setProperty(CertificateFaults, faults.join(QStringLiteral("；")));
    });
}

QString replyErrorText(const QNetworkReply *reply)
{
    QString text = reply->errorString();
    const QString faults = reply->property(CertificateFaults).toString();
    if (reply->error() == QNetworkReply::SslHandshakeFailedError && !faults.isEmpty())
        text += QStringLiteral("：") + faults;
    // Without an HTTP answer the proxy may be what could not be reached; Qt names only the error.
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (answered && !isProxyError(reply->error()))
        return text;
    const QString proxy = proxyNameFor(reply->url());
    return proxy.isEmpty() ? text : tr("代理 %1：%2").arg(proxy, text);
}
