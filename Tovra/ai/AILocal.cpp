// AILocal.cpp - the assistants run with the login shell's environment, in a private folder;
// every blocking step runs on a thread of its own and answers on the main queue.
#include "ai/AILocal.hpp"

#include <fcntl.h>
#include <glib.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "TovraCore/AiStream.hpp"
#include "TovraCore/Functions.hpp"
#include "ai/AIApple.hpp"
#include "platform/Base64.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "platform/ReadFile.hpp"
#include "platform/ScratchFolder.hpp"
#include "platform/TaskGroup.hpp"
#include "platform/UniqueFd.hpp"
#include "platform/WriteAll.hpp"
#include "shell/Localization.hpp"

// Runs the assistants on this computer and looks for every provider that needs no key. The public
// calls copy the shared state into worker threads, so work in flight outlives the AILocal object.
// A worker first needs the login shell's environment, which gives the PATH to search, then picks
// the executable, builds that assistant's own environment and launches it through AIProcess.
// Results come back through the queue held in the state. The shell is asked once and its answer
// kept, so the first call may block for seconds while later ones are quick.
extern char** environ;

namespace tovra {

using TovraCore::AiAnswer;
using TovraCore::AiErrorKind;
using TovraCore::AiImage;
using TovraCore::AiMessage;
using TovraCore::AiStream;
using TovraCore::AiTool;
using Failure = AIProvider::Failure;
using Environment = AILocal::Environment;

// Shared by the object and its workers, and freed when the last of them lets go. The options do
// not change after the constructor, so workers read them without a lock; shellEnv does change and
// is touched only under shellLock.
struct AILocal::State {
    // A queue of its own on the caller's context: a search still running on a worker when the
    // caller's queue went can still hand its end over.
    MainQueue main;
    ServerModels serverModels;
    Options options;
    std::mutex shellLock;
    std::optional<Environment> shellEnv;  // memory only: it may hold secrets

    State(const MainQueue& m, ServerModels s, Options o) : main(m.context()), serverModels(std::move(s)), options(std::move(o)) {
        // The assistant search and the default .claude folder are both built from this path, so it
        // must be filled before any worker starts.
        if (options.home.empty()) options.home = g_get_home_dir();
    }

    Environment environment();
    std::optional<std::string> path(AiTool tool);
    Environment environment(AiTool tool, const std::string& path);

