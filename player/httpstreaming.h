// SPDX-License-Identifier: MIT
#pragma once

// GStreamer's HTTP source reads through whichever libsoup the process has loaded already, else
// libsoup 3. With Debian 12's libsoup 3, a song restarted after it had played to its end now and
// then crashed the process inside libsoup as a stream was closed (about one restart in a hundred
// under load; none in six hundred with libsoup 2.4). So libsoup 2.4, when installed, is loaded
// before the first stream, unless libsoup 3 is loaded already: the two cannot share a process.
void preferLibsoup2ForStreaming();
