/*
 * stop.cpp -- the stop flag, set by the signal handler.  The handler itself
 * only sets it; the second signal in a row removes the noted paths with
 * calls that are safe in a handler (unlink, rmdir) and exits.
 */
#include "stop.h"

#ifndef _WIN32
#include <thread>
#endif

#include <signal.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace mv {

namespace {

volatile sig_atomic_t stopSignal = 0;

/* Fixed buffers: the handler may not allocate.  A path that does not fit
 * is not noted (the orderly stop still removes it). */
constexpr size_t kPathRoom = 4096;
char debrisDelivered[kPathRoom];
char debrisWorking[kPathRoom];
char debrisDirectory[kPathRoom];
volatile sig_atomic_t debrisDeliveredSet = 0, debrisWorkingSet = 0, debrisDirectorySet = 0;

void note(char *room, volatile sig_atomic_t *set, const std::string &path) {
  *set = 0;
  if (path.empty() || path.size() >= kPathRoom) return;
  memcpy(room, path.c_str(), path.size() + 1);
  *set = 1;
}

void onSignal(int signal) {
#ifdef SIGPIPE
  /* Every write to a closed pipe raises it again: only the first counts. */
  if (signal == SIGPIPE) {
    if (stopSignal == 0) stopSignal = signal;
    return;
  }
#endif
  if (stopSignal == 0) {
    stopSignal = signal;
#ifdef _WIN32
    ::signal(signal, onSignal); /* the Windows runtime resets the handler */
#endif
    return;
  }
#ifdef _WIN32
  if (debrisDeliveredSet) _unlink(debrisDelivered);
  if (debrisWorkingSet) _unlink(debrisWorking);
  if (debrisDirectorySet) _rmdir(debrisDirectory);
#else
  if (debrisDeliveredSet) unlink(debrisDelivered);
  if (debrisWorkingSet) unlink(debrisWorking);
  if (debrisDirectorySet) rmdir(debrisDirectory);
#endif
  _exit(128 + signal);
}

} // namespace

void catchStops() {
#ifdef _WIN32
  signal(SIGINT, onSignal);
  signal(SIGTERM, onSignal);
#else
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  /* No SA_RESTART: a write blocked on a full pipe or a slow device returns
   * and sees the stop. */
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGPIPE, &action, nullptr);
#endif
}

bool stopRequested() { return stopSignal != 0; }

namespace {
bool inThreads = false;
#ifndef _WIN32
std::thread::id mainThread;
#endif
} // namespace

/* The Windows build reads mailboxes on one thread (its runtime has no
 * std::thread): there this only keeps the notes. */
void savingInThreads() {
  inThreads = true;
#ifndef _WIN32
  mainThread = std::this_thread::get_id();
#endif
}

void endByStop() {
#ifndef _WIN32
  if (inThreads && std::this_thread::get_id() != mainThread) throw StopInThread{};
#endif
  int signal = stopSignal != 0 ? static_cast<int>(stopSignal) : SIGTERM;
  ::signal(signal, SIG_DFL);
  raise(signal);
  _exit(128 + signal);
}

void noteDebris(const std::string &delivered, const std::string &working) {
  if (inThreads) return;
  note(debrisDelivered, &debrisDeliveredSet, delivered);
  note(debrisWorking, &debrisWorkingSet, working);
}

void noteDebrisDirectory(const std::string &path) {
  if (inThreads) return;
  note(debrisDirectory, &debrisDirectorySet, path);
}

} // namespace mv
