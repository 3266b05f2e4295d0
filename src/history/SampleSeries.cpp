#include "SampleSeries.h"

#include <algorithm>

namespace korvix::history {

bool answered(const ServerSample& sample)
{
    return !sample.map.empty() || sample.maxClients > 0;
}

std::vector<SampleRun> sampleRuns(const std::vector<ServerSample>& samples, Seconds gap)
{
    std::vector<SampleRun> runs;
    std::optional<SampleRun> open;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const bool continues = open && samples[i].time - samples[i - 1].time <= gap;
        if (open && (!continues || !answered(samples[i]))) {
            runs.push_back(*open);
            open.reset();
        }
        if (!answered(samples[i]))
            continue;
        if (!open)
            open = SampleRun{i, i};
        open->last = i + 1;
    }
    if (open)
        runs.push_back(*open);
    return runs;
}

std::vector<MapChange> mapChanges(const std::vector<ServerSample>& samples)
{
    std::vector<MapChange> changes;
    const ServerSample* before = nullptr;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (!answered(samples[i]))
            continue;
        if (before && samples[i].map != before->map)
            changes.push_back({i, before->map});
        before = &samples[i];
    }
    return changes;
}

std::optional<std::size_t> nearestSample(const std::vector<ServerSample>& samples, Seconds time)
{
    if (samples.empty())
        return std::nullopt;
    const auto later = std::lower_bound(samples.begin(), samples.end(), time,
                                        [](const ServerSample& s, Seconds t) { return s.time < t; });
    if (later == samples.begin())
        return 0;
    if (later == samples.end())
        return samples.size() - 1;
    const auto earlier = later - 1;
    const auto index = [&samples](auto it) { return static_cast<std::size_t>(it - samples.begin()); };
    return time - earlier->time <= later->time - time ? index(earlier) : index(later);
}

} // namespace korvix::history
