// SPDX-License-Identifier: MIT
#pragma once

class QString;

// Whether a "Location" the service answered may be handed to the media back end.
// Only web addresses qualify: the back end would also open local files, resources
// and "gst-pipeline:" descriptions, which an answer from outside must never choose.
bool isStreamableAddress(const QString &location);
