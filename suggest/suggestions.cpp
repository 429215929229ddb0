// SPDX-License-Identifier: MIT
#include "app/mainwindow.h"

#include "app/mainwindowui.h"
#include "app/trace.h"
#include "service/answerbody.h"
#include "service/serviceaddress.h"
#include "service/songjson.h"
#include "service/wholebody.h"
#include "songlist/searchrouting.h"
#include "suggest/searchrequest.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringListModel>

void MainWindow::connectSuggestionClicks()
{
    // The completer fills the line first, over its own connection made with the popup. Return
    // on a suggestion reaches the line's returnPressed by itself, so only the mouse is taken here.
    connect(m_completer->popup(), &QAbstractItemView::clicked, this, [this] { on_setRedBtn_clicked(); });
}

void MainWindow::on_lineEdit_textEdited(QString)
{
    // A pasted playlist link is imported, not completed: titles like it would mean nothing.
    if (playlistIdFromText(ui->lineEdit->text())) {
        replaceManager(nullptr);
        m_suggestionModel->setStringList({});
        return;
    }
    const SearchRequest request(ui->lineEdit->text(), 1, 4, 0);
    qCDebug(quavelTrace) << "lineEdit.0" << request.url();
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
        qCDebug(quavelTrace) << "handle errors here";
        qCDebug(quavelTrace) << reply->errorString();
        return;
    }
    m_json = jsonObjectFromText(*answer);
    const QStringList names = suggestionNames(m_json);
    for (const QString &name : names)
        qCDebug(quavelTrace) << name;
    m_suggestionModel->setStringList(names);
    // An open popup would stay as an empty box.
    if (names.isEmpty())
        m_completer->popup()->hide();
}
