// Output as the kit's services send it: bytes to the caller and, through the interpreter, to the
// local screen model. Sending only queues the caller's bytes (the background pass runs at the
// next wait, so that a warning it sends is not painted over by the rest of a page); the queue
// stays bounded when the caller reads slowly.
#pragma once

#include <string_view>

namespace kit {

struct Kit;

// Bytes to the caller and, through the interpreter, to the local screen.
void send_both(Kit& kit, std::string_view bytes);
// Bytes to the local screen only, with AVATAR commands read as the caller's terminal reads them.
void send_local(Kit& kit, std::string_view bytes);
// Bytes to the local screen only, AVATAR commands read or not as `avatar` says (an .AVT file's
// bytes are AVATAR whoever the caller is).
void show_local(Kit& kit, std::string_view bytes, bool avatar);
// Bytes to the caller only.
void send_remote(Kit& kit, std::string_view bytes);

} // namespace kit
