#pragma once
// A named pipe for tests of code that must never wait on one, and a guard that turns such a wait into a
// failed check instead of a suite that hangs.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <thread>

// A named pipe, made on construction (replacing what had the name) and removed on destruction.
class TTestFifo {
public:
  explicit TTestFifo(std::string aFileName) : FFileName(std::move(aFileName)) {
    std::remove(FFileName.c_str());
    FMade = ::mkfifo(FFileName.c_str(), 0600) == 0;
  }
  ~TTestFifo() { std::remove(FFileName.c_str()); }
  TTestFifo(const TTestFifo&) = delete;
  TTestFifo& operator=(const TTestFifo&) = delete;

  const std::string& FileName() const { return FFileName; }
  bool Made() const { return FMade; }

  // Runs aRun, which opens the pipe, on a thread. True when it returns within aSeconds; otherwise the
  // pipe gets a reader and writers of its own, which end an open that waits for the other end, and the
  // result is False once aRun has returned.
  bool ReturnsAlone(const std::function<void()>& aRun, int aSeconds = 10) const {
    std::future<void> run = std::async(std::launch::async, aRun);
    if (run.wait_for(std::chrono::seconds(aSeconds)) == std::future_status::ready) {
      run.get();
      return true;
    }
    // The reader stays open until aRun is done, so that a write it makes raises no SIGPIPE; writers come
    // and go until it is done, so that an open that waits for one ends and a read it then makes ends.
    const int reader = ::open(FFileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (run.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      const int writer = ::open(FFileName.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) ::close(writer);
    }
    run.get();
    if (reader >= 0) ::close(reader);
    return false;
  }

private:
  std::string FFileName;
  bool FMade = false;
};

// For code that must run on the calling thread (a window's command): while the watch lives, whatever
// waits to read the pipe is given a writer at once, which ends its wait with nothing to read; Opened tells
// whether that happened.
class TTestFifoWatch {
public:
  explicit TTestFifoWatch(const TTestFifo& aFifo)
      : FThread([this, name = aFifo.FileName()] {
          while (!FDone) {
            const int writer = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) {
              FOpened = true;
              ::close(writer);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }) {}
  ~TTestFifoWatch() {
    FDone = true;
    FThread.join();
  }
  TTestFifoWatch(const TTestFifoWatch&) = delete;
  TTestFifoWatch& operator=(const TTestFifoWatch&) = delete;

  bool Opened() const { return FOpened; }

private:
  std::atomic<bool> FDone{false};
  std::atomic<bool> FOpened{false};
  std::thread FThread;
};
