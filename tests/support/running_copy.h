#pragma once

// Another running copy of the program, as a user has with two windows: the
// test program started again to run one of its disabled tests, which takes
// the part of the other window. The two talk through lines on the copy's
// standard output and input, so that the test orders what each copy does.

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <iostream>
#include <string>
#include <utility>
#include <vector>

class RunningCopy {
  public:
    // Starts the copy running the disabled test `test` ("Suite.DISABLED_Name")
    // with `environment` added to this program's.
    RunningCopy(const QString& test, const std::vector<std::pair<QString, QString>>& environment)
    {
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : environment)
            variables.insert(name, value);
        process.setProcessEnvironment(variables);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setReadChannel(QProcess::StandardOutput);
        process.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=") + test, QStringLiteral("--gtest_also_run_disabled_tests")});
    }

    ~RunningCopy()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    RunningCopy(const RunningCopy&) = delete;
    RunningCopy& operator=(const RunningCopy&) = delete;

    // Waits until the copy writes `line` (a whole line of its output), at
    // most `timeoutMs`; false when it ended or the time ran out first.
    bool waitForLine(const QByteArray& line, int timeoutMs = 120000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            while (process.canReadLine()) {
                const QByteArray read = process.readLine();
                output += read;
                if (read.trimmed() == line)
                    return true;
            }
            const int left = timeoutMs - int(clock.elapsed());
            if (left <= 0 || (process.state() == QProcess::NotRunning && !process.canReadLine()))
                return false;
            process.waitForReadyRead(qMin(left, 100));
        }
    }

    // Sends a line to the copy's standard input.
    void send(const QByteArray& line)
    {
        process.write(line + '\n');
        process.waitForBytesWritten(5000);
    }

    // Whether the copy ended on its own, within `timeoutMs`, with success.
    bool finished(int timeoutMs = 120000)
    {
        const bool ended = process.waitForFinished(timeoutMs);
        output += process.readAllStandardOutput();
        return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // What the copy wrote so far (its test's report included), for a failure.
    std::string report() const { return output.toStdString(); }

  private:
    QProcess process;
    QByteArray output;
};

// In the copy: tells the test `line` and waits for the test's answer.
inline std::string tellAndWait(const char* line)
{
    std::cout << line << std::endl;
    std::string answer;
    std::getline(std::cin, answer);
    return answer;
}
