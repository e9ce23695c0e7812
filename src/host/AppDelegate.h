#pragma once

#include <QApplication>

// The application object of the host. A QApplication because the chart module needs widgets;
// closing the last window ends the program.
class AppDelegate : public QApplication {
    Q_OBJECT
public:
    AppDelegate(int &argc, char **argv);
};
