/*
 * mime_bench -- the reader's speed and memory, side by side with the floors
 * of its interface (floor.h), the peer MIME library and the command-line
 * base64 decoder, all in one run, printed as tables of medians.
 *
 *   mime_bench [--smoke] [--size=BYTES] [--reps=N] [--min-time=SECONDS]
 *              [--mimeview=PATH] [--filter=REGEX]
 *
 * The reader, the floors and the peer take turns on each message, rep by
 * rep, so that they share the machine's state; each ratio is the median of
 * the reps' ratios.  --smoke runs every figure once on small messages: it
 * checks that the benchmarks work, its numbers mean nothing.
 */
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "floor.h"
#include "generate.h"
#include "heapcount.h"
#include "host.h"
#include "mimereader.h"
#include "peer.h"
#include "zqdecode.h"

// POSIX leaves it to the program to declare environ. runProgram hands it to posix_spawnp, so
// children see this process's environment, including the TEMP that main sets.
extern char **environ;

namespace {

using bench::Kind;
using bench::Message;

// The size applies to each generated message. reps is a base count: the Google Benchmark figures
// use it as it is, the message cases, the decoder core and the extraction take 4 times as many
// reps, charset and options twice. With the default of 5 that makes 5, 20 and 10. minTime touches
// only the Google Benchmark figures.
struct Options {
  bool smoke = false;
  size_t size = 30000000;
  int reps = 5;
  double minTime = 0.3;
  std::string mimeview = MIME_BENCH_MIMEVIEW;
  std::string filter; /* a Google Benchmark filter: only those figures */
};

Options opts;
std::string tempDir;
std::vector<Message> messages;
std::map<std::string, std::string> skipped; /* figure -> why */

// A steady clock does not jump when the system time is set, so the difference of two calls is a
// usable duration in seconds. The absolute value means nothing.
double now() {
  return std::chrono::duration<double>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string pathIn(const std::string &name) { return tempDir + "/" + name; }

bool writeFile(const std::string &path, const std::string &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may reach the file only in fclose, so its result counts too. It stands left of
  // the && so that the file is closed even after a short write.
  return fclose(f) == 0 && ok;
}

/* Runs argv with stdin from in (or /dev/null) and stdout to out (or
 * /dev/null); returns the exit status, or -1, and the peak RSS in KiB. */
int runProgram(const std::vector<std::string> &argv, const char *in,
               const char *out, long *maxRssKiB, double *seconds) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in ? in : "/dev/null", O_RDONLY, 0);
  // O_TRUNC matters for a file that is used again, such as the rss.txt of medianRss: without it,
  // leftovers of a longer earlier output would stay behind the new one.
  posix_spawn_file_actions_addopen(&actions, 1, out ? out : "/dev/null",
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char *> args;
  // The pointers borrow the strings of argv, which outlive the call. The cast is there because
  // posix_spawnp takes char pointers without const.
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  // The clock starts before the spawn and stops after the wait, so the seconds include creating
  // the process, its exec and its exit, not just its work.
  double start = now();
  pid_t pid;
  // The p variant searches PATH when the name has no slash, which is how "base64" and "true" are
  // found. It returns an error number directly and does not set rc to -1.
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // On this return and the next, *seconds and *maxRssKiB stay untouched, so callers give them a
  // value beforehand.
  if (rc != 0) return -1;
  int status = 0;
  struct rusage usage {};
  // wait4 reports the resource use of this one child, while getrusage would mix all children
  // waited for so far. On Linux ru_maxrss is in KiB.
  if (wait4(pid, &status, 0, &usage) < 0) return -1;
  if (seconds) *seconds = now() - start;
  if (maxRssKiB) *maxRssKiB = usage.ru_maxrss;
  // A child ended by a signal has no exit status and gives -1, the same as a failed spawn.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/* ---- Benchmarks ---------------------------------------------------------- */

void configure(benchmark::internal::Benchmark *b, bool manualTime = false) {
  b->Unit(benchmark::kMicrosecond);
  // With manual time the library counts only what the benchmark passes to SetIterationTime, so
  // setup and clean-up inside the loop stay out of the figure. A function registered this way must
  // make that call in each iteration.
  if (manualTime)
    b->UseManualTime();
  else
    b->UseRealTime();
  // These settings also end up as suffixes in the reported names; baseName cuts them off again.
  if (opts.smoke) {
    b->Iterations(1)->Repetitions(1);
  } else {
    b->MinTime(opts.minTime)->Repetitions(opts.reps);
  }
}

// Returns the first message of the kind, or null. The pointer leads into the messages vector, so
// it holds only while that vector does not grow; main fills it completely before the first call.
const Message *find(Kind kind) {
  for (const Message &m : messages)
    if (m.kind == kind) return &m;
  return nullptr;
}

/* The decoder's entry point, straight from its library. */
MimeUnpackMain unpackEntry() {
  // The static is initialised once, on the first call, and the library then stays loaded for the
  // rest of the process. If the library or the symbol is not found, the entry is null; main
  // therefore registers decodeBench only when haveDecoder() says yes.
  static MimeUnpackMain entry = [] {
    void *module = dlopen(bench::decoderPath(), RTLD_NOW | RTLD_LOCAL);
    void *symbol = module ? dlsym(module, "munpkmain") : nullptr;
    MimeUnpackMain fn = nullptr;
    // dlsym returns an object pointer, and C++ does not promise a cast from that to a function
    // pointer. Copying the bits avoids the cast; a null symbol becomes a null function on the
    // usual platforms.
    memcpy(&fn, &symbol, sizeof fn);
    return fn;
  }();
  return entry;
}

void decodeBench(benchmark::State &state) {
  const Message *m = find(Kind::Huge);
  // Fetched before the loop, so that loading the library is not part of an iteration.
  MimeUnpackMain unpack = unpackEntry();
  std::string out = pathIn("munpkmain.out");
  for (auto _ : state) {
    // A new stream for each iteration, moved to the start of the base64 part: the call before has
    // read the old one, and each iteration must decode the same bytes.
    bench::Stream stream(m->bytes.data(), m->bytes.size());
    stream.pos = m->partStart;
    double start = now();
    int32_t rc = unpack(stream.get(), out.c_str());
    state.SetIterationTime(now() - start);
    if (rc != 0) {
      state.SkipWithError("munpkmain failed");
      break;
    }
    // Removed after the time is taken, so the next iteration again creates its file rather than
    // overwriting one.
    remove(out.c_str());
  }
  // Counts the encoded bytes, not the decoded ones. base64Bench counts the same body, which makes
  // the two rates comparable in printTable's "vs base64" column.
  state.SetBytesProcessed((int64_t)(state.iterations() * m->base64Body.size()));
}

void base64Bench(benchmark::State &state) {
  const Message *m = find(Kind::Huge);
  std::string in = pathIn("huge.b64"), out = pathIn("base64.out");
  for (auto _ : state) {
    double seconds = 0;
    // Reads the huge.b64 that main writes before any benchmark runs. The seconds include starting
    // the process, unlike decodeBench, which times a plain function call.
    int rc = runProgram({"base64", "-d"}, in.c_str(), out.c_str(), nullptr, &seconds);
    state.SetIterationTime(seconds);
    if (rc != 0) {
      state.SkipWithError("base64 -d failed");
      break;
    }
    remove(out.c_str());
  }
  state.SetBytesProcessed((int64_t)(state.iterations() * m->base64Body.size()));
}

/* One mimeFillBuffer call, through a long document; a finished document
 * is started again (once in thousands of calls). */
void fillCallBench(benchmark::State &state, const Message *m) {
  bench::Services services;
  std::vector<unsigned char> out(MIME_FILL_BUFFER_BOUND);
  bench::Stream stream(m->bytes.data(), m->bytes.size());
  int32_t flag = 0;
  MimeHandle h = 0;
  // Serves both the first start and each restart. On the first, h is still 0 and there is nothing
  // to free; later the old context must go before h is overwritten, or it would leak. The stream
  // is rewound because the finished document has read it to its end.
  auto start = [&] {
    if (h) mimeFreeContext(h);
    stream.pos = 0;
    h = mimeAllocateContext(1, nullptr, &flag, services.get(), 0);
    mimeInitDoc(h, 0, (int32_t)m->bytes.size(), stream.get());
  };
  start();
  for (auto _ : state) {
    int32_t outLen = 0, percent = 0;
    // A result of 0 means the document is finished. The restart is inside the timed loop, so its
    // cost is spread over the calls of the whole document.
    if (mimeFillBuffer(h, out.data(), &outLen, &percent, 0) == 0) start();
    benchmark::DoNotOptimize(outLen);
  }
  mimeFreeContext(h);
}

/* One click on a label: the attachment is written to a temporary file and
 * announced to the window; the file is removed outside the timing. */
void clickBench(benchmark::State &state, const Message *m, int32_t index,
                uint64_t bytes) {
  bench::Services services;
  services.keepFiles = true;
  std::vector<unsigned char> out(MIME_FILL_BUFFER_BOUND);
  bench::Stream stream(m->bytes.data(), m->bytes.size());
  int32_t flag = 0;
  MimeHandle h = mimeAllocateContext(1, nullptr, &flag, services.get(), 0);
  mimeInitDoc(h, 0, (int32_t)m->bytes.size(), stream.get());
  int32_t outLen = 0, percent = 0;
  // Converts the whole document before the timing begins, so the loop below measures only the
  // click itself on a context that has seen all of the message.
  while (mimeFillBuffer(h, out.data(), &outLen, &percent, 0)) {
  }
  for (auto _ : state) {
    // The counter is compared before and after the click, since the code takes nothing back from
    // mimeHotspotHit itself. An unchanged counter means that no file was announced, and then
    // lastPath must not be used.
    int before = services.messages;
    mimeHotspotHit(h, index, 0);
    state.PauseTiming();
    bool sent = services.messages != before;
    if (sent) remove(services.lastPath.c_str());
    state.ResumeTiming();
    if (!sent) {
      // Reported after the timer runs again, so pause and resume stay paired. SkipWithError does
      // not leave the loop by itself, hence the break.
      state.SkipWithError("no file was sent");
      break;
    }
  }
  mimeFreeContext(h);
  state.SetBytesProcessed((int64_t)(state.iterations() * bytes));
}

/* ---- Collecting the runs ------------------------------------------------- */

struct Figure {
  std::vector<double> seconds; /* per iteration, one per repetition */
  double bytes = 0;            /* per iteration, for throughput */
  std::string error;
};
// Filled by Collector under the decorated names of Google Benchmark. main folds them to plain
// names such as "decode/base64-d" before printTable looks anything up.
std::map<std::string, Figure> figures;

class Collector : public benchmark::BenchmarkReporter {
public:
  // Returning false here would tell the library not to run the benchmarks.
  bool ReportContext(const Context &) override { return true; }
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      // With several repetitions the library also reports aggregates such as mean and median. They
      // are left out, because they would otherwise count as further repetitions in the medians
      // taken here.
      if (run.run_type != Run::RT_Iteration) continue;
      std::string name = run.benchmark_name();
      Figure &f = figures[name];
      // The entry in figures exists by now, so a failed figure keeps its message for the notes
      // under the table while it has no seconds and prints as missing or zero.
      if (run.error_occurred) {
        f.error = run.error_message;
        continue;
      }
      // The adjusted time is in the run's own unit, and the multiplier is the number of such units
      // in a second: 2500 microseconds / 1e6 gives 0.0025 s.
      double perIter = run.GetAdjustedRealTime() /
                       benchmark::GetTimeUnitMultiplier(run.time_unit);
      f.seconds.push_back(perIter);
      auto it = run.counters.find("bytes_per_second");
      // The library turns the processed bytes into a rate; multiplying by the seconds per
      // iteration gets the bytes of one iteration back. For instance 500e6 bytes/s at 0.08 s is
      // 40e6 bytes.
      if (it != run.counters.end()) f.bytes = it->second.value * perIter;
      fprintf(stderr, "  %-40s %12.3f ms\n", name.c_str(), perIter * 1e3);
    }
  }
};

