// SPDX-License-Identifier: MIT
// The verdict on a media redirect answer, which playback and downloads share.
#include "service/mediaredirect.h"
#include "service/serviceaddress.h"

#include <QTest>

// Feeds mediaRedirectVerdict() a table of answers: verdict_data() pairs a network error and a
// Location value with the kind expected, and Qt Test runs verdict() once for each row. The rows
// also fix which rule wins: a network error outweighs the address, the not-found page comes before
// the address rules, and what is left counts as audio only as an absolute http or https address
// with a host.
class TestMediaRedirect : public QObject
{
    Q_OBJECT

private slots:
    void verdict_data();
    void verdict();
};

void TestMediaRedirect::verdict_data()
{
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<QByteArray>("location");
    // The kind travels as an int, so the enum needs no metatype declaration to be a column.
    QTest::addColumn<int>("kind");
    const auto ok = QNetworkReply::NoError;
    const QByteArray notFound = notFoundPageAddress().toUtf8();
    QTest::newRow("audio address") << ok << QByteArray("http://127.0.0.1:1/audio/1.mp3") << int(MediaRedirect::Audio);
    QTest::newRow("https") << ok << QByteArray("https://example.invalid/a.mp3") << int(MediaRedirect::Audio);
    QTest::newRow("not-found page") << ok << notFound << int(MediaRedirect::NotFound);
    // Compared exactly: another spelling of it is an address like any other.
    QTest::newRow("not-found page, other case") << ok << notFound.toUpper() << int(MediaRedirect::Audio);
    // The same Location without an error gives NotFound, so this row shows that the error is
    // looked at first.
    QTest::newRow("not-found page behind a reset") << QNetworkReply::RemoteHostClosedError << notFound
                                                   << int(MediaRedirect::NetworkError);
    QTest::newRow("no Location") << ok << QByteArray() << int(MediaRedirect::Refused);
    QTest::newRow("file:") << ok << QByteArray("file:///etc/passwd") << int(MediaRedirect::Refused);
    QTest::newRow("gst-pipeline:") << ok << QByteArray("gst-pipeline:audiotestsrc ! autoaudiosink")
                                   << int(MediaRedirect::Refused);
    // The scheme passes, but the third slash leaves the host empty.
    QTest::newRow("no host") << ok << QByteArray("http:///a.mp3") << int(MediaRedirect::Refused);
    QTest::newRow("relative") << ok << QByteArray("/audio/1.mp3") << int(MediaRedirect::Refused);
    QTest::newRow("status 500") << QNetworkReply::InternalServerError << QByteArray() << int(MediaRedirect::NetworkError);
    QTest::newRow("refused") << QNetworkReply::ConnectionRefusedError << QByteArray() << int(MediaRedirect::NetworkError);
}

void TestMediaRedirect::verdict()
{
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(QByteArray, location);
    QFETCH(int, kind);
    const MediaRedirectVerdict verdict = mediaRedirectVerdict(error, location);
    QCOMPARE(int(verdict.kind), kind);
    // An address is checked only for Audio; for the other kinds this test asks nothing of it.
    if (verdict.kind == MediaRedirect::Audio)
        QCOMPARE(verdict.address, QString::fromUtf8(location));
}

QTEST_APPLESS_MAIN(TestMediaRedirect)
#include "tst_mediaredirect.moc"
