// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QString>

#include <initializer_list>

// One image of an icon, for the mode and state it serves (at its own size).
struct IconFile
{
    QString fileName;
    QIcon::Mode mode;
    QIcon::State state;
};

// An icon whose files are decoded when it is first drawn, not when it is made: Qt's own engine
// reads each image in QIcon::addFile, known size or not, so a form of large glyphs would pay
// for every state of every button before its first frame, shown or not. The files of one mode
// and state are read when a request first needs them; which file answers a request is Qt's
// own choice, made by a QIcon holding the files read so far.
QIcon deferredIcon(std::initializer_list<IconFile> files);
