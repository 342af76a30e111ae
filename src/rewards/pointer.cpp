/*
 * The name of each reward-tagged trigger the pointer enters becomes a coin amount, and spinwheel
 * reads the latest one when the wheel stops.
 */
#include "rewards/pointer.h"

#include <fmt/format.h>

#include <charconv>
#include <stdexcept>
#include <string_view>

#include "flow/vocabulary.h"
#include "platform/audio/audio.h"

namespace mewo {

namespace {
// A whole decimal number with an optional sign and surrounding blanks ("2500", " -5 ", "+10").
std::int32_t parsePrize(const std::string& name) {
    std::string_view s = name;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    // from_chars takes a minus but no plus, so the plus is dropped here; "+-5" keeps it and is
    // refused below.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-') s.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // "12x" stops before the end of the text, and a number beyond 32 bits sets ec; both throw, so
    // reward keeps its previous value.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        throw std::invalid_argument(fmt::format("sector name \"{}\" is not a whole number of coins", name));
    return value;
}
}  // namespace

void pointer::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().CompareTag(tags::reward)) return;
    Sound::play("wheel_tick");
    reward = parsePrize(other.gameObject().name);
}

MEWO_REGISTER(pointer)

}  // namespace mewo
