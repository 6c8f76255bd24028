/*
 * Posts requests from other threads to a run on a playback thread. The posting calls store their
 * request under mutex and then wake the run, so a later request of the same kind replaces one not
 * yet taken. A call to play hands its sequence to a persistent run in progress on the same ports,
 * or else joins the old run before starting another, so runs do not overlap.
 */
#include "player.h"

#include "internal/playback_thread.h"

#include <algorithm>

namespace zoza::midi {

Player::Player(bool persistent_)
    : persistent(persistent_), timer(std::make_unique<zoza::platform::WaitableTimer>()),
      wakeEvent(std::make_unique<zoza::platform::WakeEvent>())
{
}

Player::~Player()
{
    // The run works on this object by reference, so its thread is joined before any member it may
    // use is released.
    stop();
    timer.reset();
    wakeEvent.reset();
    for (int i = 3; i >= 0; --i)
        connections[std::size_t(i)].reset();
}

void Player::notifyAndSignal()
{
    // Takes no lock itself, so it may be called with mutex held, as play does, or after releasing
    // it.
    wakeCondition.notify_all();
    if (wakeEvent)
        wakeEvent->set();
}

void Player::play(Sequence sequence, std::array<int, 4> newPorts, long long startTick,
                  std::array<int, 4> portDelaysMs, bool metronome)
{
    if (std::all_of(newPorts.begin(), newPorts.end(), [](int p) { return p < 0; })) {
        stop();
        return;
    }
    // Read from the sequence before it is moved away. With an end tick of 3840, a start of 5000
    // becomes 3840 and one of -10 becomes 0.
    const long long start = std::min(std::max(startTick, 0LL), sequence.endTick);
    {
        std::lock_guard lock(mutex);
        if (persistent && playing && !stopRequested && newPorts == ports) {
            // A persistent player takes the new sequence without reopening its devices.
            pendingReplacement = std::move(sequence);
            pendingSeek = start;
            pendingMetronome = metronome;
            notifyAndSignal();
            return;
        }
    }
    // Called outside the lock above, because stop locks the same non-recursive mutex.
    stop();
    loopCount_ = sequence.loopPasses;
    ports = newPorts;
    position_ = start;
    {
        std::lock_guard lock(mutex);
        // stop has left this flag set; it must be cleared before the new thread starts.
        stopRequested = false;
        errorText.clear();
        pendingReplacement.reset();
        pendingContinuation.reset();
        pendingLiveMessages.clear();
        pendingMetronome.reset();
    }
    // Set before the thread exists, so that requests posted right after play returns are not
    // dropped.
    playing = true;
    try {
        thread = std::thread(
            [this, seq = std::move(sequence), newPorts, start, portDelaysMs, metronome]() mutable {
                PlaybackRun run(*this, std::move(seq), newPorts, start, portDelaysMs, metronome);
                run.execute();
            });
    } catch (...) {
        playing = false; // no run started
        throw;
    }
}

void Player::playOnDevice(Sequence sequence, int deviceId, long long startTick)
{
    play(std::move(sequence), {deviceId, deviceId, deviceId, deviceId}, startTick, {0, 0, 0, 0}, false);
}

void Player::startIdle(int deviceId)
{
    if (!persistent || playing)
        return;
    playOnDevice(Sequence{}, deviceId, 0);
}

void Player::seek(long long tick)
{
    {
        std::lock_guard lock(mutex);
        if (!playing)
            return;
        // There is no upper limit here, because the run owns the sequence. position_ shows the
        // target at once, before the run has acted on the seek.
        pendingSeek = std::max(tick, 0LL);
        position_ = *pendingSeek;
    }
    notifyAndSignal();
}

void Player::setMetronome(bool on)
{
    {
        std::lock_guard lock(mutex);
        if (!playing)
            return;
        pendingMetronome = on;
    }
    notifyAndSignal();
}

void Player::stop()
{
    {
        std::lock_guard lock(mutex);
        stopRequested = true;
    }
    notifyAndSignal();
    // Without a run there is nothing to join, so repeated calls are harmless.
    if (thread.joinable())
        thread.join();
    playing = false;
}

void Player::sendLiveMessages(const std::vector<std::uint32_t>& messages)
{
    {
        std::lock_guard lock(mutex);
        if (!playing)
            return;
        // The key leaves out data2, so of several values for one controller the last one stays:
        // 0x006407B0 and 0x005007B0 share the key 0x000007B0, and 0x005007B0 is kept.
        for (std::uint32_t m : messages)
            pendingLiveMessages[m & 0xFF00FFFFu] = m;
    }
    notifyAndSignal();
}

void Player::replaceSequence(Sequence sequence)
{
    {
        std::lock_guard lock(mutex);
        if (!playing)
            return;
        // A continuation queued earlier is dropped; one meant to follow the new sequence must be
        // queued after this call.
        pendingContinuation.reset();
        pendingReplacement = std::move(sequence);
    }
    notifyAndSignal();
}

void Player::queueSequence(Sequence sequence)
{
    {
        std::lock_guard lock(mutex);
        if (!playing)
            return;
        pendingContinuation = std::move(sequence);
    }
    notifyAndSignal();
}

void Player::setTrackMask(std::vector<bool> audible)
{
    {
        std::lock_guard lock(mutex);
        pendingTrackMask = std::move(audible);
    }
    notifyAndSignal();
}

std::string Player::takeError()
{
    std::lock_guard lock(mutex);
    return std::exchange(errorText, std::string());
}

} // namespace zoza::midi
