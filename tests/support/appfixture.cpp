// SPDX-License-Identifier: MIT
#include "support/appfixture.h"

#include "player/playbackcontroller.h"
#include "service/hostsettings.h"
#include "songlist/searchrouting.h"
#include "songlist/songlistcontroller.h"
#include "standin/standinserver.h"

#include <QFile>
#include <QHelpEvent>
#include <QIcon>
#include <QLineEdit>
#include <QListView>
#include <QMediaPlayer>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

namespace {
// Generous, for a loaded machine; a song that plays is listed and resolved well within it.
constexpr int ListTimeoutMs = 20000;
// The waits between download attempts, 50, 100 and 200 ms: the schedule is the same, only quicker.
constexpr int RetryWaitMs = 50;
// The waits of a paused queue, 50, 100 and 200 ms, then 600 ms for good.
constexpr int OutageWaitMs = 50;
} // namespace

// m_dir is declared before m_server, so the directory is there before the server is made and is
// removed after it.
AppFixture::AppFixture(int stallTimeoutMs)
    : m_server(std::make_unique<standin::StandInServer>())
{
    start(stallTimeoutMs);
}

AppFixture::AppFixture(standin::Certificate certificate, bool trusted, int stallTimeoutMs)
    : m_server(std::make_unique<standin::StandInServer>())
{
    if (!m_server->useTls(certificate))
        qFatal("the stand-in could not make its certificates");
    start(stallTimeoutMs);
    // start() publishes a fresh HostSettings and would wipe TLS fields set earlier, so they are
    // added afterwards to a copy of the current settings, which keeps the hosts and the waits.
    HostSettings settings = hostSettings();
    settings.serviceTls = true;
    settings.proxyTls = true;
    if (trusted) {
        settings.caFile = m_dir.path() + QStringLiteral("/authority.pem");
        QFile file(settings.caFile);
        const QByteArray pem = QByteArray::fromStdString(m_server->authorityPem());
        if (!file.open(QIODevice::WriteOnly) || file.write(pem) != pem.size())
            qFatal("cannot write the stand-in's authority");
    }
    setHostSettings(settings);
}

void AppFixture::start(int stallTimeoutMs)
{
    // Port 0 lets the system pick a free port, so the host texts below can be read only once the
    // server has started.
    if (!m_server->start(0, 0))
        qFatal("the stand-in service did not start");
    HostSettings settings;
    settings.serviceHost = QString::fromStdString(m_server->serviceHost());
    settings.proxyHost = QString::fromStdString(m_server->proxyHost());
    settings.stallTimeoutMs = stallTimeoutMs;
    settings.retryWaitMs = RetryWaitMs;
    settings.outageWaitMs = OutageWaitMs;
    setHostSettings(settings);
}

// The host settings belong to the process, not to the fixture: the defaults are put back so that
// what runs next does not inherit the ports of a stopped server.
AppFixture::~AppFixture()
{
    m_server->stop();
    setHostSettings(HostSettings());
}

// Call it after the fixture is built, as the constructor replaces the settings as a whole; the
// destructor undoes the change.
void AppFixture::setParallel(int parallel)
{
    HostSettings settings = hostSettings();
    settings.parallel = parallel;
    setHostSettings(settings);
}

standin::StandInServer &AppFixture::server()
{
    return *m_server;
}

QString AppFixture::workDir() const
{
    return m_dir.path();
}

QNetworkAccessManager *AppFixture::suggestionManager(MainWindow *window)
{
    return window->findChild<QNetworkAccessManager *>(QStringLiteral("suggestionManager"));
}

// Both waits run the event loop. A time-out only warns and the window is returned all the same, so
// a caller that needs the media player may still find none.
std::unique_ptr<MainWindow> AppFixture::makeWindow()
{
    auto window = std::make_unique<MainWindow>();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("the window was not exposed");
    // The window makes its media player once its first frame is painted.
    if (!QTest::qWaitFor([&window] { return window->findChild<QMediaPlayer *>() != nullptr; }, ListTimeoutMs))
        qWarning("the window made no media player");
    return window;
}

QVector<standin::RecordedRequest> AppFixture::requests(const QString &targetPrefix) const
{
    QVector<standin::RecordedRequest> matching;
    const std::string prefix = targetPrefix.toStdString();
    for (const standin::RecordedRequest &request : m_server->requests()) {
        // A target shorter than the prefix compares unequal, and an empty prefix matches every
        // request. "/api/search" takes "/api/search/get/web?s=a" and leaves
        // "/api/playlist/detail".
        if (request.target.compare(0, prefix.size(), prefix) == 0)
            matching.append(request);
    }
    return matching;
}

