// The application-wide report of exceptions that reach the event loop.
#pragma once

#include <exception>
#include <functional>
#include <string>

// The message as shown: a full stop is appended when the last character's code is above that of ".".
std::string ErrorReportText(const std::string& message);

// Shows the exception in a message box captioned with the application title: engine exceptions
// with the exclamation icon, every other one with the error icon.
void ReportException(std::exception_ptr error);

// The handler, with whatever it throws sent to ReportException (for handlers connected to signals).
std::function<void()> Guarded(std::function<void()> handler);
std::function<void(int)> GuardedInt(std::function<void(int)> handler);