/* Benchmark names carry suffixes like "/min_time:0.300/repeats:5/real_time"
 * or "/iterations:1/..."; the figure is the part before the first of them. */
std::string baseName(const std::string &name) {
  // Starts at the full length, so a name without a suffix comes back whole. The smallest position
  // wins whatever the order of the tags: "decode/base64-d/min_time:0.300/repeats:5/manual_time" is
  // cut at 15, leaving "decode/base64-d".
  size_t cut = name.size();
  for (const char *tag : {"/min_time:", "/iterations:", "/repeats:", "/real_time",
                          "/manual_time"}) {
    size_t at = name.find(tag);
    if (at != std::string::npos && at < cut) cut = at;
  }
  return name.substr(0, cut);
}

// Takes a copy to sort, since medianRatio needs the caller's vectors to stay in rep order. An even
// count gives the mean of the middle two: {3, 1, 2, 10} gives 2.5. An empty vector gives 0, which
// the table functions read as "not measured".
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

/* Median throughput in MB/s (10^6 bytes), 0 when the figure is missing. */
double mbps(const std::string &name) {
  auto it = figures.find(name);
  if (it == figures.end() || it->second.seconds.empty()) return 0;
  std::vector<double> rates;
  // One rate per repetition, then the median of the rates. A figure whose benchmark set no byte
  // count has bytes 0 and so a rate of 0.
  for (double s : it->second.seconds) rates.push_back(it->second.bytes / s / 1e6);
  return median(rates);
}

double medianSeconds(const std::string &name) {
  auto it = figures.find(name);
  if (it == figures.end()) return 0;
  return median(it->second.seconds);
}

/* ---- The reader against its floors and the peer, interleaved ------------ */

/* Seconds per pass of each contender on one message, one entry per rep. */
struct CaseTimes {
  // Entry i of each vector belongs to rep i, and medianRatio pairs them by index. Whoever adds a
  // contender must push exactly one entry per rep. peer stays empty when the peer library is not
  // available.
  std::vector<double> lib, copy, floor, peer;
  // Bytes written in the last pass, not a sum; printTable compares the two in a note.
  uint64_t libOut = 0, floorOut = 0;
};
std::map<std::string, CaseTimes> caseTimes;

// The filter is searched for anywhere in the name and need not match all of it. The same
// expression goes to Google Benchmark, so --filter=cases/ runs the message cases and none of the
// registered figures.
bool selected(const std::string &name) {
  return opts.filter.empty() || std::regex_search(name, std::regex(opts.filter));
}

// Returns the mean seconds of one pass. passes must be at least 1, as it is the divisor.
double timePasses(int passes, const std::function<void()> &job) {
  double start = now();
  for (int i = 0; i < passes; ++i) job();
  return (now() - start) / passes;
}

