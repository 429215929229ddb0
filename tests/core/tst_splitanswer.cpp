// SPDX-License-Identifier: MIT
// A large list answer read split, its song array a piece at a time, against the same body read
// whole: the split reads exactly what the whole parse reads, or leaves the body to it.
#include "service/listanswer.h"
#include "service/songarraysplit.h"

#include <QTest>

namespace {
// One track the way the service writes it, album facts and all.
QByteArray track(int id, const QByteArray &name)
{
    // The name is pasted in raw, so callers can pass JSON escapes or invalid bytes. The other
    // fields vary with the id: id 5 gives duration 180005, artist number 2 and track number 6.
    return QByteArrayLiteral("{\"id\":") + QByteArray::number(id) + ",\"name\":\"" + name
        + "\",\"duration\":" + QByteArray::number(180000 + id)
        + ",\"artists\":[{\"name\":\"歌手" + QByteArray::number(id % 3) + "\"},{\"name\":\"B\"}],"
          "\"album\":{\"name\":\"专辑\",\"picUrl\":\"http://127.0.0.1/p/"
        + QByteArray::number(id) + ".jpg\",\"publishTime\":1262304000000,\"artist\":{\"name\":\"A\"}},"
                                   "\"no\":"
        + QByteArray::number(id % 12 + 1) + ",\"cd\":\"01\"}";
}

// Gives the elements with commas between them but no brackets, which answerWith adds. Ids start at
// 1.
QByteArray tracks(int count)
{
    QByteArray list;
    for (int k = 1; k <= count; ++k)
        list += (k > 1 ? "," : "") + track(k, "歌" + QByteArray::number(k));
    return list;
}

// A whole answer around the song array's elements.
QByteArray answerWith(const QByteArray &member, const QByteArray &elements)
{
    // The elements go in unchecked, so a broken list stays broken in the body. songCount is 42
    // however many elements there are.
    return "{\"code\":200,\"result\":{\"name\":\"歌单\",\"songCount\":42,\"" + member + "\":[" + elements + "]}}";
}

// Reads the body without handing over a piece reader. The result is the reference that split
// readings are compared with.
ListAnswer plainRead(const QByteArray &body, ListKind kind)
{
    ReplyEnd end;
    end.body = body;
    return readListAnswer(end, kind);
}
} // namespace

class TestSplitAnswer : public QObject
{
    Q_OBJECT

private slots:
    void splitReadsAsTheWhole_data();
    void splitReadsAsTheWhole();
    void largeAnswerReadsAsTheWhole();
    void elementsAreFound();
};

