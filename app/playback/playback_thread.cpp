/*
 * Plays one sequence on up to four output ports from start to stop: it opens the devices, plays a
 * count-in, chases controllers and held notes at the start position, then sends each event when it
 * falls due and wraps at the loop end. Time is kept as steady-clock nanoseconds relative to base_,
 * so jumps and wraps move that one value and leave the schedules alone. Other threads leave
 * requests in the player under its mutex; the main loop takes them one per turn and lets go of the
 * mutex before acting on them. Messages leave through sendPath_, whose record of sounding notes
 * and device state decides what a jump, a mute or a wrap still has to send.
 */
#include "internal/playback_thread.h"

#include "player.h"
#include "tick_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zoza::midi {

namespace platform = zoza::platform;

namespace {

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Takes only values that come from nowNs(), since both count from the steady clock's own epoch.
std::chrono::steady_clock::time_point fromNs(long long ns)
{
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(ns)));
}

// trunc(ms × 1000) × 1000: a millisecond time in whole microseconds, as nanoseconds.
long long msToNs(double ms)
{
    // Truncation drops the fraction of a microsecond: 1.2345 ms becomes 1234 µs, so 1,234,000 ns.
    return static_cast<long long>(std::trunc(ms * 1000.0)) * 1000;
}

// Events due at the same moment go out in one batch, but after this many the main loop gets a turn
// to look at stop and the other requests.
constexpr std::size_t kBatchLimit = 64;
// A wait is cut to 10 ms, so the published position keeps moving even when the next event is
// seconds away.
constexpr long long kLongestWaitNs = 10'000'000;
// Building the next pass's schedule takes time, so it is done when at least this long remains
// before the next thing due.
constexpr long long kPrefetchMarginNs = 35'000'000;
// The last stretch before something is due is spun rather than slept: a
// sleeping thread is woken up to a few hundred microseconds late.
constexpr auto kSpinBeforeDue = std::chrono::microseconds(300);

} // namespace

// Bits 24 and 25 of a message hold its port index. Indices that name the same device are folded
// onto the lowest of them, so that a note and its note-off, or two values of one controller, are
// tracked under one index. With ports {5, 5, 7, 7}, index 1 becomes 0 and index 3 becomes 2.
// Folding a folded message changes nothing.
std::uint32_t foldPort(std::uint32_t m, const std::array<int, 4>& ports)
{
    const unsigned s = (m >> 24) & 3;
    unsigned folded = s;
    if (s > 0 && ports[s] == ports[0])
        folded = 0;
    else if (s > 1 && ports[s] == ports[1])
        folded = 1;
    else if (s == 3 && ports[3] == ports[2])
        folded = 2;
    return (m & 0xFCFFFFFFu) | (folded << 24);
}

// The lead-in is the largest advance an open port asks for, so that its events need not be sent in
// the past. Delays of -120, 0 and 30 ms give 120; with no negative delay it is 0. Delays are
// clamped as buildSchedule clamps them.
int leadInMilliseconds(const std::array<int, 4>& ports, const std::array<int, 4>& delays)
{
    int lead = 0;
    for (std::size_t i = 0; i < 4; ++i)
        if (ports[i] >= 0)
            lead = std::max(lead, -std::clamp(delays[i], -500, 500));
    return lead;
}

CountInPlan countInPlan(const Sequence& sequence, long long start, int leadInMs)
{
    int bpm = 120;
    // The last point at or before the start wins, which relies on the points being in tick order.
    // With none there, 120 stays.
    for (const TempoPoint& p : sequence.tempoPoints)
        if (p.tick <= start)
            bpm = p.bpm;
    const double beat = ticksToMilliseconds(double(sequence.countInBeatTicks), bpm);
    CountInPlan plan;
    // The lead-in is taken off the count-in: four beats of 500 ms with a lead-in of 100 ms end at
    // 1900 ms. Clicks that would start at or after the end are left out, and a lead-in longer than
    // the count-in leaves none.
    plan.endMs = std::max(0.0, sequence.countInBeats * beat - leadInMs);
    for (int b = 0; b < sequence.countInBeats; ++b) {
        const double t = b * beat;
        if (t >= plan.endMs)
            break;
        const std::size_t which = b == 0 ? 0 : 1; // the first click is the accent
        // A click lasts a quarter of the beat but at most 60 ms, and never past the end of the
        // count-in. A 500 ms beat gives 60 ms, a 200 ms beat 50 ms.
        plan.clicks.push_back({t, std::min(t + std::min(beat * 0.25, 60.0), plan.endMs),
                               std::uint32_t(sequence.metronomeNotes[which]) & 0x7F,
                               std::uint32_t(sequence.metronomeVelocities[which]) & 0x7F});
    }
    return plan;
}