    std::filesystem::path folder() const {
        if (options.folder) return *options.folder;
        // An empty folder makes every launch fail: nothing runs outside the private folder.
        return privateFolder().value_or(std::filesystem::path());
    }
};

namespace {

// stat follows links, so a link to a program counts. The regular-file test is needed because
// folders usually carry the execute bit too and would pass access() alone.
bool executable(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// An unset name gives none, while a name set to nothing gives an empty string. A value_or()
// default at the call sites therefore covers only the unset case.
std::optional<std::string> value(const Environment& env, const std::string& name) {
    const auto found = env.find(name);
    if (found == env.end()) return std::nullopt;
    return found->second;
}

Environment processEnvironment() {
    Environment env;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        // Split at the first equals sign: "A=b=c" gives the name A and the value "b=c".
        const auto eq = text.find('=');
        if (eq == std::string_view::npos || eq == 0) continue;
        // emplace keeps the first entry when a name occurs twice.
        env.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
    }
    return env;
}

/// `$SHELL` when it can run, else the user's shell from the password database, else /bin/sh.
std::string loginShell(const Environment& env) {
    if (const auto shell = value(env, "SHELL"); shell && executable(*shell)) return *shell;
    // The strings of the password entry live in this buffer, so it has to last until pw_shell has
    // been copied into the returned string.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with a null result when the user has no entry, so both are tested. An
    // error, such as a buffer that is too small, ends at /bin/sh.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_shell &&
        executable(found->pw_shell))
        return found->pw_shell;
    return "/bin/sh";
}

/// A folder that is ours alone: made 0700 when missing, refused when it is a link, someone
/// else's, or open to others.
/// Writes the image for the codex command line; none when it is no Base64 or cannot be
/// written (the request then goes without it).
std::optional<std::filesystem::path> writeImage(const std::filesystem::path& folder, const AiImage& image) {
    const auto bytes = decodeBase64(image.data);
    // With an empty folder the file name would be relative and land in the current directory of
    // this process.
    if (!bytes || folder.empty()) return std::nullopt;
    gchar* uuid = g_uuid_string_random();
    const auto file = folder / (std::string(uuid) + ".jpg");
    g_free(uuid);
    // O_EXCL and O_NOFOLLOW make the open fail rather than reuse a file or follow a link of that
    // name. Mode 0600 keeps the picture to this user, and O_CLOEXEC keeps the descriptor out of
    // children started meanwhile.
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return std::nullopt;
    // close() is checked as well, because some file systems report a failed write only then. A
    // half-written image is removed and never handed on.
    if (!writeAll(fd.get(), *bytes) || fd.close() != 0) {
        ::unlink(file.c_str());
        return std::nullopt;
    }
    return file;
}

/// Starts `work` on a thread of its own; a thread that cannot be made runs it here.
void background(std::function<void()> work) {
    try {
        // The thread gets a copy of the work, not the moved original, so the catch below still has
        // something to run. In that case the caller blocks until the work is over.
        std::thread(work).detach();
    } catch (const std::system_error&) {
        work();
    }
}

// Only name and kind are filled in. That serves the readiness checks; the model and effort that
// run() passes on stay at their defaults.
AIProvider providerOf(const AIProvider::Preset& preset) {
    AIProvider provider;
    provider.name = preset.name;
    provider.kind = preset.kind;
    return provider;
}

/// Whether the assistant is installed and signed in; none: it is. Blocks; never on the main thread.
std::optional<Failure> assistantCheck(AILocal::State& state, AiTool tool, const AIProvider& provider) {
    const auto path = state.path(tool);
    if (!path) return Failure{Localization::format("Can’t find %@ on this computer.", {provider.name}), false, false};
    const auto exited = AIProcess::output(*path, TovraCore::aiCliStatusArgs(tool), state.environment(tool, *path),
                                          state.folder(), state.options.limits.status, state.options.limits);
    std::string text;
    // When the command could not start or ran out of time, the status stays -1 and the text empty,
    // and the sign-in test judges those.
    int status = -1;
    if (exited) {
        status = exited->status;
        // For codex both streams are searched for the sign-in state; for the others standard error
        // is left out.
        text = tool == AiTool::codex ? exited->out + exited->err : exited->out;
    }
    if (TovraCore::aiCliSignedIn(tool, status, text)) return std::nullopt;
    return provider.failure(AiErrorKind::signIn);
}

}  // namespace

AILocal::AILocal(const MainQueue& main, ServerModels serverModels) : AILocal(main, std::move(serverModels), Options{}) {}

AILocal::AILocal(const MainQueue& main, ServerModels serverModels, Options options)
    : state_(std::make_shared<State>(main, std::move(serverModels), std::move(options))) {}

AILocal::~AILocal() = default;

const std::map<std::string, std::string>& AILocal::servers() {
    // Built on the first call and kept for the life of the program, so references to it stay
    // valid.
    static const std::map<std::string, std::string> table = {
        {"lmstudio", AIProvider::Preset::named("lmstudio").base},
        {"ollama", AIProvider::Preset::named("ollama").base},
    };
    return table;
}

std::optional<std::filesystem::path> AILocal::privateFolder() {
    const auto scratch = ScratchFolder::open();
    // The inner folder is tried only once the outer one has been opened. If either fails the
    // result is none, and State::folder() turns that into an empty path.
    const auto folder = scratch ? ScratchFolder::openAt(scratch->path() / "ai") : nullptr;
    return folder ? std::optional(folder->path()) : std::nullopt;
}

Environment AILocal::environment() { return state_->environment(); }

