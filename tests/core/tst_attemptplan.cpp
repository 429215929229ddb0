// SPDX-License-Identifier: MIT
// Which failures are tried again, how long the entry waits, and where a resumed transfer goes on.
#include "download/attemptplan.h"

#include <QTest>

#include <limits>

// Checks the functions that plan what follows a failed or partial transfer: whether to try again
// and after how long, whether the host is gone and how to ask for it, and what an answer's body is
// good for. Each slot ending in _data fills a table, and Qt Test runs the slot of the same name
// once for every row. A reply is given only as an error code, a status and header bytes, with 0
// for no status and -1 for an unknown size, so nothing is sent and no state passes between the
// slots.
class TestAttemptPlan : public QObject
{
    Q_OBJECT

private slots:
    void transient_data();
    void transient();
    void wait_data();
    void wait();
    void attempts();
    void unreachable_data();
    void unreachable();
    void outageWait_data();
    void outageWait();
    void probeUrl_data();
    void probeUrl();
    void probeAnswered_data();
    void probeAnswered();
    void range();
    void contentRange_data();
    void contentRange();
    void bodyUse_data();
    void bodyUse();
    void announcedTotal_data();
    void announcedTotal();
};

void TestAttemptPlan::transient_data()
{
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("transient");
    // With status 0 no answer came, and the error code alone decides.
    QTest::newRow("refused") << QNetworkReply::ConnectionRefusedError << 0 << true;
    QTest::newRow("reset") << QNetworkReply::RemoteHostClosedError << 0 << true;
    // A good status does not make the transfer a success: here the connection broke after the
    // head, and the error still asks for another attempt.
    QTest::newRow("reset after a 200 head") << QNetworkReply::RemoteHostClosedError << 200 << true;
    QTest::newRow("host not found") << QNetworkReply::HostNotFoundError << 0 << true;
    QTest::newRow("time-out") << QNetworkReply::TimeoutError << 0 << true;
    QTest::newRow("stall time-out") << QNetworkReply::OperationCanceledError << 0 << true;
    QTest::newRow("network down") << QNetworkReply::TemporaryNetworkFailureError << 0 << true;
    QTest::newRow("500") << QNetworkReply::InternalServerError << 500 << true;
    QTest::newRow("503") << QNetworkReply::ServiceUnavailableError << 503 << true;
    QTest::newRow("599") << QNetworkReply::UnknownServerError << 599 << true;
    // 408, 429 and 416 all come with UnknownContentError, so only the status can part the first
    // two, which are tried again, from 416, which is not.
    QTest::newRow("408") << QNetworkReply::UnknownContentError << 408 << true;
    QTest::newRow("429") << QNetworkReply::UnknownContentError << 429 << true;
    QTest::newRow("404") << QNetworkReply::ContentNotFoundError << 404 << false;
    QTest::newRow("403") << QNetworkReply::ContentAccessDenied << 403 << false;
    QTest::newRow("416") << QNetworkReply::UnknownContentError << 416 << false;
    // This row has the same error code as 599, so the result must come from the status, and the
    // range of server errors has to end at 599.
    QTest::newRow("600") << QNetworkReply::UnknownServerError << 600 << false;
    QTest::newRow("no error") << QNetworkReply::NoError << 200 << false;
    // No status came with this error or the two after it, as with a refused connection above, so
    // status 0 alone must not count as transient.
    QTest::newRow("TLS handshake") << QNetworkReply::SslHandshakeFailedError << 0 << false;
    QTest::newRow("unknown scheme") << QNetworkReply::ProtocolUnknownError << 0 << false;
    QTest::newRow("too many redirects") << QNetworkReply::TooManyRedirectsError << 0 << false;
}

void TestAttemptPlan::transient()
{
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, status);
    QFETCH(bool, transient);
    QCOMPARE(isTransientFailure(error, status), transient);
}

