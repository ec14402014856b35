/*
 * views.h -- what a converted message shows, for the tests of whole
 * messages: the display after the header block as plain text, and the
 * attachment rows the reader kept.
 */
#ifndef MIME_TEST_VIEWS_H
#define MIME_TEST_VIEWS_H

#include <string>
#include <vector>

#include "reader/context.h"
#include "testhost.h"

namespace th {

/* The display after the message's header block and its separator: text as
 * it is, a break as "\n", a label as "[its runs]". */
std::string view(const std::string &output);
std::string view(Doc &doc); /* after filling it to the end */
std::string viewOf(const std::string &message);

/* The context behind a handle, locked (unlock with mimePlatformUnlockHandle). */
MimeContext *lock(MimeHandle h);

/* The rows the reader kept, as "start+length" each ("(open)" after the row
 * still open); every one must lie inside the document. */
std::string rows(Doc &doc);

/* One row, from offset start to end, as rows() lists it. */
std::string row(size_t start, size_t end);

struct Case {
  const char *name;
  std::string message;
  std::string shown;
};

void expectViews(const std::vector<Case> &cases);

} // namespace th

#endif
