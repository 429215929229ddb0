// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

class QApplication;

// The application object as main() makes it: the high-DPI settings, which Qt reads only before
// it exists, then the names the desktop knows the program by. argc must outlive it.
std::unique_ptr<QApplication> makeApplication(int &argc, char **argv);