void AppFixture::startSearch(MainWindow *window, const QString &text)
{
    auto *line = widget<QLineEdit>(window, "lineEdit");
    // setText emits no textEdited, so the text arrives without counting as typing; Return is the
    // only key sent.
    line->setText(text);
    QTest::keyClick(line, Qt::Key_Return);
}

void AppFixture::search(MainWindow *window, const QString &text)
{
    startSearch(window, text);
    if (!playlistIdFromText(text))
        awaitSearch(window);
}

// The checks here return from this helper alone: a failure is recorded, but the calling test runs
// on unless it looks for it.
void AppFixture::awaitSearch(MainWindow *window)
{
    const auto *songList = window->findChild<SongListController *>();
    QVERIFY(songList);
    // The answer's rows come a slice at a time after it.
    QTRY_VERIFY_WITH_TIMEOUT(!songList->isWaiting() && !songList->isFilling(), ListTimeoutMs);
}

void AppFixture::editAndAwaitSuggestions(MainWindow *window, const QString &text)
{
    auto *line = widget<QLineEdit>(window, "lineEdit");
    // For "abc" the line is set to "abcx" and Backspace takes the x away: one real key edit that
    // leaves "abc".
    line->setText(text + QLatin1Char('x'));
    line->setFocus();
    // Backspace deletes what is before the cursor, so the cursor goes to the end, with nothing
    // selected.
    line->end(false);
    QTest::keyClick(line, Qt::Key_Backspace);
    // Looked up after the key press, because each edit makes a new manager; the spy on an older
    // one would miss this answer.
    QNetworkAccessManager *manager = suggestionManager(window);
    QVERIFY(manager);
    QSignalSpy answered(manager, &QNetworkAccessManager::finished);
    QTRY_COMPARE_WITH_TIMEOUT(answered.count(), 1, 30000);
}

void AppFixture::doubleClickRow(QListView *view, const QModelIndex &row)
{
    // visualRect is in viewport coordinates, so the mouse events go to the viewport and not to the
    // view itself.
    const QPoint at = view->visualRect(row).center();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
}

QString AppFixture::shownToolTip(QWidget *widget, const QPoint &at)
{
    QHelpEvent rest(QEvent::ToolTip, at, widget->mapToGlobal(at));
    // sendEvent delivers at once, so the tip's text can be read on the next line without running
    // the event loop.
    QCoreApplication::sendEvent(widget, &rest);
    const QString shown = QToolTip::text();
    // A hidden tip keeps its text until it has faded; the next look must not read it.
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return QToolTip::text().isEmpty(); }, 5000))
        qWarning("the tool tip did not fade");
    return shown;
}

void AppFixture::doubleClickSong(MainWindow *window, std::int64_t songId)
{
    search(window, QStringLiteral("song-%1").arg(songId));
    auto *view = widget<QListView>(window, "listView");
    // Exactly one row must be listed, so that row 0 is sure to be the song asked for.
    QTRY_COMPARE_WITH_TIMEOUT(view->model()->rowCount(), 1, ListTimeoutMs);
    const QModelIndex row = view->model()->index(0, 0);
    // The view lays its items out from the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(view->visualRect(row).isValid(), ListTimeoutMs);
    doubleClickRow(view, row);
    awaitPlayStart(window);
}

void AppFixture::awaitPlayStart(MainWindow *window)
{
    const auto *playback = window->findChild<PlaybackController *>();
    QVERIFY(playback);
    // A start that failed ends this wait too, so returning does not prove that a song plays.
    QTRY_VERIFY_WITH_TIMEOUT(!playback->isStarting(), ListTimeoutMs);
}

ItemData AppFixture::listedSong(MainWindow *window)
{
    auto *view = widget<QListView>(window, "listView");
    // The list must already hold a row; in an empty model this index is invalid and carries no
    // record.
    return itemDataFromVariant(view->model()->index(0, 0).data(SongRole));
}

bool AppFixture::showsGlyph(MainWindow *window, const char *resource)
{
    auto *button = widget<QPushButton>(window, "btn_play");
    const QSize size = button->iconSize();
    // QIcon has no comparison of its own, so both icons are rendered at the button's icon size and
    // compared pixel by pixel.
    return button->icon().pixmap(size).toImage() == QIcon(QLatin1String(resource)).pixmap(size).toImage();
}