void measureCases() {
  const int reps = opts.smoke ? 1 : 4 * opts.reps;
  const int passes = opts.smoke ? 1 : 2;
  bench::Services services;
  std::vector<unsigned char> out(MIME_FILL_BUFFER_BOUND);
  // Collects a result from the jobs and is handed to DoNotOptimize at the end, so that the
  // compiler cannot drop conversions whose output is not used otherwise.
  uint64_t sink = 0;
  for (const Message &m : messages) {
    if (!selected(std::string("cases/") + m.name)) continue;
    // A reference into a std::map stays valid when later messages add entries, so the pointers to
    // c's vectors below are sound.
    CaseTimes &c = caseTimes[m.name];
    void *peer = bench::peerAvailable() ? bench::peerPrepare(m.bytes.data(), m.bytes.size())
                                        : nullptr;
    const char *bytes = m.bytes.data();
    const size_t n = m.bytes.size();
    // The jobs capture by reference and must not outlive this turn of the loop. Their order is
    // that of times below: reader, copy, floor, peer.
    std::function<void()> jobs[4] = {
        [&] {
          bench::Converted r = bench::convertAll(services, bytes, n, out.data());
          c.libOut = r.outBytes;
          sink += r.checksum;
        },
        [&] {
          bench::Stream stream(bytes, n);
          sink += bench::floorCopy(stream);
        },
        [&] {
          bench::Stream stream(bytes, n);
          c.floorOut = bench::floorConvert(stream, out.data());
        },
        [&] { sink += bench::peerParse(peer); }};
    std::vector<double> *times[4] = {&c.lib, &c.copy, &c.floor, &c.peer};
    // The peer is last in the list, so that leaving it out only shortens the rotation. Its job
    // would otherwise run with a null handle.
    const int contenders = peer ? 4 : 3;
    for (int k = 0; k < contenders; ++k) jobs[k](); /* warm caches and pages */
    /* Each rep starts with the next contender, so that none always runs
     * right after the same one. */
    for (int rep = 0; rep < reps; ++rep)
      for (int i = 0; i < contenders; ++i) {
        // With 4 contenders rep 0 runs 0 1 2 3, rep 1 runs 1 2 3 0, and so on. Each contender
        // still runs exactly once per rep.
        int k = (rep + i) % contenders;
        times[k]->push_back(timePasses(passes, jobs[k]));
      }
    if (peer) bench::peerRelease(peer);
    fprintf(stderr, "  cases/%-34s %d reps\n", m.name, reps);
  }
  benchmark::DoNotOptimize(sink);
}

/* Text in the host's charset: a UTF-8 and a KOI8-R message, each for a
 * host that asks for UTF-8 and for one that does not, with the floor of
 * plain text as the measure. */
struct CharsetRow {
  std::string name;
  std::vector<double> plain, asked, floor;
  // Size of the whole message with its header lines, the number that the speeds in the table are
  // based on.
  size_t bytes = 0;
};
std::vector<CharsetRow> charsetRows;

std::string charsetMessage(const char *charset, const char *encoding, const std::string &line,
                           size_t size) {
  // The header counts towards size, and whole lines are added until it is reached, so the result
  // may be longer by less than one line. line must not be empty, or the loop would not end.
  std::string m = std::string("From: a@example.org\nSubject: charset\nMime-Version: 1.0\n"
                              "Content-Type: text/plain; charset=") + charset +
                  "\nContent-Transfer-Encoding: " + encoding + "\n\n";
  while (m.size() < size) m += line;
  return m;
}

void measureCharset() {
  // The filter is tried against the bare prefix, so these rows run all together or not at all.
  if (!selected("charset/")) return;
  const int reps = opts.smoke ? 1 : 2 * opts.reps;
  // Capped at 10 MB: the default 30000000 becomes 10000000, while the smoke size of 2000000 is
  // kept.
  const size_t size = opts.size < 10000000 ? opts.size : 10000000;
  /* Mail-like lines: words and punctuation around the letters. */
  const std::string utf8Line =
      "Gr\xc3\xbc\xc3\x9f""e aus K\xc3\xb6ln, \xd0\x97\xd0\xb4\xd1\x80\xd0\xb0\xd0\xb2"
      "\xd1\x81\xd1\x82\xd0\xb2\xd1\x83\xd0\xb9\xd1\x82\xd0\xb5, the report is attached.\n";
  const std::string koi8Line =
      "\xfa\xc4\xd2\xc1\xd7\xd3\xd4\xd7\xd5\xca\xd4\xc5, \xe2\xd2\xd5\xce\xcf! "
      "\xf7\xcf\xd4 \xcf\xd4\xde\xc5\xd4 \xda\xc1 \xcd\xc1\xd2\xd4 (12 pages).\n";
  /* The KOI8-R line quoted-printable, a soft break in its middle. */
  std::string koi8Qp;
  for (size_t i = 0; i < koi8Line.size(); ++i) {
    // Without the cast, letters above 0x7F would be negative where char is signed, and the test
    // against 0x80 would miss them.
    const unsigned char c = (unsigned char)koi8Line[i];
    // Bytes outside ASCII and the escape sign itself are written as three characters, 0xFA as
    // "=FA" for example. The newline at the end passes unchanged and stays a real line end.
    if (c >= 0x80 || c == '=') {
      // Room for the equals sign, two hex digits and the terminating zero; an unsigned char never
      // needs a third digit.
      char escape[4];
      snprintf(escape, sizeof escape, "=%02X", c);
      koi8Qp += escape;
    } else {
      koi8Qp += (char)c;
    }
    // The break is added after a whole character or escape, so it cannot split an escape. It is
    // counted by source bytes, so it need not lie at the middle of the encoded line.
    if (i == koi8Line.size() / 2) koi8Qp += "=\n";
  }
  struct Input {
    const char *name, *charset, *encoding;
    const std::string *line;
  } inputs[] = {{"utf-8", "utf-8", "8bit", &utf8Line},
                {"koi8-r", "koi8-r", "8bit", &koi8Line},
                {"koi8-r quoted-printable", "koi8-r", "quoted-printable", &koi8Qp}};
  bench::Services services;
  // One buffer serves all three jobs, so it takes the larger bound for converted text even though
  // the first job does not ask for conversion.
  std::vector<unsigned char> out(MIME_FILL_BUFFER_BOUND_CONVERTED);
  uint64_t sink = 0;
  for (const Input &in : inputs) {
    std::string m = charsetMessage(in.charset, in.encoding, *in.line, size);
    CharsetRow row;
    row.name = in.name;
    row.bytes = m.size();
    std::function<void()> jobs[3] = {
        [&] { sink += bench::convertAll(services, m.data(), m.size(), out.data()).checksum; },
        [&] { sink += bench::convertAsking(services, m.data(), m.size(), out.data()).checksum; },
        [&] {
          bench::Stream stream(m.data(), m.size());
          sink += bench::floorConvert(stream, out.data());
        }};
    // These pointers lead into the local row. It is copied into charsetRows only after the last
    // rep, when they are no longer used.
    std::vector<double> *times[3] = {&row.plain, &row.asked, &row.floor};
    for (auto &job : jobs) job();
    for (int rep = 0; rep < reps; ++rep)
      for (int i = 0; i < 3; ++i) times[(rep + i) % 3]->push_back(timePasses(1, jobs[(rep + i) % 3]));
    charsetRows.push_back(row);
    fprintf(stderr, "  charset/%-32s %d reps\n", in.name, reps);
  }
  benchmark::DoNotOptimize(sink);
}

/* Reading options: the same text as an html part for a host that asks
 * for html as text and as a plain part, and the delivered message with
 * and without short headers, all for a host that asks for UTF-8. */
struct OptionRow {
  // The labels of the two sides. asked is the conversion with the option on, base the one that it
  // is measured against.
  std::string name, against;
  std::vector<double> base, asked;
  std::vector<double> stripped; /* html: the strip-tags floor (t) on the same bytes */
  // Kept apart because the two inputs may differ in length: the html is longer than the plain text
  // it stands for, so the speeds cannot be compared by time alone.
  size_t baseBytes = 0, askedBytes = 0;
  const char *goal;
};
std::vector<OptionRow> optionRows;

