// SPDX-License-Identifier: MIT
#pragma once

#include "service/listanswer.h"

#include <functional>

class QObject;

// Reads a finished reply's list on a worker thread, so that the parse of a 10,000-song answer
// does not hold the window, and hands the answer to take on the context's thread. Once the
// context is gone the answer is dropped unseen: deleting the context cancels the delivery.
void readListAnswerAside(QObject *context, ReplyEnd end, ListKind kind,
                         std::function<void(const ListAnswer &answer)> take);
