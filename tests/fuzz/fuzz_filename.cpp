// SPDX-License-Identifier: MIT
// File naming from service texts: whatever the title and artists, the file lands directly
// inside the download folder, under a name no common file system rejects.
#include "download/downloadfiles.h"
#include "fuzzcheck.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString folder = QStringLiteral("/music/Miusc");
const QString rejected = QStringLiteral("\\/:*?\"<>|");

void checkName(const QString &name)
{
    FUZZ_CHECK(!name.isEmpty() && !name.startsWith(QLatin1Char('.')));
    for (const QChar ch : name)
        FUZZ_CHECK(!rejected.contains(ch) && ch.category() != QChar::Other_Control);
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + name);
    FUZZ_CHECK(QFileInfo(path).path() == folder);
    FUZZ_CHECK(QFileInfo(partialFilePath(path)).path() == folder);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the quality and where the artists end; the rest is UTF-16, so
    // lone surrogates and every control character are reachable.
    const bool highQuality = data[0] & 1;
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(data + 1), int((size - 1) / 2));
    const int split = std::min<int>(data[0] >> 1, text.size());
    const QString artists = text.left(split);
    const QString title = text.mid(split);

    const QString safe = safeFileName(title);
    FUZZ_CHECK(safe.isEmpty() == title.isEmpty());
    if (!safe.isEmpty())
        checkName(safe);
    const QString file = songFileName(artists, title, highQuality);
    checkName(file);
    const QString suffix = highQuality ? QStringLiteral("(HD).mp3") : QStringLiteral(".mp3");
    FUZZ_CHECK(file.endsWith(suffix));

    // A name too long is cut, between whole characters: never inside a surrogate pair.
    const QString whole = safeFileName(artists + QStringLiteral("-  ") + title);
    const QString stem = file.chopped(suffix.size());
    FUZZ_CHECK(whole.startsWith(stem));
    if (!stem.isEmpty() && stem.size() < whole.size())
        FUZZ_CHECK(!(stem.back().isHighSurrogate() && whole.at(stem.size()).isLowSurrogate()));
    // With the longest collision suffix, and while it is being written, it fits a file name.
    for (const QString &extension : {QStringLiteral(".mp3"), QStringLiteral(".flac"), QStringLiteral(".m4a")}) {
        const QString colliding =
            collidingSongFileName(artists, title, QStringLiteral("-9223372036854775808"), highQuality, extension);
        checkName(colliding);
        FUZZ_CHECK(colliding.endsWith(extension));
        FUZZ_CHECK(partialFilePath(colliding).toUtf8().size() <= 255);
    }
    return 0;
}
