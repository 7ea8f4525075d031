// SettingsHarness.hpp - a manual main loop with real folders for a test's files, settings and
// data, and a preferences store that writes at once.
#pragma once

#include <chrono>
#include <vector>

#include <nlohmann/json.hpp>

#include "settings/Defaults.hpp"
#include "testing/ManualMainLoop.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

namespace tovra::test {

/// A batch for Defaults::setMany from an object of stored names and values, as a settings file
/// holds them (null removes).
inline std::vector<KeyValue> storedValues(const nlohmann::json& object) {
    std::vector<KeyValue> values;
    for (const auto& [name, value] : object.items()) values.emplace_back(ownedKey<nlohmann::json>(name), value);
    return values;
}

/// A settings store in a folder of its own that writes at once, on a manual clock.
struct InstantSettings {
    TempDir dir;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    Defaults d{dir / "settings.json", scheduler, Defaults::Options{std::chrono::milliseconds(0), false}};
};

/// The base of the model harnesses. XDG_DATA_HOME points into a folder of its own, so the home
/// Trash is private to the test.
class SettingsHarness : public ManualMainLoop {
public:
    SettingsHarness()
        : dataHome_("XDG_DATA_HOME", (data.path() / "share").string()),
          defaults(config.path() / "settings.json", scheduler, Defaults::Options{std::chrono::milliseconds(0), false}) {}

    TempDir files;
    TempDir config;
    TempDir data;

private:
    EnvGuard dataHome_;

public:
    Defaults defaults;
};

}  // namespace tovra::test
