// The Qt application of the program: it wakes on the engine's interface-thread calls and sends every
// exception that escapes a handler to the application-wide report.
#pragma once

#include <QApplication>

class TApplication : public QApplication {
    Q_OBJECT
  public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;
    bool notify(QObject* receiver, QEvent* event) override;
};