/* Mail-like paragraphs, as text and as the html a mail program makes of
 * them: a paragraph element each, some bold, a link, entities. */
void textAndHtml(size_t size, std::string *text, std::string *html) {
  const char *head = "From: a@example.org\nSubject: options\nMime-Version: 1.0\n";
  *text = std::string(head) + "Content-Type: text/plain; charset=utf-8\n\n";
  *html = std::string(head) + "Content-Type: text/html; charset=utf-8\n\n"
          "<html><head><style>p{margin:0}</style></head><body>\n";
  const char *words[] = {"the",   "report", "is",     "attached", "K\xc3\xb6ln", "figures",
                         "March", "budget", "review", "meeting",  "tomorrow",  "please"};
  // A fixed seed gives the same words on each run, so that results of different runs rest on the
  // same input.
  unsigned seed = 1;
  // Only the text is measured against size. The html gets one paragraph for each line of text and
  // so ends up larger than size.
  while (text->size() < size) {
    std::string line, markup;
    for (int w = 0; w < 11; ++w) {
      // A linear congruential step; unsigned arithmetic wraps by definition. The word is picked
      // from bits 16 and up, since the low bits of such a generator repeat after short periods.
      seed = seed * 1103515245u + 12345u;
      const char *word = words[(seed >> 16) % 12];
      line += word;
      // In the markup word 3 is made bold and word 7 gives way to an entity, while the text line
      // keeps the plain word. Counting starts at 0, and word 10 ends the sentence with a full
      // stop.
      markup += w == 3 ? std::string("<b>") + word + "</b>" : w == 7 ? std::string("&amp;") : word;
      line += w == 10 ? "." : " ";
      markup += w == 10 ? "." : " ";
    }
    *text += line + "\n";
    *html += "<p>" + markup + " <a href=\"https://example.org/r\">more</a></p>\n";
  }
  *html += "</body></html>\n";
}

void measureOptions() {
  if (!selected("options/")) return;
  const int reps = opts.smoke ? 1 : 2 * opts.reps;
  const size_t size = opts.size < 10000000 ? opts.size : 10000000;
  bench::Services services;
  std::vector<unsigned char> out(MIME_FILL_BUFFER_BOUND_HTML_TEXT);
  uint64_t sink = 0;
  std::string text, html;
  textAndHtml(size, &text, &html);
  // May be null, and then the second pair gets null pointers and is passed over in the loop below.
  const Message *delivered = find(Kind::Delivered);
  struct Pair {
    const char *name, *against;
    const std::string *base, *asked;
    uint32_t options;
    const char *goal;
  } pairs[] = {
      {"html part as text", "the same text as a plain part", &text, &html, MIME_OPTION_HTML_TEXT,
       ">= 0.5x"},
      {"delivered, short headers", "all header lines",
       delivered ? &delivered->bytes : nullptr, delivered ? &delivered->bytes : nullptr,
       MIME_OPTION_SHORT_HEADERS, "~1.00x"},
  };
  for (const Pair &p : pairs) {
    if (p.base == nullptr) continue;
    // Initialised by position, so the values must follow the order of OptionRow's fields; the
    // three empty braces are base, asked and stripped.
    OptionRow row{p.name, p.against, {}, {}, {}, p.base->size(), p.asked->size(), p.goal};
    std::function<void()> jobs[2] = {
        [&] { sink += bench::convertAsking(services, p.base->data(), p.base->size(), out.data()).checksum; },
        [&] {
          sink += bench::convertAsking(services, p.asked->data(), p.asked->size(), out.data(),
                                       p.options).checksum;
        }};
    std::vector<double> *times[2] = {&row.base, &row.asked};
    for (auto &job : jobs) job();
    for (int rep = 0; rep < reps; ++rep)
      for (int i = 0; i < 2; ++i) times[(rep + i) % 2]->push_back(timePasses(1, jobs[(rep + i) % 2]));
    // The strip-tags floor belongs to the html pair alone. It runs after the turns and not among
    // them, and the table sets its median speed against the base's median speed instead of pairing
    // reps.
    if (p.options == MIME_OPTION_HTML_TEXT) {
      std::vector<char> stripped(p.asked->size());
      for (int rep = 0; rep < reps; ++rep)
        row.stripped.push_back(timePasses(1, [&] {
          sink += bench::floorStripTags(p.asked->data(), p.asked->size(), stripped.data());
        }));
    }
    optionRows.push_back(row);
    fprintf(stderr, "  options/%-32s %d reps\n", p.name, reps);
  }
  benchmark::DoNotOptimize(sink);
}

/* The median over reps of a's time over b's: b's speed as a share of a's. */
double medianRatio(const std::vector<double> &a, const std::vector<double> &b) {
  // Pairs the reps by index; surplus entries of the longer vector are ignored. With a = {1, 2, 9}
  // and b = {1, 4, 3} the ratios are 1, 0.5 and 3, so the result is 1, while the ratio of the
  // medians would be 2 / 3. A result above 1 means that b was faster.
  std::vector<double> r;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (b[i] > 0) r.push_back(a[i] / b[i]);
  return median(r);
}

/* ---- The decoder's core in memory ----------------------------------------- */

struct DecodeRow {
  const char *path;
  double mbps = 0;
};
std::vector<DecodeRow> decodeRows;

void measureDecoderCore() {
  const Message *m = find(Kind::Huge);
  if (m == nullptr || !selected("decode/core")) return;
  const unsigned char *part =
      reinterpret_cast<const unsigned char *>(m->bytes.data()) + m->partStart;
  const size_t n = m->bytes.size() - m->partStart;
  const size_t block = 64 * 1024;
  // Room for the output of one block. Each block overwrites the one before, so the figure holds no
  // file writing and no growing buffer.
  std::vector<unsigned char> out(zqDecodeBound(block));
  // Used only to learn which vector path zqDecodeInit selects here. That path and the ones below
  // it are measured.
  ZqDecoder probe;
  zqDecodeInit(&probe);
  const char *names[] = {"portable", "SSSE3", "AVX2", "AVX-512 VBMI"};
  const int reps = opts.smoke ? 1 : 4 * opts.reps;
  // A path's number is also its index into names and rates. With vector 2 there are 3 paths, run
  // as AVX2, SSSE3, portable.
  const int paths = probe.vector + 1;
  std::vector<std::vector<double>> rates((size_t)paths);
  uint64_t sink = 0;
  /* The paths take turns rep by rep, like the contenders above. */
  for (int rep = 0; rep < reps; ++rep)
    for (int path = paths - 1; path >= ZQ_VECTOR_NONE; --path) {
      double seconds = timePasses(1, [&] {
        // The decoder keeps its state from block to block, so each pass needs a new one. The path
        // is set after zqDecodeInit, which fills in that field itself.
        ZqDecoder d;
        zqDecodeInit(&d);
        d.vector = (uint8_t)path;
        // Ends when the decoder reports that it is done or the message runs out. The last block is
        // cut to what is left: 150000 bytes go in as 65536, 65536 and 18928.
        for (size_t at = 0; at < n && d.phase != ZQ_PHASE_DONE; at += block)
          sink += zqDecodeBlock(&d, part + at, n - at < block ? n - at : block, out.data());
      });
      rates[(size_t)path].push_back((double)m->base64Body.size() / seconds / 1e6);
    }
  benchmark::DoNotOptimize(sink);
  for (int path = paths - 1; path >= ZQ_VECTOR_NONE; --path)
    decodeRows.push_back({names[path], median(rates[(size_t)path])});
}

/* ---- Time and memory as the document grows ---------------------------------- */

