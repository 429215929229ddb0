// SPDX-License-Identifier: MIT
#pragma once

#include "service/answerlimit.h"

#include <QByteArray>

#include <optional>

class QNetworkReply;

// Takes in the body of reply (made from answerRequest) as it arrives, decoded and bounded;
// aborts the reply once it announces or brings more than maxBytes, or inflates past
// MaxInflatedAnswerBytes.
void collectAnswer(QNetworkReply *reply, qint64 maxBytes = MaxAnswerBytes);
// The decoded body of a finished reply that collectAnswer watched; none when it was cut off at
// the bound, could not be decoded or ended inside its compressed stream.
std::optional<QByteArray> answerBody(QNetworkReply *reply);
// Whether collectAnswer() cut the reply off at its bound: its error then says "cancelled", not why.
bool answerCutOff(QNetworkReply *reply);
