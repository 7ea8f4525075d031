// A layer that reaches past the bindings into the core's sources.
#include "core/src/text/decode.hpp"