struct ScaleRow {
  std::string name;
  // asked is the size that was requested and is used for the label; size is what the stream really
  // holds and is used for the speed.
  uint64_t size = 0, asked = 0;
  double mbps = 0;
  // Stays -1 except in the row of the largest size, and printTable prints a heap line only for
  // values from 0 up.
  int64_t heap = -1;
};
std::vector<ScaleRow> scaleRows;
double documentStart = 0; /* seconds */

/* The reader over streamed messages of 1 MB to 1 GB (made as they are
 * read, never held whole): throughput at each size and the library's peak
 * heap at the largest.  The sizes take turns round by round, and a small
 * one is converted again until a round holds 100 MB of it. */
void measureScaling() {
  // Kept in ascending order: the heap is measured at the last entry, and printTable takes the last
  // row of a kind as its largest. The sizes are later passed as int32_t, so an entry must stay
  // below 2147483648.
  std::vector<uint64_t> sizes = {1000000, 10000000, 100000000, 1000000000};
  if (opts.smoke) sizes = {1000000, 4000000};
  const int rounds = opts.smoke ? 1 : 3;
  bench::Services services;
  std::vector<unsigned char> out(MIME_FILL_BUFFER_BOUND);
  if (selected("scaling/start")) {
    /* What every document costs before its first byte: the context, the
     * decoder library loaded through the host, the release of both. */
    std::vector<double> starts;
    // By default 15 samples of 100 passes each. A single start is short, so each sample is a mean
    // over many.
    for (int round = 0; round < 5 * rounds; ++round)
      starts.push_back(timePasses(opts.smoke ? 1 : 100, [&] {
        bench::Stream empty("", 0);
        bench::convertStream(services, empty.get(), 0, out.data());
      }));
    documentStart = median(starts);
  }
  for (Kind kind : {Kind::TextLf, Kind::Octet}) {
    std::string name = std::string("scaling/") + bench::kindName(kind);
    if (!selected(name)) continue;
    bench::Looped looped = bench::generateLooped(kind, 1000000);
    std::vector<std::vector<double>> rates(sizes.size());
    std::vector<ScaleRow> rows(sizes.size());
    for (int round = 0; round < rounds; ++round)
      for (size_t i = 0; i < sizes.size(); ++i) {
        uint64_t size = sizes[i];
        // Repeats a small size until about 100 MB have gone through: 100 passes at 1 MB, 10 at 10
        // MB, 1 from 100 MB on.
        int passes = opts.smoke || size >= 100000000 ? 1 : (int)(100000000 / size);
        // True once per kind, for the largest size in the final round; by then the sizes have been
        // converted in earlier rounds too, except in a smoke run.
        bool last = round == rounds - 1 && i == sizes.size() - 1;
        bench::LoopStream stream(looped.head, looped.loop, looped.tail, size);
        const uint64_t bytes = stream.size;
        if (last) bench::heapResetPeak();
        double seconds = timePasses(passes, [&] {
          // The stream object is shared by the passes and is at its end after each one, so it has
          // to be rewound first.
          stream.pos = 0;
          bench::convertStream(services, stream.get(), (int32_t)bytes, out.data());
        });
        if (last) rows[i].heap = bench::heapPeakSinceReset();
        rows[i].name = bench::kindName(kind);
        rows[i].size = bytes;
        rows[i].asked = size;
        rates[i].push_back((double)bytes / seconds / 1e6);
      }
    for (size_t i = 0; i < sizes.size(); ++i) {
      rows[i].mbps = median(rates[i]);
      scaleRows.push_back(rows[i]);
      fprintf(stderr, "  %-40s %12.0f MB/s at %llu bytes\n", name.c_str(), rows[i].mbps,
              (unsigned long long)rows[i].size);
    }
  }
}

/* ---- Memory ------------------------------------------------------------------ */

/* Peak heap of the library converting one message, the host's own work
 * (its stream, its buffer, loading the decoder) left out. */
int64_t libraryPeakHeap(const Message &m) {
  bench::Services services;
  std::vector<unsigned char> out(MIME_FILL_BUFFER_BOUND);
  bench::Stream stream(m.bytes.data(), m.bytes.size());
  int32_t flag = 0;
  // Reset after the buffer and the stream exist and before the first call into the library, so the
  // peak is counted from that point on.
  bench::heapResetPeak();
  MimeHandle h = mimeAllocateContext(1, nullptr, &flag, services.get(), 0);
  mimeInitDoc(h, 0, (int32_t)m.bytes.size(), stream.get());
  int32_t outLen = 0, percent = 0;
  while (mimeFillBuffer(h, out.data(), &outLen, &percent, 0)) {
  }
  int64_t peak = bench::heapPeakSinceReset();
  mimeFreeContext(h);
  return peak;
}

struct MemoryRow {
  std::string name;
  int64_t small = 0, large = 0;
};
std::vector<MemoryRow> heapRows;

struct RssRow {
  std::string name;
  // In KiB, with -1 for not measured. A note that is not empty makes printTable show the row as
  // skipped and print the reason below.
  long small = -1, large = -1;
  std::string note;
};
std::vector<RssRow> rssRows;

/* The peak RSS a child reports counts whatever it held before its exec,
 * and a child spawned from this process starts as a view of all of it
 * (hundreds of MB of messages).  So mimeview is started by a fresh,
 * small copy of this program (--exec-rss), which prints the peak RSS of
 * its own child in KiB. */
std::string selfPath;

// Returns the median peak RSS in KiB over 3 runs, or 1 in a smoke run. The first failure ends it
// with -1 and a text in *note, which is left alone on success.
long medianRss(const std::string &file, std::string *note) {
  std::vector<double> values;
  int runs = opts.smoke ? 1 : 3;
  std::string report = pathIn("rss.txt");
  for (int i = 0; i < runs; ++i) {
    long rss = 0;
    // The number comes back through the report file, since the exit status is already taken: the
    // copy passes on the status of mimeview.
    int rc = runProgram({selfPath, "--exec-rss", opts.mimeview, file}, nullptr,
                        report.c_str(), nullptr, nullptr);
    FILE *f = fopen(report.c_str(), "r");
    if (f == nullptr || fscanf(f, "%ld", &rss) != 1) rss = -1;
    if (f) fclose(f);
    // A run that ended well but left no readable number counts as failed too; otherwise -1 would
    // enter the median.
    if (rc == 0 && rss < 0) rc = -1;
    if (rc != 0) {
      *note = "mimeview exited with " + std::to_string(rc);
      return -1;
    }
    values.push_back((double)rss);
  }
  return (long)median(values);
}

long floorRss = -1;

void measureMemory() {
  /* One conversion first, so that one-time work of the process (the
   * handle table, the decoder library) lies outside both figures. */
  bench::Services services;
  std::vector<unsigned char> out(MIME_FILL_BUFFER_BOUND);
  Message warm = bench::generate(Kind::TextLf, 30000);
  bench::convertAll(services, warm.bytes.data(), warm.bytes.size(), out.data());

  bench::heapPause(false);
  if (!opts.mimeview.empty() && access(opts.mimeview.c_str(), X_OK) == 0) {
    std::string saved = opts.mimeview, note;
    // Sends a program that does nothing down the same route, which gives the RSS that any child
    // would show. It has to be put back before the loop below, which reads opts.mimeview again.
    opts.mimeview = "true";
    floorRss = medianRss("", &note);
    opts.mimeview = saved;
  }
  for (Kind kind : {Kind::TextLf, Kind::Octet}) {
    Message small = bench::generate(kind, 30000);
    // Both kinds have to be among those main generated, because the pointer is used without a
    // test.
    const Message *large = find(kind);
    MemoryRow row;
    row.name = small.name;
    row.small = libraryPeakHeap(small);
    row.large = libraryPeakHeap(*large);
    heapRows.push_back(row);

    RssRow rss;
    rss.name = small.name;
    if (opts.mimeview.empty() || access(opts.mimeview.c_str(), X_OK) != 0) {
      rss.note = "skipped: mimeview is not built";
    } else {
      std::string smallFile = pathIn(std::string(small.name) + "-small.eml");
      writeFile(smallFile, small.bytes);
      rss.small = medianRss(smallFile, &rss.note);
      // The full-size message is tried only after the small one worked, so the note keeps the
      // first reason. Its file was written by main at the start.
      if (rss.note.empty())
        rss.large = medianRss(pathIn(std::string(large->name) + ".eml"), &rss.note);
    }
    rssRows.push_back(rss);
  }
}

