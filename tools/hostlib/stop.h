/*
 * stop.h -- Ctrl-C, SIGTERM and a closed pipe while attachments are being
 * saved: the work in hand is dropped, nothing half-written stays behind,
 * and mimeview then ends by the same signal.
 */
#ifndef MIMEVIEW_STOP_H
#define MIMEVIEW_STOP_H

#include <string>

namespace mv {

/* From now on SIGINT, SIGTERM and SIGPIPE only ask for a stop, which the
 * saving code and the message stream look at.  A second signal does not
 * wait: it removes what is registered below and ends the process. */
void catchStops();

bool stopRequested();

/* Ends the process by the signal that asked for the stop, as if it had not
 * been caught.  Call once the debris is gone. */
[[noreturn]] void endByStop();

/* Paths removed by a second signal: the reader's file, the file being
 * written and the private directory that holds them.  Empty clears an
 * entry. */
void noteDebris(const std::string &delivered, const std::string &working);
void noteDebrisDirectory(const std::string &path);

/* Threads save at once from now on: the paths above are not noted (each
 * thread removes its own), and endByStop in a thread other than the one
 * that called this throws StopInThread, for that thread to end; the
 * caller ends the process once every thread is done. */
struct StopInThread {};
void savingInThreads();

} // namespace mv

#endif /* MIMEVIEW_STOP_H */
