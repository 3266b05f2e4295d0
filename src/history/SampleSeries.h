#pragma once

#include "history/PlayerHistory.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace korvix::history {

// How a server's five-minute samples are read for a picture: where a line may run on and where it
// must break, where the map changed, and which sample lies nearest a point in time.

// Samples further apart than this have no poll between them that was kept: the program was not
// running, or the server was not polled. A line must not bridge such a stretch.
inline constexpr Seconds kSampleGap = 15 * 60;

// A sample of a server that gave no answer carries no map and no slots.
bool answered(const ServerSample& sample);

// One stretch of answered samples, each at most `gap` after the one before: [first, last).
struct SampleRun
{
    std::size_t first = 0;
    std::size_t last = 0;

    bool operator==(const SampleRun&) const = default;
};

// The stretches of `samples` (oldest first) to draw as one line each. A sample without an answer ends
// a stretch as a missing one does.
std::vector<SampleRun> sampleRuns(const std::vector<ServerSample>& samples, Seconds gap = kSampleGap);

// An answered sample whose map differs from the one of the answered sample before it.
struct MapChange
{
    std::size_t sample = 0; // index into the samples
    std::string previousMap;

    bool operator==(const MapChange&) const = default;
};

// The map changes in `samples` (oldest first). The first answered sample has nothing to change from.
std::vector<MapChange> mapChanges(const std::vector<ServerSample>& samples);

// The index of the sample nearest to `time` (the earlier one of two as near); none of no samples.
std::optional<std::size_t> nearestSample(const std::vector<ServerSample>& samples, Seconds time);

} // namespace korvix::history