PlaybackRun::PlaybackRun(Player& player, Sequence sequence, std::array<int, 4> ports, long long start,
                         std::array<int, 4> portDelaysMs, bool metronome)
    : player_(player), sequence_(std::move(sequence)), ports_(ports), start_(start), delays_(portDelaysMs),
      metronome_(metronome), sendPath_(player.connections, [&player](const std::string& text) {
          // The error callback locks the player's mutex, so messages must not be sent while this
          // thread holds it; a second lock of the same mutex would deadlock.
          std::lock_guard lock(player.mutex);
          player.errorText = text;
      })
{
}

PlaybackRun::~PlaybackRun()
{
    // Does nothing after a normal end; it gives the priority and timer period back if the run is
    // left some other way.
    setRealtime(false);
}

void PlaybackRun::execute()
{
    if (!openOutputs())
        return;
    // Ports must be folded and an empty loop switched off before the loop state, the prefetch and
    // the schedule are derived from the sequence.
    adopt(sequence_);
    // Read before the first setRealtime(true), which may raise the priority that is to be restored
    // later.
    savedPriority_ = platform::currentThreadPriority();
    leadIn_ = leadInMilliseconds(ports_, delays_);
    loopStartState_ = loopStartState(sequence_, metronome_);
    // The schedules are built before the count-in, so that this work does not delay the first
    // events after it.
    prefetchNextPass(sequence_, delays_, prefetch_);
    schedule_ = buildSchedule(sequence_, delays_, start_);
    index_ = 0;
    {
        std::lock_guard lock(player_.mutex);
        // A seek left from before the run would make the main loop jump away from the start
        // position at once. One that arrives during the count-in is kept and taken by the main
        // loop.
        player_.pendingSeek.reset();
    }
    if (sequence_.countInBeats > 0)
        playCountIn();
    setBase(nowNs(), start_);
    publishPosition(start_, false);
    armHold(start_);
    // The mask must be in place before the chase strikes held notes, or muted tracks would sound.
    takeTrackMask();
    chaseAtStart();
    mainLoop();
    endRun();
}

bool PlaybackRun::openOutputs()
{
    // The connections of the last run are let go only once the new ones are
    // open: a device this run plays on again stays open, and so does the
    // record of what it holds.
    OutputConnections opened;
    for (std::size_t i = 0; i < 4; ++i) {
        if (ports_[i] < 0)
            continue;
        auto [connection, error] = openSharedOutput(ports_[i]);
        if (!connection) {
            // One port that fails ends the whole run: the connections just opened and those of the
            // last run are both let go. execute() then returns without endRun(), so playing is
            // cleared here.
            opened = {};
            for (auto& held : player_.connections)
                held.reset();
            {
                std::lock_guard lock(player_.mutex);
                player_.errorText = outputFailureText(error);
            }
            player_.playing = false;
            return false;
        }
        opened[i] = std::move(connection);
    }
    // After the swap, the last run's connections sit in the local array and are released on
    // return, including those on ports this run does not use.
    for (std::size_t i = 0; i < 4; ++i)
        std::swap(player_.connections[i], opened[i]);
    return true;
}

void PlaybackRun::foldEvents(Sequence& s) const
{
    for (Event& e : s.events)
        e.message = foldPort(e.message, ports_);
}

void PlaybackRun::adopt(Sequence& s) const
{
    foldEvents(s);
    // An empty loop range would wrap without end; such a sequence plays straight.
    if (s.loopEnabled && s.loopEnd <= s.loopStart)
        s.loopEnabled = false;
}

// The steady-clock time at which a timeline position falls due. With a lead-in of 100 ms, position
// 250 ms is due 350 ms after base_.
long long PlaybackRun::dueNs(double msTime) const
{
    return base_ + msToNs(double(leadIn_) + msTime);
}

void PlaybackRun::setBase(long long atNs, long long tick)
{
    base_ = atNs + (long long)leadIn_ * 1'000'000 - msToNs(ms(tick));
}

void PlaybackRun::publishPosition(long long tick, bool locked)
{
    // A caller that already holds the mutex passes locked = true, since locking it again would
    // deadlock.
    std::unique_lock lock(player_.mutex, std::defer_lock);
    if (!locked)
        lock.lock();
    // While a seek waits to be taken, the position is left alone, so that the old place does not
    // overwrite it.
    if (!player_.pendingSeek)
        player_.position_ = tick;
}

