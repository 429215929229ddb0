// SPDX-License-Identifier: MIT
#pragma once

#include "player/playorder.h"
#include "service/songrecord.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QMediaPlayer;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class SongExtras;
struct SavedExtras;

// The list as shown, in its order, as playback reads it: how many songs, and the one at a row.
struct PlaybackList
{
    std::function<int()> count;
    std::function<ListedSong(int row)> songAt;
};

// The player: the QMediaPlayer, the song that plays (known by its id, so a list replaced under
// it does not lose it), the play order with its rule for rows that cannot play, the volume and
// the position. It knows no widget: what the button, the time labels, the sliders, the playing
// row and the line under the list should show comes out as signals.
class PlaybackController : public QObject
{
    Q_OBJECT

public:
    // Hands found a file of the download folder that holds the song, empty when none, now or
    // once the folder has been read.
    using SavedFileLookup = std::function<void(const QString &songId, std::function<void(const QString &file)> found)>;
    PlaybackController(PlaybackList list, SavedFileLookup savedFile, int volume, QObject *parent = nullptr);

    // The QMediaPlayer, made at the first call; the window makes it after its first frame.
    QMediaPlayer *ensurePlayer();
    QMediaPlayer *player() const { return m_player; }

    // Plays the list's row, as a double-click asks; a start still waiting for its link or for
    // the song before to load gives way to it.
    void playRow(int row);
    // Pauses a playing song, plays a paused one, starts a stopped one over.
    void togglePlay();
    // The play button: with no song loaded and none on its way, plays startRow (rowToStart) as a
    // double-click does, and does nothing for none; else as togglePlay.
    void pressPlay(std::optional<int> startRow);
    void stop();
    // Every seek, from the slider, its groove, its keys or the desktop, lands here.
    void seekTo(qint64 positionMs);
    // A drag of the position slider (0..99).
    void seekToSlider(int sliderValue);
    void setVolume(int volume);
    int volume() const { return m_volume; }

    // A start waits for its link, or for the song before to load.
    bool isStarting() const { return m_starting; }
    bool songLoaded() const;
    const ItemData &playingSong() const { return m_playingSong; }
    const QStringList &playingArtists() const { return m_playingArtists; }
    // The playing song's cover file and plain lyrics, each empty until known (extrasChanged).
    // They are asked for from the next song start on once something shows them (the desktop's
    // media controls); until then a song start asks the service for nothing beside the song.
    void showExtras() { m_extrasShown = true; }
    QString playingCoverFile() const;
    QString playingLyrics() const;
    // Reads what a saved song's file carries (cover, lyrics), off the GUI thread; the window sets
    // it, as reading tags is the download side's. Without one a saved song shows neither.
    void setSavedExtrasReader(std::function<SavedExtras(const QString &file)> reader);
    // The row of the list that plays; -1 when the playing song is not in it.
    int playingListRow() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    void goNext();
    void goPrevious();
    LoopStatus loopStatus() const { return m_loopStatus; }
    void setLoopStatus(LoopStatus loop);
    bool shuffle() const { return m_shuffle; }
    void setShuffle(bool shuffle);
    // The list changed its rows, or was replaced.
    void listChanged();

signals:
    void playerMade(QMediaPlayer *player);
    // A song was given to the player; row is its row in the list, -1 when it is not there.
    // stepped: playback moved on to it by itself or by Next and Previous, not by a click.
    void songStarted(const ItemData &song, const QStringList &artistNames, int row, bool stepped);
    // What the play button offers: true while a song plays (pause), false otherwise.
    void playingChanged(bool playing);
    // The position tick, and the song that played to its end.
    void positionChanged(qint64 positionMs, qint64 durationMs);
    void songEnded(qint64 durationMs);
    // A stop asked for: the position slider goes back to its start.
    void stopped();
    void volumeChanged(int volume);
    void extrasChanged();
    void seeked(qint64 positionMs);
    // The play order or the list changed, so where Next goes may have too.
    void orderChanged();
    // The line under the list.
    void lineChanged(const QString &text);

private:
    enum class RowStart { Started, CannotPlay };
    struct Start
    {
        int token = 0;
        int row = -1;
        ListedSong song;
        bool stepping = false;
        PlayStep move = PlayStep::Next;
    };

    void beginStart(int row, bool stepping, PlayStep move);
    // The song's play link through the media redirect, for a song the folder does not hold.
    void startFromService(const Start &start);
    void takeRedirect(QNetworkReply *head, const Start &start);
    // New media waits until the song before has loaded or failed.
    void startWhenSettled(const Start &start, const QUrl &address);
    void startMedia(const Start &start, const QUrl &address);
    // A row that cannot play: a step skips it and goes on, a click ends there.
    void startFailed(const Start &start);
    void stepOn(int current, PlayStep move);
    void stepPlaybackLater(PlayStep step);
    void stepPlayback(PlayStep step);
    // The end of the list, or too many rows that cannot play: what was heard last stays shown.
    void stopAtEnd();
    void togglePlayNow();
    // Runs then once the player's song is no longer loading, at most LoadingWaitLimitMs from now;
    // a later call replaces the wait, and what it would have run is dropped.
    void whenSettled(std::function<void(bool timedOut)> then);
    void onMediaStatus(int status);
    void onSongCannotPlay();
    void tick();

    PlaybackList m_list;
    SavedFileLookup m_savedFile;
    QMediaPlayer *m_player = nullptr;
    QTimer *m_positionTimer = nullptr;
    QNetworkAccessManager *network();
    QNetworkAccessManager *m_network = nullptr;
    SongExtras *extras();
    SongExtras *m_extras = nullptr;
    bool m_extrasShown = false;
    // Looks again at a song given to the back end: running while the controller wants it to
    // play, stopped by any stop, pause or new start the controller gives.
    QTimer *m_startCheck = nullptr;
    int m_startRetries = 0;
    int m_startLooks = 0;
    void checkStart();
    // Counts the starts asked for; an answer or a wait for an older one is dropped.
    int m_startToken = 0;
    bool m_starting = false; // the start of m_startToken waits for its link or for a song loading
    QObject *m_settleWait = nullptr;
    int m_volume = 50;
    bool m_playing = false;
    ItemData m_playingSong;
    QStringList m_playingArtists;
    int m_playingRowHint = -1;    // the row it was started from, while the list keeps it there
    bool m_startedByStep = false; // the playing song was started by the play order, not by a click
    bool m_songSounded = false;   // its position has moved
    PlayStep m_lastStep = PlayStep::SongEnded;
    QUrl m_failedMedia; // the song whose failure was handled
    int m_rowsSkippedInARow = 0;
    LoopStatus m_loopStatus = LoopStatus::None;
    bool m_shuffle = false;
};
