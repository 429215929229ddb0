// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "app/mainwindowui.h"
#include "app/trace.h"
#include "service/answerlimit.h"
#include "service/serviceaddress.h"
#include "service/songjson.h"
#include "service/wholebody.h"
#include "suggest/searchrequest.h"

#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringListModel>

void MainWindow::on_lineEdit_textEdited(QString)
{
    const SearchRequest request(ui->lineEdit->text(), 1, 4, 0);
    qCDebug(quavelTrace) << "lineEdit.0" << request.url();
    // The answer to an earlier edit goes with the old manager and can never overwrite this one.
    replaceManager(new QNetworkAccessManager(this));
    // Named, so a test finds the request of the newest edit without knowing the window's children.
    m_manager->setObjectName(QStringLiteral("suggestionManager"));
    connect(m_manager, SIGNAL(finished(QNetworkReply*)), this, SLOT(on_textChange(QNetworkReply*)));
    limitAnswerSize(m_manager->get(plainRequest(request.url())));
}

void MainWindow::replaceManager(QNetworkAccessManager *manager)
{
    delete m_manager;
    m_manager = manager;
}

void MainWindow::on_textChange(QNetworkReply *reply)
{
    reply->deleteLater();
    const QByteArray body = reply->readAll();
    // A failed, timed-out or cut-off answer keeps the suggestions shown so far.
    if (reply->error() != QNetworkReply::NoError || !receivedWholeBody(reply, body.size())) {
        qCDebug(quavelTrace) << "handle errors here";
        qCDebug(quavelTrace) << reply->errorString();
        return;
    }
    m_json = jsonObjectFromText(body);
    const QStringList names = suggestionNames(m_json);
    for (const QString &name : names)
        qCDebug(quavelTrace) << name;
    m_suggestionModel->setStringList(names);
}
