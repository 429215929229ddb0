// SPDX-License-Identifier: MIT
#pragma once

#include "download/songidentity.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Titles and artist names come from the service: they must never pick the folder a file
// goes to. Path separators, characters common file systems reject, control characters
// and a leading run of dots each become "_".
QString safeFileName(const QString &name);

// The longest start of text whose UTF-8 takes at most maxBytes, cut between whole characters
// (never inside a UTF-8 sequence, a surrogate pair or a character with its combining marks).
// Only a first character longer than maxBytes is cut inside, between its code points.
QString utf8Prefix(const QString &text, int maxBytes);

// The artists part of a song's file name: the names joined by "," with nothing else between them,
// so that a song gets one name whichever list it was chosen from.
QString fileArtistsText(const QStringList &artistNames);

// artists + "-  " + name + extension, or + "(HD)" + extension in high quality, made safe. A
// name part too long for one file name is shortened, so that the name with any suffix a song
// file may get ("(HD)", " (id)", the extension, ".part") fits in 255 bytes of UTF-8.
QString songFileName(const QString &artists, const QString &name, bool highQuality,
                     const QString &extension = QStringLiteral(".mp3"));
// The name a song takes when an earlier song of its batch already writes the file of its
// songFileName: " (id)" follows the (shortened) title.
QString collidingSongFileName(const QString &artists, const QString &name, const QString &id, bool highQuality,
                              const QString &extension = QStringLiteral(".mp3"));

// Where the songs go until a folder is chosen: Miusc in the working directory.
QString defaultDownloadFolder();

// One spelling of a file whatever the folder's: the default "./Miusc/" and the chooser's
// absolute path of the same folder meet.
QString savedFileKey(const QString &path);

// Gives the partial file of from, with its state, the name of the partial file of to, replacing
// one there.
bool movePartialFile(const QString &from, const QString &to);

// A transfer is written beside its target and takes the target's name only when complete,
// so a failed or cancelled one never leaves or mixes into a file under the song's name.
QString partialFilePath(const QString &target);
// The lyrics beside a saved song, of its name: "A-  title.mp3" has "A-  title.lrc".
QString lyricsFilePath(const QString &songPath);
// Makes the folder and a partial file that holds head only; false when that cannot be done
// (every write, the flush and the close checked).
bool beginPartialFile(const QString &target, const QByteArray &head = QByteArray());
// Reopens the partial file, appends, closes it again. False when any of it failed (a full disk
// shows only when the bytes are flushed).
bool appendToPartialFile(const QString &target, const QByteArray &bytes);
// What a partial file is of, kept beside it in NAME.meta: a name says nothing of the song
// (two songs of one title by one band share it), and a song's bytes may change on the service
// between two runs. Written before the partial file holds any audio, and again only while it
// holds none, so a run killed at any moment leaves a state that tells its partial file's bytes.
struct PartialState
{
    QString songId;
    bool highQuality = false;
    qint64 room = 0;        // bytes of tag room in front of the audio: 0 with tags off, or once the audio gave it up
    QByteArray validator;   // the answer's ETag, else its Last-Modified; empty when it sent neither
    qint64 audioTotal = -1; // the whole audio size that answer announced, -1 when it told none
};
QString partialStatePath(const QString &target);
// Replaces the state in one write; false when it could not be stored.
bool writePartialState(const QString &target, const PartialState &state);
// The state beside the partial file; false when there is none or it cannot be read.
bool readPartialState(const QString &target, PartialState *state);

// The validator a resumed request may send as If-Range: a strong ETag, else Last-Modified (a weak
// ETag may not stand in If-Range); empty when the answer gave neither.
QByteArray rangeValidator(const QByteArray &etag, const QByteArray &lastModified);

// What an earlier run left of a song to continue: the audio bytes behind the room, and what the
// answer they came from said of the song.
struct HeldPartial
{
    qint64 audio = -1; // -1: nothing of this song to continue
    QByteArray validator;
    qint64 audioTotal = -1;
    bool roomless = false; // the audio stands from the first byte: it took no room, or gave it up
};
// The partial file of target, when its state names this song in this quality and it begins with
// head (the room for the tag, empty when tags are off), as this run would have made it, or with
// the audio itself when the state says that the room went (audio that takes no tag). A run
// killed between tagging the whole song and the rename left the room filled: a tag of ours that
// names the song (read by readIdentity from the partial file) counts as the room, also when a tag
// of the service's own merged into it made it larger.
HeldPartial heldPartialAudio(const QString &target, const QByteArray &head, const SongIdentity &song,
                             const SongIdentityReader &readIdentity);
// Cuts the partial file to size bytes.
bool cutPartialFile(const QString &target, qint64 size);
// Renames the partial file over the target in one step, synced to the disk (renameSynced); an
// older file of that name stays whole when that fails.
bool completePartialFile(const QString &target);
// Removes the partial file and its state.
void discardPartialFile(const QString &target);
// Removes the state alone, once its partial file became the song or went.
void discardPartialState(const QString &target);

// The failure log line: the title in the local 8-bit encoding, glued to the fixed text.
QByteArray failureLogLine(const QString &name);
// Appends the line to "log.txt" in the folder, making the folder first.
bool appendFailureLog(const QString &folder, const QString &name);
