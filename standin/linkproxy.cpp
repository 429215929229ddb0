// SPDX-License-Identifier: MIT
// The link proxy: POST /api.php with a form that names a song, answered with its
// high-quality address.
#include "serverimpl.h"

namespace standin {

// Parses the body as a form itself, whatever content type the request declares. It returns true
// when the form asks for a url from the expected source and the id is a number.
bool proxySongId(const Request &req, std::int64_t *id)
{
    httplib::Params form;
    httplib::detail::parse_query_text(req.body, form);
    auto value = [&form](const char *key) {
        const auto it = form.find(key);
        // A missing field reads as empty text and so fails the comparisons below like a wrong
        // value.
        return it == form.end() ? std::string() : it->second;
    };
    return value("types") == "url" && value("source") == "netease" && parseInt(value("id"), id);
}

void StandInServer::Impl::handleProxy(const Request &req, Response &res, FaultChoice f)
{
    std::int64_t id = 0;
    // Checked before the fault is looked at, so a malformed form gets this answer whichever fault
    // was chosen. The 400 is in the body; no HTTP status is set here.
    if (!proxySongId(req, &id)) {
        res.set_content("{\"error\":\"bad request\",\"code\":400}", JsonType);
        return;
    }
    const std::string url = scheme() + serviceHost() + "/audio/hq/" + std::to_string(id) + ".mp3";
    const std::size_t size = audioSize(id, true);
    // A size of 0 means there is no high-quality audio to offer, and the answer then has an empty
    // url.
    const std::string answer = size == 0 ? "{\"url\":\"\"}"
        : "{\"url\":\"" + url + "\",\"size\":" + std::to_string(size) + ",\"br\":128000}";
    // The cases that change the answer itself pass an empty fault to send(), which then has
    // nothing more to apply. Other faults concern the way it is sent, and go to send() with the
    // normal answer.
    switch (f.fault) {
    case Fault::Mistyped:
        send(res, "{\"url\":12345,\"size\":\"big\"}", JsonType, {});
        return;
    case Fault::NoUrl:
        send(res, "{\"size\":" + std::to_string(size) + ",\"br\":128000}", JsonType, {});
        return;
    case Fault::FileLocation:
        send(res, "{\"url\":\"file:///etc/passwd\",\"size\":100}", JsonType, {});
        return;
    case Fault::PipelineLocation:
        send(res, "{\"url\":\"gst-pipeline:audiotestsrc ! autoaudiosink\",\"size\":100}", JsonType, {});
        return;
    case Fault::Gzip:
        send(res, answer, JsonCompressibleType, {});
        return;
    default:
        send(res, answer, JsonType, f);
        return;
    }
}

} // namespace standin
