// SPDX-License-Identifier: MIT
#include "service/serviceaddress.h"

#include "service/hostsettings.h"
#include "service/networksetup.h"

#include <QNetworkRequest>
#include <QUrl>

namespace {
QString serviceRoot(const char *scheme)
{
    return QLatin1String(scheme) + hostSettings().serviceHost;
}

// The API, media and error addresses follow the host setting's scheme; the song page is the
// web site's, always https.
QString serviceRoot()
{
    return serviceRoot(hostSettings().serviceTls ? "https://" : "http://");
}
} // namespace

// "a&b" becomes "a%26b", so a keyword cannot start another query parameter.
QString percentEncoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString songSearchAddress(const QString &keyword, int type, int offset, int limit)
{
    // "csrf_token=hlpretag=" without an "&" between them is what the service expects.
    return serviceRoot() + QLatin1String("/api/search/get/web?csrf_token=hlpretag=&hlposttag=&s=")
        + percentEncoded(keyword) + QLatin1String("&type=") + QString::number(type)
        + QLatin1String("&offset=") + QString::number(offset)
        + QLatin1String("&total=true&limit=") + QString::number(limit);
}

QString playlistDetailAddress(const QString &playlistId)
{
    return serviceRoot() + QLatin1String("/api/playlist/detail?id=") + percentEncoded(playlistId)
        + QLatin1String("&updateTime=-1");
}

QString mediaRedirectAddress(const QString &songId)
{
    return serviceRoot() + QLatin1String("/song/media/outer/url?id=") + songId + QLatin1String(".mp3");
}

// The id goes in unencoded; searchReplySongs() passes decimal text made by idText().
QString songPageAddress(const QString &songId)
{
    return serviceRoot("https://") + QLatin1String("/#/song?id=") + songId;
}

QString notFoundPageAddress()
{
    return serviceRoot() + QLatin1String("/404");
}

QUrl serviceUrl(const QString &address)
{
    // Tolerant mode repairs slips such as a stray "%", which strict parsing would reject.
    return QUrl(address, QUrl::TolerantMode);
}

QNetworkRequest plainRequest(const QString &address)
{
    return plainRequest(serviceUrl(address));
}

QNetworkRequest plainRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    prepareRequest(&request);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(hostSettings().stallTimeoutMs);
    return request;
}

QNetworkRequest answerRequest(const QString &address)
{
    return answerRequest(serviceUrl(address));
}

QNetworkRequest answerRequest(const QUrl &url)
{
    QNetworkRequest request = plainRequest(url);
    request.setRawHeader("Connection", "Keep-Alive");
    // List only codings that BodyDecoder can undo; it refuses a body in any other.
    request.setRawHeader("Accept-Encoding", "gzip, deflate");
    return request;
}

QNetworkRequest mediaRedirectRequest(const QString &address)
{
    QNetworkRequest request = plainRequest(address);
    request.setRawHeader("Connection", "keep-alive");
    request.setRawHeader("User-Agent",
                         "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                         "Chrome/75.0.3770.100 Safari/537.36");
    return request;
}
