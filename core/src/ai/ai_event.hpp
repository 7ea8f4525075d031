// ai_event.hpp - the few members of one streamed event that a stream reads, taken straight from
// the event's JSON text without building a document.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovra::core {

/// A streamed event as far as the stream reads it. A member that is not a string reads as none.
struct AiEvent {
    std::optional<std::string> type;  // "type"
    /// "choices" is an array with a first element.
    bool has_choice = false;
    std::optional<std::string> content;        // choices[0].delta.content
    std::optional<std::string> finish_reason;  // choices[0].finish_reason
    std::optional<std::string> delta_type;     // delta.type
    std::optional<std::string> delta_text;     // delta.text
    std::optional<std::string> stop_reason;    // delta.stop_reason
};

/// The event in `json`, or none when the reader cannot be sure of it: the text is not strict
/// JSON (as far as this reader can tell), it has a top-level member the reader leaves to the
/// full parser ("error", "usage", "x_groq", "message"), a member it reads comes twice, or a number
/// could be out of range. The caller then parses the text whole; a text read here gives what
/// that parse would give.
std::optional<AiEvent> read_ai_event(std::string_view json);
/// The same for a text known to be valid UTF-8, which is then not checked again, read into
/// `event`, whose strings keep their room from one event to the next; false for none (`event`
/// then holds nothing in particular). With `content`, choices[0].delta.content is appended to
/// it rather than kept in the event, and taken off again when the event is none.
bool read_valid_ai_event(std::string_view json, AiEvent& event, std::string* content = nullptr);

}  // namespace tovra::core
