#pragma once
// The operations of the store-writing child and the model the kill test keeps of them.
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

namespace mewo::reliability {

// Keys the writer uses: plain ones, the game's own, and a few SQL-looking ones.
const std::vector<std::string>& writerKeys();
// The side table the writer uses besides the settings.
inline constexpr const char* kWriterSideTable = "reliability";
// A text of `len` bytes drawn from `seed`: printable ASCII, quotes and some UTF-8.
std::string writerText(std::size_t len, std::uint64_t seed);
// Float bits as the store gives them back: every NaN reads as the quiet NaN.
std::uint32_t canonicalFloatBits(std::uint32_t bits);

// What the store holds for the writer's keys: settings (int, float bits, text) and the side table.
struct StoreModel {
    using Value = std::variant<std::int32_t, std::uint32_t, std::string>;  // int, float bits, text
    std::map<std::string, Value> settings;
    std::map<std::string, std::string> side;
    bool operator==(const StoreModel&) const = default;
    // Reads the writer's keys from the (open) store.
    static StoreModel read();
    // The differences to `other`, one per line, for failure messages.
    std::string diff(const StoreModel& other) const;
};

struct WriterOp {
    char kind = 'F';
    std::size_t key = 0;
    std::int64_t value = 0;  // int, float bits, or text length
    std::uint64_t seed = 0;  // text seed

    static WriterOp random(std::mt19937_64& rng, std::size_t keyCount);
    std::string encode() const;
    static std::optional<WriterOp> decode(const std::string& text);
    // Makes the call on the store.
    void apply() const;
    // What the call does to the model.
    void applyTo(StoreModel& m) const;
};

}  // namespace mewo::reliability
