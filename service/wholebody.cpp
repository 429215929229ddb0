// SPDX-License-Identifier: MIT
#include "service/wholebody.h"

#include <QNetworkReply>

// Tells a complete body from a cut-off one by comparing the bytes received with the length the
// reply's headers announced.
bool isWholeBody(qint64 announcedLength, bool encoded, qint64 received)
{
    return encoded || announcedLength < 0 || announcedLength == received;
}

bool receivedWholeBody(const QNetworkReply *reply, qint64 received)
{
    return isWholeBody(announcedLength(reply), isEncodedBody(reply), received);
}

qint64 announcedLength(const QNetworkReply *reply)
{
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // Without the validity test a missing header would convert to 0, and its body would count as
    // incomplete.
    return announced.isValid() ? announced.toLongLong() : -1;
}

bool isEncodedBody(const QNetworkReply *reply)
{
    return !reply->rawHeader("Content-Encoding").isEmpty();
}
