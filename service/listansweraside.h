// SPDX-License-Identifier: MIT
#pragma once

#include "service/listanswer.h"

#include <functional>

class QObject;

// Reads a finished reply's list and hands the answer to take on the context's thread. A large
// answer is read on worker threads, so that the parse of a 10,000-song answer does not hold the
// window, and split among them; once the context is gone its answer is dropped unseen: deleting
// the context cancels the delivery. A small one is read here and now, before this returns.
void readListAnswerAside(QObject *context, ReplyEnd end, ListKind kind,
                         std::function<void(const ListAnswer &answer)> take);
