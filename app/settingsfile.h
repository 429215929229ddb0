// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QUrl;

// Whether the bytes up to the first NUL are UTF-8 text, and the file is not UTF-16 without a
// byte order mark.
bool isUtf8Setting(const QByteArray &bytes);

// The download folder config.ini holds: its bytes as UTF-8 up to the first NUL, kept as written
// (line breaks included). No value when that text is empty, as for a missing file: an empty
// folder would put the songs into the working directory itself. No value either when the bytes
// are no UTF-8 text (UTF-16, Latin-1).
std::optional<QString> folderFromSetting(const QByteArray &bytes);

// The folder as the program writes into it (relative to the working directory), as an absolute
// file:/// address that a file browser can open.
QUrl folderUrl(const QString &folder);
