/* The interface table, context creation and release, document binding. */
#include <gtest/gtest.h>

#include "live.h"
#include "platform/hooks.h"
#include "platform/platform.h"
#include "reader/context.h"
#include "testhost.h"

/* The earlier names are opt-in (c_header_check.c asks for them). */
#if defined(TK_TEXT) || defined(HostStream) || defined(HostCallback)
#error "the header's earlier names must be left out unless asked for"
#endif

// Drives the reader through its five interface calls with the fake hosts of th, and checks the
// results from outside and, for some fields, inside the context. A handle is created first, then
// bound to a stream by mimeInitDoc, filled, and freed, and the tests also break that order or pass
// bad arguments to see the call refused. Several tests open a th::Live before the first creation
// and ask it at the end whether everything was given back.
extern "C" int mimeCHeaderTableSize(void);

namespace {

TEST(ReaderInterface, HeaderWorksFromC) { EXPECT_EQ(mimeCHeaderTableSize(), 8); }

// The cast checks nothing, so pass a context handle only. Each caller pairs this with
// mimePlatformUnlockHandle and drops the pointer there.
MimeContext *lock(MimeHandle h) {
  return static_cast<MimeContext *>(mimePlatformLockHandle(h));
}

TEST(ReaderInterface, FillsFiveSlotsKeepsSlotFiveZeroesTheRest) {
  void *table[8];
  // Every slot starts non-null, so a slot that was zeroed can be told from one left alone: slot 5
  // must still hold 0x5A5A while 6 and 7 must be null.
  for (void *&slot : table) slot = reinterpret_cast<void *>(0x5A5A);
  mimeGetReaderInterface(table);
  EXPECT_EQ(table[0], reinterpret_cast<void *>(&mimeAllocateContext));
  EXPECT_EQ(table[1], reinterpret_cast<void *>(&mimeFreeContext));
  EXPECT_EQ(table[2], reinterpret_cast<void *>(&mimeInitDoc));
  EXPECT_EQ(table[3], reinterpret_cast<void *>(&mimeFillBuffer));
  EXPECT_EQ(table[4], reinterpret_cast<void *>(&mimeHotspotHit));
  EXPECT_EQ(table[5], reinterpret_cast<void *>(0x5A5A));
  EXPECT_EQ(table[6], nullptr);
  EXPECT_EQ(table[7], nullptr);
  mimeGetReaderInterface(nullptr); /* ignored */
}

TEST(ContextLifecycle, CreationCallsBackLoadsDecoderAndSetsFlag) {
  th::callbackLog().clear();
  th::Live live;
  th::Services services;
  int32_t flag = 0;
  MimeHandle h = mimeAllocateContext(42, th::recordCallback, &flag, services.get(), 0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(flag, 1);
  ASSERT_EQ(th::callbackLog().size(), 1u);
  EXPECT_EQ(th::callbackLog()[0].cookie, 42u);
  EXPECT_EQ(th::callbackLog()[0].code, 5u);
  EXPECT_EQ(th::callbackLog()[0].argument, 0u);
  ASSERT_EQ(services.loadCalls, std::vector<std::string>{"zqbase64.dll"});

  /* A fresh context is zero but for what creation sets. */
  MimeContext *ctx = lock(h);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->host.hostCookie, 42u);
  EXPECT_EQ(ctx->host.hotspotStyle, 255);
  EXPECT_NE(ctx->host.hotspotCursor, 0u);
  EXPECT_NE(ctx->host.decoderModule, nullptr);
  EXPECT_EQ(ctx->rows.entries, nullptr);
  EXPECT_EQ(ctx->input.eolLen, 0);
  EXPECT_EQ(ctx->mode, MIME_MODE_HEADER);
  mimePlatformUnlockHandle(h);

  th::Stream stream("x");
  EXPECT_EQ(mimeInitDoc(h, 0, 1, stream.get()), 1);
  ASSERT_EQ(th::callbackLog().size(), 2u);
  EXPECT_EQ(th::callbackLog()[1].code, 4u);
  EXPECT_NE(th::callbackLog()[1].argument, 0u);
  ctx = lock(h);
  EXPECT_EQ(mimeFirstFill(ctx), 1);
  EXPECT_EQ(ctx->shown.inHeaderBlock, 1);
  EXPECT_EQ(ctx->rows.entryCapacity, 1);
  EXPECT_NE(ctx->rows.entries, nullptr);
  for (int32_t m : ctx->binding.margins) EXPECT_EQ(m, 1440);
  mimePlatformUnlockHandle(h);
  mimeFreeContext(h);
  live.expectAllFreed();
}

/* A creation that fails gives no handle and releases all it took.  No
 * decoder, or no way to load one, leaves the flag alone; no memory for the
 * context sets it (when there is one) and loads nothing.  Either way the
 * next creation works. */
TEST(ContextLifecycle, FailedCreationGivesNoHandleAndReleasesEverything) {
  th::HookReset reset;
  struct Case {
    const char *name;
    th::Load load;
    bool services; /* false: null services */
    bool loader;   /* false: a null loadLibrary */
    bool noMemory;
    bool flag;     /* false: a null flag */
    // The flag starts at 77, so 77 here means it was not written and 1 means it was. In the last
    // row its address is never passed, so it stays 77 although memory fails there too.
    int32_t flagAfter;
    size_t loads;
  } cases[] = {
      {"decoder not loadable", th::Load::Fail, true, true, false, true, 77, 1},
      {"decoder without munpkmain", th::Load::NoEntry, true, true, false, true, 77, 1},
      {"no services", th::Load::Real, false, true, false, true, 77, 0},
      {"no loadLibrary", th::Load::Real, true, false, false, true, 77, 0},
      {"no memory", th::Load::Real, true, true, true, true, 1, 0},
      {"no memory, no flag", th::Load::Real, true, true, true, false, 77, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    th::Live live;
    th::Services services;
    services.load = c.load;
    if (!c.loader) services.host.loadLibrary = nullptr;
    int32_t flag = 77;
    // Nothing in this loop resets the hook before the second creation, which must succeed, so the
    // first one has to use the failure up.
    if (c.noMemory) mimePlatformHooks.handleFailAfter = 0;
    EXPECT_EQ(mimeAllocateContext(1, th::recordCallback, c.flag ? &flag : nullptr,
                                  c.services ? services.get() : nullptr, 0),
              0u);
    EXPECT_EQ(flag, c.flagAfter);
    EXPECT_EQ(services.loadCalls.size(), c.loads);
    // Asked before the second creation, so that anything still held can only come from the failed
    // one.
    live.expectAllFreed(c.name);
    th::Services fresh;
    MimeHandle h = mimeAllocateContext(1, nullptr, &flag, fresh.get(), 0);
    EXPECT_NE(h, 0u);
    mimeFreeContext(h);
  }
}

TEST(ContextLifecycle, StaleAndMadeUpHandlesAreRefused) {
  th::Services services;
  int32_t flag = 0;
  MimeHandle h = mimeAllocateContext(1, nullptr, &flag, services.get(), 0);
  ASSERT_NE(h, 0u);
  mimeFreeContext(h);
  /* The slot is reused, the old handle still names nothing. */
  MimeHandle reuse = mimeAllocateContext(1, nullptr, &flag, services.get(), 0);
  ASSERT_NE(reuse, 0u);
  th::Stream stream("abc\n");
  unsigned char out[MIME_FILL_BUFFER_BOUND];
  // The -5 shows whether a refused fill writes its outputs: both values must survive all four bad
  // handles.
  int32_t len = -5, percent = -5;
  // The freed handle, zero, an invented number and all bits set, tried while the reused context is
  // alive.
  for (MimeHandle bad : {h, MimeHandle(0), MimeHandle(12345678), ~MimeHandle(0)}) {
    EXPECT_EQ(mimeInitDoc(bad, 0, 4, stream.get()), 0);
    EXPECT_EQ(mimeFillBuffer(bad, out, &len, &percent, 0), 0);
    mimeHotspotHit(bad, 0, 0);
    mimeFreeContext(bad);
  }
  EXPECT_EQ(len, -5);
  EXPECT_EQ(percent, -5);
  mimeFreeContext(reuse);
}

/* A handle's generation has 16 bits: more than 65,535 contexts through one
 * slot must neither give a freed handle out again nor run out of handles. */
TEST(ContextLifecycle, StaleHandleStaysRefusedPastTheGenerationWrap) {
  th::Services services;
  int32_t flag = 0;
  /* Keeps the decoder loaded, so that each creation below is cheap. */
  MimeHandle keep = mimeAllocateContext(1, nullptr, &flag, services.get(), 0);
  MimeHandle stale = mimeAllocateContext(1, nullptr, &flag, services.get(), 0);
  ASSERT_NE(keep, 0u);
  ASSERT_NE(stale, 0u);
  // Handles must fit in 32 bits even where MimeHandle is a wider type.
  EXPECT_LE(stale, MimeHandle(UINT32_MAX));
  mimeFreeContext(stale);
  // 0x10000 + 16 is 65,552 rounds, 16 more than the 65,536 values a 16-bit generation can take, so
  // a plain counter would come round to the stale handle.
  for (int i = 0; i < 0x10000 + 16; ++i) {
    MimeHandle h = mimeAllocateContext(1, nullptr, &flag, services.get(), 0);
    ASSERT_NE(h, 0u) << "context " << i;
    ASSERT_NE(h, stale) << "context " << i;
    mimeFreeContext(h);
  }
  th::Stream stream("abc\n");
  EXPECT_EQ(mimeInitDoc(stale, 0, 4, stream.get()), 0);
  mimeFreeContext(keep);
}

TEST(ContextLifecycle, NullArgumentsFailCleanly) {
  th::Doc doc("a\n");
  ASSERT_NE(doc.handle, 0u);
  int32_t len = 0, percent = 0;
  unsigned char out[MIME_FILL_BUFFER_BOUND];
  // The document is bound here, so the null pointer is the only reason left for each call to
  // return 0.
  EXPECT_EQ(mimeFillBuffer(doc.handle, nullptr, &len, &percent, 0), 0);
  EXPECT_EQ(mimeFillBuffer(doc.handle, out, nullptr, &percent, 0), 0);
  EXPECT_EQ(mimeFillBuffer(doc.handle, out, &len, nullptr, 0), 0);
  EXPECT_EQ(mimeInitDoc(doc.handle, 0, 2, nullptr), 0);

  /* A context whose document was never bound reads nothing. */
  th::Services services;
  int32_t flag = 0;
  MimeHandle h = mimeAllocateContext(1, nullptr, &flag, services.get(), 0);
  // Starts at -1 so that the 0 expected below proves a write: an unbound context reports an empty
  // fill, whereas a bad handle leaves the length untouched.
  len = -1;
  EXPECT_EQ(mimeFillBuffer(h, out, &len, &percent, 0), 0);
  EXPECT_EQ(len, 0);
  mimeHotspotHit(h, 0, 0);
  EXPECT_TRUE(services.messages.empty());
  mimeFreeContext(h);
}

TEST(ContextLifecycle, SecondInitDocDoesNotLeakRows) {
  th::Live live;
  {
    // The inner block destroys the document and both streams before the check for leftovers.
    th::Doc doc("Content-Type: application/octet-stream\n\nbody\n");
    // Reading the first document to its end comes before the second binding, which then has to
    // deal with whatever rows the attachment left.
    doc.fillAll();
    th::Stream again("x\n");
    EXPECT_EQ(mimeInitDoc(doc.handle, 0, 2, again.get()), 1);
  }
  live.expectAllFreed();
}

/* Everything a host sees of a document: every fill call, then a click on
 * every label and one past them. */
struct Seen {
  std::vector<th::FillCall> calls;
  std::vector<th::Message> clicks;
};

Seen readToTheEnd(th::Doc &doc) {
  doc.fillAll();
  int32_t labels = 0;
  for (const th::FillCall &call : doc.calls)
    for (size_t i = 0; i + 1 < call.bytes.size(); ++i) /* hotspot begins */
      labels += call.bytes[i] == MIME_TK_HOTSPOT && call.bytes[i + 1] == 1;
  for (int32_t i = 0; i <= labels; ++i) doc.click(i);
  return Seen{doc.calls, doc.services.messages};
}

void expectSame(const Seen &got, const Seen &fresh, const std::string &name) {
  ASSERT_EQ(got.calls.size(), fresh.calls.size()) << name;
  for (size_t i = 0; i < fresh.calls.size(); ++i) {
    EXPECT_EQ(got.calls[i].result, fresh.calls[i].result) << name << " call " << i;
    EXPECT_EQ(got.calls[i].percent, fresh.calls[i].percent) << name << " call " << i;
    EXPECT_EQ(th::listing(got.calls[i].bytes), th::listing(fresh.calls[i].bytes))
        << name << " call " << i;
  }
  ASSERT_EQ(got.clicks.size(), fresh.clicks.size()) << name;
  for (size_t i = 0; i < fresh.clicks.size(); ++i)
    EXPECT_EQ(got.clicks[i].contents, fresh.clicks[i].contents) << name << " click " << i;
}

/* A second mimeInitDoc reads the next document exactly as a fresh context
 * does, whatever the first left behind: its terminator, a tail carried, a
 * header block going on over chunks, a delimiter, rows, a converter. */
TEST(ContextLifecycle, SecondInitDocReadsLikeAFreshContext) {
  const std::string longField = "X-Long: " + std::string(3000, 'l') + "\r\n";
  const std::string crlf[] = {
      /* a nested multipart message over several chunks, with an attachment */
      "Mime-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
      "--b\r\nContent-Type: multipart/alternative; boundary=\"in\"\r\n\r\n--in\r\n"
      "Content-Type: text/plain; charset=koi8-r\r\n\r\n" +
          std::string(4000, 'A') + "\r\n\xC1\xC2\r\n--in--\r\n--b\r\nContent-Type: application/pdf\r\n"
          "Content-Transfer-Encoding: base64\r\n\r\nQUJD\r\n--b--\r\n",
      /* the message's own header block going on over chunks, the first
       * call ending after a line that ends in an encoded word (and in the
       * first byte of a character that word begins) */
      longField + "Subject: =?utf-8?q?first=C3?=\r\nX-B: b\r\nX-A: a\r\n" + longField +
          "\r\nbody\r\n",
      /* uuencode mode, a block never ended */
      "Content-Type: text/plain\r\n\r\ntext\r\nbegin 644 a.bin\r\nM86)C\r\n" +
          std::string(5000, 'u') + "\r\n",
  };
  const std::string lf[] = {
      "Subject: second\nFrom: b\n\nA-body line n\nbegin 644 a.txt\nM86)C\nend\nmore\n",
      "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=x\n\n--x\n"
      "Content-Type: application/octet-stream\n\nraw\n--x\nContent-Type: text/plain\n\n"
      "shown \xE9\n--b\nstill shown\n--x--\n",
      "no header lines at all\n-- \nsignature\n--b\nnot a header line\n\nafter\n",
      " =?utf-8?q?caf=C3=A9?= a folded first line\n\nbody\n",
  };
  for (const char *tag : {"", MIME_CHARSET_TAG_UTF8}) {
    th::AskCharset ask(tag);
    for (const std::string &first : crlf) {
      for (const std::string &second : lf) {
        for (bool whole : {false, true}) {
          const std::string name = std::string(tag) + (whole ? " full read of " : " one call of ") +
                                   first.substr(0, 20) + " then " + second.substr(0, 20);
          th::Doc fresh(second);
          const Seen expected = readToTheEnd(fresh);
          th::Doc reused(first);
          if (whole) {
            readToTheEnd(reused);
          } else {
            reused.fill();
          }
          reused.stream.data = second;
          reused.stream.pos = 0;
          reused.calls.clear();
          reused.services.messages.clear();
          ASSERT_EQ(mimeInitDoc(reused.handle, 0, (int32_t)second.size(), reused.stream.get()), 1);
          expectSame(readToTheEnd(reused), expected, name);
        }
      }
    }
  }
}

/* Before any mimeInitDoc a fill call answers 0 and writes nothing, a click
 * does nothing, and a document bound afterwards reads as usual. */
TEST(ContextLifecycle, CallsBeforeInitDoc) {
  th::Services services;
  int32_t flag = 0;
  MimeHandle h = mimeAllocateContext(1, nullptr, &flag, services.get(), 0);
  ASSERT_NE(h, 0u);
  unsigned char out[MIME_FILL_BUFFER_BOUND];
  int32_t outLen = -1, percent = -7;
  EXPECT_EQ(mimeFillBuffer(h, out, &outLen, &percent, 0), 0);
  EXPECT_EQ(outLen, 0);
  EXPECT_EQ(percent, -7);
  mimeHotspotHit(h, 0, 0);
  EXPECT_TRUE(services.messages.empty());
  const std::string message = "Subject: s\n\nbody\n";
  th::Stream stream(message);
  ASSERT_EQ(mimeInitDoc(h, 0, (int32_t)message.size(), stream.get()), 1);
  EXPECT_EQ(mimeFillBuffer(h, out, &outLen, &percent, 0), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out), (size_t)outLen), th::convert(message));
  mimeFreeContext(h);
}

