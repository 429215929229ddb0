// SPDX-License-Identifier: MIT
#include "download/transferverdict.h"

#include "download/attemptplan.h"
#include "service/wholebody.h"

// Judges a finished download in two steps: transferFacts copies what the reply and the partial
// file say into a plain struct, and transferVerdict decides from those values alone. Its tests run
// in order, from errors and non-2xx statuses through unusable content to missing bytes, so a later
// test can rely on the earlier ones having passed.
TransferFacts transferFacts(const QNetworkReply *reply, qint64 written, qint64 heldAudio, qint64 audioTotal)
{
    TransferFacts facts;
    facts.error = reply->error();
    // A reply without an HTTP status gives an invalid QVariant, which toInt turns into 0, so it
    // falls outside the 2xx range.
    facts.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    facts.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    facts.announcedLength = announcedLength(reply);
    facts.encoded = isEncodedBody(reply);
    facts.written = written;
    facts.heldAudio = heldAudio;
    facts.audioTotal = audioTotal;
    return facts;
}

TransferVerdict transferVerdict(const TransferFacts &facts)
{
    if (facts.error != QNetworkReply::NoError || facts.status < 200 || facts.status >= 300)
        return isTransientFailure(facts.error, facts.status) ? TransferVerdict::Transient : TransferVerdict::Failed;
    // Tested before the lengths, since an HTML page can arrive whole; the prefix match also
    // catches "text/html; charset=utf-8".
    if (facts.contentType.startsWith(QLatin1String("text/html"), Qt::CaseInsensitive) || facts.heldAudio <= 0)
        return TransferVerdict::Failed;
    // Closed before the announced end: the next attempt goes on from what is held.
    if (!isWholeBody(facts.announcedLength, facts.encoded, facts.written)
        || (facts.audioTotal >= 0 && facts.heldAudio != facts.audioTotal))
        return TransferVerdict::Transient;
    // Reached by a resumed song too: with 600 bytes held from before and 400 written now,
    // heldAudio 1000 matches an audioTotal of 1000.
    return TransferVerdict::Complete;
}
