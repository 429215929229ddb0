// SPDX-License-Identifier: MIT
// Whether a finished transfer delivered a song.
#include "download/transferverdict.h"

#include <QTest>

// Checks the verdict on a finished transfer. Each row lists the facts known at its end, which
// verdict copies into a TransferFacts and passes to transferSucceeded. Most failing rows spoil one
// fact of an otherwise good transfer, so a failure points at the rule that changed.
class TestTransferVerdict : public QObject
{
    Q_OBJECT

private slots:
    void verdict_data();
    void verdict();
};

void TestTransferVerdict::verdict_data()
{
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<bool>("encoded");
    QTest::addColumn<qint64>("written");
    QTest::addColumn<bool>("succeeded");
    // Keeps the type NetworkError, which the "error" column needs; an int would not match it.
    const auto ok = QNetworkReply::NoError;
    const QString mp3 = QStringLiteral("audio/mpeg");
    QTest::newRow("whole song") << ok << 200 << mp3 << qint64(4096) << false << qint64(4096) << true;
    QTest::newRow("partial content") << ok << 206 << mp3 << qint64(10) << false << qint64(10) << true;
    // A length of -1 means none was announced, so there is nothing to compare the 77 bytes with.
    QTest::newRow("no length announced") << ok << 200 << mp3 << qint64(-1) << false << qint64(77) << true;
    QTest::newRow("no content type") << ok << 200 << QString() << qint64(5) << false << qint64(5) << true;
    // The announced 100 bytes count the encoded form and the 250 written are decoded, so the
    // lengths are not compared.
    QTest::newRow("encoded, decoded size differs") << ok << 200 << mp3 << qint64(100) << true << qint64(250) << true;
    QTest::newRow("cut short") << ok << 200 << mp3 << qint64(4096) << false << qint64(4000) << false;
    QTest::newRow("more than announced") << ok << 200 << mp3 << qint64(4096) << false << qint64(5000) << false;
    // 0 of 0 bytes agree, yet an empty file is no song.
    QTest::newRow("not a byte") << ok << 200 << mp3 << qint64(0) << false << qint64(0) << false;
    QTest::newRow("not a byte, no length") << ok << 200 << mp3 << qint64(-1) << false << qint64(0) << false;
    // The type must be recognised with its charset parameter attached, and in any case, as the
    // next row shows.
    QTest::newRow("error page with 200") << ok << 200 << QStringLiteral("text/html; charset=utf-8") << qint64(30)
                                         << false << qint64(30) << false;
    QTest::newRow("error page, upper case") << ok << 200 << QStringLiteral("TEXT/HTML") << qint64(30) << false
                                            << qint64(30) << false;
    // Only HTML is turned down here; the type need not be audio.
    QTest::newRow("plain text is no page") << ok << 200 << QStringLiteral("text/plain") << qint64(30) << false
                                           << qint64(30) << true;
    // With the next row this marks the edges of the accepted range, 200 to 299.
    QTest::newRow("status 199") << ok << 199 << mp3 << qint64(5) << false << qint64(5) << false;
    QTest::newRow("status 300") << ok << 300 << mp3 << qint64(5) << false << qint64(5) << false;
    QTest::newRow("no status") << ok << 0 << mp3 << qint64(5) << false << qint64(5) << false;
    // All 5 bytes arrived, but a network error fails the transfer whatever the counts say.
    QTest::newRow("reset") << QNetworkReply::RemoteHostClosedError << 200 << mp3 << qint64(5) << false << qint64(5)
                           << false;
    QTest::newRow("stalled") << QNetworkReply::OperationCanceledError << 200 << mp3 << qint64(5) << false
                             << qint64(5) << false;
}

void TestTransferVerdict::verdict()
{
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, status);
    QFETCH(QString, contentType);
    QFETCH(qint64, announced);
    QFETCH(bool, encoded);
    QFETCH(qint64, written);
    QFETCH(bool, succeeded);
    TransferFacts facts;
    facts.error = error;
    facts.status = status;
    facts.contentType = contentType;
    facts.announcedLength = announced;
    facts.encoded = encoded;
    facts.written = written;
    QCOMPARE(transferSucceeded(facts), succeeded);
}

QTEST_APPLESS_MAIN(TestTransferVerdict)
#include "tst_transferverdict.moc"
