// giflib does the LZW coding; the palette is our own, because giflib's quantiser works on five
// bits per channel and would turn the page's white into a light grey.

#include "diagram/gif/GifEncoder.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "diagram/gif/GifPalette.h"

namespace tellumar {

namespace {

constexpr int kMaxSide = 65535;  // a GIF's sizes are 16-bit
constexpr int kColourResolution = 8;
constexpr mode_t kNewFileMode = 0666;

// giflib's output callback. UserData is the vector handed to EGifOpen; returning the full length
// tells giflib that every byte was taken.
int AppendToBuffer(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

std::string GifError(const char* what, int code) {
  const char* text = GifErrorString(code);
  // When GifErrorString has no text for the code, the number itself is reported.
  return std::string(what) + ": " + (text ? text : "giflib error " + std::to_string(code));
}

// A GIF colour table has a power-of-two size, at least 2.
int ColourTableSize(size_t colours) {
  // Doubles up from 2, so 200 colours give 256, and 1 colour or none gives 2.
  int size = 2;
  while (static_cast<size_t>(size) < colours) size *= 2;
  return size;
}

}  // namespace

bool EncodeGif(const uint32_t* pixels, int width, int height, std::vector<uint8_t>& bytes, std::string& error) {
  bytes.clear();
  // bytes is already cleared, so every failing return leaves it empty.
  if (!pixels || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    error = "cannot write a GIF of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    return false;
  }
  GifPalette palette = BuildGifPalette(pixels, static_cast<size_t>(width) * static_cast<size_t>(height));

  // Entries past the palette's colours stay black; no pixel index points at them.
  std::vector<GifColorType> table(static_cast<size_t>(ColourTableSize(palette.m_colours.size())), GifColorType{0, 0, 0});
  for (size_t i = 0; i < palette.m_colours.size(); ++i) {
    const uint32_t rgb = palette.m_colours[i];
    table[i] = GifColorType{static_cast<GifByteType>(rgb >> 16), static_cast<GifByteType>(rgb >> 8),
                            static_cast<GifByteType>(rgb)};
  }
  // From here on the map must be freed on every path; this happens at 206 and at 216.
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(table.size()), table.data());
  if (!map) {
    error = "cannot make a GIF colour table: out of memory";
    return false;
  }

  int code = 0;
  // Everything giflib emits is appended to bytes through AppendToBuffer.
  GifFileType* gif = EGifOpen(&bytes, AppendToBuffer, &code);
  if (!gif) {
    GifFreeMapObject(map);
    error = GifError("cannot start a GIF", code);
    return false;
  }
  // true selects the GIF89a header.
  EGifSetGifVersion(gif, true);
  // Background colour 0 and one image covering the whole screen, not interlaced, with no local
  // map, so the global table above applies.
  bool ok = EGifPutScreenDesc(gif, width, height, kColourResolution, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
  // Each line is width indices taken from the palette's row y; writing stops at the first failure.
  for (int y = 0; ok && y < height; ++y)
    ok = EGifPutLine(gif, palette.m_indices.data() + static_cast<size_t>(y) * static_cast<size_t>(width), width) == GIF_OK;
  // The cause is read here, while gif is still open.
  if (!ok) code = gif->Error;
  GifFreeMapObject(map);
  int closeCode = 0;
  // A close error replaces the cause only if everything before it succeeded, so the first failure
  // is the one reported.
  if (EGifCloseFile(gif, &closeCode) != GIF_OK && ok) {
    ok = false;
    code = closeCode;
  }
  if (!ok) {
    // Drops any partial output, so a failure never leaves half a file in bytes.
    bytes.clear();
    error = GifError("cannot encode the GIF", code);
    return false;
  }
  return true;
}

bool WriteGif(const std::string& path, const uint32_t* pixels, int width, int height, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!EncodeGif(pixels, width, height, bytes, error)) return false;
  // O_TRUNC replaces an existing file; the new file's mode is 0666 less the process umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode);
  if (fd < 0) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  const uint8_t* p = bytes.data();
  size_t left = bytes.size();
  int err = 0;
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    // A write interrupted by a signal is simply retried.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write returning 0 would loop forever, so it is treated as EIO.
      err = n < 0 ? errno : EIO;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // A close error also fails the call, unless a write error is already recorded.
  if (::close(fd) != 0 && !err) err = errno;
  if (err) {
    ::unlink(path.c_str());  // a partial picture is worse than none
    error = "cannot write " + path + ": " + std::strerror(err);
    return false;
  }
  return true;
}

}  // namespace tellumar
