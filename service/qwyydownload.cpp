// SPDX-License-Identifier: MIT
#include "service/qwyydownload.h"

QWyyDownload::QWyyDownload(const QString &, int, int)
{
}

const QList<ItemData> &QWyyDownload::results() const
{
    return m_results;
}
