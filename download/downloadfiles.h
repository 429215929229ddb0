// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

class QUrl;

// Titles and artist names come from the service: they must never pick the folder a file
// goes to. Path separators, characters common file systems reject, control characters
// and a leading run of dots each become "_".
QString safeFileName(const QString &name);

// artists + "-  " + name + ".mp3", or + "(HD).mp3" in high quality, made safe.
QString songFileName(const QString &artists, const QString &name, bool highQuality);

// A transfer is written beside its target and takes the target's name only when complete,
// so a failed or cancelled one never leaves or mixes into a file under the song's name.
QString partialFilePath(const QString &target);
// Makes the folder and a partial file that holds head only; false when that cannot be done.
bool beginPartialFile(const QString &target, const QByteArray &head = QByteArray());
// Reopens the partial file, appends, closes it again.
bool appendToPartialFile(const QString &target, const QByteArray &bytes);
// Replaces the target (an older file of that name included) with the partial file.
bool completePartialFile(const QString &target);
void discardPartialFile(const QString &target);

// The failure log line: the title in the local 8-bit encoding, glued to the fixed text.
QByteArray failureLogLine(const QString &name);
// Appends the line to "log.txt" in the folder, making the folder first.
bool appendFailureLog(const QString &folder, const QString &name);

// Only plain web addresses are fetched; a redirect to file:// or anything else is refused.
bool isFetchableAudioUrl(const QUrl &url);
