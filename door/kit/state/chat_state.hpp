// The chat's own state: whether it runs, whether its end was asked for, and where its text stands.
#pragma once

namespace kit {

struct ChatState {
    bool active = false;        // the chat is running
    bool end_requested = false; // Alt+C or ESC pressed during the chat
    int column = 0;             // column of the chat text, for wrapping and Backspace
};

// True while the chat runs.
inline bool chat_running(const ChatState& chat) { return chat.active; }

} // namespace kit
