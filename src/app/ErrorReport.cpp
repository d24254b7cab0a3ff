/*
 * Turns an exception that escaped a signal handler into a log entry and a message box. Guarded and
 * GuardedInt wrap a handler so that anything it throws goes to ReportException. ReportException
 * rethrows the exception to sort it by type and logs the text at error level. It then shows the
 * text, finished by ErrorReportText, under the application's display name.
 */
#include "ErrorReport.h"

#include "FFmpegException.h"
#include "FFmpegLogger.h"
#include "InterfaceServices.h"

#include <QGuiApplication>

std::string ErrorReportText(const std::string& message) {
    // The cast keeps bytes of multi-byte characters (0x80 and up) above '.', so they also get a
    // full stop. For example, "Disk full" ends in 'l' and becomes "Disk full.", while "Done." and
    // "Failed!" stay as they are.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

void ReportException(std::exception_ptr error) {
    std::string message;
    TMessageKind kind = mkError;
    try {
        // Rethrowing inside the try lets the catch clauses below choose by type, with the engine's
        // own exception matched first so that it gets the warning kind.
        std::rethrow_exception(error);
    } catch (const FFmpegException& e) {
        message = e.what();
        kind = mkWarning;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "Unknown error";
    }
    FFLogger()->Log(nullptr, llError, message);
    ShowMessage(QGuiApplication::applicationDisplayName().toStdString(), ErrorReportText(message), kind);
}

std::function<void()> Guarded(std::function<void()> handler) {
    // The handler is moved into the returned function, which owns it. The catch-all keeps any
    // exception from reaching the event loop.
    return [handler = std::move(handler)] {
        try {
            handler();
        } catch (...) {
            ReportException(std::current_exception());
        }
    };
}

std::function<void(int)> GuardedInt(std::function<void(int)> handler) {
    return [handler = std::move(handler)](int value) {
        try {
            handler(value);
        } catch (...) {
            ReportException(std::current_exception());
        }
    };
}
