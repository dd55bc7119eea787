#pragma once
// The Adler-32 sum that ends every zlib stream of an archive. Extraction checks every byte with
// it; zlib's own loop takes as long as the copy of a stored file, so vector instructions do it
// where the processor has them.

#include <cstddef>
#include <cstdint>

namespace kw::installer {

// `adler` (1 for a new stream) carried on over `size` bytes: the value zlib's adler32() gives.
uint32_t Adler32(uint32_t adler, const unsigned char* data, size_t size);

}  // namespace kw::installer