/* ---- mimeview's whole job: every attachment saved ----------------------- */

struct ExtractRow {
  std::vector<double> view, floor; /* seconds, one entry per rep */
  uint64_t viewBytes = 0, floorBytes = 0;
  std::string note;
};
ExtractRow extraction;
// The number 45 also stands in the table labels and in the file name used by measureExtraction;
// change them together.
const int kExtractParts = 45;

/* Removes the files in dir (a flat directory); returns their bytes. */
uint64_t emptyDirectory(const std::string &dir) {
  uint64_t bytes = 0;
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return 0;
  while (struct dirent *e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    std::string path = dir + "/" + e->d_name;
    struct stat st {};
    // The size has to be read before the file is unlinked. A subdirectory would not be removed by
    // unlink, hence the flat directory.
    if (stat(path.c_str(), &st) == 0) bytes += (uint64_t)st.st_size;
    unlink(path.c_str());
  }
  closedir(d);
  return bytes;
}

/* mimeview --extract=all against the floor program, on a message of the
 * bench's size with 45 base64 attachments, taking turns rep by rep; each
 * run's files are removed before the next, outside the timing. */
void measureExtraction() {
  if (!selected("extract/all")) return;
  if (opts.mimeview.empty() || access(opts.mimeview.c_str(), X_OK) != 0) {
    extraction.note = "skipped: mimeview is not built";
    return;
  }
  if (!bench::haveDecoder()) {
    extraction.note = "skipped: the zqbase64 library is not built";
    return;
  }
  std::string file = pathIn("attachments-45.eml"), dir = pathIn("extracted");
  writeFile(file, bench::generateAttachments(opts.size, kExtractParts).bytes);
  mkdir(dir.c_str(), 0755);
  std::vector<std::string> runs[2] = {
      {opts.mimeview, "--extract=all", "-q", "-d", dir, file},
      {MIME_BENCH_EXTRACT_FLOOR, file, dir}};
  std::vector<double> *times[2] = {&extraction.view, &extraction.floor};
  uint64_t *bytes[2] = {&extraction.viewBytes, &extraction.floorBytes};
  const int reps = opts.smoke ? 1 : 4 * opts.reps;
  for (int rep = -1; rep < reps; ++rep) /* rep -1 warms the page cache */
    for (int i = 0; i < 2; ++i) {
      // The 2 keeps the left side from going negative at rep -1, where % would give -1 and index
      // outside the arrays. Rep -1 runs the floor first, rep 0 mimeview, and so on in turn.
      int k = (rep + 2 + i) % 2;
      double seconds = 0;
      int rc = runProgram(runs[k], nullptr, nullptr, nullptr, &seconds);
      *bytes[k] = emptyDirectory(dir);
      if (rc != 0) {
        extraction.note = (k == 0 ? "mimeview" : "the floor") + std::string(" exited with ") +
                          std::to_string(rc);
        // An empty view vector is what makes printTable write "skipped", so times from earlier
        // reps must not remain. The directory is left for the final clean-up in main.
        times[0]->clear();
        return;
      }
      // The warming rep is not recorded, though its files are removed and its exit status is
      // checked like the others.
      if (rep >= 0) times[k]->push_back(seconds);
    }
  rmdir(dir.c_str());
  remove(file.c_str());
  fprintf(stderr, "  extract/all %d reps\n", reps);
}

/* ---- The table --------------------------------------------------------------- */

std::string fmt(const char *format, double v) {
  // format must hold exactly one conversion for a double. Longer results are cut to 63 characters.
  char text[64];
  snprintf(text, sizeof text, format, v);
  return text;
}

void row(const std::string &figure, const std::string &value,
         const std::string &vsBound, const std::string &vsPeer,
         const std::string &target) {
  // The rule that printTable draws has 40, 16, 12, 12 and 20 dashes: each width here plus the two
  // blanks around it. Change both together.
  printf("| %-38s | %14s | %10s | %10s | %-18s |\n", figure.c_str(), value.c_str(),
         vsBound.c_str(), vsPeer.c_str(), target.c_str());
}

std::string ratio(double a, double b) {
  return (a > 0 && b > 0) ? fmt("%.2fx", a / b) : "-";
}

std::string rate(double v) { return v > 0 ? fmt("%.0f MB/s", v) : "skipped"; }

// The quoted-printable text is held to a share of the text-lf speed, so it is tested first; the
// other messages are measured against the floor and the peer.
const char *caseTarget(const Message &m) {
  if (m.kind == Kind::QpText) return ">= 0.5 text-lf";
  return m.shown ? ">= 0.8 f, >= 3x" : ">= 0.9 f, >= 3x";
}

/* The reader's median speed on a message, in MB/s; 0 when not measured. */
double libSpeed(Kind kind) {
  const Message *m = find(kind);
  // Without a message of that kind there is no name to look up, so the end iterator stands for
  // both ways of being absent.
  auto it = m ? caseTimes.find(m->name) : caseTimes.end();
  if (it == caseTimes.end() || it->second.lib.empty()) return 0;
  return (double)m->bytes.size() / median(it->second.lib) / 1e6;
}

/* The reader against its floors and the peer, one line per message. */
void printCases() {
  printf("| %-24s | %9s | %9s | %9s | %9s | %6s | %6s | %7s | %-16s |\n", "message",
         "lib MB/s", "a MB/s", "f MB/s", "GMime", "lib/a", "lib/f", "lib/GMime",
         "target");
  printf("|%s|%s|%s|%s|%s|%s|%s|%s|%s|\n", std::string(26, '-').c_str(),
         std::string(11, '-').c_str(), std::string(11, '-').c_str(),
         std::string(11, '-').c_str(), std::string(11, '-').c_str(),
         std::string(8, '-').c_str(), std::string(8, '-').c_str(),
         std::string(11, '-').c_str(), std::string(18, '-').c_str());
  for (const Message &m : messages) {
    auto it = caseTimes.find(m.name);
    // A message that the filter left out has no entry and gets no line.
    if (it == caseTimes.end()) continue;
    const CaseTimes &c = it->second;
    auto speed = [&](const std::vector<double> &t) {
      return t.empty() ? std::string("-") : fmt("%.0f", (double)m.bytes.size() / median(t) / 1e6);
    };
    // The other's time over the reader's, so 2.00 means that the reader took half as long.
    auto share = [&](const std::vector<double> &t) {
      return t.empty() ? std::string("-") : fmt("%.2f", medianRatio(t, c.lib));
    };
    // The uuencoded and the delivered message have labels of their own, so they are tested before
    // the general shown flag.
    std::string label = std::string(m.name) +
                        (m.kind == Kind::Uuencoded   ? " (uu mode)"
                         : m.kind == Kind::Delivered ? " (mixed)"
                         : m.shown                   ? " (shown)"
                                                     : " (hidden)");
    printf("| %-24s | %9s | %9s | %9s | %9s | %6s | %6s | %9s | %-16s |\n", label.c_str(),
           speed(c.lib).c_str(), speed(c.copy).c_str(), speed(c.floor).c_str(),
           speed(c.peer).c_str(), share(c.copy).c_str(), share(c.floor).c_str(),
           c.peer.empty() ? "-" : (share(c.peer) + "x").c_str(), caseTarget(m));
  }
  printf("\n");
}

