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
struct Score;
}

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

// Reads a score file (GP3 to GP8) and compiles it. Every failure is a
// ScoreTaskError with the reader's or the compiler's message, the reader's
// kind of failure (Damaged for a score that reads but does not compile) and
// an empty object as details.
std::shared_ptr<zoza::Score> loadScoreTask(const QString& path);

// Saves `document` as a verified GP5 file at `path` (absolute). openedPath is
// the file the document came from or was last saved to (empty for a new
// score). With `backup` on, a file already at `path` is first copied byte for
// byte to path + ".bak" (a link there is replaced, never followed), with the
// score's owner and mode; when that fails nothing is written. Returns the
// save result ({"sha256", "version", "verified", "method", "bytes"}); every
// failure is a ScoreTaskError whose details are the save report.
zoza::Json saveScoreTask(const zoza::Json& document, const QString& path, const QString& openedPath,
                         bool backup);
