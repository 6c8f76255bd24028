// ALSA sequencer ports as MIDI devices: every writable port of another client
// is an output, every readable one an input. Output ports share one sequencer
// client of the process; each open input has a client of its own with a
// thread that receives its events.

#include "internal/midi_backend.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace zoza::platform::detail {
namespace {

void silentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// The error handler is global to the ALSA library, so it is replaced once, before a sequencer is
// first opened; later calls do nothing.
void quietAlsa()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(silentAlsaErrors); });
}

// Sequencer address of a port together with its name, held by value so that it outlives the query
// that found it.
struct PortAddress {
    int client = 0;
    int port = 0;
    std::string name;
};

// Lists the other clients' ports whose capabilities include all of `caps`.
std::vector<PortAddress> listPorts(snd_seq_t* seq, unsigned caps)
{
    std::vector<PortAddress> ports;
    const int self = snd_seq_client_id(seq);
    snd_seq_client_info_t* client;
    snd_seq_port_info_t* port;
    snd_seq_client_info_alloca(&client);
    snd_seq_port_info_alloca(&port);
    // The query returns the client after the one set, so -1 starts at the first. The port query
    // below works alike and is set back to -1 for each client.
    snd_seq_client_info_set_client(client, -1);
    while (snd_seq_query_next_client(seq, client) >= 0) {
        const int id = snd_seq_client_info_get_client(client);
        if (id == self || id == SND_SEQ_CLIENT_SYSTEM)
            continue;
        // Our own input clients (and other instances of the program) are no devices.
        if (std::string(snd_seq_client_info_get_name(client)).starts_with("Zoza Zororo"))
            continue;
        snd_seq_port_info_set_client(port, id);
        snd_seq_port_info_set_port(port, -1);
        while (snd_seq_query_next_port(seq, port) >= 0) {
            const unsigned c = snd_seq_port_info_get_capability(port);
            // All requested bits must be present: a port that offers WRITE without SUBS_WRITE is
            // left out when both are asked for. Ports marked NO_EXPORT are left out too.
            if ((c & caps) != caps || (c & SND_SEQ_PORT_CAP_NO_EXPORT))
                continue;
            ports.push_back({id, snd_seq_port_info_get_port(port), snd_seq_port_info_get_name(port)});
        }
    }
    return ports;
}

// The process's output client, opened on first use; null when the machine
// has no sequencer (it is tried again next time).
struct OutputClient {
    std::mutex mutex;
    snd_seq_t* seq = nullptr;

    // Does not lock: the caller must hold mutex while calling this and for as long as it uses the
    // handle.
    snd_seq_t* get()
    {
        if (!seq) {
            quietAlsa();
            if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
                seq = nullptr;
            else
                snd_seq_set_client_name(seq, "Zoza Zororo");
        }
        return seq;
    }
};

OutputClient& outputClient()
{
    static OutputClient c;
    return c;
}

MidiResult resultOf(int alsaError)
{
    // ALSA reports failures as negated errno values, so -ENODEV becomes ENODEV here and maps to
    // kMidiErrorDeviceGone.
    switch (-alsaError) {
    case ENOMEM: return kMidiErrorNoMemory;
    case EBUSY: return kMidiErrorAllocated;
    case ENOENT: case ENODEV: case ENXIO: return kMidiErrorDeviceGone;
    default: return kMidiErrorNotReady;
    }
}

// One open output: a port of the shared client, already created and connected, which this object
// deletes at its end. Every use of the shared handle is made under the client's mutex.
class AlsaOutput : public OutputBackend {
public:
    AlsaOutput(int ownPort, PortAddress dest) : ownPort_(ownPort), dest_(std::move(dest))
    {
        // If this fails, encoder_ stays null and channel messages still work; send needs the
        // encoder just for its default case.
        snd_midi_event_new(16, &encoder_);
    }
    ~AlsaOutput() override
    {
        auto& c = outputClient();
        // Takes the client's mutex, so an AlsaOutput must not be destroyed by a thread that
        // already holds it.
        std::lock_guard lock(c.mutex);
        if (c.seq)
            snd_seq_delete_simple_port(c.seq, ownPort_);
        if (encoder_)
            snd_midi_event_free(encoder_);
    }

