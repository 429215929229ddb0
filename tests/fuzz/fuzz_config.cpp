// SPDX-License-Identifier: MIT
// config.ini as the start-up reads it (UTF-8 up to a NUL) and as the folder chooser writes it back.
#include "app/settingsfile.h"
#include "fuzzcheck.h"
#include "service/bodytext.h"

#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("config.ini"));
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));

    FUZZ_CHECK(writeWholeFile(path, bytes));
    const QByteArray read = readWholeFile(path);
    FUZZ_CHECK(read == bytes);
    const QString folder = utf8UpToNul(read);
    FUZZ_CHECK(!folder.contains(QChar(0)));
    FUZZ_CHECK(folder.toUtf8().size() <= 3 * bytes.size());

    // What the chooser writes back reads as the same folder at the next start.
    FUZZ_CHECK(writeWholeFile(path, folder.toUtf8()));
    FUZZ_CHECK(utf8UpToNul(readWholeFile(path)) == folder);
    return 0;
}
