// The caller's codes: whether AVATAR is spoken with this caller.
#include "door/kit/screen/caller_codes.hpp"

#include "door/kit/session.hpp"

namespace kit {

bool caller_speaks_avatar(const Session& s) { return s.avatar_enabled; }

} // namespace kit
