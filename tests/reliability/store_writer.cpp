// A store-writing child for the kill -9 test: opens the store in DIR and writes as fast as it can,
// from a seeded stream of operations, until it is killed. Around each call it reports on standard
// output, with one write(2) per line (atomic on a pipe):
//   "R"           the store is open and writes go to the file
//   "B <op>"      the call is about to be made
//   "A"           the call returned: the write is acknowledged
//   "E <line>"    the store failed (the log line), then the writer exits
// Ops: "i KEY V" SetInt, "f KEY BITS" SetFloat (bits in hex), "s KEY LEN SEED" SetString (the text
// is writerText(LEN, SEED)), "d KEY" DeleteKey, "x" DeleteAll, "F" Flush, "t KEY LEN SEED" sideSet
// on the table "reliability", "u KEY" sideDelete. KEY is an index into writerKeys().
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "platform/core/log.h"
#include "platform/store/store.h"
#include "writer_ops.h"

using mewo::platform::Store;

namespace {

void say(const std::string& line) {
    std::string out = line + "\n";
    if (::write(1, out.data(), out.size()) != static_cast<ssize_t>(out.size())) std::_Exit(4);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: store_writer DIR SEED\n");
        return 2;
    }
    // Log lines would interleave with the reports; a failure is reported as "E <line>" instead.
    mewo::platform::Log::setEcho(false);
    std::mt19937_64 rng(std::strtoull(argv[2], nullptr, 10));
    if (!Store::open(argv[1])) {
        const auto& lines = mewo::platform::Log::lines();
        say("E " + (lines.empty() ? std::string("open failed") : lines.back().text));
        return 3;
    }
    say("R");
    const auto& keys = mewo::reliability::writerKeys();
    for (;;) {
        mewo::reliability::WriterOp op = mewo::reliability::WriterOp::random(rng, keys.size());
        say("B " + op.encode());
        op.apply();
        if (!Store::persistent()) {
            const auto& lines = mewo::platform::Log::lines();
            say("E " + (lines.empty() ? std::string("store fell back to memory") : lines.back().text));
            return 5;
        }
        say("A");
    }
}
