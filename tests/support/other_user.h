#pragma once

// Tests of the program run by the administrator on another user's folders (a
// command run for a user with their home), where that user may put links and
// swap names. "The user" is uid and gid 65534 ("nobody" on most systems). The
// user's folders and links are made by the test and given to the user; what
// the user does while the program runs, a child forked here does as the user,
// so that the change of user never reaches the test process.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <functional>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

constexpr uid_t otherUser = 65534;
constexpr gid_t otherGroup = 65534;

inline bool runsAsAdministrator()
{
    return ::geteuid() == 0;
}

// What a name holds and who may do what with it: links followed or not.
struct NodeFacts {
    QByteArray bytes; // of a regular file; "(missing)" when it cannot be read
    uid_t owner = uid_t(-1);
    gid_t group = gid_t(-1);
    mode_t mode = 0; // with the kind of node
    ino_t node = 0;

    bool operator==(const NodeFacts&) const = default;
};

inline NodeFacts nodeFacts(const QString& path, bool followLink = true)
{
    NodeFacts facts;
    struct stat status {};
    const QByteArray name = QFile::encodeName(path);
    if ((followLink ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status)) != 0) {
        facts.bytes = "(missing)";
        return facts;
    }
    facts.owner = status.st_uid;
    facts.group = status.st_gid;
    facts.mode = status.st_mode;
    facts.node = status.st_ino;
    QFile file(path);
    facts.bytes = S_ISREG(status.st_mode) && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    return facts;
}

// Gives the folder or file at `path` to the user, with `mode`.
inline bool giveToUser(const QString& path, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    return ::chown(name.constData(), otherUser, otherGroup) == 0 && ::chmod(name.constData(), mode) == 0;
}

// A folder of the administrator's ("system", with `systemMode`) beside a home
// of the user's ("home", 0755), in a temporary folder everyone may cross.
struct AdministratorAndUserFolders {
    explicit AdministratorAndUserFolders(mode_t systemMode = 0700)
    {
        made = base.isValid() && ::chmod(QFile::encodeName(base.path()).constData(), 0755) == 0 &&
               QDir().mkdir(system) && QDir().mkdir(home) &&
               ::chmod(QFile::encodeName(system).constData(), systemMode) == 0 && giveToUser(home, 0755);
    }

    QTemporaryDir base;
    const QString system = base.filePath("system");
    const QString home = base.filePath("home");
    bool made = false;
};

// A link of the user's at `link`, leading to `target`.
inline bool makeUsersLink(const QString& target, const QString& link)
{
    const QByteArray name = QFile::encodeName(link);
    return ::symlink(QFile::encodeName(target).constData(), name.constData()) == 0 &&
           ::lchown(name.constData(), otherUser, otherGroup) == 0;
}

// A file of the administrator's only (mode 0600) holding `bytes`.
inline bool makeAdministratorsFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
           file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

// The user at work while the program runs: `act` runs as the user in a
// forked child until stop(), or until this object or the test process goes.
class UserAtWork {
  public:
    explicit UserAtWork(const std::function<void()>& act)
    {
        const pid_t parent = ::getpid();
        child = ::fork();
        if (child != 0)
            return;
        // Never outlives the test, even one that ends at a failed assertion.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent || ::setgid(otherGroup) != 0 || ::setuid(otherUser) != 0)
            ::_exit(2);
        act();
        ::_exit(0);
    }
    ~UserAtWork() { stop(); }
    UserAtWork(const UserAtWork&) = delete;
    UserAtWork& operator=(const UserAtWork&) = delete;

    bool started() const { return child > 0; }

    // Stops the user; true when they were still at work.
    bool stop()
    {
        if (child <= 0)
            return false;
        int status = 0;
        const bool running = ::waitpid(child, &status, WNOHANG) == 0;
        if (running) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        child = -1;
        return running;
    }

  private:
    pid_t child = -1;
};
