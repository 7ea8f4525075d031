// RuledWindow.hpp - the facts of an attached window on a writable note with a file, and the
// page's report of its commands, for tests of the rules that read them.
#pragma once

#include <initializer_list>
#include <map>
#include <string>

#include "editor/CommandRules.hpp"

namespace tovra::test {

struct RuledWindow {
    using Commands = std::map<std::string, std::map<std::string, bool>>;
    Commands commands;
    CommandFacts facts;
    RuledWindow() {
        facts.commands = &commands;
        facts.attached = facts.hasDocument = facts.hasFile = true;
    }
    RuledWindow(const RuledWindow&) = delete;
    RuledWindow& operator=(const RuledWindow&) = delete;
    /// The page reports the commands `ids` enabled.
    void enable(std::initializer_list<const char*> ids) {
        for (const char* id : ids) commands[id]["enabled"] = true;
    }
};

}  // namespace tovra::test
