// SPDX-License-Identifier: MIT
// The texts of a song that rows, tool tips and the player's labels show: duration and artists.
#include "songlist/songrowtext.h"

#include <QTest>

#include <limits>

// Qt Test runs each slot once for every row its partner ending in _data adds, so a new case is
// only a new row.
class TestSongTexts : public QObject
{
    Q_OBJECT

private slots:
    void duration_data();
    void duration();
    void artists_data();
    void artists();
    void toolTip_data();
    void toolTip();
    void sourceDot_data();
    void sourceDot();
};

void TestSongTexts::duration_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    // The cast matters: QTest checks a streamed value against its column's type, and a bare 0
    // would be an int. A string literal may go into a QString column as it is.
    QTest::newRow("zero") << qint64(0) << "00:00";
    QTest::newRow("under a second") << qint64(999) << "00:00";
    QTest::newRow("1 min 5 s") << qint64(65000) << "01:05";
    // 245999 ms is 245 whole seconds, 4 min 5 s. Rounding instead of cutting would give 04:06, and
    // would turn the two rows below into 10:00 and 1:00:00.
    QTest::newRow("milliseconds dropped") << qint64(245999) << "04:05";
    QTest::newRow("just short of 10 min") << qint64(599999) << "09:59";
    QTest::newRow("just short of an hour") << qint64(3599999) << "59:59";
    // The hours field appears from 3600000 ms on and has no leading zero, while minutes and
    // seconds keep two digits.
    QTest::newRow("an hour") << qint64(3600000) << "1:00:00";
    QTest::newRow("1 h 5 min") << qint64(3900000) << "1:05:00";
    QTest::newRow("1 h 2 min 5 s") << qint64(3725000) << "1:02:05";
    QTest::newRow("10 h 0 min 9 s") << qint64(36009000) << "10:00:09";
    // Hours don't wrap into days: 86460 s is 24 h and 60 s.
    QTest::newRow("a day and 1 min") << qint64(86460000) << "24:01:00";
    // 2147483647 ms is 2147483 s: 596 h take 2145600 s, and the 1883 s left are 31 min 23 s.
    QTest::newRow("largest 32-bit reading") << qint64(std::numeric_limits<int>::max()) << "596:31:23";
    // A negative length gives an empty text, which keeps an unknown duration apart from a real
    // zero, shown as 00:00.
    QTest::newRow("unknown (-1)") << qint64(-1) << "";
    QTest::newRow("minus ten minutes") << qint64(-600000) << "";
    // This value has no positive counterpart in qint64, so code that negated it before testing the
    // sign would overflow.
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "";
}

void TestSongTexts::duration()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(durationText(ms), text);
}

void TestSongTexts::artists_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QStringList() << "";
    QTest::newRow("one") << QStringList({"Élodie Moreau"}) << "Élodie Moreau";
    QTest::newRow("two") << QStringList({"Élodie Moreau", "Jürgen Weiß"}) << "Élodie Moreau / Jürgen Weiß";
    QTest::newRow("two in Chinese") << QStringList({"周星河", "林晓雨"}) << "周星河 / 林晓雨";
    QTest::newRow("three") << QStringList({"A", "B", "C"}) << "A / B / C";
    // The separator is a slash with a space on each side. A slash inside a name passes through
    // unchanged.
    QTest::newRow("a slash in a name") << QStringList({"AC/DC", "B"}) << "AC/DC / B";
}

void TestSongTexts::artists()
{
    QFETCH(QStringList, names);
    QFETCH(QString, text);
    QCOMPARE(artistsText(names), text);
}

void TestSongTexts::toolTip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("artists");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("tip");
    // One character 200 times over, with no space to break at: the tip must hold the title whole,
    // not shortened.
    const QString longTitle = QString(200, QChar(0x6d77));
    QTest::newRow("whole") << longTitle << QStringList({"A", "B"}) << "乐与怒" << "1:05:00"
                           << "<qt>" + longTitle + "<br>歌手：A / B<br>专辑：乐与怒<br>时长：1:05:00</qt>";
    // An empty field takes its label and its line break with it, so no bare label or blank line is
    // left.
    QTest::newRow("empty fields left out") << "Song" << QStringList() << "" << "04:05" << "<qt>Song<br>时长：04:05</qt>";
    // The tip is rich text inside a qt element, so names are escaped. Otherwise <b> would act as
    // formatting and vanish from the title.
    QTest::newRow("markup stays text") << "<b>x</b> & y" << QStringList({"<i>"}) << "" << ""
                                       << "<qt>&lt;b&gt;x&lt;/b&gt; &amp; y<br>歌手：&lt;i&gt;</qt>";
    // With every field empty the result is an empty string, not an empty qt element.
    QTest::newRow("nothing") << "" << QStringList() << "" << "" << "";
}

void TestSongTexts::toolTip()
{
    QFETCH(QString, name);
    QFETCH(QStringList, artists);
    QFETCH(QString, album);
    QFETCH(QString, duration);
    QFETCH(QString, tip);
    ItemData record;
    record.name = name;
    // The record's own artists text is for file names; the tip reads the names.
    record.artists = QStringLiteral("unused");
    record.album = album;
    record.duration = duration;
    QCOMPARE(songToolTip(record, artists), tip);
}

void TestSongTexts::sourceDot_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<uint>("progress");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("queued");
    QTest::addColumn<QString>("toolTip");
    // Held as uint so that the values streamed below match the type of the progress column.
    const uint none = ProgressNone;
    const uint saved = ProgressBarWidth;
    QTest::newRow("music service") << 0 << none << "" << false << "来源：网易云";
    QTest::newRow("source 1") << 1 << none << "" << false << "来源：酷狗";
    QTest::newRow("source 2") << 2 << none << "" << false << "来源：QQ音乐";
    QTest::newRow("unknown source, drawn as the service") << 7 << none << "" << false << "来源：网易云";
    QTest::newRow("saved") << 0 << saved << "" << false << "来源：网易云，已下载";
    QTest::newRow("saved, source 2") << 2 << saved << "" << false << "来源：QQ音乐，已下载";
    QTest::newRow("queued") << 1 << none << "" << true << "来源：酷狗，等待下载";
    // Waiting wins over saved: a full progress value with the queued flag set reads as waiting.
    QTest::newRow("queued again after saving") << 0 << saved << "" << true << "来源：网易云，等待下载";
    QTest::newRow("half way: the bar, no mark") << 0 << saved / 2 << "" << false << "来源：网易云";
    // A failure doesn't hide a finished file: full progress still gives the saved mark. Without
    // it, as in the next two rows, a failure leaves the source alone, even while queued.
    QTest::newRow("failed, the other quality saved") << 0 << saved << "传输中断" << false << "来源：网易云，已下载";
    QTest::newRow("failed: the red bar, no mark") << 0 << none << "传输中断" << false << "来源：网易云";
    QTest::newRow("failed while queued") << 0 << none << "传输中断" << true << "来源：网易云";
}

void TestSongTexts::sourceDot()
{
    QFETCH(int, source);
    QFETCH(uint, progress);
    QFETCH(QString, failure);
    QFETCH(bool, queued);
    QFETCH(QString, toolTip);
    // sourceMark reduces progress, failure and queue state to one mark, and sourceDotToolTip words
    // it after the source's name. The rows check the two together.
    QCOMPARE(sourceDotToolTip(source, sourceMark(progress, failure, queued)), toolTip);
}

QTEST_APPLESS_MAIN(TestSongTexts)
#include "tst_songtexts.moc"
