// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>

class QNetworkReply;

// How a nested wait on a reply ended.
enum class WaitEnd {
    Answered,  // the reply finished, with or without an error: read it
    Abandoned, // the wait ended without an answer (the reply went first, or the application
               // is quitting): act on nothing, send nothing more
};

// The reply a nested wait ended with. It owns the reply from the moment the wait starts and
// releases it with deleteLater when it goes, so the caller reads the reply through it and
// never deletes it; a reply its manager deleted meanwhile is simply gone.
class WaitedReply
{
public:
    WaitedReply(const QPointer<QNetworkReply> &reply, WaitEnd end);
    ~WaitedReply();
    WaitedReply(WaitedReply &&other) noexcept;
    WaitedReply(const WaitedReply &) = delete;
    WaitedReply &operator=(const WaitedReply &) = delete;
    WaitedReply &operator=(WaitedReply &&) = delete;

    WaitEnd end() const;
    bool answered() const;
    // Null once the reply has gone; only an answered reply is worth reading.
    QNetworkReply *reply() const;

private:
    QPointer<QNetworkReply> m_reply;
    WaitEnd m_end;
};

// Waits for reply in a nested event loop, without a time limit of its own (the request's
// transfer time-out ends a stalled one). Closing the window quits the application, which ends
// the wait before the answer: abandoned.
//
// Re-entrancy: the loop handles every event while it waits, so the window stays usable and
// any slot can run inside the wait, the caller's own included. A caller whose state a second
// call would disturb refuses re-entry for the length of the wait; nothing here guards it.
WaitedReply waitForReply(QNetworkReply *reply);