// Right after a jump the clock can still stand before the new position because of the lead-in.
// Until it has caught up, the main loop reports this floor instead, so the position does not step
// back, nor does a replacement taken meanwhile start too early.
void PlaybackRun::armHold(long long floor)
{
    holdFloor_ = floor;
    holdArmed_ = true;
}

// The caller must hold the player's mutex. The condition waits use this as their predicate, so a
// request kind missing here would not end them.
bool PlaybackRun::anyRequestPending() const
{
    const Player& p = player_;
    return p.stopRequested || p.pendingReplacement || p.pendingContinuation || p.pendingSeek ||
           p.pendingTrackMask || p.pendingMetronome || !p.pendingLiveMessages.empty();
}

// Enters and returns with the lock held but releases it while waiting, so whatever the caller read
// from the player before may have changed. It can return before the target when a request comes
// in; callers check the time again.
void PlaybackRun::waitTimed(std::unique_lock<std::mutex>& lock, Clock::time_point target, bool due)
{
    const auto now = Clock::now();
    if (now >= target)
        return;
    // Waiting for something due: sleep until shortly before, then spin.
    const Clock::time_point wake = due ? target - kSpinBeforeDue : target;
    if (wake > now) {
        bool woken = false;
        bool timed = false;
        if (player_.timer && player_.wakeEvent) {
            const long long delta = std::chrono::duration_cast<std::chrono::nanoseconds>(wake - now).count();
            // Rounded up to whole 100 ns steps and at least one step: 250 ns becomes 300.
            const long long rounded = std::max<long long>(1, (delta + 99) / 100) * 100;
            if (player_.timer->arm(std::chrono::nanoseconds(rounded))) {
                lock.unlock();
                woken = platform::waitForTimerOrEvent(*player_.timer, *player_.wakeEvent) ==
                        platform::WaitResult::Event;
                lock.lock();
                timed = true;
            }
        }
        // Without a timer, or when arming it fails, the condition variable does the waiting.
        if (!timed)
            woken = player_.wakeCondition.wait_until(lock, wake, [&] { return anyRequestPending(); });
        if (woken || !due)
            return;
    }
    // The spin runs unlocked, so that other threads can still post requests during it.
    lock.unlock();
    while (Clock::now() < target) {
        if (player_.wakeEvent && player_.wakeEvent->tryWait())
            break; // a request: the caller looks at it now
        platform::spinPause();
    }
    lock.lock();
}

// Returns true once the target is reached and false on a stop. Another request may wake the timer
// wait, but the loop then goes back to waiting and the request stays in the player for the main
// loop.
bool PlaybackRun::waitUntil(Clock::time_point t0, double msTime)
{
    const auto target =
        t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(msTime));
    std::unique_lock lock(player_.mutex);
    while (!player_.stopRequested) {
        const auto now = Clock::now();
        if (now >= target)
            return true;
        if (player_.timer && player_.wakeEvent) {
            waitTimed(lock, target, true);
        } else {
            // Only a stop ends a count-in early; other requests wait for the main loop.
            player_.wakeCondition.wait_until(lock, target, [&] { return player_.stopRequested; });
        }
    }
    return false;
}

void PlaybackRun::playCountIn()
{
    const CountInPlan plan = countInPlan(sequence_, start_, leadIn_);
    unsigned c = 0;
    for (unsigned i = 0; i < 4; ++i)
        if (ports_[i] >= 0) {
            c = i;
            break;
        }
    // The clicks go to the first open port, under its folded index, so that the send path tracks
    // them with that device's other notes.
    c = (foldPort(c << 24, ports_) >> 24) & 3;

    const auto t0 = Clock::now();
    setRealtime(true);
    for (const CountInClick& click : plan.clicks) {
        if (sendPath_.abort)
            break;
        if (!waitUntil(t0, click.onMs))
            break;
        // Status in the low byte, then note, velocity and port index. 0x99 is a note-on on channel
        // 10, the percussion channel of General MIDI; 0x89 below is its note-off.
        send(0x99u | click.note << 8 | click.velocity << 16 | c << 24, SourceMetronome);
        if (!waitUntil(t0, click.offMs))
            break;
        send(0x89u | click.note << 8 | c << 24, SourceMetronome);
    }
    bool stopped;
    {
        std::lock_guard lock(player_.mutex);
        stopped = player_.stopRequested;
    }
    if (!sendPath_.abort && !stopped)
        waitUntil(t0, plan.endMs);
}

void PlaybackRun::send(std::uint32_t message, int source)
{
    sendPath_.sendMessage(message, source);
}

