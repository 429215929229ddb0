// SPDX-License-Identifier: MIT
#pragma once

#include "app/mainwindow.h"
#include "standin/tlscert.h"
#include "support/workdir.h"

#include <QPoint>
#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>

namespace standin {
class StandInServer;
struct RecordedRequest;
} // namespace standin

class QListView;
class QModelIndex;
class QNetworkAccessManager;
class QWidget;

// A stand-in service on free loopback ports, a fresh working directory that the
// process has moved into, and host settings that point at the stand-in.
class AppFixture
{
public:
    // A short stall time-out keeps the fault tests quick.
    explicit AppFixture(int stallTimeoutMs = 2000);
    // The stand-in over TLS showing a certificate of this kind, both hosts set to https; trusted:
    // [network] caFile names the stand-in's authority, written into the working directory.
    AppFixture(standin::Certificate certificate, bool trusted, int stallTimeoutMs = 2000);
    ~AppFixture();

    standin::StandInServer &server();
    // How many songs of a download queue are fetched at once ([download] parallel), for a test
    // that follows them one after the other with 1; the settings' default otherwise.
    static void setParallel(int parallel);
    QString workDir() const;

    // A window built in the working directory, shown so that views lay out and paint, and with
    // its media player made.
    std::unique_ptr<MainWindow> makeWindow();

    // The requests the stand-in received, optionally only those whose raw target starts with the prefix.
    QVector<standin::RecordedRequest> requests(const QString &targetPrefix = QString()) const;

    // Types the text into the search line and presses Return; a keyword search is waited for
    // until its answer is listed, a playlist link is not.
    static void search(MainWindow *window, const QString &text);
    // Types the text and presses Return, and returns at once.
    static void startSearch(MainWindow *window, const QString &text);
    // Returns once the newest search or import has been answered.
    static void awaitSearch(MainWindow *window);
    // One edit that leaves exactly text in the search line; returns once its suggestion request
    // has been answered.
    static void editAndAwaitSuggestions(MainWindow *window, const QString &text);

    // The events of a real double-click: the view emits doubleClicked only for the row it saw pressed.
    static void doubleClickRow(QListView *view, const QModelIndex &row);
    // The tool tip the widget pops up when the mouse rests on it (at the point, in its
    // coordinates); empty when it shows none.
    static QString shownToolTip(QWidget *widget, const QPoint &at = QPoint(5, 5));

    // Lists the one song of the stand-in's id and double-clicks its row; returns once the play link
    // is resolved.
    static void doubleClickSong(MainWindow *window, std::int64_t songId);
    // Returns once the play start under way, if any, has given its song to the player or failed.
    static void awaitPlayStart(MainWindow *window);
    // The record of the list's first row.
    static ItemData listedSong(MainWindow *window);
    // Whether btn_play shows the image of this resource.
    static bool showsGlyph(MainWindow *window, const char *resource);

    // The manager of the newest edit's suggestion request (each edit makes a new one).
    static QNetworkAccessManager *suggestionManager(MainWindow *window);

    template<typename T>
    static T *widget(MainWindow *window, const char *name)
    {
        return window->findChild<T *>(QLatin1String(name));
    }

private:
    void start(int stallTimeoutMs);

    WorkDir m_dir;
    std::unique_ptr<standin::StandInServer> m_server;
};
