// SPDX-License-Identifier: MIT
// What reaches the stand-in, byte for byte, for the search, the suggestion and the playlist request.
#include "standin/standinserver.h"
#include "support/appfixture.h"

#include <QLineEdit>
#include <QTest>

// One fixture and one window serve all the tests, so the window keeps its text and rows from one
// data row to the next. What is kept apart is the request log, which init() empties.
class TestServiceWire : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void searchTarget_data();
    void searchTarget();
    void suggestionTarget_data();
    void suggestionTarget();
    void playlistTarget_data();
    void playlistTarget();

private:
    void addKeywordRows();
    QString onlyTarget(const QString &prefix) const;

    std::unique_ptr<AppFixture> m_fixture;
    std::unique_ptr<MainWindow> m_window;
};

// Runs before the data functions, which playlistTarget_data relies on when it asks the fixture for
// the host.
void TestServiceWire::initTestCase()
{
    m_fixture = std::make_unique<AppFixture>();
    m_window = m_fixture->makeWindow();
}

// Called before every data row. onlyTarget accepts a single request, so one left from the row
// before would fail the next.
void TestServiceWire::init()
{
    m_fixture->server().clearRequests();
}

// The window goes first because it was made by the fixture and talks to its server.
void TestServiceWire::cleanupTestCase()
{
    m_window.reset();
    m_fixture.reset();
}

// Shared by the search and the suggestion, which must encode alike: UTF-8 bytes as %XX, with the
// unreserved characters kept.
void TestServiceWire::addKeywordRows()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("CJK with a space") << "你好 世界" << "%E4%BD%A0%E5%A5%BD%20%E4%B8%96%E7%95%8C";
    QTest::newRow("ampersand and equals") << "a&b=c" << "a%26b%3Dc";
    QTest::newRow("equals") << "x=y" << "x%3Dy";
    QTest::newRow("hash") << "C#" << "C%23";
    QTest::newRow("plus") << "1+1" << "1%2B1";
    QTest::newRow("percent") << "100%" << "100%25";
    // A percent sign typed by the user is encoded itself, so "%41" goes out as "%2541". Sent as it
    // is, it would be read as "A".
    QTest::newRow("percent that looks encoded") << "%41%20" << "%2541%2520";
    QTest::newRow("unreserved kept") << "~a-b_c.d" << "~a-b_c.d";
    QTest::newRow("blanks only") << "  " << "%20%20";
    QTest::newRow("empty") << "" << "";
}

// With no request or several, the result is a sentence such as "0 requests to /api/", so the
// failed comparison shows the number. It also lets callers poll until the request arrives.
QString TestServiceWire::onlyTarget(const QString &prefix) const
{
    const QVector<standin::RecordedRequest> sent = m_fixture->requests(prefix);
    if (sent.size() != 1)
        return QStringLiteral("%1 requests to %2").arg(sent.size()).arg(prefix);
    return QString::fromStdString(sent.first().target);
}

void TestServiceWire::searchTarget_data()
{
    addKeywordRows();
}

void TestServiceWire::searchTarget()
{
    QFETCH(QString, keyword);
    QFETCH(QString, encoded);
    AppFixture::search(m_window.get(), keyword);
    // The search waits for its answer, so its request is in the log by now.
    QCOMPARE(onlyTarget("/api/"), "/api/search/get/web?csrf_token=hlpretag=&hlposttag=&s=" + encoded
                                      + "&type=1&offset=0&total=true&limit=30");
}

void TestServiceWire::suggestionTarget_data()
{
    addKeywordRows();
}

void TestServiceWire::suggestionTarget()
{
    QFETCH(QString, keyword);
    QFETCH(QString, encoded);
    // The user deletes the last character, which leaves exactly the keyword; programmatic text sends nothing.
    auto *line = AppFixture::widget<QLineEdit>(m_window.get(), "lineEdit");
    // For "C#" the line holds "C#x" until the key press. The cursor goes to the end without a
    // selection, so Backspace takes the "x" alone.
    line->setText(keyword + "x");
    line->setFocus();
    line->end(false);
    QTest::keyClick(line, Qt::Key_Backspace);
    QCOMPARE(line->text(), keyword);
    // The suggestion is not waited for by the key press, so the log is polled. limit=4 tells it
    // from a search, which asks for 30.
    QTRY_COMPARE_WITH_TIMEOUT(onlyTarget("/api/"),
                              "/api/search/get/web?csrf_token=hlpretag=&hlposttag=&s=" + encoded
                                  + "&type=1&offset=0&total=true&limit=4",
                              5000);
}

void TestServiceWire::playlistTarget_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("playlistId");
    const QString host = QString::fromStdString(m_fixture->server().serviceHost());
    QTest::newRow("with scheme and host") << "http://" + host + "/#/playlist?id=24381616" << "24381616";
    QTest::newRow("without scheme") << host + "/#/playlist?id=31415926" << "31415926";
    QTest::newRow("path alone") << "playlist?id=27182818" << "27182818";
    QTest::newRow("userid after") << "http://" + host + "/playlist?id=16180339&userid=9" << "16180339";
    // "userid=9" contains "id=9" and comes first, so the id must be matched as a whole parameter
    // name.
    QTest::newRow("userid before") << "http://" + host + "/playlist?userid=9&id=16180339" << "16180339";
}

void TestServiceWire::playlistTarget()
{
    QFETCH(QString, link);
    QFETCH(QString, playlistId);
    AppFixture::search(m_window.get(), link);
    QTRY_COMPARE_WITH_TIMEOUT(onlyTarget("/api/"), "/api/playlist/detail?id=" + playlistId + "&updateTime=-1", 5000);
}

QTEST_MAIN(TestServiceWire)
#include "tst_servicewire.moc"