void printTable() {
  printf("\nmimereader benchmark: messages of %zu bytes%s\n\n", opts.size,
         opts.smoke ? " (smoke: numbers mean nothing)" : "");
  printf("The reader (lib), the host's copies alone (a), the whole-job floor (f)\n"
         "and GMime in memory, taking turns rep by rep; speeds and ratios are\n"
         "medians of %d reps.\n\n", opts.smoke ? 1 : 4 * opts.reps);
  printCases();
  printf("Other figures: medians of %d run(s).\n\n", opts.smoke ? 1 : opts.reps);
  row("figure", "value", "vs base64", "", "target");
  printf("|%s|%s|%s|%s|%s|\n", std::string(40, '-').c_str(),
         std::string(16, '-').c_str(), std::string(12, '-').c_str(),
         std::string(12, '-').c_str(), std::string(20, '-').c_str());
  double dec = mbps("decode/munpkmain"), b64 = mbps("decode/base64-d");
  // The speed target is printed for AVX2 alone: of the names that begin with A, it is the one with
  // a 2 at index 3, where "AVX-512 VBMI" has a dash. The first test fails for the other names, so
  // index 3 is not reached there.
  for (const DecodeRow &d : decodeRows)
    row(std::string("decoder core in memory, ") + d.path, rate(d.mbps), ratio(d.mbps, b64),
        "", d.path[0] == 'A' && d.path[3] == '2' ? ">= 10000 MB/s" : "");
  if (bench::haveDecoder()) {
    row("decoder munpkmain (huge part)", rate(dec), ratio(dec, b64), "",
        ">= 3x base64 -d");
  } else {
    row("decoder munpkmain (huge part)", "skipped", "", "", ">= 3x base64 -d");
  }
  row("base64 -d (same body, LF)", rate(b64), "", "", "");
  row("one mimeFillBuffer call, text-lf",
      fmt("%.2f us", medianSeconds("fill-call/text-lf") * 1e6), "", "", "");
  row("one mimeFillBuffer call, octet",
      fmt("%.2f us", medianSeconds("fill-call/octet-parts") * 1e6), "", "", "");
  if (bench::haveDecoder())
    row("click: huge base64 attachment",
        fmt("%.1f ms", medianSeconds("click/huge-part") * 1e3), "", "", "");
  else
    row("click: huge base64 attachment", "skipped", "", "", "");
  row("click: uuencoded block (raw copy)",
      fmt("%.2f ms", medianSeconds("click/uuencoded") * 1e3), "", "", "");
  auto sizeLabel = [](uint64_t size) {
    return size >= 1000000000 ? fmt("%.0f GB", (double)size / 1e9)
                              : fmt("%.0f MB", (double)size / 1e6);
  };
  if (documentStart > 0)
    row("start of a document (context, decoder)", fmt("%.1f us", documentStart * 1e6), "",
        "", "");
  /* Each size against the largest: a reader whose time is linear in the
   * size keeps its speed (the smallest pays the document's start). */
  for (const ScaleRow &r : scaleRows) {
    double largest = 0;
    // Runs on without a break, so the last row of the same name wins. measureScaling adds the rows
    // by ascending size, which makes that the largest.
    for (const ScaleRow &q : scaleRows)
      if (q.name == r.name) largest = q.mbps;
    row("reader " + r.name + ", streamed " + sizeLabel(r.asked),
        rate(r.mbps), "", ratio(r.mbps, largest) + " max", "linear: ~1.00x");
    if (r.heap >= 0)
      row("peak heap, " + r.name + " " + sizeLabel(r.asked) + " streamed",
          fmt("%.0f B", (double)r.heap), "", "", "");
  }
  for (const MemoryRow &r : heapRows) {
    if (r.small < 0) {
      row("peak heap, " + r.name, "skipped", "", "", "");
      continue;
    }
    row("peak heap, " + r.name + " 30 KB", fmt("%.0f B", (double)r.small), "", "", "");
    row("peak heap, " + r.name + " full", fmt("%.0f B", (double)r.large), "", "",
        (r.large - r.small) <= 65536 ? "<= +64 KiB: yes" : "<= +64 KiB: NO");
  }
  if (!extraction.view.empty()) {
    double view = median(extraction.view), floor = median(extraction.floor);
    row("mimeview --extract=all, 45 parts", fmt("%.1f ms", view * 1e3), "", "", "");
    // Here the ratio is mimeview's time over the floor's, so smaller is better, unlike the shares
    // in the message table. A value of 1.20x means 20 percent more time than the floor.
    row("extraction floor (map, decode, write)", fmt("%.1f ms", floor * 1e3), "",
        fmt("%.2fx", medianRatio(extraction.view, extraction.floor)), "mimeview <= 1.5x");
  } else {
    row("mimeview --extract=all, 45 parts", "skipped", "", "", "");
  }
  if (floorRss > 0)
    row("peak RSS floor (/bin/true, same way)", fmt("%.0f KiB", (double)floorRss), "",
        "", "");
  for (const RssRow &r : rssRows) {
    if (!r.note.empty()) {
      row("mimeview peak RSS, " + r.name, "skipped", "", "", "");
      continue;
    }
    row("mimeview peak RSS, " + r.name + " 30 KB", fmt("%.0f KiB", (double)r.small),
        "", "", "");
    row("mimeview peak RSS, " + r.name + " full", fmt("%.0f KiB", (double)r.large), "",
        "", "");
  }
  for (const CharsetRow &r : charsetRows) {
    double plainSpeed = (double)r.bytes / median(r.plain) / 1e6;
    double askedSpeed = (double)r.bytes / median(r.asked) / 1e6;
    row("reader " + r.name + " text, host asks UTF-8", rate(askedSpeed), "",
        fmt("%.2f", medianRatio(r.floor, r.asked)) + " lib/f", "");
    row("reader " + r.name + " text, host does not ask", rate(plainSpeed), "",
        fmt("%.2f", medianRatio(r.floor, r.plain)) + " lib/f", "");
    // Time without asking over time with it: 0.50x means that the conversion to UTF-8 doubles the
    // time.
    row("  asking against not asking, " + r.name, fmt("%.2fx", medianRatio(r.plain, r.asked)),
        "", "", ">= 0.5x");
  }
  for (const OptionRow &r : optionRows) {
    double baseSpeed = (double)r.baseBytes / median(r.base) / 1e6;
    double askedSpeed = (double)r.askedBytes / median(r.asked) / 1e6;
    row("reader " + r.name, rate(askedSpeed), "", "", "");
    row("reader " + r.against, rate(baseSpeed), "", "", "");
    /* Speed in input bytes a second: the html holds more bytes for its text. */
    row("  " + r.name + " against " + r.against, fmt("%.2fx", askedSpeed / baseSpeed), "", "",
        r.goal);
    if (!r.stripped.empty()) {
      const double strippedSpeed = (double)r.askedBytes / median(r.stripped) / 1e6;
      row("  floor: the same html's tags stripped", rate(strippedSpeed), "",
          fmt("%.2fx", strippedSpeed / baseSpeed), "");
    }
  }
  printf("\n");
  double qp = libSpeed(Kind::QpText), plain = libSpeed(Kind::TextLf);
  if (qp > 0 && plain > 0)
    printf("note: qp-text: the reader shows quoted-printable text at %.2f of text-lf's speed\n",
           qp / plain);
  for (const auto &c : caseTimes)
    if (c.second.libOut > 0)
      printf("note: %s: the floor writes %.2f of the reader's token bytes\n",
             c.first.c_str(), (double)c.second.floorOut / (double)c.second.libOut);
  // Lists the figures that failed while running. Their rows above show only a missing or zero
  // value, so this is where the reason appears.
  for (const auto &f : figures)
    if (!f.second.error.empty())
      printf("note: %s: %s\n", f.first.c_str(), f.second.error.c_str());
  if (!extraction.note.empty())
    printf("note: mimeview --extract=all: %s\n", extraction.note.c_str());
  else if (extraction.viewBytes != extraction.floorBytes)
    printf("note: mimeview --extract=all saved %llu bytes, the floor %llu\n",
           (unsigned long long)extraction.viewBytes, (unsigned long long)extraction.floorBytes);
  for (const RssRow &r : rssRows)
    if (!r.note.empty()) printf("note: mimeview peak RSS, %s: %s\n", r.name.c_str(),
                                r.note.c_str());
  if (!bench::haveDecoder())
    printf("note: decoder figures skipped: the zqbase64 library is not built\n");
  if (!bench::peerAvailable())
    printf("note: GMime figures skipped: gmime-3.0 was not found at build time\n");
}