Environment AILocal::State::environment() {
    // Held during the whole shell run, so callers that arrive together wait for one shell instead
    // of starting one each. With the default limits that wait can reach 15 seconds, 10 for the
    // shell and 5 for the guard. The mutex is not recursive: nothing called below may come back
    // here.
    std::lock_guard lock(shellLock);
    if (shellEnv) return *shellEnv;
    Environment env = options.processEnvironment ? *options.processEnvironment : processEnvironment();
    // The flags make it an interactive login shell, so it reads the startup files in which users
    // extend PATH. An app started from the desktop often lacks those additions.
    const auto exited = AIProcess::output(loginShell(env), {"-ilc", TovraCore::aiShellEnvScript()}, env, folder(),
                                          options.limits.shell, options.limits);
    const auto vars = TovraCore::aiShellEnv(exited ? exited->out : std::string());
    // A shell that printed nothing usable is asked again next time.
    if (vars.empty()) return env;
    // The shell's values win, and variables known only to this process remain. The four names left
    // out describe the dumping shell itself, such as its current folder and nesting depth, and
    // would be wrong for a child.
    for (const auto& var : vars)
        if (var.name != "PWD" && var.name != "OLDPWD" && var.name != "SHLVL" && var.name != "_") env[var.name] = var.value;
    shellEnv = env;
    return env;
}

std::vector<std::string> AILocal::places(AiTool tool) {
    const auto env = environment();
    return TovraCore::aiCliPlaces(tool, state_->options.home, value(env, "PATH").value_or(""));
}

std::optional<std::string> AILocal::path(AiTool tool) { return state_->path(tool); }

std::optional<std::string> AILocal::State::path(AiTool tool) {
    const auto env = environment();
    // The candidates are tested anew on each call, so an assistant installed into one of them
    // later is found without a restart. A changed shell PATH is not seen once the environment has
    // been kept.
    for (const auto& place : TovraCore::aiCliPlaces(tool, options.home, value(env, "PATH").value_or("")))
        if (executable(place)) return place;
    return std::nullopt;
}

Environment AILocal::environment(AiTool tool, const std::string& path) { return state_->environment(tool, path); }

Environment AILocal::State::environment(AiTool tool, const std::string& path) {
    Environment env = environment();
    if (tool == AiTool::claude) {
        // Looked up in the merged environment, so a folder exported in the shell's startup files
        // counts too.
        const std::filesystem::path folder = value(env, "CLAUDE_CONFIG_DIR").value_or(options.home + "/.claude");
        ReadOptions read;
        read.limit = 1 << 20;
        // A settings file that can't be read or is not UTF-8 is skipped, and the environment stays
        // as it was. Values from the file replace those of the shell.
        if (const auto text = readFile(folder / "settings.json", read); text && isValidUtf8(*text))
            for (const auto& var : TovraCore::aiClaudeEnv(*text)) env[var.name] = var.value;
    }
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    // Done last, so the folder also precedes a PATH taken from the settings file. For
    // /opt/x/claude and a PATH of /usr/bin the result is /opt/x:/usr/bin, which lets a launcher
    // script find an interpreter installed beside it.
    env["PATH"] = folder + ":" + value(env, "PATH").value_or("/usr/bin:/bin");
    return env;
}

