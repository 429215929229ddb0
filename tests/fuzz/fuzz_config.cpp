// SPDX-License-Identifier: MIT
// config.ini as the start-up reads it (UTF-8 up to a NUL; an empty text, or one in another
// encoding, is no folder), as the folder chooser writes it back, and the address "打开下载目录"
// makes of the folder.
#include "app/settingsfile.h"
#include "download/durablefile.h"
#include "fuzzcheck.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("config.ini"));
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    FUZZ_CHECK(writeWholeFile(path, bytes));
    const QByteArray read = readWholeFile(path);
    FUZZ_CHECK(read == bytes);
    const std::optional<QString> folder = folderFromSetting(read);
    FUZZ_CHECK(folder.has_value() == (isUtf8Setting(bytes) && !bytes.isEmpty() && bytes.at(0) != '\0'));
    if (!folder)
        return 0;
    FUZZ_CHECK(!folder->contains(QChar(0)));
    // Only text that is UTF-8 already becomes a folder: nothing was replaced on the way.
    const int nul = bytes.indexOf('\0');
    FUZZ_CHECK(folder->toUtf8() == (nul < 0 ? bytes : bytes.left(nul)));

    // What the chooser writes back reads as the same folder at the next start.
    FUZZ_CHECK(writeWholeFile(path, folder->toUtf8()));
    FUZZ_CHECK(folderFromSetting(readWholeFile(path)) == folder);

    const QUrl url = folderUrl(*folder);
    FUZZ_CHECK(url.isLocalFile());
    FUZZ_CHECK(QDir::isAbsolutePath(url.toLocalFile()));
    return 0;
}
