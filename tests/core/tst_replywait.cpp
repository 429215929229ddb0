// SPDX-License-Identifier: MIT
// The one nested wait on a reply: how it ends, and who releases the reply.
#include "service/replywait.h"
#include "service/serviceaddress.h"
#include "standinserver.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <memory>

class TestReplyWait : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void answers_data();
    void answers();
    void managerGoneIsAbandoned();
    void quitIsAbandoned();
    void releasedLater();

private:
    QString audio(std::int64_t songId) const;

    // Null before initTestCase and after cleanupTestCase; audio() and answers_data() dereference
    // it unchecked, so they may only run in between.
    std::unique_ptr<standin::StandInServer> m_server;
};

void TestReplyWait::initTestCase()
{
    m_server = std::make_unique<standin::StandInServer>();
    QVERIFY(m_server->start());
}

void TestReplyWait::cleanupTestCase()
{
    m_server.reset();
}

QString TestReplyWait::audio(std::int64_t songId) const
{
    return QString::fromStdString(m_server->audioUrl(songId, false));
}

// An error is an answer too: the caller reads it.
void TestReplyWait::answers_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    const QString resetRedirect = QStringLiteral("http://%1/song/media/outer/url?id=%2.mp3")
                                      .arg(QString::fromStdString(m_server->serviceHost()))
                                      .arg(standin::faultId(standin::RedirectFaultBase, standin::Fault::Reset));
    QTest::newRow("audio") << audio(186001) << int(QNetworkReply::NoError) << 200;
    QTest::newRow("not found") << audio(1) << int(QNetworkReply::ContentNotFoundError) << 404;
    QTest::newRow("status 500") << audio(standin::faultId(standin::AudioFaultBase, standin::Fault::Http500))
                                << int(QNetworkReply::InternalServerError) << 500;
    // No HTTP answer arrived, so the status attribute is an invalid QVariant and toInt makes it 0.
    QTest::newRow("reset before the answer") << resetRedirect << int(QNetworkReply::RemoteHostClosedError) << 0;
}

void TestReplyWait::answers()
{
    QFETCH(QString, address);
    QFETCH(int, error);
    QFETCH(int, status);
    // Declared before the waited reply, and so destroyed after it: the manager would otherwise
    // delete its reply first.
    QNetworkAccessManager manager;
    const WaitedReply waited = waitForReply(manager.get(plainRequest(address)));
    QCOMPARE(waited.end(), WaitEnd::Answered);
    QVERIFY(waited.answered());
    QVERIFY(waited.reply()->isFinished());
    QCOMPARE(int(waited.reply()->error()), error);
    QCOMPARE(waited.reply()->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
}

// Deleting a manager deletes its replies without finished(): the wait must still end.
void TestReplyWait::managerGoneIsAbandoned()
{
    // On the heap, because it has to delete itself while the wait is still running.
    auto *manager = new QNetworkAccessManager;
    const QString stalled = audio(standin::faultId(standin::AudioFaultBase, standin::Fault::Stall, 100));
    QNetworkReply *reply = manager->get(QNetworkRequest(QUrl(stalled)));
    // The first bytes show that the transfer is under way, and the stall keeps it from finishing.
    // deleteLater is used because the reply is still emitting its signal at this point.
    connect(reply, &QIODevice::readyRead, manager, &QObject::deleteLater);
    const WaitedReply waited = waitForReply(reply);
    QCOMPARE(waited.end(), WaitEnd::Abandoned);
    QVERIFY(!waited.answered());
    // The result must not keep a dangling pointer to the reply that went with its manager.
    QVERIFY(!waited.reply());
}

// Quitting the application ends every running loop with exit code 0, before the answer came.
void TestReplyWait::quitIsAbandoned()
{
    QNetworkAccessManager manager;
    const QString stalled = audio(standin::faultId(standin::AudioFaultBase, standin::Fault::Stall, 100));
    bool waited = false;
    // Starts as the opposite of what is expected, so an assignment that never happened cannot
    // pass.
    WaitEnd end = WaitEnd::Answered;
    // The zero timer fires once exec is running, which nests the wait inside the application's own
    // loop, so that quit has to end both.
    QTimer::singleShot(0, &manager, [&] {
        QNetworkReply *reply = manager.get(plainRequest(stalled));
        connect(reply, &QIODevice::readyRead, QCoreApplication::instance(), &QCoreApplication::quit);
        end = waitForReply(reply).end();
        waited = true;
    });
    QCoreApplication::exec();
    QVERIFY(waited);
    QCOMPARE(end, WaitEnd::Abandoned);
}

// The wait owns the reply: it goes with deleteLater once the result goes, never before.
void TestReplyWait::releasedLater()
{
    QNetworkAccessManager manager;
    // Becomes null by itself when the reply is deleted, which makes the moment of deletion
    // visible.
    QPointer<QNetworkReply> reply;
    {
        const WaitedReply waited = waitForReply(manager.get(plainRequest(audio(186002))));
        reply = waited.reply();
        QVERIFY(reply);
        // Delivers pending deferred deletes, as no event loop is running here. Had the wait
        // already posted one, the reply would be gone on the next line.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(reply);
        QVERIFY(!reply->readAll().isEmpty());
    }
    // Leaving the block has only scheduled the deletion; the object exists until the next
    // delivery.
    QVERIFY(reply);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!reply);
}

// Network replies and event loops need a QCoreApplication, which this macro creates.
QTEST_GUILESS_MAIN(TestReplyWait)
#include "tst_replywait.moc"