void TestAttemptPlan::wait_data()
{
    QTest::addColumn<int>("failedAttempt");
    QTest::addColumn<int>("firstWaitMs");
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<int>("waitMs");
    // Without a usable Retry-After the wait doubles with each failed attempt: 1000 ms, then 2000,
    // then 1000 * 2 * 2 = 4000.
    QTest::newRow("after the first") << 1 << 1000 << QByteArray() << 1000;
    QTest::newRow("after the second") << 2 << 1000 << QByteArray() << 2000;
    QTest::newRow("after the third") << 3 << 1000 << QByteArray() << 4000;
    QTest::newRow("shorter first wait") << 3 << 50 << QByteArray() << 200;
    // Retry-After counts in seconds and replaces the doubled wait instead of adding to it. It may
    // also shorten it: "0" after the third failure gives 0, not 4000.
    QTest::newRow("Retry-After") << 1 << 1000 << QByteArray("7") << 7000;
    QTest::newRow("Retry-After beside white space") << 2 << 1000 << QByteArray(" 3 ") << 3000;
    QTest::newRow("Retry-After zero") << 3 << 1000 << QByteArray("0") << 0;
    // 3600 s would be 3600000 ms. The cap of 30000 ms holds for the server's wish as well as for
    // the doubled wait.
    QTest::newRow("Retry-After capped") << 1 << 1000 << QByteArray("3600") << 30000;
    // A number too large to read is treated as no header at all. The wait falls back to the
    // doubled one, 1000 ms here, and not to the cap.
    QTest::newRow("Retry-After huge") << 1 << 1000 << QByteArray("99999999999999999999") << 1000;
    // Only the form in seconds is read. A date falls back to the doubled wait, 2000 ms after the
    // second failure.
    QTest::newRow("Retry-After as a date") << 2 << 1000 << QByteArray("Wed, 21 Oct 2026 07:28:00 GMT") << 2000;
    QTest::newRow("Retry-After negative") << 1 << 1000 << QByteArray("-5") << 1000;
    // Only bare digits count. QByteArray's own number parsing takes a leading sign, so a plain
    // toInt() would turn this into 5000 ms.
    QTest::newRow("Retry-After signed") << 1 << 1000 << QByteArray("+5") << 1000;
    QTest::newRow("Retry-After fraction") << 1 << 1000 << QByteArray("1.5") << 1000;
    // 20000 doubled twice is 80000, cut to 30000.
    QTest::newRow("first wait too long") << 3 << 20000 << QByteArray() << 30000;
    // Doubled in an int, these would turn negative.
    QTest::newRow("first wait huge, doubled") << 2 << 1500000000 << QByteArray() << 30000;
    // The first doubling gives 1200000000, which still fits an int; the second gives 2400000000,
    // past 2147483647. A check after one doubling only would miss this.
    QTest::newRow("first wait huge, doubled twice") << 3 << 600000000 << QByteArray() << 30000;
    // Three doublings of 2147483647 make 17179869176, so the product needs a type wider than 32
    // bits before it is capped.
    QTest::newRow("the largest first wait, last retry") << 4 << std::numeric_limits<int>::max() << QByteArray() << 30000;
    QTest::newRow("no first wait") << 3 << 0 << QByteArray() << 0;
}

void TestAttemptPlan::wait()
{
    QFETCH(int, failedAttempt);
    QFETCH(int, firstWaitMs);
    QFETCH(QByteArray, retryAfter);
    QFETCH(int, waitMs);
    QCOMPARE(retryWaitMs(failedAttempt, firstWaitMs, retryAfter), waitMs);
}

void TestAttemptPlan::attempts()
{
    QCOMPARE(MaxAttempts, 4);
    // The argument is the number of attempts already made, the first one included. With
    // MaxAttempts at 4 there are three retries: the third failure may be followed by another
    // attempt, the fourth may not.
    QVERIFY(mayRetry(1));
    QVERIFY(mayRetry(3));
    QVERIFY(!mayRetry(4));
}

// Narrower than transient: the host counts as unreachable only if no status came and the error
// tells of a missing or broken connection. A 503 is worth another attempt but proves that the host
// is there.
void TestAttemptPlan::unreachable_data()
{
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("unreachable");
    QTest::newRow("refused") << QNetworkReply::ConnectionRefusedError << 0 << true;
    QTest::newRow("reset before an answer") << QNetworkReply::RemoteHostClosedError << 0 << true;
    QTest::newRow("host not found") << QNetworkReply::HostNotFoundError << 0 << true;
    QTest::newRow("timed out") << QNetworkReply::TimeoutError << 0 << true;
    QTest::newRow("stalled, aborted") << QNetworkReply::OperationCanceledError << 0 << true;
    QTest::newRow("proxy refused") << QNetworkReply::ProxyConnectionRefusedError << 0 << true;
    // The same error as in "reset before an answer", but a 206 had come first. The status alone
    // turns the result.
    QTest::newRow("reset after an answer") << QNetworkReply::RemoteHostClosedError << 206 << false;
    QTest::newRow("500") << QNetworkReply::InternalServerError << 500 << false;
    QTest::newRow("503") << QNetworkReply::ServiceUnavailableError << 503 << false;
    QTest::newRow("404") << QNetworkReply::ContentNotFoundError << 404 << false;
    QTest::newRow("no error") << QNetworkReply::NoError << 0 << false;
    // Status 0 is not enough either: a failed handshake or a protocol error means that something
    // at the other end was talked to.
    QTest::newRow("TLS failed") << QNetworkReply::SslHandshakeFailedError << 0 << false;
    QTest::newRow("protocol") << QNetworkReply::ProtocolFailure << 0 << false;
}

