// AIProvider.hpp - which AI provider is active, which documents may go to it, and the texts of
// its failures: values built from the settings, without state of their own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "TovraCore/Records.hpp"

namespace tovra {

class Defaults;
class MarkdownDocument;

/// Stops a running request; after cancel() it reports nothing more.
class AICancellable {
public:
    virtual ~AICancellable() = default;
    virtual void cancel() = 0;
};

struct AIProvider {
    /// Transport and wire protocol.
    struct Kind {
        enum class Transport { http, tool, apple };
        Transport transport = Transport::http;
        TovraCore::AiProtocol protocol = TovraCore::AiProtocol::openAi;  // http only
        TovraCore::AiTool tool = TovraCore::AiTool::claude;              // tool only

        static Kind http(TovraCore::AiProtocol p) { return {Transport::http, p, TovraCore::AiTool::claude}; }
        static Kind assistant(TovraCore::AiTool t) { return {Transport::tool, TovraCore::AiProtocol::openAi, t}; }
        static Kind apple() { return {Transport::apple}; }
        /// Compares the case and its own payload only.
        bool operator==(const Kind& other) const;
    };

    /// One built-in provider.
    struct Preset {
        std::string id;
        std::string name;
        Kind kind;
        std::string base;
        std::string model;
        std::optional<std::string> effort;

        static const std::vector<Preset>& all();
        /// The preset of that id (exact), else the first.
        static const Preset& named(std::string_view id);
    };

    /// A finished answer.
    struct Reply {
        std::string text;
        std::optional<TovraCore::AiUsage> usage;
    };

    /// A failed request as the user sees it.
    struct Failure {
        std::string message;
        bool retry = false;
        bool settings = false;
        bool operator==(const Failure&) const = default;
    };

    std::string name;
    Kind kind;
    std::string base;
    std::string model;
    std::optional<std::string> effort;
    bool local = false;

    /// The active provider from the settings; `model`, when given, replaces the stored one.
    /// None when an HTTP provider lacks its base or its model.
    static std::optional<AIProvider> current(const Defaults& defaults, const std::optional<std::string>& model = std::nullopt);
    /// Whether AI actions may run on `document` (none: no).
    static bool allowed(const Defaults& defaults, const MarkdownDocument* document);
    /// Whether `file` lies outside every excluded folder.
    static bool allowed(const Defaults& defaults, const std::filesystem::path& file);

    /// The label of the AI form: the name (on this computer, when local) and the model.
    std::string footer() const;
    /// The user's failure for an error kind the core reported.
    Failure failure(TovraCore::AiErrorKind kind) const;

    /// The host of an address (an IPv6 address without brackets); none when it does not parse
    /// or has no host.
    static std::optional<std::string> host(std::string_view address);
    /// True for the written forms of the loopback host.
    static bool loopback(std::string_view host);
    /// The name of a custom address: its host, or "The provider".
    static std::string customName(std::string_view base);
};

/// Either a reply or a failure.
using AIResult = std::variant<AIProvider::Reply, AIProvider::Failure>;

}  // namespace tovra