// MEMBER stands for the song array's key. The test puts in songs or tracks, so each row runs for
// both kinds of list. A true row must yield an answer equal to the plain one, a false row no
// answer at all.
void TestSplitAnswer::splitReadsAsTheWhole_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("splits"); // false: left to the whole parse

    const QByteArray five = tracks(5);
    QTest::newRow("plain") << answerWith("MEMBER", five) << true;
    // Written out by hand because answerWith puts no space between tokens. Here the array also
    // comes before another member of result, so reading has to go on correctly after it.
    QTest::newRow("white space everywhere")
        << QByteArray(" \n{ \"code\" : 200 ,\r\n\"result\"\t:{ \"MEMBER\" : [ " + track(1, "a") + " ,\n " + track(2, "b")
                      + " ] , \"name\" : \"n\" } }\n ")
        << true;
    // A quote ends a string only after an even run of backslashes. Track 1 has escaped quotes
    // around brackets, track 2 ends in an escaped backslash just before the real closing quote,
    // and track 3 has three backslashes and a quote that is still inside the string.
    QTest::newRow("quotes, brackets and escapes in strings")
        << answerWith("MEMBER", track(1, "a\\\"]},{\\\"b") + "," + track(2, "\\\\") + "," + track(3, "[{\\\\\\\"")
                                    + "," + track(4, "\\u4e2d\\/\\n") + "," + track(5, "}]\\\\"))
        << true;
    // Only the array directly under the top-level result counts. The same keys appear in a sibling
    // object, in an inner object ahead of the real array and inside a song, and none of them may
    // be taken for it.
    QTest::newRow("songs and tracks nested elsewhere")
        << QByteArray("{\"extra\":{\"result\":{\"songs\":[1],\"tracks\":[2]}},\"code\":200,\"result\":{\"inner\":{\"MEMBER\":[]},"
                      "\"MEMBER\":["
                      + track(1, "x").replace("\"no\"", "\"songs\":[{\"tracks\":[3]}],\"no\"") + "," + track(2, "y") + "]}}")
        << true;
    QTest::newRow("elements of other types") << answerWith("MEMBER", "1,\"two\",null,[],{}," + track(6, "six") + ",true") << true;
    QTest::newRow("deep nesting inside an element")
        << answerWith("MEMBER", track(1, "a").replace("\"cd\"", "\"deep\":" + QByteArray(200, '[') + QByteArray(200, ']') + ",\"cd\""))
        << true;
    // With no element or just one, the runs with several pieces ask for more pieces than there are
    // elements, and must still give an answer.
    QTest::newRow("empty array") << answerWith("MEMBER", "") << true;
    QTest::newRow("one element") << answerWith("MEMBER", track(9, "nine")) << true;
    // Brackets and quotes balance here, so the double comma shows only when the element itself is
    // parsed. One bad element gives up the split for the whole body.
    QTest::newRow("broken element") << answerWith("MEMBER", track(1, "a") + ",{\"id\":2,,}," + track(3, "c")) << false;
    QTest::newRow("bad UTF-8 in a name") << answerWith("MEMBER", track(1, "a") + "," + track(2, "b\xff\xfe") + "," + track(3, "c"))
                                         << false;
    // The byte 0xC3 opens a two-byte sequence, but a quote follows. The fault lies outside the
    // songs, so checking the pieces alone would miss it.
    QTest::newRow("bad UTF-8 outside the array") << QByteArray("{\"x\":\"\xc3\",\"result\":{\"MEMBER\":[" + five + "]}}")
                                                 << false;
    // Byte 40 falls inside the songCount key, ahead of the array.
    QTest::newRow("a NUL") << answerWith("MEMBER", five).insert(40, '\0') << false;
    // Adding the char appends a real zero byte, so the body runs on past it. Code that stopped at
    // the zero would see a complete answer.
    QTest::newRow("a NUL after the answer") << answerWith("MEMBER", five) + '\0' + "junk" << false;
    QTest::newRow("truncated") << answerWith("MEMBER", five).chopped(30) << false;
    QTest::newRow("truncated in a string") << answerWith("MEMBER", five).left(200) << false;
    // Qt's parser leaks the first of two values of one key when it is an array or an object: the
    // first of each pair here is a number.
    QTest::newRow("result twice") << QByteArray("{\"result\":1,\"result\":{\"MEMBER\":[" + track(2, "b") + "]}}") << false;
    QTest::newRow("member twice") << QByteArray("{\"result\":{\"MEMBER\":1,\"MEMBER\":[" + track(2, "b") + "]}}") << false;
    QTest::newRow("result spelt with an escape")
        << QByteArray("{\"res\\u0075lt\":2,\"result\":{\"MEMBER\":[" + track(2, "b") + "]}}") << false;
    // Openings and closings are equal in number here, so a depth count that ignored the kind of
    // bracket would accept it.
    QTest::newRow("bracket closed by the other") << answerWith("MEMBER", track(1, "a") + ",[1}") << false;
    QTest::newRow("comma before the end") << answerWith("MEMBER", five + ",") << false;
    QTest::newRow("garbage after the answer") << answerWith("MEMBER", five) + "x" << false;
    QTest::newRow("two answers") << answerWith("MEMBER", five) + answerWith("MEMBER", five) << false;
    QTest::newRow("array at the top") << QByteArray("[" + five + "]") << false;
    // Valid JSON with no array at the expected place gives no split either. What such an answer
    // means is left to the plain read.
    QTest::newRow("no song array") << QByteArray("{\"code\":200,\"result\":{\"name\":\"n\"}}") << false;
    QTest::newRow("song array of another type") << QByteArray("{\"code\":200,\"result\":{\"MEMBER\":{\"a\":1}}}") << false;
    QTest::newRow("unknown playlist") << QByteArray("{\"code\":404,\"msg\":\"none\"}") << false;
    QTest::newRow("result not an object") << QByteArray("{\"code\":200,\"result\":[{\"MEMBER\":[1]}]}") << false;
    // The code doesn't decide whether a body splits. The split reading only has to agree with what
    // the plain read makes of a 500.
    QTest::newRow("code that is no success") << QByteArray("{\"code\":500,\"result\":{\"MEMBER\":[" + five + "]}}") << true;
    QTest::newRow("missing colon") << QByteArray("{\"result\"{\"MEMBER\":[" + five + "]}}") << false;
}

