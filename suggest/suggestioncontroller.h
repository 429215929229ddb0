// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkReply;

// The suggestions while the search line is typed in: each edit asks for the first titles of its
// text, and only the newest edit's answer is told.
class SuggestionController : public QObject
{
    Q_OBJECT

public:
    explicit SuggestionController(QObject *parent = nullptr);

    // The line now holds text.
    void textEdited(const QString &text);

signals:
    // The titles to offer; empty: none.
    void suggestionsChanged(const QStringList &names);

private:
    void take(QNetworkReply *reply);
    // Releases the manager of the edit before, with its request still running on it.
    void replaceManager(QNetworkAccessManager *manager);

    QNetworkAccessManager *m_manager = nullptr;
};
