// SPDX-License-Identifier: MIT
#include "download/hqlink.h"

#include "service/bodydecoder.h"
#include "service/hostsettings.h"
#include "service/serviceaddress.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
// An answer of a few hundred bytes; anything inflating past this is not one.
constexpr int MaxDecodedSize = 1 << 20;
} // namespace

// When decodedAnswer gives no value the result is an empty body, which hqLinkFromAnswer then
// treats like an answer without a link.
QByteArray decodedBody(const QByteArray &body, const QByteArray &contentEncoding)
{
    return decodedAnswer(body, contentEncoding, MaxDecodedSize).value_or(QByteArray());
}

HqLinkAnswer hqLinkAnswerOf(const QByteArray &body, const QByteArray &contentEncoding)
{
    const QJsonDocument document = QJsonDocument::fromJson(decodedBody(body, contentEncoding));
    const QJsonValue url = document.object().value(QStringLiteral("url"));
    HqLinkAnswer answer;
    answer.link = url.toString();
    answer.noVersion = document.isObject() && (url.isUndefined() || url.isNull() || (url.isString() && answer.link.isEmpty()));
    return answer;
}

QNetworkRequest hqLinkRequest()
{
    const QString host = hostSettings().proxyHost;
    const QString origin = (hostSettings().proxyTls ? QStringLiteral("https://") : QStringLiteral("http://")) + host;
    QNetworkRequest request = plainRequest(origin + QStringLiteral("/api.php?"));
    request.setRawHeader("Host", host.toUtf8());
    request.setRawHeader("Content-Type", "application/x-www-form-urlencoded; charset=UTF-8");
    request.setRawHeader("Connection", "keep-alive");
    request.setRawHeader("Accept", "application/json, text/javascript, */*; q=0.01");
    request.setRawHeader("Origin", origin.toUtf8());
    request.setRawHeader("User-Agent",
                         "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                         "Chrome/63.0.3239.132 Safari/537.36");
    // Set by hand, so the HTTP layer leaves the answer encoded: hqLinkAnswerOf decodes it.
    request.setRawHeader("Accept-Encoding", "gzip, deflate");
    request.setRawHeader("Accept-Language", "zh-CN,zh;q=0.9");
    request.setRawHeader("X-Requested-With", "XMLHttpRequest");
    return request;
}

QByteArray hqLinkRequestBody(const QString &id)
{
    return (QStringLiteral("types=url&id=") + id + QStringLiteral("&source=netease")).toUtf8();
}

HqLinkAnswer hqLinkAnswer(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        HqLinkAnswer answer{QString(), stepFailure(reply)};
        answer.badCertificate = reply->error() == QNetworkReply::SslHandshakeFailedError;
        return answer;
    }
    return hqLinkAnswerOf(reply->readAll(), reply->rawHeader("Content-Encoding"));
}
