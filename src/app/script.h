#pragma once
// The headless script language: one command per line, '#' starts a comment. Commands are checked
// when the script is read (a script that does not parse exits with status 2) and run between
// frames; `wait` and `frames` advance the game.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/reflect.h"

namespace mewo::app {

class App;
class ScriptPlayer;

struct ScriptLine {
    int number = 0;
    std::string command;
    std::string rest;               // everything after the command, trimmed
    std::vector<std::string> args;  // `rest` split on blanks
};

struct Script {
    std::string label;
    std::vector<ScriptLine> lines;
    // nullopt and `error` ("<label>:<line>: <reason>") when a line does not parse.
    static std::optional<Script> parse(const std::string& text, const std::string& label, std::string* error);
    // Reads and parses the file at `path` (its label); nullopt and `error` when it cannot be read
    // or does not parse.
    static std::optional<Script> load(const std::string& path, std::string* error);
};

// Limits of what a script may say: its size, and how long one wait may be.
constexpr std::size_t kMaxScriptBytes = std::size_t{16} << 20;
constexpr double kMaxScriptSeconds = 1e9;
constexpr std::int64_t kMaxScriptFrames = 1'000'000'000'000;

// The whole file (anything but a directory), at most kMaxScriptBytes; nullopt and `error`
// ("cannot read the script <path>: <reason>") otherwise.
std::optional<std::string> readScriptFile(const std::string& path, std::string* error);

// A finite decimal number within [lo, hi] and nothing else (no NaN, no infinities, no trailing
// characters); nullopt otherwise.
std::optional<double> parseNumber(std::string_view text, double lo = std::numeric_limits<double>::lowest(),
                                  double hi = std::numeric_limits<double>::max());
// A whole number within [lo, hi] ("12", "+12", also "1e3" or "12.0"); nullopt otherwise.
std::optional<std::int64_t> parseInteger(std::string_view text, std::int64_t lo, std::int64_t hi);

struct ScriptCommand {
    std::string name;
    // Checks the arguments when the script is read; returns the reason when they are wrong.
    std::function<std::optional<std::string>(const ScriptLine&)> check;
    // Runs the command; returns false when it failed (the line is reported and the exit status is 1).
    std::function<bool(ScriptPlayer&, const ScriptLine&)> run;
};

// Every command the player knows; subsystems add theirs with addScriptCommand.
const std::vector<ScriptCommand>& scriptCommands();
void addScriptCommand(ScriptCommand command);

class ScriptPlayer {
  public:
    ScriptPlayer(App& app, Script script);
    // Runs the script, then frames until `limitSeconds` of game time (when >= 0) or quit.
    // Returns 0, or 1 when an expectation or a step failed, or when a line did not run (the
    // limit cut it short, or the game quit before it): the first such line is reported.
    int run(double limitSeconds);

    App& app() { return app_; }
    // Advances `frames` steps of the fixed clock (frames, or idle real time in the background).
    void advance(long frames);
    // Called after every step `advance` takes: the window draws each frame a script runs.
    std::function<void()> afterStep;
    // Reports a failed line: "[error] script <label>:<line>: <message>".
    bool fail(const ScriptLine& line, const std::string& message);
    void say(const std::string& text);  // "[info] [script] text"
    std::size_t logStart() const { return logStart_; }
    void mark();

    // Selectors: /Root/Child/Name, #id, Type, Type.field, Type.field[i], tag:TAG.
    platform::GameObject* select(const std::string& selector, std::string* error) const;
    // Type.field[i] on an object, Transform.position and friends, GameObject.activeSelf.
    std::optional<platform::FieldValue> field(platform::GameObject& obj, const std::string& fieldRef,
                                              std::string* error) const;
    // Compares a value with an expectation's text; explains a mismatch in `why`.
    static bool matches(const platform::FieldValue& actual, const std::string& expected, std::string* why);
    // Where tag:TAG measures "nearest" from: the active camera, else the player.
    std::function<std::optional<platform::Vector3>()> viewpoint;

  private:
    long framesOf(const ScriptLine& wait) const;
    App& app_;
    Script script_;
    std::size_t logStart_ = 0;
    bool failed_ = false;
    bool quit_ = false;
};

// Lets a subsystem answer `print` / `expect-field` for values that are not described fields
// (an animator's parameters, say): return nullopt for names it does not know.
void addFieldExtension(
    std::function<std::optional<platform::FieldValue>(platform::Component&, const std::string&)> fn);
std::optional<platform::FieldValue> fieldExtension(platform::Component& c, const std::string& name);

// Splits "Type.field[3]" into its parts; false when it is not of that form.
bool splitFieldRef(const std::string& fieldRef, std::string* type, std::string* field, int* index);

}  // namespace mewo::app
