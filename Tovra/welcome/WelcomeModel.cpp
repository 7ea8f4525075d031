// WelcomeModel.cpp
#include "welcome/WelcomeModel.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "ai/KeyStore.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"

namespace tovra {

namespace {

using Preset = AIProvider::Preset;

// Holds the state of the welcome flow and decides where each button press leads. The list of steps
// is worked out afresh from the two questions and the current choice, so choosing a provider can
// add or remove the set-up page. Input goes through the setters, which drop outdated checks;
// check() asks the service for its models, and advance() moves on or, on the last step, goes
// through finish() to store(). Answers from outside come back through weak pointers and are
// ignored once the model has gone.
bool onLoopback(const std::string& address) {
    const auto host = AIProvider::host(address);
    return host && AIProvider::loopback(*host);
}

}  // namespace

std::shared_ptr<WelcomeModel> WelcomeModel::make(Services services, bool crash, bool ai) {
    return std::make_shared<WelcomeModel>(std::move(services), crash, ai);
}

WelcomeModel::WelcomeModel(Services services, bool crash, bool ai)
    : crash(crash), ai(ai), services_(std::move(services)) {
    // Gathers the signals of the published values into one, so an observer connects once. Plain
    // members such as finishing_ and putOff_ are not among them, and a change to those alone
    // redraws nothing.
    for (const sigc::signal<void()>* signal :
         {&at_.changed(), &sendReports_.changed(), &found_.changed(), &choice_.changed(), &key_.changed(),
          &base_.changed(), &model_.changed(), &models_.changed(), &checking_.changed(), &problem_.changed()})
        const_cast<sigc::signal<void()>*>(signal)->connect([this] { changed_.emit(); });
}

WelcomeModel::~WelcomeModel() = default;

const std::vector<Preset>& WelcomeModel::services() {
    // Filtered once, on the first call, and kept for the rest of the run.
    static const std::vector<Preset> list = [] {
        std::vector<Preset> out;
        for (const auto& preset : Preset::all()) {
            if (preset.kind.transport != AIProvider::Kind::Transport::http) continue;
            // An address that does not parse, or has no host, is not on this computer.
            if (onLoopback(preset.base)) continue;
            // A preset without a default model is left out; "custom" stays, as its model is
            // settled on the set-up page.
            if (preset.model.empty() && preset.id != "custom") continue;
            out.push_back(preset);
        }
        return out;
    }();
    return list;
}

bool WelcomeModel::service() const {
    const auto& list = services();
    return std::any_of(list.begin(), list.end(), [&](const Preset& preset) { return preset.id == *choice_; });
}

// Points into found_, so the result holds only until the next search answer is assigned.
const AIFound* WelcomeModel::foundEntry() const {
    if (!found_.get()) return nullptr;
    for (const auto& entry : *found_.get())
        if (entry.id == *choice_) return &entry;
    return nullptr;
}

std::optional<Preset> WelcomeModel::setup() const {
    if (service()) return Preset::named(*choice_);
    // The servers found here have a page for their models; the assistants have none.
    if (foundEntry() && Preset::named(*choice_).kind.transport == AIProvider::Kind::Transport::http)
        return Preset::named(*choice_);
    return std::nullopt;
}

// With both questions pending there are five steps when the choice has a set-up page and four when
// it has none. An index is therefore good only for the choice it was taken with.
std::vector<WelcomeModel::Step> WelcomeModel::steps() const {
    std::vector<Step> list{Step::welcome};
    if (ai) {
        list.push_back(Step::ai);
        list.push_back(Step::provider);
        if (setup()) list.push_back(Step::setup);
    }
    if (crash) list.push_back(Step::crash);
    return list;
}

WelcomeModel::Step WelcomeModel::current() const {
    const auto list = steps();
    // The list always has the welcome step, so size() - 1 cannot wrap round. A position past the
    // end, say 4 in a list of four, reads as the last step.
    return list[std::clamp<std::size_t>(std::size_t(std::max(*at_, 0)), 0, list.size() - 1)];
}

void WelcomeModel::setAt(int at) { at_.set(at); }

void WelcomeModel::setSendReports(bool send) { sendReports_.set(send); }

void WelcomeModel::setChoice(std::string id) {
    choice_.set(std::move(id));
    // A check still running was asked for the former choice, so its answer must not count.
    stopCheck();
}

void WelcomeModel::setKey(std::string key) {
    const bool changed = key != *key_;
    key_.set(std::move(key));
    // The value is published in any case, but an unchanged key leaves the listing and any running
    // check alone.
    if (changed) relist();
}

void WelcomeModel::setBase(std::string base) {
    const std::string old = *base_;
    base_.set(std::move(base));
    if (old == *base_) return;
    if (service()) {
        // A key belongs to one host.
        const auto oldHost = AIProvider::host(old);
        const auto newHost = AIProvider::host(*base_);
        // A new path on the same host keeps the key; another host, or an address that no longer
        // yields one, clears it.
        if (oldHost && (!newHost || *newHost != *oldHost)) setKey("");
    }
    relist();
}

void WelcomeModel::setModel(std::string model) { model_.set(std::move(model)); }

void WelcomeModel::next() {
    // The key store has not answered yet: the first press decides.
    if (finishing_) return;
    // The set-up page's fields are filled while the provider page is still current, before
    // advance() shows it.
    if (current() == Step::provider && setup()) start();
    if (current() == Step::setup) {
        // Without a listing, or after a failure, the press starts a check that moves on by itself
        // once it finds models.
        if (!models_.get() || problem_.get()) return check(true);
        if (models_.get()->empty()) return;
    }
    advance();
}

void WelcomeModel::later() {
    if (finishing_) return;
    // Keeps a search answer that arrives later from choosing a provider after all.
    putOff_ = true;
    // The set-up page leaves the list with the choice.
    if (current() == Step::setup) setAt(*at_ - 1);
    setChoice("none");
    advance();
}

void WelcomeModel::stopCheck() {
    waiting_.cancel();
    // Raising the number makes the answer of a request under way outdated, since the request
    // itself is not called off.
    ++asking_;
    checking_.set(false);
    going_ = false;
    problem_.set(std::nullopt);
}

void WelcomeModel::back() {
    stopCheck();
    if (*at_ > 0) setAt(*at_ - 1);
}

void WelcomeModel::search() {
    services_.find([weak = weak_from_this()](std::vector<AIFound> list, std::optional<AIFound> offered) {
        if (const auto self = weak.lock()) self->searched(std::move(list), std::move(offered));
    });
}

void WelcomeModel::searched(std::vector<AIFound> list, std::optional<AIFound> offered) {
    // Passed as a copy because the list is still needed for the choice below.
    found_.set(list);
    if (putOff_ || *choice_ != "none") return;
    // The offered entry comes first, then the first one found; with neither, the choice stays
    // "none".
    setChoice(offered ? offered->id : list.empty() ? std::string("none") : list.front().id);
    stopCheck();
}

void WelcomeModel::relist() {
    stopCheck();
    // Cleared before the early returns, so models listed for an old key or address never stay on
    // show.
    models_.set(std::nullopt);
    const bool custom = *choice_ == "custom";
    // A custom address on this computer needs no key and one elsewhere does; a server found by the
    // search needs none.
    const bool needsKey = custom ? !onLoopback(*base_) : service();
    if (current() != Step::setup) return;
    if (needsKey && key_->empty()) return;
    if (custom && base_->empty()) return;
    // Each edit replaces the timer, so typing leads to one check, kCheckDelay after the last
    // change.
    waiting_ = ScopedTimer(services_.scheduler.after(kCheckDelay, [weak = weak_from_this()] {
        if (const auto self = weak.lock()) self->check(false);
    }));
}

void WelcomeModel::start() {
    setKey("");
    if (const AIFound* found = foundEntry()) {
        // A copy, because the setters below run observers while the entry is still in use.
        const AIFound entry = *found;
        // The address has to come before the models: a changed address runs relist(), which clears
        // the listing.
        setBase(entry.base);
        models_.set(entry.models);
        setModel(entry.models.empty() ? Preset::named(*choice_).model : entry.models.front());
    } else {
        setBase("");
        models_.set(std::nullopt);
        setModel(Preset::named(*choice_).model);
    }
    stopCheck();
}

void WelcomeModel::check(bool then) {
    // A press during a silent check is remembered here, and the running check then moves on when
    // it succeeds.
    going_ = going_ || then;
    // The running check moves on when it succeeds.
    if (*checking_) return;
    const Preset& preset = Preset::named(*choice_);
    if (preset.id == "custom" && base_->empty()) {
        going_ = false;
        problem_.set(Localization::title("Enter the service’s address."));
        return;
    }
    // A direct check takes the place of the delayed one, which would otherwise ask a second time.
    waiting_.cancel();
    const int generation = ++asking_;
    checking_.set(true);
    services_.listModels(preset, *base_, *key_, kCheckTimeoutSeconds,
                         [weak = weak_from_this(), generation](AIClient::ModelsResult result) {
                             const auto self = weak.lock();
                             // Only the newest check's answer counts.
                             if (!self || self->asking_ != generation) return;
                             self->checking_.set(false);
                             if (auto* failure = std::get_if<AIProvider::Failure>(&result)) {
                                 self->going_ = false;
                                 self->problem_.set(failure->message);
                                 return;
                             }
                             auto& list = std::get<std::vector<std::string>>(result);
                             const bool listed = !list.empty();
                             const bool known = std::find(list.begin(), list.end(), *self->model_) != list.end();
                             // Taken before the list is moved from on the next line.
                             const std::string first = listed ? list.front() : std::string();
                             self->models_.set(std::move(list));
                             // A model the service lists is kept. With "a" and "b" listed and "c"
                             // set, the model becomes "a".
                             if (!known && listed) self->setModel(first);
                             if (self->going_ && listed) self->advance();
                             self->going_ = false;
                         });
}

void WelcomeModel::advance() {
    const auto list = steps();
    // At position 3 of four steps, 3 + 1 is not below 4, so the flow finishes.
    if (std::size_t(*at_) + 1 < list.size()) return setAt(*at_ + 1);
    finish();
}

void WelcomeModel::finish() {
    // Only a service with a key typed in has to wait for the key store; any other choice is stored
    // at once.
    if (!(service() && !key_->empty())) return store();
    const std::string address = base_->empty() ? Preset::named(*choice_).base : *base_;
    // Until the key store answers, next() and later() do nothing, so the flow cannot finish twice.
    finishing_ = true;
    services_.keys.setKey(*key_, address, [weak = weak_from_this()](bool saved) {
        const auto self = weak.lock();
        if (!self) return;
        self->finishing_ = false;
        if (saved) return self->store();
        // Nothing is stored without the key: back to the page that asked for it.
        const auto list = self->steps();
        if (const auto at = std::find(list.begin(), list.end(), Step::setup); at != list.end())
            self->setAt(int(at - list.begin()));
        // Set after the move back. While the problem stands, the next press on that page checks
        // again before going on.
        self->problem_.set(Localization::title("The key couldn’t be saved in the keyring."));
    });
}

void WelcomeModel::store() {
    auto& defaults = services_.defaults;
    if (crash) {
        defaults.set(keys::sendCrashReports, *sendReports_);
        const auto address = services_.crashAddress ? services_.crashAddress() : std::nullopt;
        if (address && !address->empty() && *sendReports_ && services_.startCrashReports) services_.startCrashReports();
    }
    // A choice with a set-up page stores what the page holds, and another found entry goes through
    // AILocal; with "none", no provider is written.
    if (const auto preset = setup())
        use(*preset);
    else if (const AIFound* entry = foundEntry())
        AILocal::use(*entry, defaults);
    close_();
}

void WelcomeModel::use(const Preset& preset) {
    const std::string& base = *base_;
    const bool own = base.empty() || base == preset.base;
    // A model is left blank only when it is the preset's default at the preset's own address. At
    // another address the fallback is empty, so the model's name is always written out.
    const std::string fallback = own ? preset.model : std::string();
    services_.defaults.setMany({{keys::aiProvider, preset.id},
                                {keys::aiBaseURL, base == preset.base ? std::string() : base},
                                {keys::aiModel, *model_ == fallback ? std::string() : *model_},
                                {keys::aiEnabled, true}});
}

}  // namespace tovra
