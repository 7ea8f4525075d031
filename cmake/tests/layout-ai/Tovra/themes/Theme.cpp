// A layer below the AI provider layer that reaches up into it.
#include "assets/Assets.hpp"
#include "ai/AIProvider.hpp"
