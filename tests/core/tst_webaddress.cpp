// SPDX-License-Identifier: MIT
// The one check on addresses from outside, before they are fetched or played.
#include "service/webaddress.h"

#include <QTest>

// Checks which addresses count as web addresses: http or https, in any letter case, with a host.
// The rows that fail cover local files, embedded data and other schemes as well as incomplete
// addresses.
class TestWebAddress : public QObject
{
    Q_OBJECT

private slots:
    void webAddress_data();
    void webAddress();
};

void TestWebAddress::webAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("web");
    QTest::newRow("http") << "http://127.0.0.1:8080/audio/1.mp3" << true;
    QTest::newRow("https") << "https://127.0.0.1/audio/1.mp3?x=1" << true;
    QTest::newRow("upper-case scheme") << "HTTP://127.0.0.1/a.mp3" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("relative") << "/audio/1.mp3" << false;
    // The third slash starts the path, so the scheme is right but the host is empty.
    QTest::newRow("no host") << "http:///a.mp3" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("qrc") << "qrc:/IMg/btn_play.png" << false;
    QTest::newRow("data") << "data:audio/mpeg;base64,AAAA" << false;
    // The file path sits inside the text, but the scheme alone already rules it out.
    QTest::newRow("gst-pipeline") << "gst-pipeline: filesrc location=/etc/passwd ! fakesink" << false;
    // A host is not enough when the scheme is neither http nor https.
    QTest::newRow("other scheme") << "ftp://127.0.0.1/a.mp3" << false;
}

void TestWebAddress::webAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, web);
    QCOMPARE(isWebAddress(address), web);
}

QTEST_APPLESS_MAIN(TestWebAddress)
#include "tst_webaddress.moc"
