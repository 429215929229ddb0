// SPDX-License-Identifier: MIT
#pragma once

#include "download/attemptplan.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

class QNetworkReply;


// The link proxy's answer for one song: the address, or why there is none.
struct HqLinkAnswer
{
    QString link;        // empty when there is none
    StepFailure failure; // when the request itself failed: whether another attempt may help
};

// The link proxy's request for the high-quality audio address of a song, and its body. The
// request carries the stall time-out, so a dead proxy fails its entry only.
QNetworkRequest hqLinkRequest();
QByteArray hqLinkRequestBody(const QString &id);
// What the proxy's finished reply says.
HqLinkAnswer hqLinkAnswer(QNetworkReply *reply);

// An answer body decoded as its Content-Encoding says (gzip, deflate or none);
// empty when it cannot be decoded.
QByteArray decodedBody(const QByteArray &body, const QByteArray &contentEncoding);

// The "url" string of a link proxy answer; empty for a missing or non-string "url",
// a body that is no JSON object, or one that cannot be decoded.
QString hqLinkFromAnswer(const QByteArray &body, const QByteArray &contentEncoding);
