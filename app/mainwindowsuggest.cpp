// SPDX-License-Identifier: MIT
// The window's side of suggestions: what the controller offers goes to the completer.
#include "app/mainwindow.h"

#include "app/mainwindowui.h"
#include "suggest/suggestioncontroller.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QStringListModel>

void MainWindow::connectSuggestions()
{
    // The completer fills the line first, over its own connection made with the popup. Return
    // on a suggestion reaches the line's returnPressed by itself, so only the mouse is taken here.
    connect(m_completer->popup(), &QAbstractItemView::clicked, this, [this] { on_setRedBtn_clicked(); });
    connect(m_suggestions, &SuggestionController::suggestionsChanged, this, [this](const QStringList &names) {
        m_suggestionModel->setStringList(names);
        // An open popup would stay as an empty box.
        if (names.isEmpty())
            m_completer->popup()->hide();
    });
}

void MainWindow::on_lineEdit_textEdited(QString)
{
    m_suggestions->textEdited(ui->lineEdit->text());
}
