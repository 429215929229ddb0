// SPDX-License-Identifier: MIT
// Reading the link proxy's answer: the "url" member, and the encodings we asked for.
#include "download/hqlink.h"

#include <QTest>

#include <zlib.h>

namespace {
// qCompress gives a 4-byte length, then the zlib stream: 2-byte header, deflate data, adler-32.
QByteArray zlibStream(const QByteArray &data)
{
    return qCompress(data).mid(4);
}

QByteArray rawDeflate(const QByteArray &data)
{
    const QByteArray wrapped = zlibStream(data);
    return wrapped.mid(2, wrapped.size() - 6);
}

QByteArray littleEndian32(quint32 value)
{
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes += char((value >> (8 * i)) & 0xff);
    return bytes;
}

QByteArray gzipStream(const QByteArray &data)
{
    const auto crc = crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
    return QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + rawDeflate(data)
        + littleEndian32(quint32(crc)) + littleEndian32(quint32(data.size()));
}
} // namespace

class TestProxyAnswer : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void encodings_data();
    void encodings();
};

void TestProxyAnswer::answers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("url");
    QTest::newRow("url") << QByteArray(R"({"url":"http://127.0.0.1/a.mp3","size":12})") << "http://127.0.0.1/a.mp3";
    QTest::newRow("empty url") << QByteArray(R"({"url":""})") << "";
    QTest::newRow("number") << QByteArray(R"({"url":12345})") << "";
    QTest::newRow("null") << QByteArray(R"({"url":null})") << "";
    QTest::newRow("object") << QByteArray(R"({"url":{"a":"b"}})") << "";
    QTest::newRow("missing") << QByteArray(R"({"size":12})") << "";
    QTest::newRow("array") << QByteArray(R"(["http://127.0.0.1/a.mp3"])") << "";
    QTest::newRow("not json") << QByteArray("<html>busy</html>") << "";
    QTest::newRow("empty body") << QByteArray() << "";
}

void TestProxyAnswer::answers()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, url);
    QCOMPARE(hqLinkFromAnswer(body, QByteArray()), url);
}

void TestProxyAnswer::encodings_data()
{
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
    QCOMPARE(hqLinkFromAnswer(body, encoding), url);
}

QTEST_APPLESS_MAIN(TestProxyAnswer)
#include "tst_proxyanswer.moc"