std::shared_ptr<AICancellable> AILocal::run(AiTool tool, const AIProvider& provider, std::vector<AiMessage> messages,
                                            std::optional<AiImage> image, AIClient::Partial partial, AIClient::Done done) {
    // From here on only the copied pointer is used, never the object itself, which may be gone
    // before the worker ends.
    const auto state = state_;
    auto process = std::make_shared<AIProcess>(state->options.limits);
    // Shares the state, so a run that ends after this object went still has its queue.
    const std::shared_ptr<const MainQueue> main(state, &state->main);
    // Results go to the main thread and stop there once the run was cancelled; no partial
    // text follows the result (the guard may end a run whose reader still reads).
    const auto ended = std::make_shared<bool>(false);
    // The stop test runs on the main queue, not when the result is made, so a cancel() that comes
    // while the result is still queued holds it back. The ended flag is read and written only in
    // posted blocks and needs no lock.
    auto deliver = [main, process, ended, done = std::move(done)](AIResult result) {
        main->post([process, ended, done, result = std::move(result)]() mutable {
            *ended = true;
            if (!process->stopped()) done(std::move(result));
        });
    };
    background([state, tool, provider, messages = std::move(messages), image = std::move(image), process, ended,
                partial = std::move(partial), deliver = std::move(deliver), main]() mutable {
        // Looked up on the worker because the first lookup may have to wait for the login shell.
        const auto path = state->path(tool);
        if (!path) return deliver(Failure{Localization::format("Can’t find %@ on this computer.", {provider.name}), false, true});
        const auto folder = state->folder();
        std::optional<std::filesystem::path> imageFile;
        // codex takes the picture as a file, while the other assistant's command is built from the
        // image data itself. If the file can't be written, the path passed on is none.
        if (tool == AiTool::codex && image) imageFile = writeImage(folder, *image);
        const auto command = TovraCore::aiCliCommand(tool, provider.model, provider.effort, messages, image,
                                                     imageFile ? std::optional<std::string>(imageFile->string()) : std::nullopt);
        auto stream = AiStream::tool(tool);
        auto output = [stream, main, process, ended, partial](std::string_view chunk) {
            const auto bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
            if (!stream->feed({bytes, chunk.size()})) return;
            // The text is copied on the reader thread, so the main thread never touches the stream
            // while it is being fed.
            main->post([process, ended, partial, text = stream->text()] {
                if (!*ended && !process->stopped() && partial) partial(text);
            });
        };
        auto end = [tool, provider, imageFile, stream, deliver](AIProcess::End end) {
            // Comes before the outcome is looked at, so the image is removed after a failed launch
            // or a timeout as well.
            if (imageFile) ::unlink(imageFile->c_str());
            if (const auto* exited = std::get_if<AIProcess::Exited>(&end)) {
                const AiAnswer answer = TovraCore::aiCliAnswer(tool, exited->status, exited->out, exited->err);
                if (const auto* text = std::get_if<AiAnswer::Text>(&answer.value))
                    return deliver(AIProvider::Reply{text->text, stream->usage()});
                if (std::holds_alternative<AiAnswer::Truncated>(answer.value))
                    return deliver(Failure{Localization::title("The response was cut off."), true, false});
                // The assistant's own message may quote what was sent: only the name and status.
                g_message("ai: %s exit %d", provider.name.c_str(), exited->status);
                // Text and Truncated have returned above, so Failed is expected here; std::get
                // would throw for any other alternative.
                return deliver(provider.failure(std::get<AiAnswer::Failed>(answer.value).kind));
            }
            if (std::holds_alternative<AIProcess::TimedOut>(end))
                return deliver(Failure{Localization::format("%@ didn’t answer in time.", {provider.name}), true, false});
            // Reached for NotStarted, which is also how a cancel() before the launch ends.
            // deliver() then drops this message because the process counts as stopped.
            deliver(Failure{Localization::format("Can’t open %@.", {provider.name}), true, false});
        };
        process->start(*path, command, state->environment(tool, *path), folder, state->options.limits.run, std::move(output),
                       std::move(end));
    });
    // The callbacks hold the process too, so dropping this handle does not stop the run; cancel()
    // does.
    return process;
}

