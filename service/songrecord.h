// SPDX-License-Identifier: MIT
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

// One song as the list holds it; a copy rides in each row under SongRole.
struct ItemData
{
    QString name;
    QString id;
    QString artists;
    QString album;
    QString mediaUrl;
    QString duration;
    QString pageUrl;
};

Q_DECLARE_METATYPE(ItemData)

// A song as a reply lists it. The record's artists text has lost where one name ends and the
// next begins; a saved song's tag names each artist on its own.
struct ListedSong
{
    ItemData record;
    QStringList artistNames;
};

// A QVariant that holds no ItemData reads back as a record of empty texts.
inline ItemData itemDataFromVariant(const QVariant &value)
{
    return value.value<ItemData>();
}
