#pragma once

// The bodies of the two background tasks of the main window, and the error
// that carries a task's failure back to the interface thread.
//
// A load runs on a thread of its own that nothing waits for (its read may
// never return), a save on a worker thread of Qt's global pool; both
// touch nothing of the window: everything they need is passed by value when
// they start. A failure leaves the task as a ScoreTaskError, which the task's
// future keeps and throws again when the window's finished handler asks
// for the result.

#include "read_failure.h"
#include "zoza_json.h"

#include <QException>
#include <QString>

#include <memory>
#include <string>

namespace zoza {
class OpenAccount;
struct Score;
namespace midi {
struct Sequence;
}
} // namespace zoza

class ScoreTaskError : public QException
{
public:
  // details: the save report of zoza::gp::saveFile (the place of a failed
  // check), or an empty object. kind: what the reader found wrong with a
  // file that could not be loaded.
  ScoreTaskError(const char* message, zoza::Json details,
                 zoza::ReadFailureKind kind = zoza::ReadFailureKind::Damaged);
  ~ScoreTaskError() override;

  const char* what() const noexcept override;
  void raise() const override;
  ScoreTaskError* clone() const override;

  std::string message; // UTF-8, for the user
  zoza::Json details;
  zoza::ReadFailureKind kind;
};

// For tests: a function that the load task runs before it reads the file,
// standing in for a read that waits (a file on a stalled mount); none by
// default.
void setLoadHoldForTests(void (*hold)());
// For tests: a function that the window runs on its thread as it begins the
// first layout of a loaded score, as work of the score's open; none by
// default. firstLayoutHold runs it.
void setFirstLayoutHoldForTests(void (*hold)());
void firstLayoutHold();

// A score as its load hands it over: compiled, and its whole sequence as
// playback plays it, compiled from the copy that playback takes of the
// score (null, with the reason, when it does not compile).
struct LoadedScore {
    std::shared_ptr<zoza::Score> score;
    std::shared_ptr<const zoza::midi::Sequence> sequence;
    std::string sequenceError;
};

// Reads a score file (GP3 to GP8), compiles it and its playback sequence,
// all of it charged to the open's account (open_account.h), which stops the
// load where it passes its limits. Every failure is a ScoreTaskError with
// the reader's or the compiler's message, the reader's kind of failure
// (Damaged for a score that reads but does not compile, TooLarge for one
// past its account or the memory) and an empty object as details.
LoadedScore loadScoreTask(const QString& path, const std::shared_ptr<zoza::OpenAccount>& account);

// Saves `document` as a verified GP5 file at `path` (absolute). openedPath is
// the file the document came from or was last saved to (empty for a new
// score). With `backup` on, a file already at `path` is first copied byte for
// byte to path + ".bak" (a link there is replaced, never followed), with the
// score's owner and mode; when that fails nothing is written. Returns the
// save result ({"sha256", "version", "verified", "method", "bytes"}); every
// failure is a ScoreTaskError whose details are the save report.
zoza::Json saveScoreTask(const zoza::Json& document, const QString& path, const QString& openedPath,
                         bool backup);
