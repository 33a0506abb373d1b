/*
 * Helpers behind the settings record: captions and list steps for the picture format and pace, the
 * rules that turn typed text into a kept integer or frame rate, presets, and the output size the
 * presenter draws. Typed integers go through ParseWholeInteger, fall back to the field's
 * unreadable value, and are clamped to its range. Pace stepping ranks paces with Speed, so 0 sorts
 * above every number.
 */
#include "settings/player_settings.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstdint>
#include <limits>

#include "common/text.h"

namespace quiltor::desktop {

std::string_view PictureFormatCaption(int position) {
    switch (position) {
        case kPictureBmp: return "BMP";
        case kPicturePng: return "PNG";
        default: return "JPEG";
    }
}

// Only exact, case-sensitive captions match: "bmp" or "Png" both give PNG.
int PictureFormatFromText(std::optional<std::string_view> stored) {
    if (!stored || *stored == "JPEG") return kPictureJpeg;
    return *stored == "BMP" ? kPictureBmp : kPicturePng;
}

std::string PaceCaption(int pace) {
    // For example, 8 gives "8×".
    return pace == 0 ? "as fast as possible" : std::to_string(pace) + "\u00d7";
}

namespace {

// How fast a pace plays: "as fast as possible" beyond every number.
long long Speed(int pace) { return pace == 0 ? std::numeric_limits<long long>::max() : pace; }

}  // namespace

// Each pace faster than `pace` overwrites `faster`, so the result is the slowest of the faster
// ones. For 8: 0, 32 and 16 qualify, giving 16. For 5, not in the list: 0, 32, 16 and 8 qualify,
// giving 8. For 0 nothing qualifies and 0 is returned.
int FasterPace(int pace) {
    // kPaces runs from the fastest: the last one faster than `pace`.
    int faster = pace;
    for (int p : kPaces)
        if (Speed(p) > Speed(pace)) faster = p;
    return faster;
}

// The first slower pace in fastest-first order is the fastest of the slower ones: 8 gives 4, 5
// gives 4, and 1 stays 1.
int SlowerPace(int pace) {
    for (int p : kPaces)
        if (Speed(p) < Speed(pace)) return p;
    return pace;
}

const FieldRule& RuleOf(IntegerField field) {
    // Indexed by the enum's value, so the rows must stay in IntegerField's order.
    static const FieldRule rules[] = {
        /* OutputWidth  */ {1280, 100, 4000, false},
        /* OutputHeight */ {720, 100, 3000, false},
        /* Blocks       */ {1, 1, 100, true},
        /* Pause        */ {1, 0, 1000, true},
        /* ShiftBack    */ {0, 0, 30, false},
        /* Bitrate      */ {10, 1, 100, false},
    };
    return rules[static_cast<int>(field)];
}

std::optional<int> ParseWholeInteger(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    // std::from_chars accepts a leading '-' but not '+', so one '+' is stripped by hand. This
    // rejects "+" alone, "++5" and "+-5".
    if (text.empty() || text.front() == '+' || (plus && text.front() == '-')) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing text ("12a"), inner blanks ("1 2") and values outside int all fail here.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

int ApplyFieldRule(IntegerField field, std::string_view text) {
    const FieldRule& rule = RuleOf(field);
    // "abc" or an overflowing "99999999999" in the width field gives 1280, and "5000" clamps to
    // 4000.
    const int value = ParseWholeInteger(text).value_or(rule.unreadable);
    return std::clamp(value, rule.lowest, rule.highest);
}

double ApplyFpsRule(std::string_view text) {
    const double typed = ParseLeadingDouble(text);
    // NaN becomes 0; an infinity clamps to 0 or 200 like any other value.
    return std::isnan(typed) ? 0.0 : std::clamp(typed, 0.0, 200.0);
}

void ApplySizePreset(PlayerSettings& settings, const SizePreset& preset) {
    settings.outputWidth = preset.width;
    settings.outputHeight = preset.height;
}

void ApplyTablePreset(PlayerSettings& settings, int cells) {
    settings.columns = cells;
    settings.rows = cells;
}

int ShownRotation(int rotation) {
    return rotation == 90 || rotation == 180 || rotation == 270 ? rotation : 0;
}

void ApplyDefaultTransforms(PlayerSettings& settings) {
    settings.mirrorLeftRight = false;
    settings.mirrorUpDown = false;
    settings.rotation = 0;
}

// Example with fitMode 1, a 1920x1080 source, 4 columns, 4 rows and width 1280: divisor 1920*4 =
// 7680, height 1280*1080*4/7680 = 720. With rotation 90 the sides swap: divisor 1080*4 = 4320,
// height 1280*1920*4/4320 = 2275 after truncation.
FrameSize EffectiveOutputSize(const PlayerSettings& s, int sourceWidth, int sourceHeight) {
    int ws = sourceWidth;
    int hs = sourceHeight;
    if (s.rotation == 90 || s.rotation == 270) std::swap(ws, hs);
    // 32-bit products that wrap like the original arithmetic, truncating division.
    auto product = [](std::int64_t a, std::int64_t b, std::int64_t c) {
        // The 64-bit product keeps only its low 32 bits, read back as a signed value.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(a * b * c));
    };
    if (s.fitMode == 1) {
        const std::int32_t divisor = product(ws, s.columns, 1);
        // The divisor is 0 when a source side or the column count is 0, or when the product wraps
        // to 0; the code then falls through to the stored size.
        if (divisor != 0) return {s.outputWidth, product(s.outputWidth, hs, s.rows) / divisor};
    } else if (s.fitMode == 2) {
        const std::int32_t divisor = product(hs, s.rows, 1);
        if (divisor != 0) return {product(s.outputHeight, ws, s.columns) / divisor, s.outputHeight};
    }
    return {s.outputWidth, s.outputHeight};
}

}  // namespace quiltor::desktop
