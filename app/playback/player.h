#pragma once

// The player: plays one sequence in real time on up to four MIDI output
// ports. Each start of playback begins a run on a playback thread of its own,
// which owns a private copy of the sequence; the player object holds the
// requests other threads post to the run and the values the run publishes.

#include "midi_output.h"
#include "sequence.h"

#include "realtime.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zoza::midi {

class PlaybackRun;

class Player {
  public:
    // A persistent player's run does not end at the end of its sequence but
    // waits for further requests.
    explicit Player(bool persistent);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Starts a run, or updates the run of a persistent player that plays on
    // the same ports. Returns at once.
    void play(Sequence sequence, std::array<int, 4> ports, long long startTick,
              std::array<int, 4> portDelaysMs, bool metronome);
    void playOnDevice(Sequence sequence, int deviceId, long long startTick);
    // A persistent player that is not playing opens the device and waits.
    void startIdle(int deviceId);
    void seek(long long tick);
    // While a run plays, switches its metronome on or off at once; does
    // nothing otherwise.
    void setMetronome(bool on);
    // Ends the run and joins its thread. Not from the playback thread.
    void stop();
    void sendLiveMessages(const std::vector<std::uint32_t>& messages);
    void replaceSequence(Sequence sequence);
    void queueSequence(Sequence sequence);
    // Audible flag per track index; kept for the next run when none is in progress.
    void setTrackMask(std::vector<bool> audible);
    // The last output error of the run (empty = none), cleared.
    std::string takeError();

    // Sets the loop pass counter (a cancelled loop starts its passes anew).
    void setLoopCount(int passes) { loopCount_.store(passes); }

    bool isPlaying() const { return playing.load(); }
    long long position() const { return position_.load(); }
    int loopCount() const { return loopCount_.load(); }

  private:
    friend class PlaybackRun;

    void notifyAndSignal();

    const bool persistent;
    std::array<int, 4> ports{-1, -1, -1, -1};
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wakeCondition;
    // Guarded by mutex:
    bool stopRequested = false;
    std::string errorText;
    std::optional<Sequence> pendingReplacement;
    std::optional<Sequence> pendingContinuation;
    std::optional<long long> pendingSeek;
    std::optional<std::vector<bool>> pendingTrackMask;
    std::optional<bool> pendingMetronome;
    std::map<std::uint32_t, std::uint32_t> pendingLiveMessages;
    // Filled by the playback thread; kept after a run until the next run has
    // opened its own, or destruction.
    OutputConnections connections;
    std::unique_ptr<zoza::platform::WaitableTimer> timer;
    std::unique_ptr<zoza::platform::WakeEvent> wakeEvent;
    std::atomic<int> loopCount_{0};
    std::atomic<bool> playing{false};
    std::atomic<long long> position_{0};
};

} // namespace zoza::midi
