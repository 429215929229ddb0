// SPDX-License-Identifier: MIT
#include "app/settingsfile.h"

#include "service/bodytext.h"

#include <QDir>
#include <QTextCodec>
#include <QUrl>

namespace {
constexpr int Utf8Mib = 106;
} // namespace

bool isUtf8Setting(const QByteArray &bytes)
{
    // UTF-16 without a byte order mark: a NUL after each of the first two (Latin) characters.
    if (bytes.size() >= 4 && bytes.at(0) != '\0' && bytes.at(1) == '\0' && bytes.at(2) != '\0' && bytes.at(3) == '\0')
        return false;
    const int nul = bytes.indexOf('\0');
    QTextCodec::ConverterState state;
    QTextCodec::codecForMib(Utf8Mib)->toUnicode(bytes.constData(), nul < 0 ? bytes.size() : nul, &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

std::optional<QString> folderFromSetting(const QByteArray &bytes)
{
    // Decoded anyway, a file in another encoding would name a folder full of U+FFFD.
    if (!isUtf8Setting(bytes)) {
        qWarning("config.ini is not UTF-8 text; the default download folder stays");
        return std::nullopt;
    }
    const QString folder = utf8UpToNul(bytes);
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

QUrl folderUrl(const QString &folder)
{
    return QUrl::fromLocalFile(QDir::cleanPath(QDir::current().absoluteFilePath(folder)));
}
