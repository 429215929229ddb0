// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// Bytes as UTF-8 text, ending at the first NUL byte; invalid sequences become U+FFFD.
inline QString utf8UpToNul(const QByteArray &bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(bytes.constData(), nul < 0 ? bytes.size() : nul);
}
