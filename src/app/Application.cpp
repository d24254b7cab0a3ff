/*
 * Hooks the engine's interface-thread call queue into Qt's event loop and keeps an exception
 * thrown in an event handler from ending the program.
 */
#include "Application.h"

#include "ErrorReport.h"
#include "MainThread.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    SetMainThread();
    // Waking only posts a queued call to the application object, so pending calls are pumped later
    // from the event loop rather than on the thread that woke it.
    SetMainThreadWakeHook([] {
        QMetaObject::invokeMethod(
            qApp, [] { PumpMainThreadCalls(); }, Qt::QueuedConnection);
    });
    SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
}

// Clearing both hooks here, before the QApplication base is destroyed, keeps them from invoking
// into an application that no longer exists.
TApplication::~TApplication() {
    SetMainThreadWakeHook({});
    SetProcessMessagesHook({});
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportException(std::current_exception());
        // Once reported, the event counts as unhandled.
        return false;
    }
}
