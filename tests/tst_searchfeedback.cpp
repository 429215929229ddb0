// SPDX-License-Identifier: MIT
// The line under the list says what a search or playlist import came to: under way, no match,
// no service, an answer that is no song list; songs clear it. The list itself is empty for each
// failure, as it always was.
#include "service/hostsettings.h"
#include "standin/standinserver.h"
#include "support/appfixture.h"
#include "support/forwardproxy.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>

using standin::Fault;

namespace {
constexpr int TimeoutMs = 20000;
const QString Searching = QStringLiteral("正在搜索…");
const QString NoMatch = QStringLiteral("没有找到相关歌曲");
const QString Unreachable = QStringLiteral("无法连接音乐服务");
const QString Unreadable = QStringLiteral("无法识别服务的回答");
const QString ServiceError = QStringLiteral("音乐服务出错");
const QString NoPlaylist = QStringLiteral("没有找到这个歌单");

QLabel *tipLabel(MainWindow *window)
{
    return AppFixture::widget<QLabel>(window, "label_errorTip");
}

int shownRows(MainWindow *window)
{
    return AppFixture::widget<QListView>(window, "listView")->model()->rowCount();
}

// A playlist is given in a table as "playlist:ID" and typed as the stand-in's link to it.
QString playlistFault(Fault fault, int n = 0)
{
    return QStringLiteral("playlist:%1").arg(standin::faultId(standin::PlaylistFaultBase, fault, n));
}

void type(AppFixture &fx, MainWindow *window, const QString &text)
{
    const QString prefix = QStringLiteral("playlist:");
    AppFixture::search(window, text.startsWith(prefix)
                                   ? QString::fromStdString(fx.server().playlistLink(text.mid(prefix.size()).toLongLong()))
                                   : text);
}

// A loopback port that nothing listens on.
} // namespace

class TestSearchFeedback : public QObject
{
    Q_OBJECT

private slots:
    void answerIsTold_data();
    void answerIsTold();
    void closedPortCannotBeReached();
    void searchingWhileUnderWay_data();
    void searchingWhileUnderWay();
    void playbackMessageDropsTheTip();
    void messagesFitTheLabel();
};

void TestSearchFeedback::answerIsTold_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // A part of the tool tip beside the host.
    QTest::addColumn<QString>("tipPart");

    QTest::newRow("songs") << "hostile" << "" << "";
    QTest::newRow("no match") << "zzqx-nothing-matches" << NoMatch << "";
    QTest::newRow("HTTP 500") << "fault-500" << ServiceError << "HTTP 状态 500";
    QTest::newRow("not JSON") << "fault-notjson" << Unreadable << "JSON";
    QTest::newRow("empty body") << "fault-empty" << Unreadable << "JSON";
    QTest::newRow("result not an object") << "fault-mistyped-1" << Unreadable << "歌曲列表";
    QTest::newRow("song list not an array") << "fault-mistyped-2" << Unreadable << "歌曲列表";
    QTest::newRow("too large") << "fault-oversized" << Unreadable << "回答过大";
    QTest::newRow("reset") << "fault-reset-10" << Unreachable << "";
    QTest::newRow("stalled") << "fault-stall-10" << Unreachable << "";
    QTest::newRow("playlist") << "playlist:24381616" << "" << "";
    QTest::newRow("playlist not found") << "playlist:99999999" << NoPlaylist << "代码 404";
    QTest::newRow("playlist not JSON") << playlistFault(Fault::NotJson) << Unreadable << "JSON";
    QTest::newRow("playlist HTTP 500") << playlistFault(Fault::Http500) << ServiceError << "HTTP 状态 500";
    QTest::newRow("playlist reset") << playlistFault(Fault::Reset, 10) << Unreachable << "";
}

void TestSearchFeedback::answerIsTold()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(QString, tipPart);
    AppFixture fx;
    auto window = fx.makeWindow();
    type(fx, window.get(), text);
    // Waits for the end of the search rather than for the expected message, so a wrong message
    // fails at the comparison below instead of running into the time-out.
    QTRY_VERIFY_WITH_TIMEOUT(tipLabel(window.get())->text() != Searching, TimeoutMs);

    QCOMPARE(tipLabel(window.get())->text(), message);
    // Compares two truths: rows are shown exactly when there is no message. A failure that leaves
    // rows, or a success without any, fails here.
    QCOMPARE(shownRows(window.get()) > 0, message.isEmpty());
    const QString tip = tipLabel(window.get())->toolTip();
    if (message.isEmpty()) {
        QCOMPARE(tip, QString());
        return;
    }
    QVERIFY2(tip.contains(hostSettings().serviceHost) && tip.contains(tipPart), qPrintable(tip));
}