void TestAttemptPlan::unreachable()
{
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, status);
    QFETCH(bool, unreachable);
    QCOMPARE(isUnreachable(error, status), unreachable);
}

void TestAttemptPlan::outageWait_data()
{
    QTest::addColumn<int>("pausedWait");
    QTest::addColumn<int>("firstWaitMs");
    QTest::addColumn<int>("waitMs");
    // Doubles as the retry wait does, but only up to the third pause: 5000, 10000, 20000.
    QTest::newRow("first") << 1 << 5000 << 5000;
    QTest::newRow("second") << 2 << 5000 << 10000;
    QTest::newRow("third") << 3 << 5000 << 20000;
    // From the fourth pause on the wait is twelve times the first, 12 * 5000 = 60000, and not the
    // 40000 another doubling would give. It then stays there however long the outage lasts.
    QTest::newRow("fourth") << 4 << 5000 << 60000;
    QTest::newRow("fifth") << 5 << 5000 << 60000;
    QTest::newRow("hundredth") << 100 << 5000 << 60000;
    QTest::newRow("short first, third") << 3 << 20 << 80;
    // The ceiling grows with the first wait and is no fixed time: 12 * 20 = 240 here, 12 * 60000 =
    // 720000 in the next row.
    QTest::newRow("short first, later") << 9 << 20 << 240;
    QTest::newRow("longest first, later") << 7 << 60000 << 720000;
    // Twelve times the largest int does not fit, so the result is held at that largest int instead
    // of wrapping to a negative wait.
    QTest::newRow("beyond an int") << 7 << std::numeric_limits<int>::max() << std::numeric_limits<int>::max();
    QTest::newRow("no first wait") << 4 << 0 << 0;
}

void TestAttemptPlan::outageWait()
{
    QFETCH(int, pausedWait);
    QFETCH(int, firstWaitMs);
    QFETCH(int, waitMs);
    QCOMPARE(outageWaitMs(pausedWait, firstWaitMs), waitMs);
}

void TestAttemptPlan::probeUrl_data()
{
    QTest::addColumn<QString>("unanswered");
    QTest::addColumn<QString>("probe");
    // Scheme, host and port are kept, while path and query give way to "/". The probe asks whether
    // the host answers, not whether this song exists.
    QTest::newRow("media redirect") << "http://127.0.0.1:4123/song/media/outer/url?id=64050000.mp3"
                                    << "http://127.0.0.1:4123/";
    // A port that was not written is not added to the probe either.
    QTest::newRow("audio, default port") << "http://localhost/audio/7.mp3" << "http://localhost/";
    QTest::newRow("link proxy, its own port") << "http://127.0.0.1:5071/" << "http://127.0.0.1:5071/";
    // The brackets of an IPv6 host must survive the rebuilding, or its colons would run into the
    // port.
    QTest::newRow("user and fragment dropped") << "https://me:pw@[::1]:8443/a/b?c=d#e" << "https://[::1]:8443/";
    // Without a host there is nothing to probe, and the result is an empty URL.
    QTest::newRow("no host") << "/audio/7.mp3" << "";
    QTest::newRow("empty") << "" << "";
}

void TestAttemptPlan::probeUrl()
{
    QFETCH(QString, unanswered);
    QFETCH(QString, probe);
    QCOMPARE(hostProbeUrl(QUrl(unanswered)).toString(), probe);
}

void TestAttemptPlan::probeAnswered_data()
{
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("answered");
    // Any status counts as an answer, error statuses too: the probe asks for "/", which a working
    // host may well refuse with 404 or 405.
    QTest::newRow("404") << QNetworkReply::ContentNotFoundError << 404 << true;
    QTest::newRow("405") << QNetworkReply::ContentOperationNotPermittedError << 405 << true;
    QTest::newRow("200") << QNetworkReply::NoError << 200 << true;
    QTest::newRow("302") << QNetworkReply::NoError << 302 << true;
    QTest::newRow("503") << QNetworkReply::ServiceUnavailableError << 503 << true;
    // No status could be read, yet something talked back, so the host is up. For the pairs of
    // error and status that both tables hold, the result is the opposite of isUnreachable().
    QTest::newRow("garbled answer") << QNetworkReply::ProtocolFailure << 0 << true;
    QTest::newRow("refused") << QNetworkReply::ConnectionRefusedError << 0 << false;
    QTest::newRow("reset") << QNetworkReply::RemoteHostClosedError << 0 << false;
    QTest::newRow("host not found") << QNetworkReply::HostNotFoundError << 0 << false;
    QTest::newRow("stalled, aborted") << QNetworkReply::OperationCanceledError << 0 << false;
    QTest::newRow("timed out") << QNetworkReply::TimeoutError << 0 << false;
}

