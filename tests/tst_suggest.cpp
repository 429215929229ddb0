// SPDX-License-Identifier: MIT
// Suggestions while typing, through the window against the stand-in.
#include "standin/standinserver.h"
#include "support/appfixture.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QCompleter>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

class TestSuggest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void answerReplacesTheList_data();
    void answerReplacesTheList();
    void failedRequestKeepsTheList_data();
    void failedRequestKeepsTheList();
    void laterEditWins();
    void chosenSuggestionSearches_data();
    void chosenSuggestionSearches();
    void pastedPlaylistLinkAsksNothing_data();
    void pastedPlaylistLinkAsksNothing();
    void longKeywordAsksSuggestions();
    void emptyAnswerClosesThePopup();

private:
    QStringListModel *suggestionModel() const;
    QStringList suggestions() const;
    QStringList firstNames(const QString &keyword, int count) const;
    // One user edit that leaves exactly text in the line: a deleted last character.
    void userEdits(const QString &text);
    QAbstractItemView *popup() const;
    // The requests the stand-in got for the search endpoint with this many songs asked for.
    int searchRequests(const char *limit) const;

    // Declared before the window, so that implicit destruction also takes the window down first,
    // as cleanupTestCase does.
    std::unique_ptr<AppFixture> m_fixture;
    std::unique_ptr<MainWindow> m_window;
};

void TestSuggest::initTestCase()
{
    m_fixture = std::make_unique<AppFixture>();
    m_window = m_fixture->makeWindow();
}

void TestSuggest::cleanupTestCase()
{
    m_window.reset();
    m_fixture.reset();
}

// This is the completer's source model, not its completion model, so tests see the whole list
// whatever the completer would filter. The cast gives null if the completer holds another kind of
// model.
QStringListModel *TestSuggest::suggestionModel() const
{
    return qobject_cast<QStringListModel *>(
        AppFixture::widget<QLineEdit>(m_window.get(), "lineEdit")->completer()->model());
}

QStringList TestSuggest::suggestions() const
{
    return suggestionModel()->stringList();
}

QStringList TestSuggest::firstNames(const QString &keyword, int count) const
{
    QStringList names;
    for (const standin::SongRecord &song : m_fixture->server().search(keyword.toStdString())) {
        if (names.size() == count)
            break;
        names << QString::fromStdString(song.name);
    }
    return names;
}

void TestSuggest::userEdits(const QString &text)
{
    auto *line = AppFixture::widget<QLineEdit>(m_window.get(), "lineEdit");
    // setText emits no textEdited, but the Backspace below does. The extra "x" gives it something
    // to delete: for "" the line goes from "x" to empty, which still counts as a user edit.
    line->setText(text + "x");
    line->setFocus();
    line->end(false);
    QTest::keyClick(line, Qt::Key_Backspace);
}

void TestSuggest::answerReplacesTheList_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("CJK keyword") << "你好" << firstNames("你好", 4);
    QTest::newRow("more than four found") << "hostile" << firstNames("hostile", 4);
    QTest::newRow("empty keyword") << "" << firstNames("", 4);
    QTest::newRow("nothing found") << "xyzzy" << QStringList();
    QTest::newRow("HTML instead of JSON") << "fault-notjson" << QStringList();
    QTest::newRow("empty body") << "fault-empty" << QStringList();
    // Nine titles are expected, two of them empty: the list shows the answer as it came, neither
    // cut to four nor rid of blank names.
    QTest::newRow("mistyped members") << "fault-mistyped"
                                      << QStringList({"String id", "Fractional id", "Id beyond 32 bits",
                                                      "Negative id", "No id, artists, album or duration", "",
                                                      "Artists not objects", "", "Fine song"});
}

void TestSuggest::answerReplacesTheList()
{
    QFETCH(QString, keyword);
    QFETCH(QStringList, names);
    // Without this marker, rows that expect an empty list could pass before any answer had
    // arrived.
    suggestionModel()->setStringList({"left from before"});
    userEdits(keyword);
    QTRY_COMPARE_WITH_TIMEOUT(suggestions(), names, 5000);
}

void TestSuggest::failedRequestKeepsTheList_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::newRow("status 500") << "fault-500";
    QTest::newRow("reset") << "fault-reset-0";
    QTest::newRow("stalled past the time-out") << "fault-stall-100";
}

void TestSuggest::failedRequestKeepsTheList()
{
    QFETCH(QString, keyword);
    userEdits("hostile");
    const QStringList before = firstNames("hostile", 4);
    QTRY_COMPARE_WITH_TIMEOUT(suggestions(), before, 5000);

    userEdits(keyword);
    QNetworkAccessManager *manager = AppFixture::suggestionManager(m_window.get());
    QVERIFY(manager);
    // The spy can attach after the edit because the reply finishes only once the event loop runs,
    // in the wait below. The signal also comes for failed replies, so it marks the moment from
    // which an unchanged list proves something.
    QSignalSpy answered(manager, &QNetworkAccessManager::finished);
    // The limit must outlast the request's own time-out, which is what ends the stalled row.
    QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, 10000);
    QCOMPARE(suggestions(), before);
}

void TestSuggest::laterEditWins()
{
    // Nothing waits between the two edits, so the delayed answer is still pending when the second
    // edit comes.
    userEdits("fault-delay-500");
    userEdits("你好");
    QTRY_COMPARE_WITH_TIMEOUT(suggestions(), firstNames("你好", 4), 5000);
    // The blocking search waits 1.5 s; the first edit's answer, were it still alive, would land meanwhile.
    AppFixture::search(m_window.get(), "fault-delay-1500");
    QCOMPARE(suggestions(), firstNames("你好", 4));
}

