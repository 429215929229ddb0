// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// Files written so that a crash or a power loss leaves the old file or the new one, whole.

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