void TestSplitAnswer::splitReadsAsTheWhole()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, splits);
    for (const ListKind kind : {ListKind::Search, ListKind::Playlist}) {
        const QByteArray member = kind == ListKind::Search ? "songs" : "tracks";
        // replace changes the array it is called on, so it works on a copy: the second kind still
        // needs the placeholder.
        const QByteArray text = QByteArray(body).replace("MEMBER", member);
        const ListAnswer whole = plainRead(text, kind);
        // With five elements these counts cover one piece for all, uneven shares and more pieces
        // than elements. Whether a body splits must not depend on the count.
        for (const int pieces : {1, 2, 3, 7}) {
            const std::optional<ListAnswer> split = readSplitAnswer(text, kind, readPiecesInTurn, pieces);
            QCOMPARE(split.has_value(), splits);
            if (split)
                QVERIFY2(sameListAnswer(*split, whole), qPrintable(QStringLiteral("%1 pieces, %2").arg(pieces).arg(QString::fromLatin1(member))));
        }
    }
}

// Past the size from which answers are split, through the reader the list uses.
void TestSplitAnswer::largeAnswerReadsAsTheWhole()
{
    QByteArray elements;
    // Every seventh name holds an escaped quote, brackets and an escaped backslash, so wherever
    // the list is cut, such strings lie near.
    for (int k = 1; k <= 2000; ++k)
        elements += (k > 1 ? ",\n" : "") + track(k, k % 7 ? "歌" + QByteArray::number(k) : "a\\\"]}\\\\" + QByteArray::number(k));
    for (const ListKind kind : {ListKind::Search, ListKind::Playlist}) {
        ReplyEnd end;
        end.body = answerWith(kind == ListKind::Search ? "songs" : "tracks", elements);
        QVERIFY(end.body.size() >= SplitAnswerBytes);
        // Stays 0 unless the piece reader is called. Without this check the test would also pass
        // if the answer were read whole, since the songs would be the same.
        int piecesRead = 0;
        const ListAnswer split = readListAnswer(end, kind, [&](int pieces, const PieceReader &read) {
            piecesRead = pieces;
            return readPiecesInTurn(pieces, read);
        });
        QVERIFY(piecesRead > 1);
        QCOMPARE(split.songs.size(), 2000);
        // Index 6 is track 7, the first with the awkward name. Its JSON escapes must come out as
        // one quote and one backslash.
        QCOMPARE(split.songs.at(6).record.name, QStringLiteral("a\"]}\\7"));
        QVERIFY(sameListAnswer(split, readListAnswer(end, kind)));
    }
}

void TestSplitAnswer::elementsAreFound()
{
    // Three elements: an object with a closing bracket in a string, a number, and a string whose
    // last character is an escaped backslash.
    const QByteArray body = "{\"result\":{\"songs\":[ {\"a\":\"]\"} ,2, \"x\\\\\"]}}";
    const std::optional<SongArraySplit> split = splitSongArray(body, QLatin1String("songs"));
    QVERIFY(split);
    // arrayBegin is the opening bracket and arrayEnd is one past the closing one: 19 and 41 in
    // this body.
    QCOMPARE(body.mid(split->arrayBegin, split->arrayEnd - split->arrayBegin), QByteArray("[ {\"a\":\"]\"} ,2, \"x\\\\\"]"));
    QCOMPARE(split->elementBegins.size(), 3);
    // A piece runs from the first index up to but not including the second, in brackets of its
    // own. White space before the first element goes, while that between elements stays.
    QCOMPARE(songArrayPiece(body, *split, 0, 3), QByteArray("[{\"a\":\"]\"} ,2, \"x\\\\\"]"));
    QCOMPARE(songArrayPiece(body, *split, 1, 2), QByteArray("[2]"));
    // The rest of the body keeps an empty array in the songs' place, so it is still valid JSON
    // that can be parsed by itself.
    QCOMPARE(bodyWithoutSongArray(body, *split), QByteArray("{\"result\":{\"songs\":[]}}"));
}

QTEST_GUILESS_MAIN(TestSplitAnswer)
#include "tst_splitanswer.moc"
