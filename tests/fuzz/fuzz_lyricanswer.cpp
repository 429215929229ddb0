// SPDX-License-Identifier: MIT
// The lyric answer's reader and the plain text made of it: any bytes, clean text within the bound.
#include "fuzzcheck.h"
#include "service/songmetadata.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString lyrics = lyricAnswerText(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    // Every byte of the answer yields at most one character.
    FUZZ_CHECK(lyrics.size() <= int(size));
    FUZZ_CHECK(!lyrics.contains(QChar(0)));
    FUZZ_CHECK(!lyrics.startsWith(QChar(0xfeff)));
    // Whole text: it goes to a UTF-8 file and back unchanged.
    FUZZ_CHECK(QString::fromUtf8(lyrics.toUtf8()) == lyrics);

    const QString plain = lyricsWithoutTimeStamps(lyrics);
    static const QRegularExpression stampAtLineStart(QStringLiteral("(^|\\n)\\[\\d{1,3}:\\d{1,2}([.:]\\d{1,3})?\\]"));
    FUZZ_CHECK(!stampAtLineStart.match(plain).hasMatch());
    FUZZ_CHECK(!plain.contains(QLatin1String("\n\n\n")));
    FUZZ_CHECK(!plain.startsWith(QLatin1Char('\n')) && !plain.endsWith(QLatin1Char('\n')));
    return 0;
}
