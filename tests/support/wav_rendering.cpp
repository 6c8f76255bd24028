/*
 * Stands in for the sounding software synthesizer by recording during play and rendering
 * afterwards. The setter installs an opener that builds a RenderingSynth. From then on, messages
 * and resets are stored with their arrival times, and no sound is made. Destroying the backend
 * replays the list through the engine, writes the WAV file and publishes the list for tests to
 * read. So a test has to close the device before it looks at the file or at the last messages.
 */
#include "wav_rendering.h"

#include "device_source.h"
#include "software_synth.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace zoza::platform {

namespace {

struct LastRendered {
    std::mutex mutex;
    std::vector<RenderedMessage> messages;
};
// Built on first use. The list outlives the synthesizer that filled it, since tests read it after
// the close.
LastRendered& lastRendered()
{
    static LastRendered last;
    return last;
}

// Low byte first, as WAV requires: 44100 (0xAC44) in 4 bytes becomes 44 AC 00 00.
void putLe(std::FILE* f, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        std::fputc(int((v >> (8 * i)) & 0xFF), f);
}

class RenderingSynth : public OutputBackend {
public:
    explicit RenderingSynth(std::string path) : path_(std::move(path)) {}

    MidiResult open(const std::string& soundFont)
    {
        const MidiResult r = engine_.open(soundFont);
        // Time zero of the file is taken after the sound bank has loaded, so the loading time adds
        // no silence at the start.
        opened_ = std::chrono::steady_clock::now();
        return r;
    }

    ~RenderingSynth() override
    {
        try {
            render(std::chrono::steady_clock::now());
            std::vector<RenderedMessage> got;
            for (const Timed& e : events_)
                got.push_back({std::chrono::duration<double>(e.time - opened_).count(), e.message, e.reset});
            std::lock_guard lock(lastRendered().mutex);
            lastRendered().messages = std::move(got);
        } catch (...) {
            // Nothing may leave a device's close; the file is then incomplete.
        }
    }

    MidiResult send(std::uint32_t message) override
    {
        events_.push_back({std::chrono::steady_clock::now(), message, false});
        return kMidiOk;
    }
    MidiResult reset() override
    {
        events_.push_back({std::chrono::steady_clock::now(), 0, true});
        return kMidiOk;
    }

private:
    // A reset carries message 0, so the flag, not the message value, tells the two apart.
    struct Timed {
        std::chrono::steady_clock::time_point time;
        std::uint32_t message;
        bool reset;
    };

    void render(std::chrono::steady_clock::time_point closed)
    {
        constexpr int rate = SynthesizerEngine::sampleRate;
        // Rounds to the nearest frame: 0.5 s at 44100 Hz is frame 22050. Times at or before the
        // opening give frame 0.
        auto frameAt = [&](std::chrono::steady_clock::time_point t) {
            const double seconds = std::chrono::duration<double>(t - opened_).count();
            return seconds <= 0 ? 0LL : static_cast<long long>(seconds * rate + 0.5);
        };
        const long long totalFrames = frameAt(closed);
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        if (!f)
            return;
        // Four bytes a frame, two channels of 16 bits. The length is known before rendering, so
        // the header needs no later correction.
        const std::uint32_t dataBytes = std::uint32_t(totalFrames * 4);
        std::fwrite("RIFF", 1, 4, f);
        // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for
        // the data header make 36.
        putLe(f, 36 + dataBytes, 4);
        std::fwrite("WAVEfmt ", 1, 8, f);
        putLe(f, 16, 4);
        putLe(f, 1, 2); // PCM
        putLe(f, 2, 2); // stereo
        putLe(f, rate, 4);
        putLe(f, rate * 4, 4);
        putLe(f, 4, 2);
        putLe(f, 16, 2);
        std::fwrite("data", 1, 4, f);
        putLe(f, dataBytes, 4);

        // Rendered as floats and converted without dither, so that silence
        // is written as exact zeros.
        std::vector<float> buffer(2 * 4096);
        std::vector<std::int16_t> pcm(2 * 4096);
        long long done = 0;
        // Renders in blocks of at most 4096 frames: from 0 to 10000 it takes 4096, 4096 and 1808.
        // A frame already reached renders nothing.
        auto renderUpTo = [&](long long frame) {
            frame = std::min(frame, totalFrames);
            while (done < frame) {
                const int n = int(std::min<long long>(4096, frame - done));
                engine_.render(n, buffer.data());
                for (int i = 0; i < 2 * n; ++i) {
                    // Clamping first keeps loud peaks within ±32767, so the 16-bit conversion
                    // can't overflow.
                    const float v = std::clamp(buffer[std::size_t(i)], -1.0f, 1.0f) * 32767.0f;
                    pcm[std::size_t(i)] = static_cast<std::int16_t>(std::lrint(v));
                }
                std::fwrite(pcm.data(), sizeof(std::int16_t), std::size_t(2 * n), f);
                done += n;
            }
        };
        for (const Timed& e : events_) {
            // The sound before an event is rendered before the event is applied, so it takes
            // effect at its own frame. Events on the same frame apply in arrival order.
            renderUpTo(frameAt(e.time));
            if (e.reset)
                engine_.silence();
            else
                engine_.send(e.message);
        }
        // The stretch after the last event, which holds notes still ringing, up to the close.
        renderUpTo(totalFrames);
        std::fclose(f);
    }

    SynthesizerEngine engine_;
    std::string path_;
    std::chrono::steady_clock::time_point opened_;
    std::vector<Timed> events_;
};

} // namespace

std::vector<RenderedMessage> lastRenderedMessages()
{
    std::lock_guard lock(lastRendered().mutex);
    return lastRendered().messages;
}

void setSoftwareSynthesizerRenderFile(const std::string& wavPath)
{
    if (wavPath.empty()) {
        setSoftwareSynthesizerOpener({});
        return;
    }
    setSoftwareSynthesizerOpener([wavPath](std::unique_ptr<OutputBackend>& backend) -> MidiResult {
        auto synth = std::make_unique<RenderingSynth>(wavPath);
        if (MidiResult r = synth->open(softwareSynthesizerSoundFont()); r != kMidiOk)
            return r;
        // Handed over only after a successful open, so on failure the caller's backend stays as it
        // was.
        backend = std::move(synth);
        return kMidiOk;
    });
}

} // namespace zoza::platform