// The bits of portMask are folded port indices, as the messages carry them.
void PlaybackRun::restoreLoopStart(unsigned portMask)
{
    if (portMask == 0)
        return;
    restoreLoopStartState(loopStartState_, sendPath_.deviceState(), portMask,
                          [this](std::uint32_t m, int source) { send(m, source); });
}

void PlaybackRun::sendState(const ChaseResult& chased, const DeviceState& device)
{
    sendChasedState(chased.controllers, chased.parameters, device,
                    [this](std::uint32_t m, int source) { send(m, source); });
}

void PlaybackRun::takeTrackMask()
{
    std::optional<std::vector<bool>> mask;
    {
        std::lock_guard lock(player_.mutex);
        // Swapping takes the request and clears it in one step; with none pending, the current
        // mask stays.
        mask.swap(player_.pendingTrackMask);
    }
    if (mask)
        sendPath_.trackMask = std::move(*mask); // nothing sounds yet that it could silence
}

void PlaybackRun::chaseAtStart()
{
    ChaseResult chased = chase(sequence_, metronome_, start_);
    // Also from the first tick: the devices hold what earlier runs left (of
    // this sequence or another, on this player or another sharing the
    // device), a bend, a fade or a range where this sequence sets them only
    // later or never. All that the chase asks for is sent, whatever the
    // record says the devices hold: something else may have set them since.
    const DeviceState device = sendPath_.deviceState();
    completeChase(chased, sequence_, metronome_, start_, device);
    sendState(chased, device);
    if (sequence_.loopEnabled)
        return; // inside a loop a held note stays silent until it is struck
    for (const auto& [key, m] : chased.heldNotes) {
        send(m, key.first);
        // Stamped with the current pass, so that dispatchEvent does not take their note-offs for
        // those of an earlier pass.
        notePasses_[key] = sequence_.loopPasses;
    }
    heldNotes_ = std::move(chased.heldNotes);
}

// Needed after the sequence is exchanged: a stamp from a higher pass of the old one would make
// dispatchEvent drop the note-offs of the new one.
void PlaybackRun::rebuildNotePasses()
{
    notePasses_.clear();
    for (const auto& [key, m] : heldNotes_)
        notePasses_[key] = sequence_.loopPasses;
}

void PlaybackRun::stopMetronomeNotes()
{
    // Sending a note-off changes the record of sounding notes, so the loop runs over a copy.
    const NoteMap sounding = sendPath_.soundingNotes;
    for (const auto& [key, m] : sounding)
        if (key.first == SourceMetronome)
            send(noteOffOf(m), SourceMetronome);
    // Dropped here too, or a later change of the track mask would strike them again.
    std::erase_if(heldNotes_, [](const auto& entry) { return entry.first.first == SourceMetronome; });
}

void PlaybackRun::applyMetronome(bool on)
{
    // Once the metronome is off, dispatchEvent skips its events, note-offs included, so a click
    // still sounding has to be ended here.
    if (metronome_ && !on)
        stopMetronomeNotes();
    metronome_ = on;
}

void PlaybackRun::applyLiveMessages(std::map<std::uint32_t, std::uint32_t> messages)
{
    ControllerState differing;
    for (const auto& [ignored, original] : messages) {
        const std::uint32_t m = foldPort(original, ports_);
        // The mask clears the second data byte, so a later value replaces the earlier one under
        // the same key: controller 7 at 100 on channel 1, 0x006407B0, is kept under 0x000007B0.
        sendPath_.liveValues[m & 0xFF00FFFFu] = m;
        // Notes and other messages that are not settings go out at once. Settings are gathered,
        // leaving out those the device already holds, so that sendChasedState can put them in
        // order.
        if (!isSetting(m))
            send(m, SourceNone);
        else if (!sendPath_.holds(m))
            differing[stateKey(m)] = m;
    }
    if (!differing.empty())
        sendChasedState(differing, {}, sendPath_.deviceState(),
                        [this](std::uint32_t m, int source) { send(m, source); });
}

void PlaybackRun::applyTrackMask(std::vector<bool> mask)
{
    sendPath_.trackMask = std::move(mask);
    const NoteMap sounding = sendPath_.soundingNotes;
    for (const auto& [key, m] : sounding)
        if (!sendPath_.isAudible(key.first))
            send(noteOffOf(m), key.first);
    // Notes of muted tracks stay in heldNotes_, so unmuting a track in the middle of a note
    // strikes that note again rather than leaving it silent until the next one.
    for (const auto& [key, m] : heldNotes_)
        if (sendPath_.isAudible(key.first) && !sendPath_.soundingNotes.count(key))
            send(m, key.first);
}