QAbstractItemView *TestSuggest::popup() const
{
    return AppFixture::widget<QLineEdit>(m_window.get(), "lineEdit")->completer()->popup();
}

int TestSuggest::searchRequests(const char *limit) const
{
    int count = 0;
    // Matching the end of the target keeps "4" from counting "&limit=40", but needs limit to be
    // the last parameter. Each match adds 1, as bool converts to int.
    for (const standin::RecordedRequest &request : m_fixture->requests(QStringLiteral("/api/search/get/web")))
        count += QString::fromStdString(request.target).endsWith(QLatin1String("&limit=") + QLatin1String(limit));
    return count;
}

void TestSuggest::chosenSuggestionSearches_data()
{
    QTest::addColumn<bool>("byMouse");
    QTest::newRow("click") << true;
    QTest::newRow("Down and Return") << false;
}

void TestSuggest::chosenSuggestionSearches()
{
    QFETCH(bool, byMouse);
    auto *line = AppFixture::widget<QLineEdit>(m_window.get(), "lineEdit");
    const QStringList names = firstNames("你好", 4);
    // The test picks row 1, so there must be at least two titles.
    QVERIFY(names.size() >= 2);
    userEdits("你好");
    QTRY_COMPARE_WITH_TIMEOUT(suggestions(), names, 5000);
    line->completer()->complete();
    QTRY_VERIFY(popup()->isVisible());
    const int searchesBefore = searchRequests("30");

    // The index has to come from the popup's own model, since a view accepts no index of the
    // source model.
    const QModelIndex second = popup()->model()->index(1, 0);
    if (byMouse) {
        const QPoint at = popup()->visualRect(second).center();
        QTest::mouseClick(popup()->viewport(), Qt::LeftButton, {}, at);
    } else {
        // With no current row, the first Down goes to row 0 and the second to row 1, the same row
        // the click hits.
        QTest::keyClick(popup(), Qt::Key_Down);
        QTest::keyClick(popup(), Qt::Key_Down);
        QTest::keyClick(popup(), Qt::Key_Return);
    }
    AppFixture::awaitSearch(m_window.get());

    QCOMPARE(line->text(), names[1]);
    QVERIFY(!popup()->isVisible());
    // One search, for the suggestion, listed.
    QCOMPARE(searchRequests("30"), searchesBefore + 1);
    const QAbstractItemModel *rows = AppFixture::widget<QListView>(m_window.get(), "listView")->model();
    QVERIFY(rows->rowCount() > 0);
    QCOMPARE(itemDataFromVariant(rows->index(0, 0).data(SongRole)).name, names[1]);
}

void TestSuggest::pastedPlaylistLinkAsksNothing_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("whole link") << QString::fromStdString(m_fixture->server().playlistLink(24381616));
    QTest::newRow("without scheme and host") << QStringLiteral("playlist?id=24381616");
    // "userid=9" also contains "id=9", ahead of the real id. Only the handling as a link is
    // checked here, not which id is read.
    QTest::newRow("userid before the id") << QStringLiteral("host.test/playlist?userid=9&id=24381616");
}

void TestSuggest::pastedPlaylistLinkAsksNothing()
{
    QFETCH(QString, link);
    auto *line = AppFixture::widget<QLineEdit>(m_window.get(), "lineEdit");
    userEdits("hostile");
    QTRY_COMPARE_WITH_TIMEOUT(suggestions(), firstNames("hostile", 4), 5000);
    const int suggestionsBefore = searchRequests("4");

    // Emptied first so that the paste leaves exactly the link; clear() itself is not a user edit.
    line->clear();
    QGuiApplication::clipboard()->setText(link);
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(line->text(), link);

    // Compared without polling: the list must be emptied while the paste is being handled, not by
    // a later answer.
    QCOMPARE(suggestions(), QStringList());
    QVERIFY(!popup()->isVisible());
    // No request is made, and the one for the earlier edit is gone with its manager.
    QVERIFY(!AppFixture::suggestionManager(m_window.get()));
    QCOMPARE(searchRequests("4"), suggestionsBefore);
}

void TestSuggest::longKeywordAsksSuggestions()
{
    // "id" far into it ("david") once made it a playlist link, which asks for no suggestions.
    const QString keyword = QStringLiteral("harbour lights ensemble tidewater david");
    const int suggestionsBefore = searchRequests("4");
    AppFixture::editAndAwaitSuggestions(m_window.get(), keyword);
    QCOMPARE(searchRequests("4"), suggestionsBefore + 1);
    const QVector<standin::RecordedRequest> asked = m_fixture->requests("/api/search/get/web?");
    QVERIFY(!asked.isEmpty());
    const QString target = QString::fromStdString(asked.last().target);
    // The "&" on both sides pins the whole value, so a cut or extended keyword would not match.
    QVERIFY2(target.contains(QStringLiteral("&s=harbour%20lights%20ensemble%20tidewater%20david&")), qPrintable(target));
    QVERIFY(m_fixture->requests("/api/playlist/").isEmpty());
}

void TestSuggest::emptyAnswerClosesThePopup()
{
    auto *line = AppFixture::widget<QLineEdit>(m_window.get(), "lineEdit");
    userEdits("hostile");
    QTRY_COMPARE_WITH_TIMEOUT(suggestions(), firstNames("hostile", 4), 5000);
    line->completer()->complete();
    QTRY_VERIFY(popup()->isVisible());

    // The popup stays open over the old titles while the request for the new text runs.
    QTest::keyClick(line, Qt::Key_Z);
    QTRY_COMPARE_WITH_TIMEOUT(suggestions(), QStringList(), 5000);
    // Not polled, so the popup must close together with the emptying of the list.
    QVERIFY(!popup()->isVisible());
}

QTEST_MAIN(TestSuggest)
#include "tst_suggest.moc"
