// detector.hpp - the guess of a legacy encoding for bytes that are not Unicode.
#pragma once

#include <optional>

#include "common/bytes.hpp"
#include "encoding/whatwg.hpp"

namespace tovra::core {

/// Asks the charset detector which legacy encoding `bytes` are in. The whole input is one last
/// piece, with no language or domain hint, and ISO-2022-JP detection on. The answer is never a
/// Unicode form: where the detector says UTF-8, ASCII, UTF-16 or UTF-32, or nothing, the generic
/// default windows-1252 stands instead. Gives nothing for a name the Encoding Standard lacks.
std::optional<whatwg::Encoding> guess_encoding(ByteView bytes);

}  // namespace tovra::core
