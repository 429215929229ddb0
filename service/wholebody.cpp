// SPDX-License-Identifier: MIT
#include "service/wholebody.h"

#include <QNetworkReply>

bool receivedWholeBody(const QNetworkReply *reply, qint64 received)
{
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const bool encoded = !reply->rawHeader("Content-Encoding").isEmpty();
    return encoded || !announced.isValid() || announced.toLongLong() == received;
}
