#pragma once
// Where the links' short messages to the user go ("Error code: -2", "Error open").
// The window shows each in a message box with an OK button; it may be called from the
// thumbnail reader's thread, so the window's sink hands such calls to its own thread.

#include <string>

namespace quiltor::desktop {

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void ShowMessage(const std::string& text) = 0;
};

}  // namespace quiltor::desktop
