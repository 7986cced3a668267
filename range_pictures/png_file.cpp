/*
 * Encodes an image as PNG into a C++ stream through libpng's callbacks. Errors travel in two
 * steps: a callback stores the details in the Sink and jumps back to WritePng, which frees
 * libpng's structures and only then throws. The Sink is reached both as the error pointer and as
 * the I/O pointer.
 */
#include "range_pictures/png_file.h"

#include <png.h>

#include <csetjmp>
#include <exception>
#include <string>

#include "range_index/base/error.h"

namespace kavrel {
namespace {

// What the writing callbacks share with WritePng: the stream, and what it
// threw, which must not go through libpng's C frames.
struct Sink {
  std::ostream* out;
  std::exception_ptr failure;
  std::string message;
};

void WriteBytes(png_structp png, png_bytep data, png_size_t length) {
  Sink* sink = static_cast<Sink*>(png_get_io_ptr(png));
  try {
    sink->out->write(reinterpret_cast<const char*>(data),
                     static_cast<std::streamsize>(length));
  } catch (...) {
    sink->failure = std::current_exception();
    // Does not return: png_error calls OnError, which jumps to the setjmp in WritePng, where the
    // stored exception is thrown again.
    png_error(png, "the write failed");
  }
}

void Flush(png_structp png) {
  Sink* sink = static_cast<Sink*>(png_get_io_ptr(png));
  try {
    sink->out->flush();
  } catch (...) {
    sink->failure = std::current_exception();
    png_error(png, "the write failed");
  }
}

void OnError(png_structp png, png_const_charp message) {
  Sink* sink = static_cast<Sink*>(png_get_error_ptr(png));
  // Copied, since WritePng destroys the png structure before it uses the text.
  sink->message = message;
  png_longjmp(png, 1);
}

// Given so that warnings are dropped; with a null handler libpng would print them to stderr.
void OnWarning(png_structp, png_const_charp) {}

}  // namespace

void WritePng(const Image& image, std::ostream& out) {
  Sink sink{&out, nullptr, {}};
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnError, OnWarning);
  if (png == nullptr) RaiseError("Cannot write a PNG: out of memory");
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    RaiseError("Cannot write a PNG: out of memory");
  }
  // No object with a destructor lives between here and the longjmp.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    // The stream's own exception goes first; the message then holds only the general text from the
    // callback.
    if (sink.failure) std::rethrow_exception(sink.failure);
    RaiseError("Cannot write a PNG: " + sink.message);
  }
  png_set_write_fn(png, &sink, WriteBytes, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    // Rows are packed without padding, so at a width of 100 row 2 starts at byte 600. The offset
    // is computed in size_t, as it may exceed an int in a large image.
    png_write_row(
        png, const_cast<png_bytep>(
                 &image.rgb[static_cast<std::size_t>(y) * image.width * 3]));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
}

}  // namespace kavrel
