// types.hpp - the core's C++ type for each interface type name, and the wire order of the core's
// records and enums.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/ai_action.hpp"
#include "ai/ai_answer.hpp"
#include "ai/ai_command.hpp"
#include "ai/ai_error_kind.hpp"
#include "ai/ai_flat.hpp"
#include "ai/ai_header.hpp"
#include "ai/ai_image.hpp"
#include "ai/ai_message.hpp"
#include "ai/ai_models.hpp"
#include "ai/ai_protocol.hpp"
#include "ai/ai_request.hpp"
#include "ai/ai_stream.hpp"
#include "ai/ai_text_tail.hpp"
#include "ai/ai_tool.hpp"
#include "ai/ai_usage.hpp"
#include "ai/ai_var.hpp"
#include "common/bytes.hpp"
#include "common/core_error.hpp"
#include "daily/daily_plan.hpp"
#include "daily/date_names.hpp"
#include "daily/moment.hpp"
#include "ffi/export.hpp"
#include "mirror/mirror.hpp"
#include "mirror/text_change.hpp"
#include "notes/decoded_destination.hpp"
#include "search/cancel_token.hpp"
#include "search/folder_tags_result.hpp"
#include "search/search_options.hpp"
#include "search/search_result.hpp"
#include "text/text_encoding.hpp"
#include "tovra_core_interface.hpp"
#include "tovra_wire.hpp"
#include "workspace/workspace_settings.hpp"

namespace tovra::core::ffi {

/// What a handle of each object kind holds.
using MirrorValue = std::unique_ptr<core::RopeMirror>;
using StreamValue = core::AiStream;
using TokenValue = std::shared_ptr<core::CancelToken>;

}  // namespace tovra::core::ffi

namespace tovra::core::ffi::types {

using Void = void;
using Bool = bool;
using UInt16 = std::uint16_t;
using UInt32 = std::uint32_t;
using Int32 = std::int32_t;
using UInt64 = std::uint64_t;
using String = std::string;
using Data = Bytes;

using AiAction = core::AiAction;
using AiAnswer = core::AiAnswer;
using AiCommand = core::AiCommand;
using AiErrorKind = core::AiErrorKind;
using AiFlat = core::AiFlat;
using AiHeader = core::AiHeader;
using AiImage = core::AiImage;
using AiMessage = core::AiMessage;
using AiModels = core::AiModels;
using AiProtocol = core::AiProtocol;
using AiRequest = core::AiRequest;
using AiTextTail = core::AiTextTail;
using AiTool = core::AiTool;
using AiUsage = core::AiUsage;
using AiVar = core::AiVar;
using DailyPlan = core::DailyPlan;
using DateNames = core::DateNames;
using DecodedDestination = core::DecodedDestination;
using DecodedText = core::DecodedText;
using FileTags = core::FileTags;
using FolderTags = core::FolderTags;
using Moment = core::Moment;
using SearchHit = core::SearchHit;
using SearchOptions = core::SearchOptions;
using SearchResult = core::SearchResult;
using TextChange = core::TextChange;
using TextEncoding = core::TextEncoding;
using WorkspaceSettings = core::WorkspaceSettings;

using OptionString = std::optional<std::string>;
using OptionUInt32 = std::optional<std::uint32_t>;
using OptionSequenceString = std::optional<std::vector<std::string>>;
using OptionAiImage = std::optional<AiImage>;
using OptionAiUsage = std::optional<AiUsage>;
using OptionDecodedText = std::optional<DecodedText>;
using SequenceString = std::vector<std::string>;
using SequenceAiMessage = std::vector<AiMessage>;
using SequenceAiVar = std::vector<AiVar>;
using SequenceTextChange = std::vector<TextChange>;
using DictionaryStringString = std::map<std::string, std::string>;

using RopeMirror = Obj<MirrorValue>;
using AiStream = Obj<StreamValue>;
using CancelToken = Obj<TokenValue>;

}  // namespace tovra::core::ffi::types

