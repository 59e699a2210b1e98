// Placeholder until the pictures are drawn.
#include "intro/assets/assets.hpp"