// Jumps to a position in a sequence, new or the same. Old notes are ended first, then the state is
// set, then held notes are struck, so that these start under the right program and controllers.
void PlaybackRun::replace(Sequence s, long long target, bool seekTaken)
{
    adopt(s);
    const long long pos = std::clamp(target, 0LL, std::max(0LL, s.endTick));
    ChaseResult chased = chase(s, metronome_, pos);
    // The devices may hold what the run played past the target, or what the
    // sequence replaced left: whatever the sequence sets only after the target
    // goes back to its reset value (a bend, a fade, a range), as it is where
    // the whole sequence comes to the target.
    const DeviceState device = sendPath_.deviceState();
    completeChase(chased, s, metronome_, pos, device);

    const NoteMap sounding = sendPath_.soundingNotes;
    for (const auto& [key, m] : sounding) {
        // Without a seek, a note held in both the old and the new sequence rings on unbroken.
        // After a seek every sounding note is cut, and those held at the target are struck again.
        const bool keep = !seekTaken && chased.heldNotes.count(key) && sendPath_.isAudible(key.first);
        if (!keep)
            send(noteOffOf(m), key.first);
    }
    sendState(chased, device);
    for (const auto& [key, m] : chased.heldNotes)
        if (!sendPath_.soundingNotes.count(key))
            send(m, key.first);
    heldNotes_ = std::move(chased.heldNotes);

    sequence_ = std::move(s);
    // heldNotes_ must already be the new set here: with a loop, buildSchedule keeps the note-offs
    // of exactly these notes.
    schedule_ = buildSchedule(sequence_, delays_, pos, heldNotes_);
    index_ = 0;
    loopStartState_ = loopStartState(sequence_, metronome_);
    // The old prefetch holds indices into the events of the sequence just replaced, so it must not
    // survive the exchange.
    prefetch_ = PrefetchRecord{};
    prefetchNextPass(sequence_, delays_, prefetch_);
    rebuildNotePasses();

    setBase(nowNs(), pos);
    publishPosition(pos, false);
    armHold(pos);
}

// Exchanges the sequence without a chase: notes ring on and no controllers are sent, so the new
// sequence has to agree with the old one about what came before the position.
void PlaybackRun::continueWith(Sequence s, long long tick)
{
    adopt(s);
    const long long pos = std::clamp(tick, 0LL, std::max(0LL, s.endTick));
    const bool hasMetronome = std::any_of(s.events.begin(), s.events.end(),
                                          [](const Event& e) { return e.source == SourceMetronome; });
    // With no metronome events in the new sequence, the note-off of a click still sounding would
    // never come.
    if (!hasMetronome)
        stopMetronomeNotes();
    // A loop that ends at or before the position would wrap at once, so the sequence plays
    // straight on.
    if (s.loopEnabled && s.loopEnd <= pos)
        s.loopEnabled = false;
    sequence_ = std::move(s);
    // Built from tick 0 and then skipped forward, because with a loop a schedule built from the
    // position would lack the note-offs of notes struck before it.
    schedule_ = buildSchedule(sequence_, delays_, 0);
    loopStartState_ = loopStartState(sequence_, metronome_);
    prefetch_ = PrefetchRecord{};
    prefetchNextPass(sequence_, delays_, prefetch_);
    rebuildNotePasses();
    const double posMs = ms(pos);
    // Entries due at the position itself count as already sent; the first one kept is due later.
    index_ = std::size_t(std::upper_bound(schedule_.begin(), schedule_.end(), posMs,
                                          [](double v, const ScheduleEntry& e) { return v < e.ms; }) -
                         schedule_.begin());
    setBase(nowNs(), pos);
    publishPosition(pos, false);
    armHold(pos);
}

void PlaybackRun::dispatchEvent(const Event& e, int pass)
{
    if (e.source == SourceMetronome && !metronome_)
        return;
    const std::uint32_t m = e.message;
    const std::pair<int, std::uint32_t> key{e.source, noteKey(m)};
    if (isNoteOn(m)) {
        // A note left from an earlier pass is ended before the same key is struck again, so that
        // one note-off is enough for the new note.
        if (auto it = notePasses_.find(key);
            it != notePasses_.end() && it->second < pass && sendPath_.soundingNotes.count(key))
            send(noteOffOf(m), e.source);
        // Recorded even when the track is muted, which is what lets applyTrackMask bring the note
        // in later.
        notePasses_[key] = pass;
        heldNotes_[key] = m;
        send(m, e.source);
        return;
    }
    if (isNoteOff(m)) {
        // A note-off of an earlier pass than the note now held belongs to that pass.
        if (auto it = notePasses_.find(key); it != notePasses_.end() && it->second > pass)
            return;
        notePasses_.erase(key);
        heldNotes_.erase(key);
        send(m, e.source);
        return;
    }
    // From the second pass on, restoreLoopStart has already set the state at the loop start. A
    // reset-all-controllers there would undo it, and a value the device holds need not be sent
    // again.
    if ((isControlChange(m) || isProgramChange(m)) && sequence_.loopEnabled && pass > 0 &&
        e.tick == sequence_.loopStart) {
        if (isResetAll(m))
            return;
        if (sendPath_.holds(m))
            return;
    }
    send(m, e.source);
}

