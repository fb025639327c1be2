#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "latency_figures.h"

// What Porvik is measured beside on one hidraw node: hidapi's hidraw backend, read as its users
// read it, and a bare poll() and read() loop on the node, the floor.
namespace peers {

// Counts the reports of a node on a thread of its own until it is destroyed.
class StreamReader {
  public:
    virtual ~StreamReader() = default;
    virtual std::uint64_t Received() const = 0;
};

// hid_read_timeout in a loop, as a program that reads on a thread of its own calls it.
std::unique_ptr<StreamReader> StartHidapiReader(const std::string& node);
// poll() on the node, then read().
std::unique_ptr<StreamReader> StartFloorReader(const std::string& node);

// `count` round trips: "v" written, then reports read until the version reply; each in
// microseconds, whole and to the write's return. Empty when the node could not be opened or a
// reply did not come within 1 s.
SplitTimes HidapiRoundTrips(const std::string& node, int count);
SplitTimes FloorRoundTrips(const std::string& node, int count);

// The text at the start of the board's version reply.
inline constexpr char kVersionReply[] = "ver ";

}  // namespace peers