// The prefix sends each record name of the interface definition to its alias in types, and the
// fields that follow set the order in which they cross. It is used at global scope, hence the
// fully qualified name.
#define TOVRA_FFI_RECORD(T, ...) TOVRA_WIRE_RECORD(::tovra::core::ffi::types::T, __VA_ARGS__)
// Expands once per record of the interface definition. The nested cases of AiAnswer and AiModels
// are not aliases in types, so they get records of their own below.
TOVRA_CORE_RECORDS(TOVRA_FFI_RECORD)
#undef TOVRA_FFI_RECORD

TOVRA_WIRE_RECORD(::tovra::core::AiAnswer::Text, text)
TOVRA_WIRE_RECORD(::tovra::core::AiAnswer::Truncated)
TOVRA_WIRE_RECORD(::tovra::core::AiFailure, kind, message)
TOVRA_WIRE_RECORD(::tovra::core::AiModels::Listed, models)
TOVRA_WIRE_VARIANT_ENUM(::tovra::core::AiAnswer, "AiAnswer")
TOVRA_WIRE_VARIANT_ENUM(::tovra::core::AiModels, "AiModels")

#define TOVRA_FFI_ZERO(x) 0
#define TOVRA_FFI_PLAIN_ENUM(E, ...)                \
    TOVRA_WIRE_PLAIN_ENUM(::tovra::core::E, #E,     \
        static_cast<std::int32_t>(std::initializer_list<int>{TOVRA_FOR_EACH(TOVRA_FFI_ZERO, __VA_ARGS__)}.size()))
TOVRA_CORE_PLAIN_ENUMS(TOVRA_FFI_PLAIN_ENUM)
#undef TOVRA_FFI_PLAIN_ENUM
#undef TOVRA_FFI_ZERO

// The core's TextEncoding is a kind and a label rather than a variant.
template <> struct tovra::wire::Custom<::tovra::core::TextEncoding> {
    using T = ::tovra::core::TextEncoding;
    // Writes the kind as a 32-bit tag, followed by the label for Legacy alone. The enumerator's
    // own value is the tag, with no offset added as CoreError does below, so renumbering Kind
    // changes what crosses.
    static void write(Writer& w, const T& v) {
        w.integer(static_cast<std::int32_t>(v.kind));
        // A name set on another kind is not written, so it is lost on a round trip.
        if (v.kind == T::Kind::Legacy) w.text(v.name);
    }
    // Mirrors write step by step: the tag first, then the label under the same condition.
    template <class P> static T read(Reader<P>& r) {
        // The 5 is the number of kinds given to the tag reader; it has to grow with Kind, because
        // the cast below does no checking of its own.
        const auto tag = r.tag("TextEncoding", 5);
        T out;
        out.kind = static_cast<T::Kind>(tag);
        // The label has to be read exactly when write put one there; otherwise whatever follows in
        // the buffer would be read from the wrong position.
        if (out.kind == T::Kind::Legacy) out.name = r.text();
        return out;
    }
};

// The core only ever writes its error.
template <> struct tovra::wire::Custom<::tovra::core::CoreError> {
    using T = ::tovra::core::CoreError;
    // set_core_error lowers a caught error through this: a case number, then the fields of that
    // case if it carries some.
    static void write(Writer& w, const T& e) {
        // The variant's index counts from 0 and the tag from 1, so the first alternative writes 1.
        // The order of the alternatives is therefore part of the wire format, and a new one in the
        // middle would shift the tags after it.
        w.integer(static_cast<std::int32_t>(e.value().index() + 1));
        std::visit(
            [&](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                // The test must be if constexpr: the lambda is instantiated for each alternative,
                // and base and mirror exist only on this one. For a delta based on 4 sent to a
                // mirror at 5, the tag is followed by 4 and then 5.
                if constexpr (std::is_same_v<C, T::RevisionMismatch>) {
                    w.integer(c.base);
                    w.integer(c.mirror);
                } else if constexpr (std::is_same_v<C, T::InvalidQuery> ||
                                     std::is_same_v<C, T::InvalidWorkspace>) {
                    // Both cases carry a single message. Alternatives that match neither branch,
                    // such as InvalidRange and HashMismatch, write their tag and nothing else, so
                    // a new case with fields needs a branch here.
                    w.text(c.message);
                }
            },
            e.value());
    }
    // Declared without a body, so code that did read a CoreError here would compile and then fail
    // to link.
    template <class P> static T read(Reader<P>&);  // never used on the core side
};