// Covers the same entries sendBatch would send from this index, so its due time and limit tests
// must stay in step with that method's. Events on ports 0 and 2 give 5.
unsigned PlaybackRun::batchPorts(const Schedule& schedule, std::size_t index) const
{
    unsigned ports = 0;
    for (std::size_t i = index;
         i < schedule.size() && schedule[i].ms == schedule[index].ms && i - index < kBatchLimit; ++i)
        ports |= 1u << ((sequence_.events[std::size_t(schedule[i].eventIndex)].message >> 24) & 3);
    return ports;
}

void PlaybackRun::sendBatch(Schedule& schedule, std::size_t& index, int pass)
{
    if (index >= schedule.size())
        return;
    const double t0 = schedule[index].ms;
    std::size_t sent = 0;
    do {
        dispatchEvent(sequence_.events[std::size_t(schedule[index].eventIndex)], pass);
        ++index;
        ++sent;
        if (sendPath_.abort)
            return;
    } while (index < schedule.size() && schedule[index].ms == t0 && sent < kBatchLimit);
}

void PlaybackRun::wrap(double loopEndMs)
{
    // Taken before the tempo points change below. The next pass is timed from when the loop end
    // was due, not from now, so a late wrap does not shift later passes.
    const long long loopEndDue = base_ + msToNs(loopEndMs) + (long long)leadIn_ * 1'000'000;
    const NoteMap sounding = sendPath_.soundingNotes;
    for (const auto& [key, m] : sounding) {
        // Compared before loopPasses is raised: a higher stamp marks a note that a port with a
        // negative delay has already struck for the coming pass.
        if (auto it = notePasses_.find(key); it != notePasses_.end() && it->second > sequence_.loopPasses)
            continue; // struck early for the next pass
        send(noteOffOf(m), key.first);
        notePasses_.erase(key);
        heldNotes_.erase(key);
    }
    ++sequence_.loopPasses;
    sequence_.tempoPoints = passTempoPoints(sequence_, sequence_.loopPasses);
    player_.loopCount_ = sequence_.loopPasses;
    // Ports that began the pass early have had their restore. With restoredPorts 2, the mask is
    // 13: ports 0, 2 and 3.
    restoreLoopStart(~prefetch_.restoredPorts & 0xFu);
    if (prefetch_.pass == sequence_.loopPasses) {
        // Continues at the prefetch's index, as the entries before it were sent ahead of the wrap.
        schedule_ = std::move(prefetch_.schedule);
        index_ = prefetch_.index;
    } else {
        schedule_ = buildSchedule(sequence_, delays_, sequence_.loopStart);
        index_ = 0;
    }
    const double loopStartMs = ms(sequence_.loopStart);
    // With no lead-in, base_ 0 and a loop from 1000 to 4000 ms at an unchanged tempo, base_
    // becomes 3000 ms, and the loop start falls due at 4000 ms, just as the old pass ends.
    base_ = loopEndDue - msToNs(loopStartMs) - (long long)leadIn_ * 1'000'000;
    if (!sendPath_.abort) {
        // Events at the loop start go out here without waiting for another turn. The small
        // tolerance takes in times that differ only by rounding.
        while (index_ < schedule_.size() && schedule_[index_].ms <= loopStartMs + 0.000001) {
            dispatchEvent(sequence_.events[std::size_t(schedule_[index_].eventIndex)], sequence_.loopPasses);
            ++index_;
            if (sendPath_.abort)
                break;
        }
    }
    publishPosition(sequence_.loopStart, false);
    armHold(sequence_.loopStart);
    // No pass is prepared now, which makes the main loop prefetch the following one.
    prefetch_.pass = -1;
    prefetch_.index = 0;
    prefetch_.restoredPorts = 0;
    prefetch_.schedule.clear();
}

