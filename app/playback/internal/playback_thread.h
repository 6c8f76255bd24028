#pragma once

// One playback run: the body of a player's playback thread. It owns a private
// copy of the sequence, the open outputs, the schedule, the note and
// controller bookkeeping, the loop and speed-trainer progress and the clock,
// and applies the requests the player holds.

#include "midi_output.h"
#include "playback_schedule.h"
#include "sequence.h"

#include "realtime.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zoza::midi {

class Player;

// Folds a message's port index onto the lowest port index of the same device,
// so that bookkeeping is per device.
std::uint32_t foldPort(std::uint32_t message, const std::array<int, 4>& ports);
// The lead-in: how far ahead (ms) the port with the most negative delay is served.
int leadInMilliseconds(const std::array<int, 4>& ports, const std::array<int, 4>& portDelaysMs);

// The count-in of a run: its clicks (times in ms from the count-in's start)
// and the moment the music starts.
struct CountInClick {
    double onMs = 0;
    double offMs = 0;
    std::uint32_t note = 0;     // 7 bits
    std::uint32_t velocity = 0; // 7 bits
};
struct CountInPlan {
    std::vector<CountInClick> clicks;
    double endMs = 0;
};
CountInPlan countInPlan(const Sequence& sequence, long long start, int leadInMs);

class PlaybackRun {
  public:
    PlaybackRun(Player& player, Sequence sequence, std::array<int, 4> ports, long long start,
                std::array<int, 4> portDelaysMs, bool metronome);
    ~PlaybackRun();
    PlaybackRun(const PlaybackRun&) = delete;
    PlaybackRun& operator=(const PlaybackRun&) = delete;

    // Plays the run from start to end; returns when the run has ended.
    void execute();

  private:
    using Clock = std::chrono::steady_clock;

    bool openOutputs();
    void foldEvents(Sequence& s) const;
    void adopt(Sequence& s) const;
    double ms(long long tick) const { return millisecondsAt(sequence_.tempoPoints, tick); }
    long long dueNs(double msTime) const; // base + trunc((L + ms) * 1000) * 1000
    void setBase(long long atNs, long long tick);
    void publishPosition(long long tick, bool locked);
    void armHold(long long floor);

    bool waitUntil(Clock::time_point t0, double msTime);
    // Waits until the target or a request; `due` when something is due at
    // the target, which is then met to the microsecond.
    void waitTimed(std::unique_lock<std::mutex>& lock, Clock::time_point target, bool due = false);
    bool anyRequestPending() const;

    void playCountIn();
    void chaseAtStart();
    void mainLoop();
    void sendBatch(Schedule& schedule, std::size_t& index, int pass);
    // The port indices (bit n = port index n) of what the next batch from
    // `index` sends.
    unsigned batchPorts(const Schedule& schedule, std::size_t index) const;
    void dispatchEvent(const Event& event, int pass);
    void wrap(double loopEndMs);
    void replace(Sequence s, long long target, bool seekTaken);
    void continueWith(Sequence s, long long tick);
    void applyMetronome(bool on);
    void applyLiveMessages(std::map<std::uint32_t, std::uint32_t> messages);
    void applyTrackMask(std::vector<bool> mask);
    // Sends a chased state to devices that hold `device`.
    void sendState(const ChaseResult& chased, const DeviceState& device);
    // Takes a track mask posted before the run began, so that the chase at
    // the start strikes no held note of a muted track.
    void takeTrackMask();
    void rebuildNotePasses();
    void stopMetronomeNotes();
    // Sends through the send path, which follows what the devices hold.
    void send(std::uint32_t message, int source);
    void restoreLoopStart(unsigned portMask);

    void setRealtime(bool on);
    // While events are pending, the buffers the run reads them from stay in
    // memory (best effort); they are let go at the end of the run.
    void keepBuffersLocked();
    void releaseLockedBuffers();
    void endRun();

    Player& player_;
    Sequence sequence_;
    std::array<int, 4> ports_;
    long long start_;
    std::array<int, 4> delays_;
    bool metronome_;
    int leadIn_ = 0;
    long long base_ = 0; // steady-clock nanoseconds
    Schedule schedule_;
    std::size_t index_ = 0;
    PrefetchRecord prefetch_;
    NoteMap heldNotes_;
    std::map<std::pair<int, std::uint32_t>, int> notePasses_;
    SendPath sendPath_;
    LoopStartState loopStartState_;
    long long holdFloor_ = 0;
    bool holdArmed_ = false;

    struct LockedBuffer {
        const void* at = nullptr;
        std::size_t bytes = 0;
    };
    std::array<LockedBuffer, 3> locked_{}; // events, schedule, next pass's schedule
    bool realtimeActive_ = false;
    bool timerPeriodBegun_ = false;
    std::unique_ptr<zoza::platform::RealtimeTask> realtimeTask_;
    int savedPriority_ = zoza::platform::kThreadPriorityErrorReturn;
};

} // namespace zoza::midi
