// SPDX-License-Identifier: MIT
#include "suggest/suggestioncontroller.h"

#include "service/answerbody.h"
#include "service/serviceaddress.h"
#include "service/songjson.h"
#include "service/trace.h"
#include "service/wholebody.h"
#include "songlist/searchrouting.h"
#include "suggest/searchrequest.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

SuggestionController::SuggestionController(QObject *parent)
    : QObject(parent)
{
}

void SuggestionController::textEdited(const QString &text)
{
    // A pasted playlist link is imported, not completed: titles like it would mean nothing.
    if (playlistIdFromText(text)) {
        replaceManager(nullptr);
        emit suggestionsChanged({});
        return;
    }
    const SearchRequest request(text, 1, 4, 0);
    qCDebug(quavelTrace) << "lineEdit.0" << request.url();
    // The answer to an earlier edit goes with the old manager and can never overwrite this one.
    replaceManager(new QNetworkAccessManager(this));
    // Named, so a test finds the request of the newest edit without knowing the window's children.
    m_manager->setObjectName(QStringLiteral("suggestionManager"));
    connect(m_manager, &QNetworkAccessManager::finished, this, &SuggestionController::take);
    collectAnswer(m_manager->get(answerRequest(request.url())));
}

void SuggestionController::replaceManager(QNetworkAccessManager *manager)
{
    delete m_manager;
    m_manager = manager;
}

void SuggestionController::take(QNetworkReply *reply)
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
    const QStringList names = suggestionNames(jsonObjectFromText(*answer));
    for (const QString &name : names)
        qCDebug(quavelTrace) << name;
    emit suggestionsChanged(names);
}
