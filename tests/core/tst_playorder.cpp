// SPDX-License-Identifier: MIT
// Which row plays next: the end of a song, Next and Previous, with the loop and shuffle settings.
#include "player/playorder.h"

#include <QTest>

// Lets the two enums be table columns, which QTest stores as variants; the declarations must
// precede the addColumn() and QFETCH that use them.
Q_DECLARE_METATYPE(PlayStep)
Q_DECLARE_METATYPE(LoopStatus)

namespace {
// Not -1, which the tables use for a current song that is not in the list.
constexpr int Stops = -2; // in the table: no row, playback stops
// Stands for shuffle being off. The column is 64 bits wide so that it holds this mark beside the
// whole range of a quint32 draw.
constexpr qint64 NoDraw = -1;
} // namespace

class TestPlayOrder : public QObject
{
    Q_OBJECT

private slots:
    void step_data();
    void step();
    void shuffleNeverRepeatsTheSong();
    void loopNames_data();
    void loopNames();
    void rowToStart_data();
    void rowToStart();
};

// Rows count from 0. A draw in the last column but one means shuffle is on.
void TestPlayOrder::step_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("rows");
    QTest::addColumn<PlayStep>("step");
    QTest::addColumn<LoopStatus>("loop");
    QTest::addColumn<qint64>("draw");
    QTest::addColumn<int>("next");

    const PlayStep ended = PlayStep::SongEnded;
    const PlayStep next = PlayStep::Next;
    const PlayStep previous = PlayStep::Previous;
    const LoopStatus none = LoopStatus::None;
    const LoopStatus track = LoopStatus::Track;
    const LoopStatus list = LoopStatus::Playlist;

    QTest::newRow("end: the row after") << 0 << 3 << ended << none << NoDraw << 1;
    QTest::newRow("end of the last row stops") << 2 << 3 << ended << none << NoDraw << Stops;
    QTest::newRow("end of the last row, loop list: the first") << 2 << 3 << ended << list << NoDraw << 0;
    // Looping the track matters when the song ends by itself; the rows for Next below move on, and
    // stop after the last row, as if no loop were set.
    QTest::newRow("end, loop track: the same row") << 1 << 3 << ended << track << NoDraw << 1;
    QTest::newRow("end of the last row, loop track: the same row") << 2 << 3 << ended << track << NoDraw << 2;
    QTest::newRow("next, loop track: the row after") << 1 << 3 << next << track << NoDraw << 2;
    QTest::newRow("next on the last row, loop track stops") << 2 << 3 << next << track << NoDraw << Stops;
    QTest::newRow("next on the last row, loop list: the first") << 2 << 3 << next << list << NoDraw << 0;
    QTest::newRow("previous: the row before") << 2 << 3 << previous << none << NoDraw << 1;
    QTest::newRow("previous on the first row stops") << 0 << 3 << previous << none << NoDraw << Stops;
    QTest::newRow("previous on the first row, loop list: the last") << 0 << 3 << previous << list << NoDraw << 2;
    QTest::newRow("not in the list: end takes the first row") << -1 << 3 << ended << none << NoDraw << 0;
    QTest::newRow("not in the list: next takes the first row") << -1 << 3 << next << list << NoDraw << 0;
    QTest::newRow("not in the list: loop track takes the first row") << -1 << 3 << ended << track << NoDraw << 0;
    QTest::newRow("not in the list: previous stops") << -1 << 3 << previous << list << NoDraw << Stops;
    // Row 7 of 3 is treated like -1, so Next begins again at row 0 instead of going to row 8.
    QTest::newRow("row beyond a list that shrank counts as not in it") << 7 << 3 << next << none << NoDraw << 0;
    QTest::newRow("empty list stops") << -1 << 0 << next << list << NoDraw << Stops;
    QTest::newRow("one row ends and stops") << 0 << 1 << ended << none << NoDraw << Stops;
    QTest::newRow("one row, loop list: again") << 0 << 1 << ended << list << NoDraw << 0;
    // The shuffle rows expect the draw modulo the number of other rows, moved up by one from the
    // current row on. With 5 rows and row 3 playing, draw 1 gives row 1, and draw 3 would be the
    // song itself and gives row 4.
    QTest::newRow("shuffle: draw below the song") << 3 << 5 << next << none << qint64(1) << 1;
    QTest::newRow("shuffle: draw at the song skips it") << 3 << 5 << next << none << qint64(3) << 4;
    // 4000000003 modulo 4 is 3, which again skips to row 4. The draw is above the largest int, so
    // as a signed number it would turn negative.
    QTest::newRow("shuffle: large draw wraps") << 3 << 5 << ended << none << qint64(4000000003) << 4;
    QTest::newRow("shuffle on the last row goes on") << 4 << 5 << ended << none << qint64(0) << 0;
    QTest::newRow("shuffle, loop track: the same row") << 3 << 5 << ended << track << qint64(0) << 3;
    QTest::newRow("shuffle, previous: the row before") << 3 << 5 << previous << none << qint64(0) << 2;
    // With one row there is no other to draw from, and a modulo by rows - 1 would divide by zero;
    // the loop setting alone decides between stopping and row 0.
    QTest::newRow("shuffle, one row stops") << 0 << 1 << next << none << qint64(5) << Stops;
    QTest::newRow("shuffle, one row, loop list: again") << 0 << 1 << next << list << qint64(5) << 0;
    QTest::newRow("shuffle, not in the list: the first row") << -1 << 5 << next << none << qint64(3) << 0;
}

