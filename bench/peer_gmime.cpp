/*
 * The peer: GMime 3.  The message is parsed from an in-memory stream over
 * a byte array made once, as the reader gets its in-memory stream.  Every
 * part is visited; each text part's content is read through whole (raw,
 * in its transfer encoding, as the reader shows it).
 */
#include <gmime/gmime.h>

#include "peer.h"

namespace bench {

namespace {

void visit(GMimeObject *, GMimeObject *part, gpointer data) {
  uint64_t *read = static_cast<uint64_t *>(data);
  if (!GMIME_IS_PART(part)) return;
  GMimeContentType *type = g_mime_object_get_content_type(part);
  if (type == nullptr || !g_mime_content_type_is_type(type, "text", "*")) return;
  GMimeDataWrapper *content = g_mime_part_get_content(GMIME_PART(part));
  if (content == nullptr) return;
  GMimeStream *stream = g_mime_data_wrapper_get_stream(content);
  if (stream == nullptr) return;
  g_mime_stream_reset(stream);
  char buffer[4096];
  ssize_t n;
  while ((n = g_mime_stream_read(stream, buffer, sizeof buffer)) > 0)
    *read += (uint64_t)n;
}

} // namespace

bool peerAvailable() { return true; }

void peerInit() { g_mime_init(); }

void *peerPrepare(const char *bytes, size_t n) {
  GByteArray *array = g_byte_array_sized_new((guint)n);
  g_byte_array_append(array, reinterpret_cast<const guint8 *>(bytes), (guint)n);
  return array;
}

void peerRelease(void *prepared) {
  g_byte_array_free(static_cast<GByteArray *>(prepared), TRUE);
}

uint64_t peerParse(void *prepared) {
  GByteArray *array = static_cast<GByteArray *>(prepared);
  GMimeStream *stream = g_mime_stream_mem_new_with_byte_array(array);
  g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream), FALSE);
  GMimeParser *parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage *message = g_mime_parser_construct_message(parser, nullptr);
  uint64_t read = 0;
  if (message != nullptr) {
    g_mime_message_foreach(message, visit, &read);
    g_object_unref(message);
  }
  g_object_unref(parser);
  g_object_unref(stream);
  return read;
}

} // namespace bench