// Each turn does one thing, be it a request, a prefetch, a wait, a batch or a wrap, and then
// starts over, so that times and requests are read afresh. The lock is free at the top of each
// turn.
void PlaybackRun::mainLoop()
{
    Player& p = player_;
    std::unique_lock lock(p.mutex, std::defer_lock);
    constexpr double kNever = std::numeric_limits<double>::infinity();
    for (;;) {
        if (sendPath_.abort)
            break;
        const bool pending = index_ < schedule_.size();
        setRealtime(pending);
        if (pending)
            keepBuffersLocked();
        const bool loops = sequence_.loopEnabled;
        double loopEndMs = kNever, early = kNever;
        // With a loop and nothing left to send, the next thing due is the wrap.
        double next = pending ? schedule_[index_].ms : ms(loops ? sequence_.loopEnd : sequence_.endTick);
        if (loops) {
            loopEndMs = ms(sequence_.loopEnd);
            next = std::min(next, loopEndMs);
            if (prefetch_.pass == sequence_.loopPasses + 1 && prefetch_.index < prefetch_.schedule.size()) {
                // The next pass's entry mapped onto the current pass's clock.
                const double e = prefetch_.schedule[prefetch_.index].ms + loopEndMs - prefetch_.loopStartMs;
                if (e < loopEndMs) {
                    early = e;
                    next = std::min(next, e);
                }
            }
        }

        lock.lock();
        const long long now = nowNs();
        const double elapsed = double(now - base_) / 1e6 - leadIn_;
        const long long rawTick = elapsed <= 0 ? 0 : tickAtMilliseconds(sequence_.tempoPoints, elapsed);
        long long tick = std::clamp(rawTick, 0LL, std::max(0LL, sequence_.endTick));
        if (holdArmed_) {
            if (tick < holdFloor_)
                tick = holdFloor_;
            else
                holdArmed_ = false;
        }
        if (!p.pendingSeek)
            p.position_ = tick;

        // Tested before the other requests, so a stop is not held up by work still queued.
        if (p.stopRequested)
            break;
        // Metronome, live values and track mask come before the jumps, so that a jump taken on a
        // later turn already chases and strikes notes under them.
        if (p.pendingMetronome) {
            const bool on = *p.pendingMetronome;
            p.pendingMetronome.reset();
            lock.unlock();
            applyMetronome(on);
            continue;
        }
        if (!p.pendingLiveMessages.empty()) {
            auto messages = std::move(p.pendingLiveMessages);
            p.pendingLiveMessages.clear();
            lock.unlock();
            applyLiveMessages(std::move(messages));
            continue;
        }
        if (p.pendingTrackMask) {
            auto mask = std::move(*p.pendingTrackMask);
            p.pendingTrackMask.reset();
            lock.unlock();
            applyTrackMask(std::move(mask));
            continue;
        }
        if (p.pendingReplacement) {
            Sequence s = std::move(*p.pendingReplacement);
            p.pendingReplacement.reset();
            // A seek that waits together with a replacement becomes its target, so there is one
            // jump and not two.
            const std::optional<long long> seek = p.pendingSeek;
            p.pendingSeek.reset();
            p.pendingContinuation.reset();
            lock.unlock();
            replace(std::move(s), seek ? *seek : tick, seek.has_value());
            continue;
        }
        if (p.pendingSeek) {
            // A continuation pending with a seek is dropped: the run re-chases its own sequence.
            const long long target = *p.pendingSeek;
            p.pendingSeek.reset();
            p.pendingContinuation.reset();
            lock.unlock();
            replace(sequence_, target, true);
            continue;
        }
        if (p.pendingContinuation) {
            Sequence s = std::move(*p.pendingContinuation);
            p.pendingContinuation.reset();
            lock.unlock();
            continueWith(std::move(s), tick);
            continue;
        }

        const long long deadline = dueNs(next);
        // The next pass is prepared in a gap between events; but where none
        // is wide enough (a bend, a vibrato or a fade packed with events), a
        // port with a negative delay needs it before its first event of that
        // pass falls due, so by then it is prepared anyway.
        if (loops && prefetch_.pass != sequence_.loopPasses + 1 &&
            ((now < deadline && deadline - now > kPrefetchMarginNs) ||
             (leadIn_ > 0 && now >= dueNs(loopEndMs - leadIn_) - kPrefetchMarginNs))) {
            lock.unlock();
            prefetchNextPass(sequence_, delays_, prefetch_);
            continue;
        }
        if (now < deadline) {
            // Only the last stretch is spun: a deadline 25 ms away gives two plain waits of 10 ms
            // and then a precise one of 5.
            const bool due = deadline <= now + kLongestWaitNs;
            waitTimed(lock, fromNs(std::min(deadline, now + kLongestWaitNs)), due);
            lock.unlock();
            continue;
        }

        if (!loops) {
            if (pending) {
                lock.unlock();
                sendBatch(schedule_, index_, sequence_.loopPasses);
                continue;
            }
            if (!p.pendingSeek)
                p.position_ = sequence_.endTick;
            if (!p.persistent)
                break;
            // A persistent run stays at the end with its devices open until a request comes; as
            // nothing is pending, real-time mode is already off.
            p.wakeCondition.wait(lock, [&] { return anyRequestPending(); });
            lock.unlock();
            continue;
        }

        // On a tie, the next pass's entry goes before the current pass's.
        if (early < loopEndMs && (!pending || schedule_[index_].ms >= early)) {
            lock.unlock();
            // A port whose next pass begins before the wrap (a negative
            // delay) gets the loop-start state just before its first event;
            // the others keep the current pass's state (a held bend) until
            // the wrap.
            const unsigned ports = batchPorts(prefetch_.schedule, prefetch_.index) & ~prefetch_.restoredPorts;
            restoreLoopStart(ports);
            prefetch_.restoredPorts |= ports;
            sendBatch(prefetch_.schedule, prefetch_.index, sequence_.loopPasses + 1);
            continue;
        }
        // tick is clamped to the end of the sequence and rawTick is not, so a loop end beyond the
        // last tick is still reached. The time test covers a tick that rounds to just below the
        // loop end.
        if (tick >= sequence_.loopEnd || rawTick >= sequence_.loopEnd ||
            (!pending && now >= dueNs(loopEndMs))) {
            lock.unlock();
            wrap(loopEndMs);
            continue;
        }
        if (pending) {
            lock.unlock();
            sendBatch(schedule_, index_, sequence_.loopPasses);
            continue;
        }
        const bool due = dueNs(loopEndMs) <= now + kLongestWaitNs;
        waitTimed(lock, fromNs(std::min(dueNs(loopEndMs), now + kLongestWaitNs)), due);
        lock.unlock();
    }
    if (lock.owns_lock())
        lock.unlock();
}

