/*
 * Reads and writes texts in memory shared with another process that may change them at any moment.
 * A plain read copies the bytes through a fence and a volatile pointer, and a settled read repeats
 * that copy until two copies agree. A write publishes a text by storing its first byte last. A
 * taken text is cleared by atomically zeroing its first byte, but only if that byte is still the
 * one that was read.
 */
#include "ipc/settled_text.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace quiltor::ipc {

std::string ReadText(const unsigned char* area, std::size_t size) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    const volatile unsigned char* bytes = area;
    std::string text;
    // At most size-1 bytes are taken, keeping the area's last byte for the terminator; a size of 0
    // or 1 gives an empty text.
    for (std::size_t i = 0; i + 1 < size && bytes[i] != 0; ++i) text += static_cast<char>(bytes[i]);
    return text;
}

std::string ReadSettledText(const unsigned char* area, std::size_t size) {
    if (size == 0) return {};
    // A writer copies a command in well under a microsecond; the pause only has to
    // outlast that, and the retries a writer that was preempted halfway.
    constexpr auto kPause = std::chrono::microseconds(50);
    constexpr int kAttempts = 100;
    std::string text = ReadText(area, size);
    // Two equal reads 50 µs apart count as settled. After 100 unequal pairs the latest read is
    // returned anyway, after at least 5 ms of sleeping.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::this_thread::sleep_for(kPause);
        std::string again = ReadText(area, size);
        if (again == text) return text;
        text = std::move(again);
    }
    return text;
}

void WriteTextFirstByteLast(unsigned char* area, const char* text, std::size_t length) {
    volatile unsigned char* first = area;
    // Zeroing the first byte first makes the area read as empty while the rest of the text is
    // copied.
    first[0] = 0;
    if (length == 0) return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    std::memcpy(area + 1, text + 1, length - 1);
    area[length] = 0;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    first[0] = static_cast<unsigned char>(text[0]);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

bool ClearTakenText(unsigned char* area, std::string_view taken) {
    if (taken.empty()) return false;
    unsigned char expected = static_cast<unsigned char>(taken[0]);
    // Clears the first byte only if it still holds the taken text's first byte, so a new text
    // whose first byte differs is left in place.
    return std::atomic_ref<unsigned char>(area[0]).compare_exchange_strong(expected, 0);
}

}  // namespace quiltor::ipc
