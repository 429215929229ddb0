// SPDX-License-Identifier: MIT
// Reading the link proxy's answer: the "url" member, and the encodings we asked for; and the
// bounded decoder behind it and the service's answers, fed whole or a piece at a time.
#include "download/hqlink.h"
#include "service/bodydecoder.h"

#include <QTest>

#include <zlib.h>

namespace {
// qCompress gives a 4-byte length, then the zlib stream: 2-byte header, deflate data, adler-32.
QByteArray zlibStream(const QByteArray &data)
{
    return qCompress(data).mid(4);
}

// Takes the zlib wrapping off: 2 bytes in front and 4 behind, hence the 6 taken from the size. A
// 40-byte stream leaves the 34 bytes from offset 2.
QByteArray rawDeflate(const QByteArray &data)
{
    const QByteArray wrapped = zlibStream(data);
    return wrapped.mid(2, wrapped.size() - 6);
}

// Lowest byte first, the order a gzip trailer keeps its numbers in: 0x01020304 becomes 04 03 02
// 01.
QByteArray littleEndian32(quint32 value)
{
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes += char((value >> (8 * i)) & 0xff);
    return bytes;
}

QByteArray gzipStream(const QByteArray &data)
{
    // The checksum and the length in the trailer are those of the data before compression, not of
    // the deflate bytes between header and trailer.
    const auto crc = crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
    // The length 10 must be given: the header holds zero bytes, and a QByteArray made from the
    // bare literal would end at the first of them, after three bytes.
    return QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + rawDeflate(data)
        + littleEndian32(quint32(crc)) + littleEndian32(quint32(data.size()));
}
} // namespace

class TestProxyAnswer : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs the function ending in _data first, then calls its namesake once for each row it
    // added.
    void answers_data();
    void answers();
    void encodings_data();
    void encodings();
    void decoder_data();
    void decoder();
};

// An empty, null or missing "url" in an object means there is no such version. A member of another
// type, an array, or a body that is not JSON gives no link either, but leaves noVersion false.
void TestProxyAnswer::answers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("url");
    // The answer says the song has no address in high quality, rather than failing to say.
    QTest::addColumn<bool>("noVersion");
    QTest::newRow("url") << QByteArray(R"({"url":"http://127.0.0.1/a.mp3","size":12})") << "http://127.0.0.1/a.mp3" << false;
    QTest::newRow("empty url") << QByteArray(R"({"url":""})") << "" << true;
    QTest::newRow("number") << QByteArray(R"({"url":12345})") << "" << false;
    QTest::newRow("null") << QByteArray(R"({"url":null})") << "" << true;
    QTest::newRow("object") << QByteArray(R"({"url":{"a":"b"}})") << "" << false;
    QTest::newRow("missing") << QByteArray(R"({"size":12})") << "" << true;
    QTest::newRow("array") << QByteArray(R"(["http://127.0.0.1/a.mp3"])") << "" << false;
    QTest::newRow("not json") << QByteArray("<html>busy</html>") << "" << false;
    QTest::newRow("empty body") << QByteArray() << "" << false;
}

void TestProxyAnswer::answers()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, url);
    QFETCH(bool, noVersion);
    const HqLinkAnswer answer = hqLinkAnswerOf(body, QByteArray());
    QCOMPARE(answer.link, url);
    QCOMPARE(answer.noVersion, noVersion);
}

void TestProxyAnswer::encodings_data()
{
    // The address holds a character outside ASCII, so a row passes only if the bytes come through
    // decompression intact and are then read as UTF-8.
    const QByteArray json = R"({"url":"http://127.0.0.1/歌.mp3"})";
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("url");
    const QString url = QStringLiteral("http://127.0.0.1/歌.mp3");
    QTest::newRow("identity") << json << QByteArray("identity") << url;
    QTest::newRow("gzip") << gzipStream(json) << QByteArray("gzip") << url;
    QTest::newRow("gzip, upper case, spaced") << gzipStream(json) << QByteArray(" GZIP ") << url;
    QTest::newRow("deflate, zlib wrapped") << zlibStream(json) << QByteArray("deflate") << url;
    QTest::newRow("deflate, bare") << rawDeflate(json) << QByteArray("deflate") << url;
    // Twenty bytes are the 10-byte header and the first 10 of the deflate data, so the stream
    // never reaches its end.
    QTest::newRow("gzip cut short") << gzipStream(json).left(20) << QByteArray("gzip") << "";
    QTest::newRow("gzip announced, plain sent") << json << QByteArray("gzip") << "";
    QTest::newRow("unknown encoding") << json << QByteArray("br") << "";
    QTest::newRow("inflates past any answer") << gzipStream(QByteArray(4 << 20, ' ')) << QByteArray("gzip") << "";
}

