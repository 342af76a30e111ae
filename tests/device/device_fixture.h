#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/device/device.h"

namespace mewo::platform::testing {

// Every device test starts from the start-up settings with an empty, quiet log.
class DeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Log::setEcho(false);
        Log::clear();
        Device::reset();
    }
    void TearDown() override { Device::reset(); }

    // The log as "[level] text" lines.
    static std::vector<std::string> logLines() {
        std::vector<std::string> out;
        for (const LogLine& line : Log::lines()) out.push_back(Log::format(line));
        return out;
    }
};

inline LocalDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return LocalDateTime::make(y, mo, d, h, mi, s).value();
}

}  // namespace mewo::platform::testing