void PlaybackRun::setRealtime(bool on)
{
    // Called on every turn of the main loop, so an unchanged state must cost nothing.
    if (on == realtimeActive_)
        return;
    if (on) {
        timerPeriodBegun_ = platform::beginTimerPeriod(1);
        realtimeTask_ = platform::RealtimeTask::enter("Pro Audio");
        // Where the real-time task is refused, a higher thread priority stands in for it.
        // Switching off undoes whichever of the two was used, and ends the timer period only if it
        // was begun.
        if (!realtimeTask_)
            platform::setCurrentThreadPriority(platform::kThreadPriorityAboveNormal);
        realtimeActive_ = true;
        return;
    }
    if (realtimeTask_)
        realtimeTask_.reset();
    else if (savedPriority_ != platform::kThreadPriorityErrorReturn)
        platform::setCurrentThreadPriority(savedPriority_);
    if (timerPeriodBegun_)
        platform::endTimerPeriod(1);
    timerPeriodBegun_ = false;
    realtimeActive_ = false;
}

// Keeps the events and both schedules in physical memory, so that a page fault does not delay a
// send. Buffers move when a sequence is exchanged or a pass wraps, hence the check each turn; a
// lock that fails is tried again on the next.
void PlaybackRun::keepBuffersLocked()
{
    const auto keep = [](LockedBuffer& held, const void* at, std::size_t bytes) {
        if (held.at == at && held.bytes == bytes)
            return;
        platform::unlockMemory(held.at, held.bytes);
        held = {};
        if (platform::lockMemory(at, bytes))
            held = {at, bytes};
    };
    keep(locked_[0], sequence_.events.data(), sequence_.events.capacity() * sizeof(Event));
    keep(locked_[1], schedule_.data(), schedule_.capacity() * sizeof(schedule_[0]));
    keep(locked_[2], prefetch_.schedule.data(), prefetch_.schedule.capacity() * sizeof(schedule_[0]));
}

void PlaybackRun::releaseLockedBuffers()
{
    for (LockedBuffer& held : locked_) {
        platform::unlockMemory(held.at, held.bytes);
        held = {};
    }
}

void PlaybackRun::endRun()
{
    std::vector<OutputConnection*> reset;
    for (const auto& connection : player_.connections) {
        if (!connection || !connection->handle)
            continue;
        // Several port slots may share one connection, which is to be reset once.
        if (std::find(reset.begin(), reset.end(), connection.get()) != reset.end())
            continue;
        connection->reset();
        reset.push_back(connection.get());
    }
    player_.playing = false;
    setRealtime(false);
    releaseLockedBuffers();
}

} // namespace zoza::midi
