#pragma once
// Reading a text that another process may be writing into shared memory at the
// same moment: a copy taken mid-write mixes the new text with the old one's tail.

#include <cstddef>
#include <string>
#include <string_view>

namespace quiltor::ipc {

// The zero-terminated text at the start of `area` (at most size - 1 bytes), as it
// is this moment.
std::string ReadText(const unsigned char* area, std::size_t size);

// The zero-terminated text at the start of `area` (at most size - 1 bytes), taken
// only once two copies a moment apart agree, so a writer caught halfway is waited
// out. Gives the last copy when the area never settles within a few milliseconds.
std::string ReadSettledText(const unsigned char* area, std::size_t size);

// Writes `text` and its terminator with the first byte cleared before and written
// last: a reader that waits for a non-zero first byte never sees it half written.
void WriteTextFirstByteLast(unsigned char* area, const char* text, std::size_t length);

// Clears the first byte of `area` once the reader has taken `taken` from it, but only
// while that byte is still the text's own: a writer clears it before writing the next
// text, which then stays for the next take. False when it stayed.
bool ClearTakenText(unsigned char* area, std::string_view taken);

}  // namespace quiltor::ipc
