// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QUrl;

// The whole content of a small file; a missing or unreadable file reads as empty.
QByteArray readWholeFile(const QString &path);

// Replaces the file with the bytes in one step: a temporary file beside it, renamed over it by
// renameSynced, so a write that fails part-way (a full disk) or a power loss leaves the old file
// whole. False on failure.
bool writeWholeFile(const QString &path, const QByteArray &bytes);

// Puts the complete file from in the place of to, so that after a power loss to is either the old
// file or the new one, never empty or cut: from's bytes are synced to the disk, from is renamed
// over to in one step, then the folder's new entry is synced. False when any step failed; from
// then stays where it was, unless only the folder's sync failed after the rename.
bool renameSynced(const QString &from, const QString &to);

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
