// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The crash test's child: the real window in the working directory, with the host settings of
// ./service.ini, driven through the plan of the seed as a user would. It says on standard output
// what it does, one line at a time and flushed, so that what it said before a kill is known:
//   up                           the window is shown
//   config <TAB> TEXT            the chooser is about to answer this folder (TEXT as config.ini gets it)
//   batch <TAB> HQ <TAB> FOLDER  a batch in this quality (0 or 1) into FOLDER is about to be started,
//   song <TAB> ID <TAB> NAME <TAB> ARTISTS <TAB> NAMES    with these songs (NAMES: the artists
//                                apart, joined by NameSeparator; the three percent-encoded)
//   asked                        the batch's songs are in the queue, and so in its journal
//   cancel <TAB> ID / cancelled <TAB> ID    the song is about to be cancelled / is out of the queue
//   quit / idle / done           the window closed itself / all batches ended / the completing run ended
// complete: the window continues the killed run's queue by itself; once it has ended, each batch
// is asked for again with only its songs listed in the file askedPath ("ID<TAB>HQ" lines: those
// the kill kept out of the journal), without pauses, the folder choice, the cancel or the quit,
// and the process ends when all have ended.
int runCrashChild(bool complete, quint32 seed, const QString &askedPath = QString());

constexpr char16_t NameSeparator = 0x1f;