void TestProxyAnswer::encodings()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, encoding);
    QFETCH(QString, url);
    QCOMPARE(hqLinkAnswerOf(body, encoding).link, url);
}

void TestProxyAnswer::decoder_data()
{
    const QByteArray json = R"({"result":{"songs":[]}})";
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<bool>("decoded"); // else none
    QTest::addColumn<QByteArray>("expected");
    // The bound is inclusive: these 23 bytes pass with a bound of 23 and give nothing with 22. It
    // is a qint64 because QTest wants each value to have exactly its column's type.
    const qint64 size = json.size();
    QTest::newRow("plain") << json << QByteArray() << size << true << json;
    QTest::newRow("plain, one byte past the bound") << json << QByteArray() << size - 1 << false << QByteArray();
    // An empty plain body is a valid answer of no bytes. An empty gzip body, further down, is a
    // failure, since not even a header came.
    QTest::newRow("empty plain body") << QByteArray() << QByteArray() << size << true << QByteArray();
    QTest::newRow("gzip, exactly the bound") << gzipStream(json) << QByteArray("gzip") << size << true << json;
    QTest::newRow("gzip, one byte past the bound") << gzipStream(json) << QByteArray("gzip") << size - 1 << false
                                                   << QByteArray();
    QTest::newRow("deflate, zlib wrapped") << zlibStream(json) << QByteArray("deflate") << size << true << json;
    QTest::newRow("deflate, bare") << rawDeflate(json) << QByteArray("deflate") << size << true << json;
    // Only the last byte of the length in the trailer is lost. The deflate data is all there, yet
    // the answer must still be refused.
    QTest::newRow("gzip cut short") << gzipStream(json).chopped(1) << QByteArray("gzip") << size << false << QByteArray();
    // A zlib header takes two bytes, so one byte is too few to tell the wrapped form from the bare
    // one, and holds no finished stream either way.
    QTest::newRow("one byte of deflate") << rawDeflate(json).left(1) << QByteArray("deflate") << size << false
                                         << QByteArray();
    QTest::newRow("empty gzip body") << QByteArray() << QByteArray("gzip") << size << false << QByteArray();
    // What follows the end of the gzip stream is left out of the result and does not make it fail.
    QTest::newRow("bytes after the stream") << gzipStream(json) + "trailing" << QByteArray("gzip") << size << true
                                            << json;
    const QByteArray spaces(8 << 20, ' ');
    QTest::newRow("8 MiB inflated past 1 MiB") << gzipStream(spaces) << QByteArray("gzip") << qint64(1 << 20) << false
                                               << QByteArray();
    QTest::newRow("8 MiB inflated within 8 MiB") << gzipStream(spaces) << QByteArray("gzip") << qint64(8 << 20) << true
                                                 << spaces;
    QTest::newRow("unknown encoding") << json << QByteArray("br") << size << false << QByteArray();
}

void TestProxyAnswer::decoder()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, encoding);
    QFETCH(qint64, maxBytes);
    QFETCH(bool, decoded);
    QFETCH(QByteArray, expected);
    // No value means the body was refused, which differs from a value that is empty; hence
    // has_value() is compared before the content.
    const std::optional<QByteArray> whole = decodedAnswer(body, encoding, maxBytes);
    QCOMPARE(whole.has_value(), decoded);
    if (whole)
        QCOMPARE(*whole, expected);
    // A piece at a time, as the network hands it over: the same outcome.
    BodyDecoder pieces(encoding, maxBytes, maxBytes);
    // Seven bytes split the 10-byte gzip header over two pieces, and mid() shortens the last one:
    // 23 bytes go in as 7, 7, 7 and 2. An empty body feeds nothing, so finish() alone has to
    // settle its outcome.
    for (int at = 0; at < body.size(); at += 7)
        pieces.feed(body.mid(at, 7));
    // Comparing the optionals checks both whether there is a result and its bytes.
    QCOMPARE(pieces.finish(), whole);
}

QTEST_APPLESS_MAIN(TestProxyAnswer)
#include "tst_proxyanswer.moc"
