#pragma once
// Helpers shared by the script player's own files: words and texts of a line, argument checks.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/script.h"

namespace mewo::app {

std::string trim(std::string_view s);
// The text with one pair of enclosing quotes taken off.
std::string unquote(const std::string& s);
// The rest of a line as a text: quotes are optional and keep leading and trailing blanks.
std::string textArg(const ScriptLine& l);
// What follows the first `words` words of the line, trimmed (their own text is skipped by
// position, so a value that repeats an earlier word is kept whole).
std::string restAfter(const ScriptLine& l, std::size_t words);

using Check = std::function<std::optional<std::string>(const ScriptLine&)>;
Check argCount(std::size_t min, std::size_t max, const char* usage);
Check needsText(const char* usage);

const ScriptCommand* findCommand(const std::string& name);
void registerBuiltinCommands();

}  // namespace mewo::app
