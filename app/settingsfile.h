// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// The whole content of a small file; a missing or unreadable file reads as empty.
QByteArray readWholeFile(const QString &path);

// Empties the file and writes the bytes; false when it cannot be written.
bool writeWholeFile(const QString &path, const QByteArray &bytes);