void TestAttemptPlan::probeAnswered()
{
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, status);
    QFETCH(bool, answered);
    QCOMPARE(hostAnswered(error, status), answered);
}

void TestAttemptPlan::range()
{
    // A transfer from the first byte gets an empty value, meaning no Range. From 1 on the range is
    // open at its end, so the size need not be known.
    QCOMPARE(rangeHeader(0), QByteArray());
    QCOMPARE(rangeHeader(1), QByteArray("bytes=1-"));
    // Offsets past 4 GiB must not be cut to 32 bits.
    QCOMPARE(rangeHeader(5000000000), QByteArray("bytes=5000000000-"));
}

void TestAttemptPlan::contentRange_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("total");
    // The end is inclusive: 199 is the last byte of 200, the highest end that is valid for this
    // total.
    QTest::newRow("whole") << QByteArray("bytes 100-199/200") << true << qint64(100) << qint64(200);
    // A "*" for the total is valid and is told as -1.
    QTest::newRow("unknown total") << QByteArray("bytes 100-199/*") << true << qint64(100) << qint64(-1);
    QTest::newRow("beyond 4 GiB") << QByteArray("bytes 5000000000-5000000009/5000000010") << true
                                  << qint64(5000000000) << qint64(5000000010);
    // Bytes count from 0, so byte 200 lies just outside a total of 200.
    QTest::newRow("end past total") << QByteArray("bytes 100-200/200") << false << qint64(100) << qint64(200);
    QTest::newRow("end before start") << QByteArray("bytes 100-99/200") << false << qint64(100) << qint64(200);
    // This form comes with a 416 and names no range, so it is not valid here. Its total still
    // matters to bodyUse(), as the 416 rows there show.
    QTest::newRow("unsatisfied") << QByteArray("bytes */200") << false << qint64(-1) << qint64(-1);
    QTest::newRow("other unit") << QByteArray("items 1-2/3") << false << qint64(-1) << qint64(-1);
    QTest::newRow("no total") << QByteArray("bytes 1-2") << false << qint64(-1) << qint64(-1);
    QTest::newRow("empty") << QByteArray() << false << qint64(-1) << qint64(-1);
}

void TestAttemptPlan::contentRange()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, valid);
    QFETCH(qint64, start);
    QFETCH(qint64, total);
    const ContentRange range = parseContentRange(value);
    QCOMPARE(range.valid, valid);
    // Start and total are compared for valid rows only. What the table lists for them in the
    // invalid rows is not checked, so nothing may be built on those fields when valid is false.
    if (valid) {
        QCOMPARE(range.start, start);
        QCOMPARE(range.total, total);
    }
}

