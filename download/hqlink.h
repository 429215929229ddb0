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
    // The proxy answered, and its answer names no address (its "url" missing, null or empty): the
    // song has no high-quality version, unlike an answer that cannot be read.
    bool noVersion = false;
    // The proxy's certificate failed its check: no answer is to be had from it.
    bool badCertificate = false;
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

// What a link proxy answer's body says: its "url" string; empty for a missing or non-string "url",
// a body that is no JSON object, or one that cannot be decoded.
HqLinkAnswer hqLinkAnswerOf(const QByteArray &body, const QByteArray &contentEncoding);
