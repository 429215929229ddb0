// SPDX-License-Identifier: MIT
// The suggestion reader: any bytes, one title per song of the reply.
#include "fuzzcheck.h"
#include "service/songjson.h"

#include <QJsonArray>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonObject reply = jsonObjectFromText(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    FUZZ_CHECK(suggestionNames(reply).size() == resultArray(reply, QStringLiteral("songs")).size());
    return 0;
}
