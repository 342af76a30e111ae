/*
 * Checks how network reachability is derived from an interface list and how an override replaces
 * that result. The table cases turn plain interface descriptions into a linked getifaddrs-style
 * list and pass it to reachabilityOf, so they do not depend on the machine's network. The
 * remaining tests call reachability itself, first with and without an override, then in a timed
 * loop.
 */
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "device_fixture.h"

namespace mewo::platform::testing {
namespace {

struct Interface {
    const char* name;
    unsigned flags;
    int family;  // AF_UNSPEC: no address
};

// A hand-made getifaddrs list; stays valid while this object lives.
class FakeInterfaces {
  public:
    // Both vectors get their final size before any pointer is taken and never grow, so the links
    // into them stay valid. With two interfaces, node 0 links to node 1 and node 1 ends the list
    // with null.
    explicit FakeInterfaces(const std::vector<Interface>& interfaces)
        : nodes_(interfaces.size()), addresses_(interfaces.size()) {
        for (std::size_t i = 0; i < interfaces.size(); ++i) {
            addresses_[i].ss_family = static_cast<sa_family_t>(interfaces[i].family);
            nodes_[i].ifa_name = const_cast<char*>(interfaces[i].name);
            nodes_[i].ifa_flags = interfaces[i].flags;
            // An interface can be listed without an address, which a null pointer reproduces here.
            // Otherwise the family is the one address field that gets filled in.
            nodes_[i].ifa_addr =
                interfaces[i].family == AF_UNSPEC ? nullptr : reinterpret_cast<sockaddr*>(&addresses_[i]);
            nodes_[i].ifa_next = i + 1 < nodes_.size() ? &nodes_[i + 1] : nullptr;
        }
    }
    const ifaddrs* list() const { return nodes_.empty() ? nullptr : &nodes_[0]; }

  private:
    std::vector<ifaddrs> nodes_;
    std::vector<sockaddr_storage> addresses_;
};

struct InterfaceCase {
    const char* name;
    std::vector<Interface> interfaces;
    Reachability expected;
};

class ReachabilityTable : public DeviceTest, public ::testing::WithParamInterface<InterfaceCase> {};

TEST_P(ReachabilityTable, InterfacesDecide) {
    const FakeInterfaces fake(GetParam().interfaces);
    EXPECT_EQ(Device::reachabilityOf(fake.list()), GetParam().expected);
}

constexpr unsigned kUpRunning = IFF_UP | IFF_RUNNING;

// An interface counts when it is up, running, not loopback and has an IPv4 or IPv6 address; the
// negative cases with a single interface miss one of these. In down_then_up two unusable entries
// come first, so a scan that stopped at the first entry would fail. The case name becomes the
// test's suffix and has to be unique.
INSTANTIATE_TEST_SUITE_P(
    Lists, ReachabilityTable,
    ::testing::Values(
        InterfaceCase{"none", {}, Reachability::NotReachable},
        InterfaceCase{
            "loopback_only",
            {{"lo", kUpRunning | IFF_LOOPBACK, AF_INET}, {"lo", kUpRunning | IFF_LOOPBACK, AF_INET6}},
            Reachability::NotReachable},
        InterfaceCase{"ethernet_ipv4",
                      {{"lo", kUpRunning | IFF_LOOPBACK, AF_INET}, {"eth0", kUpRunning, AF_INET}},
                      Reachability::ViaLocalNetwork},
        InterfaceCase{"wifi_ipv6_only", {{"wlan0", kUpRunning, AF_INET6}}, Reachability::ViaLocalNetwork},
        InterfaceCase{"up_not_running", {{"eth0", IFF_UP, AF_INET}}, Reachability::NotReachable},
        InterfaceCase{"running_not_up", {{"eth0", IFF_RUNNING, AF_INET}}, Reachability::NotReachable},
        InterfaceCase{"link_layer_only", {{"eth0", kUpRunning, AF_PACKET}}, Reachability::NotReachable},
        InterfaceCase{"no_address", {{"eth0", kUpRunning, AF_UNSPEC}}, Reachability::NotReachable},
        InterfaceCase{"down_then_up",
                      {{"eth0", 0, AF_INET}, {"docker0", IFF_UP, AF_INET}, {"wlan0", kUpRunning, AF_INET}},
                      Reachability::ViaLocalNetwork}),
    [](const ::testing::TestParamInfo<InterfaceCase>& info) { return std::string(info.param.name); });

TEST_F(DeviceTest, OverrideWinsAndClears) {
    // Read before an override is set, so the last comparison can show that clearing it brings the
    // machine's own result back.
    const Reachability machine = Device::reachability();          // whatever this machine has
    Device::setReachabilityOverride(Reachability::NotReachable);  // --network offline
    EXPECT_EQ(Device::reachability(), Reachability::NotReachable);
    Device::setReachabilityOverride(Reachability::ViaLocalNetwork);  // --network online
    EXPECT_EQ(Device::reachability(), Reachability::ViaLocalNetwork);
    Device::setReachabilityOverride(Reachability::ViaCarrier);
    EXPECT_EQ(Device::reachability(), Reachability::ViaCarrier);
    EXPECT_EQ(Device::reachabilityOverride(), Reachability::ViaCarrier);
    Device::setReachabilityOverride(std::nullopt);
    EXPECT_EQ(Device::reachabilityOverride(), std::nullopt);
    EXPECT_EQ(Device::reachability(), machine);
    EXPECT_TRUE(logLines().empty());
}

TEST_F(DeviceTest, MachineReadingIsCheapEnoughForEveryFrame) {
    const auto start = std::chrono::steady_clock::now();
    // Ten thousand calls within 500 ms allow an average of 50 microseconds per call.
    for (int i = 0; i < 10000; ++i) Device::reachability();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

}  // namespace
}  // namespace mewo::platform::testing
