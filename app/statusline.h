// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

// Who told the line under the list what it says.
enum class LineTopic {
    Search,           // what a search or a playlist import came to
    Playback,         // a song that cannot play, or the line cleared as one starts
    Download,         // a download's address, a playlist file, a queue continued or paused
    DownloadFailures, // the count of a batch's failures, its tool tip naming the failure logs
    Folder,           // the download folder setting
    Desktop,          // a folder or page the desktop had nothing to open with
};

// The line under the list. Search, playback, downloads and the folder setting all write to it,
// and only through here: each text comes with its own tool tip (none when empty), so that an
// explanation never outlives its text, and who showed a text can take it back without clearing
// what another one said since.
class StatusLine : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void show(LineTopic topic, const QString &text, const QString &toolTip = QString());
    // Clears the line if it still shows text from topic.
    void withdraw(LineTopic topic, const QString &text);
    // Clears the line if it still shows anything from topic.
    void withdrawTopic(LineTopic topic);

    const QString &text() const { return m_text; }
    const QString &toolTip() const { return m_toolTip; }

signals:
    void changed(const QString &text, const QString &toolTip);

private:
    void clear();

    QString m_text;
    QString m_toolTip;
    LineTopic m_topic = LineTopic::Search;
    // Nothing was shown yet, or the last text was withdrawn.
    bool m_empty = true;
};
