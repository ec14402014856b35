/*
 * png.h -- writes a 24-bit image as PNG: zlib stored blocks (no
 * compression), which every PNG reader takes.
 */
#ifndef VIEWER_TEST_PNG_H
#define VIEWER_TEST_PNG_H

#include <stdint.h>

#include <string>
#include <vector>

/* rgb: width * height pixels, 3 bytes each, top row first. */
bool writePng(const std::wstring &path, int width, int height, const std::vector<uint8_t> &rgb);

#endif /* VIEWER_TEST_PNG_H */