bool parseOptions(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // The arguments are taken in order, so --smoke --size=N keeps N, while --size=N --smoke ends
    // with 2000000.
    if (a == "--smoke") {
      opts.smoke = true;
      opts.size = 2000000;
    } else if (a.rfind("--size=", 0) == 0) {
      // The rfind calls with position 0 test for a prefix. The number added to the pointer, or
      // given to substr, is the length of that prefix and must change with it.
      opts.size = strtoull(a.c_str() + 7, nullptr, 10);
    } else if (a.rfind("--reps=", 0) == 0) {
      opts.reps = atoi(a.c_str() + 7);
    } else if (a.rfind("--min-time=", 0) == 0) {
      opts.minTime = atof(a.c_str() + 11);
    } else if (a.rfind("--filter=", 0) == 0) {
      opts.filter = a.substr(9);
    } else if (a.rfind("--mimeview=", 0) == 0) {
      opts.mimeview = a.substr(11);
    } else {
      fprintf(stderr, "usage: %s [--smoke] [--size=BYTES] [--reps=N] "
                      "[--min-time=SECONDS] [--mimeview=PATH] [--filter=REGEX]\n",
              argv[0]);
      return false;
    }
  }
  // atoi gives 0 for text that is not a number. At least one rep keeps the vectors from being
  // empty when their medians are divided by.
  if (opts.reps < 1) opts.reps = 1;
  return true;
}

} // namespace

/* --exec-rss PROGRAM ARGS...: runs PROGRAM with its output discarded and
 * prints its peak RSS in KiB; the exit status is PROGRAM's. */
int execRss(int argc, char **argv) {
  // Skips this program's own name and the flag; main has made sure that a program name follows.
  std::vector<std::string> args(argv + 2, argv + argc);
  long rss = 0;
  int rc = runProgram(args, nullptr, nullptr, &rss, nullptr);
  // The parent reads standard output as a single number, so nothing else may be printed there. The
  // output of PROGRAM itself goes to /dev/null in runProgram.
  printf("%ld\n", rss);
  // -1 is no valid exit status, so a failed start or a death by signal is passed on as 127.
  return rc < 0 ? 127 : rc;
}

int main(int argc, char **argv) {
  // Comes before anything else is set up, so that the copy makes no messages and no directory and
  // stays small when it spawns its child.
  if (argc >= 3 && strcmp(argv[1], "--exec-rss") == 0) return execRss(argc, argv);
  // Taken from argv[0] and started through posix_spawnp, so a bare command name is found on PATH
  // again.
  selfPath = argv[0];
  if (!parseOptions(argc, argv)) return 2;

  const char *tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mimebench.XXXXXX";
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer; pattern then
  // holds the real path.
  if (mkdtemp(pattern.data()) == nullptr) {
    perror("mkdtemp");
    return 1;
  }
  tempDir = pattern;
  // Set before the first benchmark, so whatever takes its temporary directory from TEMP works
  // inside the one that is removed at the end.
  setenv("TEMP", tempDir.c_str(), 1);

  fprintf(stderr, "generating messages of %zu bytes in %s\n", opts.size,
          tempDir.c_str());
  // The vector has to be complete before the find calls below, because the registered benchmarks
  // keep the pointers.
  for (Kind kind : bench::allKinds()) {
    messages.push_back(bench::generate(kind, opts.size));
    writeFile(pathIn(std::string(messages.back().name) + ".eml"), messages.back().bytes);
  }
  writeFile(pathIn("huge.b64"), find(Kind::Huge)->base64Body);
  bench::peerInit();

  if (bench::haveDecoder())
    configure(benchmark::RegisterBenchmark("decode/munpkmain", decodeBench), true);
  configure(benchmark::RegisterBenchmark("decode/base64-d", base64Bench), true);
  configure(benchmark::RegisterBenchmark("fill-call/text-lf", fillCallBench,
                                         find(Kind::TextLf)));
  configure(benchmark::RegisterBenchmark("fill-call/octet-parts", fillCallBench,
                                         find(Kind::Octet)));
  if (bench::haveDecoder()) {
    const Message *huge = find(Kind::Huge);
    configure(benchmark::RegisterBenchmark("click/huge-part", clickBench, huge, 0,
                                           (uint64_t)huge->base64Body.size()));
  }
  {
    const Message *uu = find(Kind::Uuencoded);
    // An eighth of the message serves as a nominal byte count. The table shows only the time of
    // this figure, so the number does not reach it.
    configure(benchmark::RegisterBenchmark("click/uuencoded", clickBench, uu, 0,
                                           (uint64_t)(uu->bytes.size() / 8)));
  }

  std::string filterFlag = "--benchmark_filter=" + opts.filter;
  // The library sees the program name and at most the filter. The options of this program are not
  // passed on, as they have been read already.
  int bargc = opts.filter.empty() ? 1 : 2;
  char *bargv[] = {argv[0], filterFlag.data(), nullptr};
  benchmark::Initialize(&bargc, bargv);
  Collector collector;
  // Passing a reporter replaces the library's own console output. Progress goes to stderr through
  // Collector, which leaves stdout to the table.
  benchmark::RunSpecifiedBenchmarks(&collector);
  /* Fold the names Google Benchmark decorates back onto their figures. */
  std::map<std::string, Figure> folded;
  // Several decorated names may lead to one figure; their seconds are joined. Bytes are taken over
  // only when set, so a failed run does not wipe them out.
  for (auto &f : figures) {
    Figure &to = folded[baseName(f.first)];
    to.seconds.insert(to.seconds.end(), f.second.seconds.begin(), f.second.seconds.end());
    if (f.second.bytes > 0) to.bytes = f.second.bytes;
    if (!f.second.error.empty()) to.error = f.second.error;
  }
  figures.swap(folded);

  measureCases();
  measureDecoderCore();
  measureScaling();
  measureExtraction();
  measureCharset();
  measureOptions();
  // These rows have no name that the filter could match, so any filter leaves them out.
  if (opts.filter.empty()) measureMemory();
  printTable();

  // Comes last, because the extraction and the memory rows still read or write files in this
  // directory. A failed removal is reported but does not change the exit status.
  std::string cleanup = "rm -rf '" + tempDir + "'";
  if (system(cleanup.c_str()) != 0) fprintf(stderr, "could not remove %s\n", tempDir.c_str());
  return 0;
}
