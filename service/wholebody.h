// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

class QNetworkReply;

// Whether a finished reply delivered the whole body it announced. Qt's HTTP client ends a reply
// whose connection went down mid-body without an error when it sees the close before the reset,
// so a cut-off answer can look like a complete one. received: the body bytes taken from the
// reply. A body without announced length, or one that came encoded and was decoded, passes.
bool receivedWholeBody(const QNetworkReply *reply, qint64 received);
