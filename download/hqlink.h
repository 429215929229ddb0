// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Asks the link proxy for the high-quality audio address of a song; empty when there is
// none. Waits in a nested event loop, at most until the request stalls. No value when the
// wait was abandoned (the application is quitting): there is nothing to report then.
std::optional<QString> resolveHqLink(const QString &id);

// An answer body decoded as its Content-Encoding says (gzip, deflate or none);
// empty when it cannot be decoded.
QByteArray decodedBody(const QByteArray &body, const QByteArray &contentEncoding);

// The "url" string of a link proxy answer; empty for a missing or non-string "url",
// a body that is no JSON object, or one that cannot be decoded.
QString hqLinkFromAnswer(const QByteArray &body, const QByteArray &contentEncoding);
