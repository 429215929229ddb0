// SPDX-License-Identifier: MIT
#pragma once

class FormAnchors;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QMainWindow;
class QPushButton;
class QSlider;
class QSplitter;
class QString;
class QWidget;

// The main window's form: fixed positions for its first size, no layouts; a larger window
// moves the widgets by their anchors. Owns nothing; every widget belongs to its parent widget.
class MainWindowUi
{
public:
    QWidget *centralWidget = nullptr;
    QPushButton *redBtn = nullptr;
    QPushButton *blueBtn = nullptr;
    QPushButton *yellowBtn = nullptr;
    QPushButton *allBtn = nullptr;
    QPushButton *setRedBtn = nullptr;
    QLineEdit *lineEdit = nullptr;
    QPushButton *pushButton = nullptr;
    QPushButton *btn_downloadOpen = nullptr;
    QPushButton *btn_play = nullptr;
    QSplitter *splitter = nullptr;
    QListView *listView = nullptr;
    QLabel *label_errorTip = nullptr;
    QLabel *label_current = nullptr;
    QLabel *label_total = nullptr;
    QSlider *Slider = nullptr;
    QSlider *verticalSlider = nullptr;
    QCheckBox *checkBox = nullptr;
    QLabel *currentPlayName = nullptr;
    QPushButton *downloadPath = nullptr;
    FormAnchors *anchors = nullptr;

    void setupUi(QMainWindow *window);
    void retranslateUi(QMainWindow *window);
    // Once the window's final style sheet is in force: the two folder buttons keep their
    // geometry and take the largest font size at which their whole text fits.
    void fitFolderButtonTexts();
    // Then too: the now-playing label takes the height its font needs, its bottom kept.
    void fitNowPlayingHeight();
    // The song that plays, cut with "…" to the label's width; the whole text in its tool tip
    // and for screen readers.
    void showNowPlaying(const QString &text);
};
