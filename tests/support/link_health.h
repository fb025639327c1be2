#pragma once

#include <chrono>
#include <thread>

#include "device/hid_device.h"

// The reader marks its link after its failed read has returned, and nothing announces the mark:
// the link's health once it is no longer Alive, or Alive after five seconds.
inline CHidDevice::LinkHealth HealthOnceMarked(const CHidDevice& device) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (device.Health() == CHidDevice::LinkHealth::Alive &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return device.Health();
}
