// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "app/trace.h"

#include <QAbstractButton>
#include <QSortFilterProxyModel>

namespace {
// The source buttons filter the list through one proxy model: each passes a text, and rows whose
// filter data contains it stay.
void setSourceFilter(QSortFilterProxyModel *proxy, const QString &source)
{
    if (proxy)
        proxy->setFilterFixedString(source);
}
} // namespace

void MainWindow::on_allBtn_clicked()
{
    // An empty pattern matches every row, which lifts the filter.
    setSourceFilter(m_proxyModel, QString());
}

void MainWindow::on_redBtn_clicked()
{
    // The number is a SourceRole value as text, here 0.
    setSourceFilter(m_proxyModel, QString::number(0));
}

void MainWindow::on_blueBtn_clicked()
{
    setSourceFilter(m_proxyModel, QString::number(1));
}

void MainWindow::on_yellowBtn_clicked()
{
    setSourceFilter(m_proxyModel, QString::number(2));
}

void MainWindow::onButtonClicked(QAbstractButton *button)
{
    qCDebug(quavelTrace) << button->text();
}
