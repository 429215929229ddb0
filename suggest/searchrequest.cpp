// SPDX-License-Identifier: MIT
#include "suggest/searchrequest.h"

#include "service/serviceaddress.h"
#include "service/trace.h"

#include <QUrl>

// Fixes the address once at construction, and url() converts that stored text on each call.
// songSearchAddress takes offset before limit, the reverse of the order here.
SearchRequest::SearchRequest(const QString &keyword, int type, int limit, int offset)
    : limitText(QStringLiteral("%1").arg(limit).toLocal8Bit())
    , typeText(QStringLiteral("%1").arg(type).toLocal8Bit())
    , offsetText(QStringLiteral("%1").arg(offset).toLocal8Bit())
    , address(songSearchAddress(keyword, type, offset, limit))
{
    qCDebug(quavelTrace) << address;
}

QUrl SearchRequest::url() const
{
    return serviceUrl(address);
}
