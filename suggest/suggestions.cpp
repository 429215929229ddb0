// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "app/mainwindowui.h"
#include "service/answerbody.h"
#include "service/serviceaddress.h"
#include "service/songjson.h"
#include "service/wholebody.h"
#include "suggest/searchrequest.h"

#include <QDebug>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringListModel>

void MainWindow::on_lineEdit_textEdited(QString)
{
    const SearchRequest request(ui->lineEdit->text(), 1, 4, 0);
    qDebug() << "lineEdit.0" << request.url();
    // The answer to an earlier edit goes with the old manager and can never overwrite this one.
    replaceManager(new QNetworkAccessManager(this));
    // Named, so a test finds the request of the newest edit without knowing the window's children.
    m_manager->setObjectName(QStringLiteral("suggestionManager"));
    connect(m_manager, SIGNAL(finished(QNetworkReply*)), this, SLOT(on_textChange(QNetworkReply*)));
    collectAnswer(m_manager->get(answerRequest(request.url())));
}

void MainWindow::replaceManager(QNetworkAccessManager *manager)
{
    delete m_manager;
    m_manager = manager;
}

void MainWindow::on_textChange(QNetworkReply *reply)
{
    reply->deleteLater();
    const std::optional<QByteArray> answer = answerBody(reply);
    // A failed, timed-out or cut-off answer, or one that does not decode, keeps the suggestions
    // shown so far.
    if (reply->error() != QNetworkReply::NoError || !answer || !receivedWholeBody(reply, answer->size())) {
        qDebug() << "handle errors here";
        qDebug() << reply->errorString();
        return;
    }
    m_json = jsonObjectFromText(*answer);
    const QStringList names = suggestionNames(m_json);
    for (const QString &name : names)
        qDebug() << name;
    m_suggestionModel->setStringList(names);
}
