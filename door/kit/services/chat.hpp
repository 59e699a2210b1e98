// The system operator's chat (Alt+C): its loop and its keys (its state in state/chat_state.hpp).
// While it runs the door gets no key; the limits hold the minute count for it.
#pragma once

#include <cstdint>

namespace kit {

struct Kit;
struct ChatState;

inline constexpr const char* chat_start_text =
    "\n\rThe system operator has placed you in chat mode to talk with you:\n\r\n\r";
inline constexpr const char* chat_end_text = "\n\rChat mode ended.\n\r\n\r";

// Alt+C: the chat, until Alt+C again or ESC at the local keyboard.
void run_chat(Kit& kit);
// One key of the chat, echoed on both screens in the side's colour.
void chat_key(Kit& kit, std::uint8_t ch, bool from_sysop);
// Alt+C or ESC at the local keyboard: the chat ends after the key being handled.
void chat_request_end(ChatState& chat);

} // namespace kit
