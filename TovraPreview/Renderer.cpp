// Renderer.cpp
#include "Renderer.hpp"

#include <glib.h>
#include <jsc/jsc.h>

#include <thread>

#include "platform/ReadFile.hpp"

namespace fs = std::filesystem;

namespace tovra::preview {

// Shared with the context's exception handler, which sets the flag; make, typesetFormulas and page
// read it.
struct Renderer::State {
    /// A script raised an exception that nothing caught.
    bool failed = false;
};

namespace {

using Value = std::shared_ptr<JSCValue>;

// Takes over the caller's reference and drops it with the last copy. Null is allowed and gives a
// Value that tests false.
Value own(JSCValue* value) { return Value(value, [](JSCValue* v) { if (v) g_object_unref(v); }); }

// Goes through bytes with a length, so NULs in a note survive. The caller owns the returned
// reference.
JSCValue* newString(JSCContext* context, std::string_view text) {
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
    g_bytes_unref(bytes);
    return value;
}

Value stringValue(JSCContext* context, std::string_view text) { return own(newString(context, text)); }

// Calls a global function of the loaded scripts, and gives null when no function has that name.
// The raw pointers are borrowed: `arguments` keeps the values alive during the call.
Value call(JSCContext* context, const char* name, const std::vector<Value>& arguments) {
    const Value function = own(jsc_context_get_value(context, name));
    if (!function || !jsc_value_is_function(function.get())) return nullptr;
    std::vector<JSCValue*> raw;
    for (const Value& argument : arguments) raw.push_back(argument.get());
    return own(jsc_value_function_callv(function.get(), static_cast<guint>(raw.size()), raw.data()));
}

// A missing function, undefined and null are all treated as no answer.
bool isNothing(const Value& value) {
    return !value || jsc_value_is_undefined(value.get()) || jsc_value_is_null(value.get());
}

// A missing or negative length counts as an empty array.
std::size_t arrayLength(JSCValue* array) {
    const Value length = own(jsc_value_object_get_property(array, "length"));
    const gint32 n = length ? jsc_value_to_int32(length.get()) : 0;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::string text(JSCValue* value) {
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string out(data ? data : "", size);
    g_bytes_unref(bytes);
    return out;
}

}  // namespace

Renderer::Renderer(Flags flags, Options options)
    : state_(std::make_shared<State>()), flags_(std::move(flags)), options_(std::move(options)) {}

Renderer::~Renderer() {
    if (context_) g_object_unref(context_);
}

std::unique_ptr<Renderer> Renderer::make(Flags flags, Options options) {
    // An empty script means ql.js was missing or empty; with no renderer the provider falls back
    // to its plain page.
    if (options.script.empty()) return nullptr;
    std::unique_ptr<Renderer> renderer(new Renderer(std::move(flags), std::move(options)));
    renderer->context_ = jsc_context_new();
    if (!renderer->context_) return nullptr;
    // The handler holds the state weakly: dropping the renderer frees the context and the state.
    auto* weak = new std::weak_ptr<State>(renderer->state_);
    // The context owns the heap-allocated weak pointer and deletes it through the last argument
    // when the handler goes.
    jsc_context_push_exception_handler(
        renderer->context_,
        [](JSCContext*, JSCException*, gpointer data) {
            if (auto state = static_cast<std::weak_ptr<State>*>(data)->lock()) state->failed = true;
        },
        weak, [](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); });
    const std::string& script = renderer->options_.script;
    own(jsc_context_evaluate(renderer->context_, script.data(), static_cast<gssize>(script.size())));
    // A script that throws while loading may have defined only some of its functions, so the
    // renderer is given up.
    if (renderer->state_->failed) return nullptr;
    return renderer;
}

// Built anew for each call from flags_; the caller owns the returned reference.
JSCValue* Renderer::flagsObject() const {
    JSCValue* object = jsc_value_new_object(context_, nullptr, nullptr);
    for (const auto& [key, on] : flags_) {
        const Value flag = own(jsc_value_new_boolean(context_, on));
        jsc_value_object_set_property(object, key.c_str(), flag.get());
    }
    return object;
}

// Asks the script which formulas and diagrams the note holds. An answer of the wrong shape leaves
// the part concerned empty, so the page is still made, without them.
Renderer::Collected Renderer::collect(std::string_view markdown) {
    Collected collected;
    const Value result = call(context_, "tovraCollect", {stringValue(context_, markdown), own(flagsObject())});
    if (isNothing(result) || !jsc_value_is_object(result.get())) return collected;
    if (Value formulas = own(jsc_value_object_get_property(result.get(), "formulas"));
        formulas && jsc_value_is_array(formulas.get())) {
        collected.formulaCount = arrayLength(formulas.get());
        // The array stays a JavaScript value, to be handed back to the script later, so it is of
        // use only with the renderer that collected it.
        if (collected.formulaCount > 0) collected.formulas = std::move(formulas);
    }
    if (const Value diagrams = own(jsc_value_object_get_property(result.get(), "diagrams"));
        diagrams && jsc_value_is_array(diagrams.get())) {
        const std::size_t n = arrayLength(diagrams.get());
        for (std::size_t i = 0; i < n; ++i) {
            const Value source = own(jsc_value_object_get_property_at_index(diagrams.get(), static_cast<guint>(i)));
            // One entry that is not text makes the whole list unusable.
            if (!source || !jsc_value_is_string(source.get())) {
                collected.diagrams.clear();
                break;
            }
            collected.diagrams.push_back(text(source.get()));
        }
    }
    return collected;
}

// Runs the math worker in the same context as the script, sends it the formulas and waits for the
// results. Without the worker file it returns at once and the page is made all the same.
void Renderer::typesetFormulas(const Collected& collected) {
    const std::optional<std::string> worker = readFile(options_.mathWorker);
    if (!worker) return;
    own(jsc_context_evaluate(context_, worker->data(), static_cast<gssize>(worker->size())));

    Value sent = collected.formulas;
    // With 501 formulas the first 500 go into a new array and the last one is not sent.
    if (collected.formulaCount > kMostFormulas) {
        GPtrArray* first = g_ptr_array_new_with_free_func(g_object_unref);
        for (std::size_t i = 0; i < kMostFormulas; ++i)
            g_ptr_array_add(first, jsc_value_object_get_property_at_index(collected.formulas.get(), static_cast<guint>(i)));
        // The new array holds its own references, so the list and the ones it owns can be released
        // right after.
        sent = own(jsc_value_new_array_from_garray(context_, first));
        g_ptr_array_unref(first);
    }
    // The answer is the count that tovraMathDone() has to reach; no answer or zero skips the
    // waiting.
    const Value answer = call(context_, "tovraSendFormulas", {sent});
    const gint32 expected = isNothing(answer) ? 0 : jsc_value_to_int32(answer.get());
    const auto deadline = std::chrono::steady_clock::now() + options_.mathWait;
    // The engine runs pending promise jobs after each call, so polling is what lets the
    // typesetting proceed: the context has no timers of its own.
    while (expected >= 1 && !state_->failed) {
        static constexpr std::string_view kDone = "tovraMathDone()";
        const Value done = own(jsc_context_evaluate(context_, kDone.data(), static_cast<gssize>(kDone.size())));
        if (isNothing(done) || jsc_value_to_int32(done.get()) >= expected) break;
        // Checked after the poll, so even a wait of zero looks once. Running out of time is no
        // failure: page() goes on with what is done.
        if (std::chrono::steady_clock::now() >= deadline) break;
        // A short pause between polls keeps the wait from using a whole core.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::optional<std::string> Renderer::page(std::string_view markdown, std::string_view title, std::string_view css,
                                          const Collected& collected,
                                          const std::vector<std::optional<std::string>>& drawn) {
    if (collected.formulaCount > 0) typesetFormulas(collected);
    // Forgets exceptions from collecting and typesetting, so a broken formula does not cost the
    // page; from here on only building the page counts.
    state_->failed = false;

    // One entry per diagram, null where none was drawn, so that positions still match the
    // collected sources.
    GPtrArray* list = g_ptr_array_new_with_free_func(g_object_unref);
    for (const auto& diagram : drawn)
        g_ptr_array_add(list, diagram ? newString(context_, *diagram) : jsc_value_new_null(context_));
    const Value diagrams = own(jsc_value_new_array_from_garray(context_, list));
    g_ptr_array_unref(list);

    const Value result = call(context_, "tovraPreview",
                              {stringValue(context_, markdown), stringValue(context_, title), stringValue(context_, css),
                               stringValue(context_, "system"), diagrams, own(flagsObject())});
    // Returning nothing makes the provider use its plain page instead.
    if (isNothing(result) || state_->failed) return std::nullopt;
    std::string page = text(result.get());
    // Text that does not begin as an HTML document is refused too, such as a message returned in
    // place of a page.
    if (!page.starts_with("<!doctype")) return std::nullopt;
    return page;
}

}  // namespace tovra::preview
