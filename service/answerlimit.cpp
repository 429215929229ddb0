// SPDX-License-Identifier: MIT
#include "service/answerlimit.h"

#include <QNetworkReply>

namespace {
constexpr char TooLargeProperty[] = "quavelAnswerTooLarge";

void abortTooLarge(QNetworkReply *reply)
{
    reply->setProperty(TooLargeProperty, true);
    reply->abort();
}
} // namespace

void limitAnswerSize(QNetworkReply *reply, qint64 maxBytes)
{
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > maxBytes)
            abortTooLarge(reply);
    });
    // What the reply holds, after any decoding: a small compressed body can inflate past the bound.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, maxBytes] {
        if (reply->bytesAvailable() > maxBytes)
            abortTooLarge(reply);
    });
}

bool answerTooLarge(const QNetworkReply *reply)
{
    return reply->property(TooLargeProperty).toBool();
}
