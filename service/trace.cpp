// SPDX-License-Identifier: MIT
#include "service/trace.h"

#include <cstring>

Q_LOGGING_CATEGORY(quavelTrace, "quavel.trace", QtWarningMsg)

namespace {
QtMessageHandler nextHandler = nullptr;

void printBareTrace(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && std::strcmp(context.category, quavelTrace().categoryName()) == 0) {
        // The default category is the one Qt prints without a prefix.
        const QMessageLogContext bare(context.file, context.line, context.function, "default");
        nextHandler(type, bare, message);
        return;
    }
    nextHandler(type, context, message);
}
} // namespace

void setUpTrace(bool verbose)
{
    if (!nextHandler)
        nextHandler = qInstallMessageHandler(printBareTrace);
    if (verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("quavel.trace.debug=true"));
}
