// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

// The program's trace lines, one per event. Off by default, so a terminal or a desktop's journal
// gets only warnings; QT_LOGGING_RULES="quavel.trace.debug=true" or --verbose turns them on.
Q_DECLARE_LOGGING_CATEGORY(quavelTrace)

// Prints trace lines bare, without Qt's "quavel.trace: " prefix, through the message handler in
// place (Qt's own, or a test's). verbose turns them on, as --verbose asks; rules in
// QT_LOGGING_RULES still take precedence.
void setUpTrace(bool verbose);