void TestAttemptPlan::bodyUse_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("requestedStart");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<qint64>("knownTotal");
    // The enum travels as an int, which Qt Test can store and print without the enum being
    // declared as a meta type.
    QTest::addColumn<int>("use");
    const QByteArray range = "bytes 4000-9999/10000";
    QTest::newRow("first answer") << 200 << qint64(0) << QByteArray() << qint64(-1) << int(BodyUse::FromStart);
    // Bytes from 4000 on were asked for, but a 200 carries the whole file. Appending it would put
    // the file's start behind the 4000 bytes held.
    QTest::newRow("ranges ignored") << 200 << qint64(4000) << QByteArray() << qint64(10000) << int(BodyUse::FromStart);
    // Appending needs all of this: a 206, a Content-Range starting at the byte asked for, and a
    // total that does not contradict the known one. A total unknown on either side contradicts
    // nothing, as the next two rows show.
    QTest::newRow("continues") << 206 << qint64(4000) << range << qint64(10000) << int(BodyUse::Append);
    QTest::newRow("continues, total unknown before") << 206 << qint64(4000) << range << qint64(-1)
                                                     << int(BodyUse::Append);
    QTest::newRow("continues, total unknown now") << 206 << qint64(4000) << QByteArray("bytes 4000-9999/*")
                                                  << qint64(10000) << int(BodyUse::Append);
    // The part starts at 4000 though 3000 was asked for; appended, it would leave a gap of 1000
    // bytes.
    QTest::newRow("other start") << 206 << qint64(3000) << range << qint64(10000) << int(BodyUse::Restart);
    // The total changed from 12000 to 10000, so the held bytes may belong to another file.
    QTest::newRow("other total") << 206 << qint64(4000) << range << qint64(12000) << int(BodyUse::Restart);
    QTest::newRow("no Content-Range") << 206 << qint64(4000) << QByteArray() << qint64(10000) << int(BodyUse::Restart);
    // No Range was sent, so a partial answer is not accepted, even one that covers the file from
    // byte 0.
    QTest::newRow("206 without Range") << 206 << qint64(0) << QByteArray("bytes 0-9999/10000") << qint64(-1)
                                       << int(BodyUse::Restart);
    // Asking from byte 10000 of a 10000 byte file cannot be satisfied: the 416 then means that
    // nothing is left to fetch. This holds only if its total equals the requested start.
    QTest::newRow("416, all held") << 416 << qint64(10000) << QByteArray("bytes */10000") << qint64(10000)
                                   << int(BodyUse::AllHeld);
    QTest::newRow("416, all held, total unknown before") << 416 << qint64(10000) << QByteArray("bytes */10000")
                                                         << qint64(-1) << int(BodyUse::AllHeld);
    QTest::newRow("416, shorter than held") << 416 << qint64(10000) << QByteArray("bytes */9000") << qint64(-1)
                                            << int(BodyUse::Restart);
    QTest::newRow("416, other total before") << 416 << qint64(10000) << QByteArray("bytes */10000")
                                             << qint64(12000) << int(BodyUse::Restart);
    QTest::newRow("416 without Content-Range") << 416 << qint64(10000) << QByteArray() << qint64(-1)
                                               << int(BodyUse::Restart);
    // Start and total are both 0 and so equal, but with no Range sent the 416 says nothing about
    // held bytes.
    QTest::newRow("416 to no Range") << 416 << qint64(0) << QByteArray("bytes */0") << qint64(-1)
                                     << int(BodyUse::Restart);
    // The body of an error status is neither appended nor taken as a new beginning.
    QTest::newRow("503") << 503 << qint64(4000) << QByteArray() << qint64(10000) << int(BodyUse::Discard);
    QTest::newRow("404") << 404 << qint64(0) << QByteArray() << qint64(-1) << int(BodyUse::Discard);
    QTest::newRow("no status") << 0 << qint64(0) << QByteArray() << qint64(-1) << int(BodyUse::Discard);
}

void TestAttemptPlan::bodyUse()
{
    QFETCH(int, status);
    QFETCH(qint64, requestedStart);
    QFETCH(QByteArray, contentRange);
    QFETCH(qint64, knownTotal);
    QFETCH(int, use);
    // The leading :: is needed: inside the class the plain name finds this slot, which takes no
    // arguments, and hides the function under test.
    QCOMPARE(int(::bodyUse(status, requestedStart, contentRange, knownTotal)), use);
}

void TestAttemptPlan::announcedTotal_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<qint64>("contentLength");
    QTest::addColumn<qint64>("total");
    QTest::newRow("200") << 200 << QByteArray() << qint64(10000) << qint64(10000);
    QTest::newRow("200 without length") << 200 << QByteArray() << qint64(-1) << qint64(-1);
    // The Content-Length of a 206 counts the part only, 6000 bytes; the whole size comes from the
    // Content-Range.
    QTest::newRow("206") << 206 << QByteArray("bytes 4000-9999/10000") << qint64(6000) << qint64(10000);
    // With "*" as total, the size is the start plus the length of the rest: 4000 + 6000 = 10000.
    // Without a length, as in the next row, it stays unknown.
    QTest::newRow("206, total unknown") << 206 << QByteArray("bytes 4000-9999/*") << qint64(6000) << qint64(10000);
    QTest::newRow("206, nothing known") << 206 << QByteArray("bytes 4000-9999/*") << qint64(-1) << qint64(-1);
    // These 300 bytes are the error's own body and say nothing about the audio.
    QTest::newRow("500") << 500 << QByteArray() << qint64(300) << qint64(-1);
}

void TestAttemptPlan::announcedTotal()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentRange);
    QFETCH(qint64, contentLength);
    QFETCH(qint64, total);
    QCOMPARE(announcedAudioTotal(status, contentRange, contentLength), total);
}

QTEST_APPLESS_MAIN(TestAttemptPlan)
#include "tst_attemptplan.moc"
