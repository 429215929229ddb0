// SPDX-License-Identifier: MIT
// The line under the list: each text with its own tool tip, and a text taken back only by who
// showed it, while it still shows.
#include "app/statusline.h"

#include <QTest>

#include <functional>

namespace {
using Step = std::function<void(StatusLine &)>;

Step show(LineTopic topic, const QString &text, const QString &tip = QString())
{
    // Captures by value, because the step runs in steps() long after the arguments given here are
    // gone.
    return [=](StatusLine &line) { line.show(topic, text, tip); };
}

// Takes back one particular text, so it names both the topic and the words. withdrawTopic below
// needs only the topic.
Step withdraw(LineTopic topic, const QString &text)
{
    return [=](StatusLine &line) { line.withdraw(topic, text); };
}

Step withdrawTopic(LineTopic topic)
{
    return [=](StatusLine &line) { line.withdrawTopic(topic); };
}

const QString Outage = QStringLiteral("无法连接音乐服务，恢复后继续下载");
const QString Failures = QStringLiteral("2 首下载失败");
const QString LogTip = QStringLiteral("详见 log.txt：/home/a/Miusc");
const QString Unreachable = QStringLiteral("无法连接音乐服务");
const QString UnreachableTip = QStringLiteral("无法连接音乐服务 127.0.0.1:1：Connection refused");
} // namespace

// Lets QTest store the vector of steps as a column's value. It has to stand outside the unnamed
// namespace and ahead of the first addColumn that uses the type.
Q_DECLARE_METATYPE(QVector<Step>)

class TestStatusLine : public QObject
{
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
};

void TestStatusLine::steps_data()
{
    QTest::addColumn<QVector<Step>>("steps");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");

    // The second show gives no tip, so its default empty one must replace the search's tip along
    // with the text.
    QTest::newRow("a text without a tip drops the last one's")
        << QVector<Step>{show(LineTopic::Search, Unreachable, UnreachableTip),
                         show(LineTopic::Playback, QStringLiteral("这首歌无法播放"))}
        << "这首歌无法播放" << "";
    QTest::newRow("the failures' tip comes with them after a search's")
        << QVector<Step>{show(LineTopic::Search, Unreachable, UnreachableTip),
                         show(LineTopic::DownloadFailures, Failures, LogTip)}
        << Failures << LogTip;
    // withdrawTopic clears whatever text its topic is showing, along with the tip.
    QTest::newRow("a new batch clears the last one's failures")
        << QVector<Step>{show(LineTopic::DownloadFailures, Failures, LogTip),
                         withdrawTopic(LineTopic::DownloadFailures)}
        << "" << "";
    QTest::newRow("a new batch keeps a search's message and its tip")
        << QVector<Step>{show(LineTopic::Search, Unreachable, UnreachableTip),
                         withdrawTopic(LineTopic::DownloadFailures)}
        << Unreachable << UnreachableTip;
    QTest::newRow("the outage's end clears its line")
        << QVector<Step>{show(LineTopic::Download, Outage), withdraw(LineTopic::Download, Outage)}
        << "" << "";
    // The outage is no longer on the line when it is withdrawn, so that call must change nothing.
    QTest::newRow("the outage's end keeps what was said since")
        << QVector<Step>{show(LineTopic::Download, Outage), show(LineTopic::Search, Unreachable, UnreachableTip),
                         withdraw(LineTopic::Download, Outage)}
        << Unreachable << UnreachableTip;
    // The topic matches but the words differ, so the later text stays. The next row is the
    // reverse, equal words under another topic. Together they show that withdraw needs both to
    // match.
    QTest::newRow("the outage's end keeps another download text")
        << QVector<Step>{show(LineTopic::Download, Outage), show(LineTopic::Download, QStringLiteral("获取下载链接失败！")),
                         withdraw(LineTopic::Download, Outage)}
        << "获取下载链接失败！" << "";
    QTest::newRow("the same words from another topic stay")
        << QVector<Step>{show(LineTopic::Search, Unreachable, UnreachableTip),
                         withdraw(LineTopic::Download, Unreachable)}
        << Unreachable << UnreachableTip;
    // The line now belongs to Playback, so withdrawing Download must leave it alone. The single
    // space is a real text, which tells a line that was kept from one that was cleared.
    QTest::newRow("withdrawn twice, cleared once")
        << QVector<Step>{show(LineTopic::Download, Outage), withdraw(LineTopic::Download, Outage),
                         show(LineTopic::Playback, QStringLiteral(" ")), withdrawTopic(LineTopic::Download)}
        << " " << "";
}

void TestStatusLine::steps()
{
    QFETCH(QVector<Step>, steps);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    // A fresh line for each row, so no text or topic carries over from the row before.
    StatusLine line;
    // No row expects this word, so if changed were never emitted the comparisons below would fail,
    // even in rows that end with an empty line.
    QString shownText = QStringLiteral("untouched");
    QString shownTip = QStringLiteral("untouched");
    // Sender and receiver are on the same thread, so the lambda runs inside the step that emits,
    // and both strings are up to date when the loop ends.
    connect(&line, &StatusLine::changed, this, [&](const QString &newText, const QString &newTip) {
        shownText = newText;
        shownTip = newTip;
    });
    // qAsConst keeps the loop from detaching the vector, which would copy all its steps.
    for (const Step &step : qAsConst(steps))
        step(line);
    // What the label was last told is what the line holds.
    QCOMPARE(shownText, text);
    QCOMPARE(shownTip, toolTip);
    // The line's own state is checked as well as the signal: a change made without emitting, or
    // emitted with other values, would make the two differ.
    QCOMPARE(line.text(), text);
    QCOMPARE(line.toolTip(), toolTip);
}

QTEST_APPLESS_MAIN(TestStatusLine)
#include "tst_statusline.moc"
