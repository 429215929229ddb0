// SPDX-License-Identifier: MIT
#include "download/transferverdict.h"

#include "service/wholebody.h"

TransferFacts transferFacts(const QNetworkReply *reply, qint64 written)
{
    TransferFacts facts;
    facts.error = reply->error();
    facts.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    facts.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    facts.announcedLength = announcedLength(reply);
    facts.encoded = isEncodedBody(reply);
    facts.written = written;
    return facts;
}

bool transferSucceeded(const TransferFacts &facts)
{
    const bool page = facts.contentType.startsWith(QLatin1String("text/html"), Qt::CaseInsensitive);
    return facts.error == QNetworkReply::NoError && facts.status >= 200 && facts.status < 300 && !page
        && facts.written > 0 && isWholeBody(facts.announcedLength, facts.encoded, facts.written);
}
