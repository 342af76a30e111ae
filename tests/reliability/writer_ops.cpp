/*
 * Produces random store operations that can be sent as text, carried out on the real store and
 * replayed on a model in memory. WriterOp::random draws an operation and encode and decode carry
 * it between processes; apply performs it on Store, while applyTo makes the same change to a
 * StoreModel. StoreModel::read takes the store's present contents into a model, and diff compares
 * two models. The comparison holds only while apply and applyTo agree for each kind and both sides
 * use the same key list and text generator.
 */
#include "writer_ops.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <sstream>

#include "platform/store/store.h"

namespace mewo::reliability {

using platform::Store;

// Operations name a key by its position here, 0 to 39, so changing the order changes what an
// encoded operation means.
const std::vector<std::string>& writerKeys() {
    static const std::vector<std::string> keys = [] {
        // The quotes, the SQL fragment and the empty name show whether keys are treated as plain
        // data when they reach the database.
        std::vector<std::string> k = {"Coins",           "Music", "Sound",      "LastClaimDate",
                                      "Sensitivity",     "it's",  "\"quoted\"", "a'; DROP TABLE settings; --",
                                      "Key with spaces", ""};
        for (int i = 0; i < 30; ++i) k.push_back("Key_" + std::to_string(i));
        return k;
    }();
    return keys;
}

// The same length and seed give the same text in any process, so an operation carries two numbers
// instead of the text. The result may be shorter than `len`.
std::string writerText(std::size_t len, std::uint64_t seed) {
    static const char* const pieces[] = {"a", "Z", "0", " ", "'", "\"", ";", "%", "_", "é", "猫", "\\", "\n"};
    std::mt19937_64 rng(seed);
    std::string out;
    while (out.size() < len) out += pieces[rng() % std::size(pieces)];
    // Never cut a UTF-8 sequence: the store keeps bytes, but the texts stand for the game's.
    while (out.size() > len) {
        // Steps back over continuation bytes to the start of the last character and drops it
        // whole. For len 4 and the pieces a, Z, 猫 the size is 5; the cut moves from 4 to 2, and
        // "aZ" remains.
        std::size_t cut = out.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

// The file keeps NaN as SQL NULL, so a NaN comes back as the quiet NaN: every NaN is one value.
std::uint32_t canonicalFloatBits(std::uint32_t bits) {
    // For example 0xFFC00000, a NaN with the sign set, becomes 0x7FC00000; numbers and infinities
    // keep their bits.
    return std::isnan(std::bit_cast<float>(bits)) ? 0x7FC00000u : bits;
}

// Asks only for the names in writerKeys, so an entry under another name goes unnoticed. The store
// must be open.
StoreModel StoreModel::read() {
    StoreModel m;
    for (const std::string& k : writerKeys()) {
        switch (Store::KindOf(k)) {
            case Store::Kind::Int:
                m.settings[k] = Store::GetInt(k);
                break;
            case Store::Kind::Float:
                m.settings[k] = canonicalFloatBits(std::bit_cast<std::uint32_t>(Store::GetFloat(k)));
                break;
            case Store::Kind::Text:
                m.settings[k] = Store::GetString(k);
                break;
            // An absent key gets no entry, which keeps it distinct from a stored 0 or an empty
            // text.
            case Store::Kind::None:
                break;
        }
        // The side table is separate from the settings, so the same key can have a value in both,
        // in one or in neither.
        if (auto v = Store::sideGet(kWriterSideTable, k)) m.side[k] = *v;
    }
    return m;
}

namespace {
// Texts are shown by length only, as they can run to tens of thousands of bytes.
std::string show(const StoreModel::Value& v) {
    if (auto* i = std::get_if<std::int32_t>(&v)) return "int " + std::to_string(*i);
    if (auto* f = std::get_if<std::uint32_t>(&v)) return "float bits " + std::to_string(*f);
    const auto& s = std::get<std::string>(v);
    return "text of " + std::to_string(s.size()) + " bytes";
}
}  // namespace

// An empty result means that the models agree on all writer keys. In each line this model's value
// stands first and the other's second.
std::string StoreModel::diff(const StoreModel& o) const {
    std::ostringstream out;
    for (const std::string& k : writerKeys()) {
        auto a = settings.find(k), b = o.settings.find(k);
        // The presence flags guard the iterators, which must not be dereferenced at the end.
        // Values of different types differ even with equal numbers: int 0 is not float bits 0.
        const bool ha = a != settings.end(), hb = b != o.settings.end();
        if (ha != hb || (ha && a->second != b->second))
            out << "  \"" << k << "\": " << (ha ? show(a->second) : "none") << " vs "
                << (hb ? show(b->second) : "none") << "\n";
        auto sa = side.find(k), sb = o.side.find(k);
        if ((sa != side.end()) != (sb != o.side.end()) || (sa != side.end() && sa->second != sb->second))
            out << "  side \"" << k << "\" differs\n";
    }
    return out.str();
}

// The same generator state and key count give the same operation. keyCount must not be 0, and a
// key is drawn even for the kinds that ignore it.
WriterOp WriterOp::random(std::mt19937_64& rng, std::size_t keyCount) {
    WriterOp op;
    op.key = rng() % keyCount;
    // Of 1000 rolls 300 set an int, 200 a float and 250 a text, 100 delete a key, 90 set and 30
    // delete a side value, 28 flush and 2 delete everything. Wiping is kept rare so that the store
    // has time to fill.
    const unsigned roll = rng() % 1000;
    if (roll < 300) {
        op.kind = 'i';
        op.value = static_cast<std::int32_t>(rng());
    } else if (roll < 500) {
        op.kind = 'f';
        // Any 32-bit pattern may come up, so NaNs, infinities and negative zero are written as
        // well.
        op.value = static_cast<std::uint32_t>(rng());
    } else if (roll < 750) {
        op.kind = 's';
        // Mostly short texts; some span several database pages, so one write is many WAL frames.
        op.value = (rng() % 10 == 0) ? static_cast<std::int64_t>(rng() % 40000)
                                     : static_cast<std::int64_t>(rng() % 80);
        op.seed = rng();
    } else if (roll < 850) {
        op.kind = 'd';
    } else if (roll < 940) {
        op.kind = 't';
        op.value = static_cast<std::int64_t>(rng() % 200);
        op.seed = rng();
    } else if (roll < 970) {
        op.kind = 'u';
    } else if (roll < 998) {
        op.kind = 'F';
    } else {
        op.kind = 'x';
    }
    return op;
}

// All four fields are written for each kind, used or not, so decode can read one fixed layout. "s
// 4 12 99" sets Sensitivity to writerText(12, 99).
std::string WriterOp::encode() const {
    std::ostringstream out;
    out << kind << ' ' << key << ' ' << value << ' ' << seed;
    return out.str();
}

// A line cut off before its fourth field gives nullopt, not a half-filled operation.
std::optional<WriterOp> WriterOp::decode(const std::string& text) {
    std::istringstream in(text);
    WriterOp op;
    if (!(in >> op.kind >> op.key >> op.value >> op.seed)) return std::nullopt;
    // apply and applyTo index the key list without a check of their own, so a key out of range has
    // to be turned away here.
    if (op.key >= writerKeys().size() || std::strchr("ifsdtuFx", op.kind) == nullptr) return std::nullopt;
    return op;
}

void WriterOp::apply() const {
    const std::string& k = writerKeys()[key];
    switch (kind) {
        case 'i':
            Store::SetInt(k, static_cast<std::int32_t>(value));
            break;
        case 'f':
            // The value holds the float's bits, not its number: 1065353216, or 0x3F800000, is
            // written as 1.0.
            Store::SetFloat(k, std::bit_cast<float>(static_cast<std::uint32_t>(value)));
            break;
        case 's':
            Store::SetString(k, writerText(static_cast<std::size_t>(value), seed));
            break;
        case 'd':
            Store::DeleteKey(k);
            break;
        case 't':
            Store::sideSet(kWriterSideTable, k, writerText(static_cast<std::size_t>(value), seed));
            break;
        case 'u':
            Store::sideDelete(kWriterSideTable, k);
            break;
        case 'F':
            Store::Flush();
            break;
        case 'x':
            Store::DeleteAll();
            break;
    }
}

// Mirrors apply case by case; a kind added to one must be added to the other, or diff reports
// differences that the store did not cause.
void WriterOp::applyTo(StoreModel& m) const {
    const std::string& k = writerKeys()[key];
    switch (kind) {
        case 'i':
            m.settings[k] = static_cast<std::int32_t>(value);
            break;
        case 'f':
            // Reduced in the same way as in read, so a NaN in the model equals the one that comes
            // back from the file.
            m.settings[k] = canonicalFloatBits(static_cast<std::uint32_t>(value));
            break;
        case 's':
            m.settings[k] = writerText(static_cast<std::size_t>(value), seed);
            break;
        case 'd':
            m.settings.erase(k);
            break;
        case 't':
            m.side[k] = writerText(static_cast<std::size_t>(value), seed);
            break;
        case 'u':
            m.side.erase(k);
            break;
        // A flush changes no value, so the model stays as it is.
        case 'F':
            break;
        case 'x':
            // Only the settings are emptied: the model expects side values to outlive DeleteAll.
            m.settings.clear();
            break;
    }
}

}  // namespace mewo::reliability
