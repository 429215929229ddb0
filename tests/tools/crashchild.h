// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// The crash test's child: the real window in the working directory, with the host settings of
// ./service.ini, driven through the plan of the seed as a user would. It says on standard output
// what it does, one line at a time and flushed, so that what it said before a kill is known:
//   up                           the window is shown
//   config <TAB> TEXT            the chooser is about to answer this folder (TEXT as config.ini gets it)
//   batch <TAB> HQ <TAB> FOLDER  a batch in this quality (0 or 1) into FOLDER is about to be started,
//   song <TAB> ID <TAB> NAME <TAB> ARTISTS <TAB> NAMES    with these songs (NAMES: the artists
//                                apart, joined by NameSeparator)
//   quit / idle / done           the window closed itself / all batches ended / the completing run ended
// complete: start each batch once the one before has ended, without pauses, the folder choice
// or the quit, and end the process when all have ended.
int runCrashChild(bool complete, quint32 seed);

constexpr char16_t NameSeparator = 0x1f;
