#pragma once

// The failure of a reader (a score, a MIDI file, a downloaded song) with its
// kind: what is wrong with the input in the reader's own judgement, for the
// caller to tell the user in a sentence of its own, while the message keeps
// the reader's words. It is a std::runtime_error, so callers that only show
// the message need not know it; it crosses from the score-format library to
// the application like any exception of the standard library.

#include <new>
#include <stdexcept>
#include <string>

#define ZOZA_READ_FAILURE_EXPORT __attribute__((visibility("default")))

namespace zoza {

enum class ReadFailureKind {
    Damaged,      // the content contradicts its format or itself
    NotAFile,     // the name belongs to a pipe, a device or a folder
    Unreadable,   // the system refused to open or read the file
    Empty,        // nothing in it
    TooLarge,     // past the limits of what can be read, or of the memory to read it in
    CutShort,     // it ends before its content does
    NotAScore,    // not in the format the reader reads
    NewerVersion, // the format names a version newer than any that this one knows
    Unsupported,  // it holds something that this version cannot import faithfully yet
    OtherVersion, // the format names a version, not newer than the newest known, that this one does not read
};

class ZOZA_READ_FAILURE_EXPORT ReadFailure : public std::runtime_error {
  public:
    ReadFailure(ReadFailureKind kind, const std::string& message);
    ReadFailure(const ReadFailure&) = default;
    ReadFailure& operator=(const ReadFailure&) = default;
    ~ReadFailure() override;

    ReadFailureKind kind() const noexcept { return kind_; }

  private:
    ReadFailureKind kind_;
};

[[noreturn]] void fail(ReadFailureKind kind, const std::string& message);

inline void require(bool condition, ReadFailureKind kind, const char* message)
{
    if (!condition)
        fail(kind, message);
}

inline void require(bool condition, ReadFailureKind kind, const std::string& message)
{
    if (!condition)
        fail(kind, message);
}

// Runs `read`. A failure that already has a kind passes on as it is; any other
// exception of the standard library (a check without a kind, a JSON error)
// becomes a ReadFailure of the kind `fallback()` names at that moment, with
// the same message. Running out of memory passes on unchanged.
template <typename Read, typename Fallback> decltype(auto) readWithKind(Fallback fallback, Read&& read)
{
    try {
        return read();
    } catch (const ReadFailure&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        throw ReadFailure(fallback(), error.what());
    }
}

} // namespace zoza