void TestSearchFeedback::closedPortCannotBeReached()
{
    AppFixture fx;
    // Read as the program reads it at start-up, from the working directory.
    const QString host = QStringLiteral("127.0.0.1:%1").arg(closedPort());
    QFile ini(QStringLiteral("service.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[hosts]\nservice=" + host.toUtf8() + "\n");
    ini.close();
    setHostSettings(HostSettings::fromFile(QStringLiteral("./service.ini")));
    auto window = fx.makeWindow();
    AppFixture::search(window.get(), QStringLiteral("hostile"));
    QTRY_COMPARE_WITH_TIMEOUT(tipLabel(window.get())->text(), Unreachable, TimeoutMs);
    QCOMPARE(shownRows(window.get()), 0);
    const QString tip = tipLabel(window.get())->toolTip();
    QVERIFY2(tip.startsWith(QStringLiteral("无法连接音乐服务 ") + host + QStringLiteral("：")), qPrintable(tip));
    // It says where the host comes from, by the file's full path, and which key names it.
    const QString file = QDir(fx.workDir()).absoluteFilePath(QStringLiteral("service.ini"));
    QVERIFY2(tip.endsWith(QStringLiteral("；在 %1 的 [hosts] service= 设置服务地址").arg(file)), qPrintable(tip));
}

void TestSearchFeedback::searchingWhileUnderWay_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("keyword") << "fault-delay-1500";
    QTest::newRow("playlist") << playlistFault(Fault::Delay, 1500);
}

void TestSearchFeedback::searchingWhileUnderWay()
{
    QFETCH(QString, text);
    AppFixture fx;
    auto window = fx.makeWindow();
    QLabel *label = tipLabel(window.get());
    // The keyword search waits inside the key press; the label is read from within that wait.
    QString during;
    // Armed before type(), because a keyword search returns only once it is over. At 500 ms the
    // label is read well before the answer, which is held back for 1500 ms.
    QTimer::singleShot(500, label, [label, &during] { during = label->text(); });
    type(fx, window.get(), text);
    QTRY_VERIFY_WITH_TIMEOUT(!during.isEmpty(), TimeoutMs);
    QCOMPARE(during, Searching);
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QString(), TimeoutMs);
    QVERIFY(shownRows(window.get()) > 0);
}

void TestSearchFeedback::playbackMessageDropsTheTip()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    QLabel *label = tipLabel(window.get());
    AppFixture::search(window.get(), QStringLiteral("fault-notjson"));
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), Unreadable, TimeoutMs);
    QVERIFY(!label->toolTip().isEmpty());
    QCOMPARE(AppFixture::shownToolTip(label), label->toolTip());

    // A song whose download fails: the batch's end names the log in its tip, which shows after
    // the search's message as well.
    const QString notFound = QStringLiteral("186022");
    AppFixture::search(window.get(), QStringLiteral("song-") + notFound);
    auto *view = AppFixture::widget<QListView>(window.get(), "listView");
    QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(), 1, TimeoutMs);
    view->setCurrentIndex(view->model()->index(0, 0));
    auto *button = AppFixture::widget<QPushButton>(window.get(), "pushButton");
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("1 首下载失败"), TimeoutMs);
    QVERIFY(label->toolTip().startsWith(QStringLiteral("详见 log.txt：")));
    QCOMPARE(AppFixture::shownToolTip(label), label->toolTip());

    // Playback writes its own message: the failures' explanation is not shown with it.
    AppFixture::doubleClickRow(view, view->model()->index(0, 0));
    AppFixture::awaitPlayStart(window.get());
    QTRY_VERIFY_WITH_TIMEOUT(label->text() != QStringLiteral("1 首下载失败"), TimeoutMs);
    QCOMPARE(label->toolTip(), QString());
    QCOMPARE(AppFixture::shownToolTip(label), QString());
}

void TestSearchFeedback::messagesFitTheLabel()
{
    AppFixture fx;
    auto window = fx.makeWindow();
    QLabel *label = tipLabel(window.get());
    QCOMPARE(label->width(), 161);
    for (const QString &message : {Searching, NoMatch, Unreachable, Unreadable, ServiceError, NoPlaylist}) {
        const int width = label->fontMetrics().horizontalAdvance(message);
        QVERIFY2(width <= label->contentsRect().width(), qPrintable(message + QStringLiteral(": %1 px").arg(width)));
    }
}

QTEST_MAIN(TestSearchFeedback)
#include "tst_searchfeedback.moc"