void AILocal::find(std::function<void(std::vector<AIFound>, std::optional<AIFound>)> done) {
    struct Found {
        std::mutex mutex;
        std::vector<AIFound> list;
        void add(AIFound found) {
            std::lock_guard lock(mutex);
            list.push_back(std::move(found));
        }
    };
    const auto state = state_;
    // The probes finish on different threads in no fixed order, so they add through the lock in
    // Found. The group counts them, and its notify block runs after the last one has left.
    const auto found = std::make_shared<Found>();
    const auto group = std::make_shared<TaskGroup>(state->main);
    for (const auto* id : {"claude", "codex"}) {
        const auto& preset = AIProvider::Preset::named(id);
        // Entered before the work starts. A probe that ended first, or ran right here for want of
        // a thread, would otherwise leave a group it had not entered.
        group->enter();
        background([state, found, group, preset] {
            if (!assistantCheck(*state, preset.kind.tool, providerOf(preset))) found->add({preset.id, "", {}});
            group->leave();
        });
    }
    const double seconds = std::chrono::duration<double>(state->options.limits.server).count();
    for (const auto& [id, base] : state->options.servers ? *state->options.servers : servers()) {
        group->enter();
        state->serverModels(AIProvider::Preset::named(id), base, seconds,
                            [found, group, id, base](AIClient::ModelsResult result) {
                                const auto* models = std::get_if<std::vector<std::string>>(&result);
                                // A server that answers with an empty list is not reported, since
                                // there would be no model to choose from it.
                                if (models && !models->empty()) found->add({id, base, *models});
                                // Left on failure too; a missing leave() would keep `done` from
                                // ever being called.
                                group->leave();
                            });
    }
    const auto apple = AIApple::state();
    if (apple.available) found->add({"apple", "", {}});
    group->notify([found, group, apple, done = std::move(done)] {
        // Read without the lock, because every probe has left the group by now.
        auto list = found->list;
        const auto& presets = AIProvider::Preset::all();
        const auto position = [&](const AIFound& entry) {
            const auto at = std::find_if(presets.begin(), presets.end(), [&](const auto& p) { return p.id == entry.id; });
            return at == presets.end() ? 0 : at - presets.begin();
        };
        // Entries were added in the order the probes finished, which may differ each time; the
        // presets' order makes the result repeatable.
        std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) { return position(a) < position(b); });
        std::vector<std::string> ids;
        for (const auto& entry : list) ids.push_back(entry.id);
        const auto offered = TovraCore::aiOffer(ids, apple.speaks);
        std::string joined;
        for (const auto& id : ids) joined += (joined.empty() ? "" : ", ") + id;
        g_message("ai: found on this computer: %s; offered: %s", joined.c_str(), offered ? offered->c_str() : "none");
        std::optional<AIFound> offer;
        if (offered)
            for (const auto& entry : list)
                if (entry.id == *offered) {
                    // Copied rather than pointed to, because the list itself is moved away in the
                    // final call.
                    offer = entry;
                    break;
                }
        done(std::move(list), std::move(offer));
    });
}

void AILocal::check(const AIProvider::Preset& preset, std::function<void(std::optional<Failure>)> done) {
    const auto state = state_;
    AIProvider provider = providerOf(preset);
    const auto host = AIProvider::host(preset.base);
    provider.local = preset.kind.transport == AIProvider::Kind::Transport::apple || (host && AIProvider::loopback(*host));
    background([state, preset, provider, done = std::move(done)]() mutable {
        // Tool presets are checked by running their status command. Every other transport gets the
        // on-device model's answer, so presets of http servers do not belong here.
        std::optional<Failure> failure = preset.kind.transport == AIProvider::Kind::Transport::tool
                                             ? assistantCheck(*state, preset.kind.tool, provider)
                                             : AIApple::unavailable();
        state->main.post([done = std::move(done), failure = std::move(failure)] { done(failure); });
    });
}

void AILocal::models(AiTool tool, std::function<void(std::vector<std::string>)> done) {
    const auto state = state_;
    background([state, tool, done = std::move(done)]() mutable {
        // The aliases remain the answer when the assistant has no listing command, is not found,
        // can't be started or runs out of time.
        auto answer = TovraCore::aiCliAliases(tool);
        const auto args = TovraCore::aiCliModelsArgs(tool);
        if (args) {
            if (const auto path = state->path(tool)) {
                const auto exited = AIProcess::output(*path, *args, state->environment(tool, *path), state->folder(),
                                                      state->options.limits.status, state->options.limits);
                // A listing replaces the aliases, even an empty one.
                if (exited) answer = TovraCore::aiCliModels(exited->out);
            }
        }
        state->main.post([done = std::move(done), answer = std::move(answer)] { done(answer); });
    });
}

}  // namespace tovra
