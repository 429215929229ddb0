// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

class QNetworkReply;

// Whether a finished reply delivered the whole body it announced. Qt's HTTP client ends a reply
// whose connection went down mid-body without an error when it sees the close before the reset,
// so a cut-off answer can look like a complete one. received: the body bytes taken from the
// reply. A body without announced length (-1), or one that came encoded and was decoded, passes.
bool isWholeBody(qint64 announcedLength, bool encoded, qint64 received);
bool receivedWholeBody(const QNetworkReply *reply, qint64 received);

// The reply's Content-Length, -1 when it announced none.
qint64 announcedLength(const QNetworkReply *reply);
// Whether the body came with a Content-Encoding, so its announced length is not the decoded one.
bool isEncodedBody(const QNetworkReply *reply);