    MidiResult send(std::uint32_t m) override
    {
        // The status is in the lowest byte, the data bytes above it: 0x403C90 splits into 90 3C
        // 40, a note-on on channel 0 for key 60 with velocity 64.
        unsigned char bytes[3] = {static_cast<unsigned char>(m), static_cast<unsigned char>(m >> 8),
                                  static_cast<unsigned char>(m >> 16)};
        const int length = shortMessageLength(bytes[0]);
        if (length == 0)
            return kMidiErrorInvalidParameter;
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        const int ch = bytes[0] & 0x0F;
        switch (bytes[0] & 0xF0) {
        case 0x80: snd_seq_ev_set_noteoff(&ev, ch, bytes[1], bytes[2]); break;
        case 0x90: snd_seq_ev_set_noteon(&ev, ch, bytes[1], bytes[2]); break;
        case 0xA0: snd_seq_ev_set_keypress(&ev, ch, bytes[1], bytes[2]); break;
        case 0xB0: snd_seq_ev_set_controller(&ev, ch, bytes[1], bytes[2]); break;
        case 0xC0: snd_seq_ev_set_pgmchange(&ev, ch, bytes[1]); break;
        case 0xD0: snd_seq_ev_set_chanpress(&ev, ch, bytes[1]); break;
        // Joins two 7-bit halves, low half first, and shifts the range to -8192..8191, as ALSA
        // expects: bytes 00 40 give 64 * 128 - 8192 = 0, the centre.
        case 0xE0: snd_seq_ev_set_pitchbend(&ev, ch, ((bytes[2] & 0x7F) << 7 | (bytes[1] & 0x7F)) - 8192); break;
        default:
            if (!encoder_)
                return kMidiErrorNoMemory;
            // Clears what an earlier message left in the encoder. The message counts as sent only
            // if the encoder takes all its bytes and produces an event.
            snd_midi_event_reset_encode(encoder_);
            if (snd_midi_event_encode(encoder_, bytes, length, &ev) != length ||
                ev.type == SND_SEQ_EVENT_NONE)
                return kMidiErrorInvalidParameter;
            break;
        }
        return output(ev);
    }

    MidiResult reset() override
    {
        // Holds no lock across the loop, because send and output each lock the mutex, which is not
        // recursive. The first failure ends the reset and leaves the remaining channels as they
        // were.
        for (unsigned ch = 0; ch < 16; ++ch) {
            if (MidiResult r = send(sustainReleaseAtReset(ch)); r != kMidiOk)
                return r;
            snd_seq_event_t ev; // all notes off
            snd_seq_ev_clear(&ev);
            snd_seq_ev_set_controller(&ev, ch, 123, 0);
            if (MidiResult r = output(ev); r != kMidiOk)
                return r;
        }
        return kMidiOk;
    }

private:
    MidiResult output(snd_seq_event_t& ev)
    {
        auto& c = outputClient();
        std::lock_guard lock(c.mutex);
        // Reads seq directly instead of calling get, so sending never opens a new client, in which
        // ownPort_ would mean nothing.
        if (!c.seq)
            return kMidiErrorDeviceGone;
        snd_seq_ev_set_source(&ev, ownPort_);
        snd_seq_ev_set_dest(&ev, dest_.client, dest_.port);
        // Direct events bypass the sequencer's queues, and the output call below bypasses the
        // library's buffer, so nothing has to be drained afterwards.
        snd_seq_ev_set_direct(&ev);
        const int r = snd_seq_event_output_direct(c.seq, &ev);
        return r < 0 ? resultOf(r) : kMidiOk;
    }

    int ownPort_;
    PortAddress dest_;
    snd_midi_event_t* encoder_ = nullptr;
};

// One open input: takes over the sequencer handle and closes it at its end. The sink is borrowed
// and is called on the receiving thread, so it must outlive this object.
class AlsaInput : public InputBackend {
public:
    AlsaInput(snd_seq_t* seq, InputSink* sink) : seq_(seq), sink_(sink)
    {
        snd_midi_event_new(256, &decoder_);
        // Turns running status off, so each decoded message starts with its status byte, which run
        // relies on when it looks at bytes[0].
        if (decoder_)
            snd_midi_event_no_status(decoder_, 1);
        // Started last, because run uses decoder_ as soon as it begins.
        thread_ = std::thread([this] { run(); });
    }
    ~AlsaInput() override
    {
        // The order matters: the thread uses both the decoder and the handle, so it must have
        // ended before either is released. The join waits for the current poll, up to 50 ms, and
        // for any delivery in progress.
        running_ = false;
        thread_.join();
        if (decoder_)
            snd_midi_event_free(decoder_);
        snd_seq_close(seq_);
    }

private:
    void run()
    {
        const int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
        // At least one element, even if the count comes back as zero or an error.
        std::vector<pollfd> fds(std::max(count, 1));
        const int used = snd_seq_poll_descriptors(seq_, fds.data(), unsigned(fds.size()), POLLIN);
        std::vector<unsigned char> bytes(256);
        while (running_) {
            // A short poll lets the destructor stop the thread without a wake pipe.
            if (poll(fds.data(), nfds_t(used), 50) <= 0)
                continue;
            snd_seq_event_t* ev = nullptr;
            // Reads until the queue is empty. The handle was opened non-blocking, so an empty
            // queue returns an error and control goes back to poll; a blocking read would keep the
            // destructor waiting in join.
            while (running_ && snd_seq_event_input(seq_, &ev) >= 0 && ev) {
                // Without a decoder, events are still taken out of the queue but dropped.
                if (!decoder_)
                    continue;
                snd_midi_event_reset_decode(decoder_);
                const long n = snd_midi_event_decode(decoder_, bytes.data(), long(bytes.size()), ev);
                // Sequencer events that have no MIDI byte form, such as port notices, end here, as
                // do those that do not fit the buffer.
                if (n <= 0)
                    continue;
                // System exclusive data is passed as an address and a length. The address points
                // into bytes, which the next event overwrites, so it holds good just during the
                // call.
                if (bytes[0] == 0xF0)
                    sink_->deliver(kMimLongData, reinterpret_cast<std::uintptr_t>(bytes.data()), std::uintptr_t(n));
                else
                    sink_->deliver(kMimData, packShortMessage(bytes.data(), std::size_t(n)), 0);
            }
        }
    }

