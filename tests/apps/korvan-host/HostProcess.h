#pragma once
// The host program of the build tree run as a process of its own, without a display: through pipes, or
// on a pseudo-terminal that takes its standard output and error together.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/SharedTempFolder.h"

struct THostRun {
  int Exit = -1; // the exit code; -1 when the process did not exit by itself
  std::string Out;
  std::string Err;
};

// The test's environment without a display, for the host program.
inline QProcessEnvironment HostEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  return environment;
}

inline QStringList HostArguments(const std::vector<std::string>& anArguments) {
  QStringList arguments;
  for (const std::string& argument : anArguments) arguments << QString::fromStdString(argument);
  return arguments;
}

// Runs a program to its end, its outputs through pipes, in aFolder when not empty.
inline THostRun RunProgram(const QString& aProgram, const QStringList& anArguments,
                           const QProcessEnvironment& anEnvironment, int aTimeoutMs = 120000,
                           const std::string& aFolder = std::string()) {
  QProcess process;
  process.setProcessEnvironment(anEnvironment);
  if (!aFolder.empty()) process.setWorkingDirectory(QString::fromStdString(aFolder));
  process.start(aProgram, anArguments);
  THostRun run;
  if (!process.waitForFinished(aTimeoutMs)) {
    process.kill();
    process.waitForFinished();
  } else if (process.exitStatus() == QProcess::NormalExit) {
    run.Exit = process.exitCode();
  }
  run.Out = process.readAllStandardOutput().toStdString();
  run.Err = process.readAllStandardError().toStdString();
  return run;
}

// Runs the host program to its end, its outputs through pipes.
inline THostRun RunHost(const std::vector<std::string>& anArguments, const QProcessEnvironment& anEnvironment = HostEnvironment(),
                        int aTimeoutMs = 120000) {
  return RunProgram(QStringLiteral(QEL_KORVAN_HOST), HostArguments(anArguments), anEnvironment, aTimeoutMs);
}

// Runs the host program to its end on a pseudo-terminal of aColumns columns; Out holds all it wrote. aWatch,
// when given, is called with the child and what it wrote so far as output arrives and every 10 ms.
inline THostRun RunHostOnTerminal(const std::vector<std::string>& anArguments, unsigned short aColumns = 100,
                                  const std::function<void(pid_t aChild, const std::string& anOut)>& aWatch = {}) {
  const QStringList environment = HostEnvironment().toStringList();
  std::vector<std::string> texts{QEL_KORVAN_HOST};
  texts.insert(texts.end(), anArguments.begin(), anArguments.end());
  std::vector<std::string> variables;
  for (const QString& variable : environment) variables.push_back(variable.toStdString());
  std::vector<char*> argv, envp;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  winsize size{};
  size.ws_row = 30;
  size.ws_col = aColumns;
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
  THostRun run;
  if (child < 0) return run;
  if (child == 0) {
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  char buffer[4096];
  for (;;) {
    pollfd ready{terminal, POLLIN, 0};
    const int polled = ::poll(&ready, 1, 10);
    if (polled > 0) {
      const ssize_t n = ::read(terminal, buffer, sizeof buffer);
      if (n > 0) run.Out.append(buffer, static_cast<size_t>(n));
      else if (n < 0 && errno == EINTR) continue;
      else break; // EIO once the child has closed its side
    } else if (polled < 0 && errno != EINTR) {
      break;
    }
    if (aWatch) aWatch(child, run.Out);
  }
  ::close(terminal);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) run.Exit = WEXITSTATUS(status);
  return run;
}

// Runs the host program to its end as a user without rights of its own (GiveUpRoot), without a display;
// Err holds its standard error. Exit is 126 when the rights could not be given up here.
inline THostRun RunHostWithoutRoot(const std::vector<std::string>& anArguments) {
  std::vector<std::string> texts{QEL_KORVAN_HOST};
  texts.insert(texts.end(), anArguments.begin(), anArguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  THostRun run;
  int output[2];
  if (::pipe(output) != 0) return run;
  const pid_t child = ::fork();
  if (child < 0) return run;
  if (child == 0) {
    ::dup2(output[1], STDERR_FILENO);
    ::close(output[0]);
    ::unsetenv("DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    if (!GiveUpRoot()) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(output[1]);
  char buffer[1024];
  for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) != 0;)
    if (n > 0) run.Err.append(buffer, static_cast<size_t>(n));
    else if (errno != EINTR) break;
  ::close(output[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) run.Exit = WEXITSTATUS(status);
  return run;
}
