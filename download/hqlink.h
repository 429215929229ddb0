// SPDX-License-Identifier: MIT
#pragma once

#include "download/attemptplan.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The link proxy's answer for one song: the address, or why there is none.
struct HqLinkAnswer
{
    QString link;        // empty when there is none
    StepFailure failure; // when the request itself failed: whether another attempt may help
};

// Asks the link proxy for the high-quality audio address of a song. Waits in a nested event
// loop, at most until the request stalls. No value when the wait was abandoned (the application
// is quitting): there is nothing to report then.
std::optional<HqLinkAnswer> resolveHqLink(const QString &id);

// An answer body decoded as its Content-Encoding says (gzip, deflate or none);
// empty when it cannot be decoded.
QByteArray decodedBody(const QByteArray &body, const QByteArray &contentEncoding);

// The "url" string of a link proxy answer; empty for a missing or non-string "url",
// a body that is no JSON object, or one that cannot be decoded.
QString hqLinkFromAnswer(const QByteArray &body, const QByteArray &contentEncoding);
