// SPDX-License-Identifier: MIT
#include "service/answerlimit.h"

#include <QNetworkReply>

void limitAnswerSize(QNetworkReply *reply, qint64 maxBytes)
{
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > maxBytes)
            reply->abort();
    });
    // What the reply holds, after any decoding: a small compressed body can inflate past the bound.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, maxBytes] {
        if (reply->bytesAvailable() > maxBytes)
            reply->abort();
    });
}
