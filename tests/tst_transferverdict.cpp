// SPDX-License-Identifier: MIT
// Whether a finished transfer delivered a song, is worth another attempt, or failed for good.
#include "download/transferverdict.h"

#include <QTest>

// A table test: each row describes one finished transfer by its error, status, content type and
// byte counts, together with the verdict expected. verdict() copies the row into a TransferFacts
// and calls transferVerdict once, so no network is involved. The rows come in near pairs that
// differ in a fact or two, which shows what tips the verdict.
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
    QTest::addColumn<qint64>("held");  // -1: as written
    QTest::addColumn<qint64>("total"); // the whole size announced for the entry
    QTest::addColumn<int>("verdict");
    const auto ok = QNetworkReply::NoError;
    const QString mp3 = QStringLiteral("audio/mpeg");
    const QString page = QStringLiteral("text/html; charset=utf-8");
    // The verdicts are cast to int here and again in verdict(), so the enum needs no metatype.
    const int complete = int(TransferVerdict::Complete);
    const int transient = int(TransferVerdict::Transient);
    const int failed = int(TransferVerdict::Failed);
    // Both names are -1 but act differently: asWritten is replaced by the written count in
    // verdict(), while none reaches the function as an unknown total.
    const qint64 asWritten = -1;
    const qint64 none = -1;
    QTest::newRow("whole song") << ok << 200 << mp3 << qint64(4096) << false << qint64(4096) << asWritten << qint64(4096)
                                << complete;
    // The announced length covers only the rest of the file: 4000 bytes held before plus 96 now
    // make the total of 4096.
    QTest::newRow("resumed, whole") << ok << 206 << mp3 << qint64(96) << false << qint64(96) << qint64(4096)
                                    << qint64(4096) << complete;
    // All 96 announced bytes came, yet 4000 held of 4096 is still short, so the total has to be
    // checked besides the length.
    QTest::newRow("resumed, short of the total") << ok << 206 << mp3 << qint64(96) << false << qint64(96)
                                                 << qint64(4000) << qint64(4096) << transient;
    QTest::newRow("no length announced") << ok << 200 << mp3 << qint64(-1) << false << qint64(77) << asWritten << none
                                         << complete;
    QTest::newRow("no content type") << ok << 200 << QString() << qint64(5) << false << qint64(5) << asWritten
                                     << qint64(5) << complete;
    // The announced length counts encoded bytes and the written count decoded ones, so 100 against
    // 250 is no mismatch.
    QTest::newRow("encoded, decoded size differs") << ok << 200 << mp3 << qint64(100) << true << qint64(250)
                                                   << asWritten << none << complete;
    QTest::newRow("cut short") << ok << 200 << mp3 << qint64(4096) << false << qint64(4000) << asWritten
                               << qint64(4096) << transient;
    // A surplus is treated like a shortfall: the counts must be equal, not merely reached.
    QTest::newRow("more than announced") << ok << 200 << mp3 << qint64(4096) << false << qint64(5000) << asWritten
                                         << qint64(4096) << transient;
    // 0 of 0 bytes matches the announcement, but an empty body is no song.
    QTest::newRow("not a byte") << ok << 200 << mp3 << qint64(0) << false << qint64(0) << asWritten << qint64(0)
                                << failed;
    QTest::newRow("not a byte, no length") << ok << 200 << mp3 << qint64(-1) << false << qint64(0) << asWritten << none
                                           << failed;
    // The counts agree, 30 of 30, so only the content type can tell this page from a song. The
    // next row asks for the same whatever the letter case.
    QTest::newRow("error page with 200") << ok << 200 << page << qint64(30) << false << qint64(30) << asWritten
                                         << qint64(30) << failed;
    QTest::newRow("error page, upper case") << ok << 200 << QStringLiteral("TEXT/HTML") << qint64(30) << false
                                            << qint64(30) << asWritten << qint64(30) << failed;
    QTest::newRow("plain text is no page") << ok << 200 << QStringLiteral("text/plain") << qint64(30) << false
                                           << qint64(30) << asWritten << qint64(30) << complete;
    // This row and the next sit just outside both ends of 200 to 299; neither is a success,
    // although no error is set and all bytes came.
    QTest::newRow("status 199") << ok << 199 << mp3 << qint64(5) << false << qint64(5) << asWritten << none << failed;
    QTest::newRow("status 300") << ok << 300 << mp3 << qint64(5) << false << qint64(5) << asWritten << none << failed;
    QTest::newRow("no status") << ok << 0 << mp3 << qint64(5) << false << qint64(5) << asWritten << none << failed;
    QTest::newRow("status 404") << QNetworkReply::ContentNotFoundError << 404 << page << qint64(5) << false
                                << qint64(0) << asWritten << none << failed;
    // Unlike the 404 above, a 503 may pass. The 3000 bytes held from before don't change that, and
    // none of the error page was written.
    QTest::newRow("status 503") << QNetworkReply::ServiceUnavailableError << 503 << page << qint64(5) << false
                                << qint64(0) << qint64(3000) << qint64(4096) << transient;
    // A 4xx status that is still worth another attempt, so client errors can't all be treated
    // alike.
    QTest::newRow("status 429") << QNetworkReply::UnknownContentError << 429 << page << qint64(5) << false
                                << qint64(0) << asWritten << none << transient;
    // The error outweighs the counts: even with 5 of 5 bytes written, the song is not taken as
    // whole.
    QTest::newRow("reset") << QNetworkReply::RemoteHostClosedError << 200 << mp3 << qint64(5) << false << qint64(5)
                           << asWritten << qint64(5) << transient;
    // Status 0 with a network error is worth a retry; status 0 without one, in the row "no
    // status", is a failure.
    QTest::newRow("reset before an answer") << QNetworkReply::RemoteHostClosedError << 0 << QString() << qint64(-1)
                                            << false << qint64(0) << asWritten << none << transient;
    // OperationCanceledError is what a reply reports after abort(), so an aborted transfer counts
    // as worth retrying.
    QTest::newRow("stalled") << QNetworkReply::OperationCanceledError << 200 << mp3 << qint64(5) << false
                             << qint64(5) << asWritten << qint64(5) << transient;
}

void TestTransferVerdict::verdict()
{
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, status);
    QFETCH(QString, contentType);
    QFETCH(qint64, announced);
    QFETCH(bool, encoded);
    QFETCH(qint64, written);
    QFETCH(qint64, held);
    QFETCH(qint64, total);
    QFETCH(int, verdict);
    TransferFacts facts;
    facts.error = error;
    facts.status = status;
    facts.contentType = contentType;
    facts.announcedLength = announced;
    facts.encoded = encoded;
    facts.written = written;
    // Any negative value stands for "as written": -1 with 4096 written gives 4096, while the 3000
    // of the 503 row is passed on unchanged.
    facts.heldAudio = held < 0 ? written : held;
    facts.audioTotal = total;
    QCOMPARE(int(transferVerdict(facts)), verdict);
}

// The function is called on plain values and needs no event loop, so no application object is
// created.
QTEST_APPLESS_MAIN(TestTransferVerdict)
#include "tst_transferverdict.moc"