TEST(ContextLifecycle, EachContextCallsItsOwnDecoder) {
  /* Two hosts in one process load different decoder modules: a click
   * reaches the module of its own context, also after the other context
   * and its module are gone. */
  const std::string message = "Mime-Version: 1.0\nContent-Type: multipart/mixed; boundary=b\n\n"
                              "--b\nContent-Type: image/png\nContent-Transfer-Encoding: base64\n\n"
                              "QUJD\n--b--\n";
  th::Services real, recording;
  recording.library = MIME_TEST_RECORDING_DECODER;
  th::Stream a(message), b(message);
  int32_t flag = 0;
  MimeHandle ha = mimeAllocateContext(1, nullptr, &flag, real.get(), 0);
  MimeHandle hb = mimeAllocateContext(2, nullptr, &flag, recording.get(), 0);
  ASSERT_NE(ha, 0u);
  ASSERT_NE(hb, 0u);
  std::vector<unsigned char> out(MIME_FILL_BUFFER_BOUND);
  for (auto [h, stream] : {std::pair{ha, &a}, std::pair{hb, &b}}) {
    ASSERT_EQ(mimeInitDoc(h, 0, (int32_t)message.size(), stream->get()), 1);
    int32_t outLen, percent;
    while (mimeFillBuffer(h, out.data(), &outLen, &percent, 0) == 1) {
    }
  }
  mimeHotspotHit(hb, 0, 0);
  mimeHotspotHit(ha, 0, 0);
  ASSERT_EQ(recording.messages.size(), 1u);
  EXPECT_EQ(recording.messages[0].contents, "recorded");
  ASSERT_EQ(real.messages.size(), 1u);
  EXPECT_EQ(real.messages[0].contents, "ABC");
  mimeFreeContext(hb);
  mimeHotspotHit(ha, 0, 0);
  ASSERT_EQ(real.messages.size(), 2u);
  EXPECT_EQ(real.messages[1].contents, "ABC");
  mimeFreeContext(ha);
}

TEST(ContextLifecycle, TwoContextsHoldTheirOwnModules) {
  th::Services a, b;
  int32_t flag = 0;
  MimeHandle ha = mimeAllocateContext(1, nullptr, &flag, a.get(), 0);
  MimeHandle hb = mimeAllocateContext(2, nullptr, &flag, b.get(), 0);
  ASSERT_NE(ha, 0u);
  ASSERT_NE(hb, 0u);
  void *ma = lock(ha)->host.decoderModule;
  void *mb = lock(hb)->host.decoderModule;
  EXPECT_NE(ma, nullptr);
  EXPECT_NE(mb, nullptr);
  mimePlatformUnlockHandle(ha);
  mimePlatformUnlockHandle(hb);
  mimeFreeContext(ha);
  EXPECT_NE(lock(hb)->host.decoderEntry, nullptr); /* its own, still held */
  mimePlatformUnlockHandle(hb);
  mimeFreeContext(hb);
}

} // namespace