    snd_seq_t* seq_;
    InputSink* sink_;
    snd_midi_event_t* decoder_ = nullptr;
    // Atomic because the destroying thread clears it while the receiving thread reads it.
    std::atomic<bool> running_{true};
    std::thread thread_;
};

} // namespace

// Builds one entry per port, with its name, a function that opens it and an identity text. Listing
// connects to nothing; the shared client is opened if needed, and without a sequencer the list is
// empty.
std::vector<OutputDeviceEntry> alsaOutputEntries()
{
    std::vector<OutputDeviceEntry> list;
    auto& c = outputClient();
    std::lock_guard lock(c.mutex);
    snd_seq_t* seq = c.get();
    if (!seq)
        return list;
    for (auto& p : listPorts(seq, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE)) {
        std::string name = p.name;
        // For example "sequencer 20:0 " followed by the port's name, which tells apart ports of
        // the same name. It is built before name is moved from.
        std::string identity =
            "sequencer " + std::to_string(p.client) + ":" + std::to_string(p.port) + " " + name;
        // The function keeps its own copy of p, since it can run long after this list is gone. It
        // locks the mutex itself, so it must not be called with the mutex held.
        list.push_back({std::move(name),
                        [p](std::unique_ptr<OutputBackend>& backend) -> MidiResult {
                            auto& c = outputClient();
                            std::lock_guard lock(c.mutex);
                            snd_seq_t* seq = c.get();
                            if (!seq)
                                return kMidiErrorDeviceGone;
                            // Our port carries the read capabilities because events flow out of it
                            // to the device.
                            const int own = snd_seq_create_simple_port(
                                seq, "Zoza Zororo output", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
                            if (own < 0)
                                return resultOf(own);
                            if (int r = snd_seq_connect_to(seq, own, p.client, p.port); r < 0) {
                                // No AlsaOutput exists yet to delete the port, so it is removed
                                // here, or it would stay on the shared client.
                                snd_seq_delete_simple_port(seq, own);
                                return resultOf(r);
                            }
                            backend = std::make_unique<AlsaOutput>(own, p);
                            return kMidiOk;
                        },
                        std::move(identity)});
    }
    return list;
}

// Lists through the shared client, but opening an entry makes a separate client, so the receiving
// thread can wait on its handle without the shared mutex.
std::vector<InputDeviceEntry> alsaInputEntries()
{
    std::vector<InputDeviceEntry> list;
    auto& c = outputClient();
    std::lock_guard lock(c.mutex);
    snd_seq_t* seq = c.get();
    if (!seq)
        return list;
    for (auto& p : listPorts(seq, SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ)) {
        std::string name = p.name;
        list.push_back({std::move(name), [p](InputSink* sink, std::unique_ptr<InputBackend>& backend) -> MidiResult {
                            quietAlsa();
                            snd_seq_t* seq = nullptr;
                            if (int r = snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK); r < 0)
                                return kMidiErrorNoDevice;
                            snd_seq_set_client_name(seq, "Zoza Zororo input");
                            // The capabilities mirror those of an output: the device writes into
                            // this port.
                            const int own = snd_seq_create_simple_port(
                                seq, "Zoza Zororo input", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
                            // r carries the first failure of the two steps: a negative port number
                            // skips the connection and falls through to the shared error exit.
                            int r = own;
                            if (own >= 0)
                                r = snd_seq_connect_from(seq, own, p.client, p.port);
                            if (r < 0) {
                                // Closing the client also removes its port, so no separate
                                // deletion is needed.
                                snd_seq_close(seq);
                                return resultOf(r);
                            }
                            // From here the backend owns the handle, and its thread may call the
                            // sink before this function has returned.
                            backend = std::make_unique<AlsaInput>(seq, sink);
                            return kMidiOk;
                        }});
    }
    return list;
}

} // namespace zoza::platform::detail
