// SPDX-License-Identifier: MIT
#pragma once

class QString;

// Whether an address that came from outside (a redirect's "Location", the link proxy's "url")
// may be fetched or handed to the media back end. Only web addresses with a host qualify: the
// HTTP client also answers file:, qrc: and data: addresses, and the back end would open local
// files and "gst-pipeline:" descriptions, which an answer from outside must never choose.
bool isWebAddress(const QString &address);
