// SPDX-License-Identifier: MIT
#pragma once

class QCoreApplication;
class QTranslator;

// Qt's own texts in Simplified Chinese, as every text of the window is: the folder chooser's
// labels and buttons, the editing menu of the search line, Qt's network error texts. Reads
// qtbase_zh_CN.qm from Qt's translations folder (Debian's qttranslations5-l10n); the translator
// belongs to the application. Without the file nothing is installed: nullptr.
QTranslator *installQtChinese(QCoreApplication *app);