void TestPlayOrder::step()
{
    QFETCH(int, current);
    QFETCH(int, rows);
    QFETCH(PlayStep, step);
    QFETCH(LoopStatus, loop);
    QFETCH(qint64, draw);
    QFETCH(int, next);
    // Turns the table's mark back into what the function takes: any negative draw becomes an empty
    // optional, shuffle off.
    const std::optional<quint32> shuffleDraw = draw < 0 ? std::nullopt : std::optional<quint32>(quint32(draw));
    const std::optional<int> row = rowAfterStep(current, rows, step, loop, shuffleDraw);
    // No row shows as -2, so "stops" and a row number can share one column.
    QCOMPARE(row.value_or(Stops), next);
}

void TestPlayOrder::shuffleNeverRepeatsTheSong()
{
    constexpr int Rows = 4;
    for (int current = 0; current < Rows; ++current) {
        QSet<int> reached;
        // Twelve draws go four times round the three other rows, so each of those is due to come
        // up whichever row is playing.
        for (quint32 draw = 0; draw < 12; ++draw) {
            const std::optional<int> row = rowAfterStep(current, Rows, PlayStep::Next, LoopStatus::None, draw);
            // Guards the dereferences that follow: reading an empty optional is undefined.
            QVERIFY(row);
            QVERIFY(*row != current);
            reached.insert(*row);
        }
        // Never landing on the current row is not enough: a choice that kept giving the same
        // neighbour would pass that check and fail here.
        QCOMPARE(reached.size(), Rows - 1);
    }
}

// -1 marks a name that stands for no loop status. Names are matched by exact case, so "track" is
// unknown although "Track" is not.
void TestPlayOrder::loopNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("loop");
    QTest::newRow("None") << "None" << int(LoopStatus::None);
    QTest::newRow("Track") << "Track" << int(LoopStatus::Track);
    QTest::newRow("Playlist") << "Playlist" << int(LoopStatus::Playlist);
    QTest::newRow("lower case is unknown") << "track" << -1;
    QTest::newRow("empty is unknown") << "" << -1;
}

void TestPlayOrder::loopNames()
{
    QFETCH(QString, name);
    QFETCH(int, loop);
    const std::optional<LoopStatus> read = loopStatusFromName(name);
    QCOMPARE(read ? int(*read) : -1, loop);
    // Checks the way back as well, so both functions must agree on each name that was read.
    if (read)
        QCOMPARE(loopStatusName(*read), name);
}

void TestPlayOrder::rowToStart_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("starts");

    QTest::newRow("nothing selected: the first row") << -1 << QList<int>() << 5 << 0;
    QTest::newRow("current but not selected: the first row") << 3 << QList<int>() << 5 << 0;
    QTest::newRow("the one selected row") << 3 << QList<int>({3}) << 5 << 3;
    QTest::newRow("selected, current elsewhere") << 0 << QList<int>({2}) << 5 << 2;
    QTest::newRow("several: the current one") << 3 << QList<int>({1, 3, 4}) << 5 << 3;
    // The first here is the topmost row, not the one selected first: {4, 2, 3} starts row 2.
    QTest::newRow("several, current not among them: the first") << 0 << QList<int>({4, 2, 3}) << 5 << 2;
    // A row past the end is dropped before the choice is made; {7, 2} in a list of 5 leaves row 2,
    // and {7} alone counts as nothing selected.
    QTest::newRow("selected row past the end left out") << -1 << QList<int>({7, 2}) << 5 << 2;
    QTest::newRow("only rows past the end: the first row") << -1 << QList<int>({7}) << 5 << 0;
    QTest::newRow("empty list") << -1 << QList<int>() << 0 << Stops;
    QTest::newRow("empty list, stale selection") << 0 << QList<int>({0}) << 0 << Stops;
}

void TestPlayOrder::rowToStart()
{
    QFETCH(int, current);
    QFETCH(QList<int>, selected);
    QFETCH(int, rows);
    QFETCH(int, starts);
    // The leading :: is needed, as the test slot of the same name hides the free function inside
    // the class.
    const std::optional<int> row = ::rowToStart(current, selected, rows);
    QCOMPARE(row.value_or(Stops), starts);
}

QTEST_APPLESS_MAIN(TestPlayOrder)
#include "tst_playorder.moc"
