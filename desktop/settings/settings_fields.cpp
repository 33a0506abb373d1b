/*
 * Builds the settings table once and drives loading, saving, display and typed input from it. Each
 * row holds a pointer-to-member variant, and std::visit picks the INI reader or the text form by
 * the member's type. Adding an int, bool, double or string row therefore needs no other code. The
 * builder functions set only what their control uses and leave the other row fields at their
 * defaults. The picture format row is the one case handled apart, through storedAsCaption.
 */
#include "settings/settings_fields.h"

#include <algorithm>
#include <iterator>

#include "common/text.h"

namespace quiltor::desktop {
namespace {

using S = PlayerSettings;

SettingField Typed(const char* section, const char* key, int S::*member, const char* control, IntegerField rule) {
    SettingField field(section, key, member);
    field.control = ControlKind::TypedField;
    field.controlName = control;
    field.rule = TypedRule::Integer;
    field.integerRule = rule;
    return field;
}

// The offset maps list position to value: FramesBox uses 1, so position 0 means frameStep 1.
SettingField List(const char* section, const char* key, int S::*member, const char* control, int offset,
                  bool readAtUse = false) {
    SettingField field(section, key, member);
    field.control = ControlKind::List;
    field.controlName = control;
    field.listOffset = offset;
    field.readAtUse = readAtUse;
    return field;
}

// A list whose entries stand for the given values, in list order.
SettingField ValueList(const char* section, const char* key, int S::*member, const char* control,
                       std::vector<int> values) {
    // The offset of 0 goes unused, because a non-empty `choices` makes ShownListPosition and
    // ListValue look values up by index.
    SettingField field = List(section, key, member, control, 0);
    field.choices = std::move(values);
    return field;
}

// The picture format: held as the list's position, stored as the chosen entry's caption.
SettingField CaptionList(const char* section, const char* key, int S::*member, const char* control) {
    SettingField field = List(section, key, member, control, 0, true);
    field.storedAsCaption = true;
    return field;
}

// The default integerRule matters only when `rule` is TypedRule::Integer, which is why the bitrate
// row passes Bitrate.
SettingField Editable(const char* section, const char* key, SettingMember member, const char* control,
                      TypedRule rule, IntegerField integerRule = IntegerField::OutputWidth) {
    SettingField field(section, key, member);
    field.control = ControlKind::EditableList;
    field.controlName = control;
    field.rule = rule;
    field.integerRule = integerRule;
    return field;
}

SettingField Choice(const char* section, const char* key, int S::*member, const char* prefix,
                    std::vector<int> values) {
    // controlName is a prefix: the rotation items are found as "Rotate" followed by the value.
    SettingField field(section, key, member);
    field.control = ControlKind::Choice;
    field.controlName = prefix;
    field.choices = std::move(values);
    return field;
}

// Controls without a rule: check items and boxes, the colour swatch, the shown-only ffmpeg path.
SettingField Shown(const char* section, const char* key, SettingMember member, ControlKind control,
                   const char* name) {
    SettingField field(section, key, member);
    field.control = control;
    field.controlName = name;
    return field;
}

// Control stays None: the INI keeps the value, but no main-window control shows it.
SettingField Stored(const char* section, const char* key, SettingMember member) {
    return SettingField(section, key, member);
}

std::vector<SettingField> MakeFields() {
    // The end action and the picture format are whatever their lists show when read.
    constexpr bool kReadAtUse = true;
    // The row order is the key order SettingsToIni writes, because IniFile::Set keeps the order in
    // which sections and keys are first set.
    return {
        Typed("OUTPUT", "WIDTH", &S::outputWidth, "WidthEdit", IntegerField::OutputWidth),
        Typed("OUTPUT", "HEIGHT", &S::outputHeight, "HeightEdit", IntegerField::OutputHeight),
        List("OUTPUT", "FRAMES", &S::frameStep, "FramesBox", 1),
        Choice("OUTPUT", "FIT_PARAM", &S::fitMode, "FitButton", {0, 1, 2}),
        Choice("TRANSFORMS", "ROTATE", &S::rotation, "Rotate", {0, 90, 180, 270}),
        Shown("TRANSFORMS", "HMIRROR", &S::mirrorLeftRight, ControlKind::CheckItem, "MirrorLeftRight"),
        Shown("TRANSFORMS", "VMIRROR", &S::mirrorUpDown, ControlKind::CheckItem, "MirrorUpDown"),
        List("TABLE", "COLS", &S::columns, "ColumnsBox", 1),
        List("TABLE", "ROWS", &S::rows, "RowsBox", 1),
        Typed("TABLE", "BLOCKS", &S::blocks, "BlocksEdit", IntegerField::Blocks),
        List("TABLE", "BORDER_WIDTH", &S::borderWidth, "BorderWidthBox", 0),
        Shown("TABLE", "BORDER_COLOR", &S::borderColor, ControlKind::ColorSwatch, "ColorSwatch"),
        List("ADDITIONAL", "ON_END_PLAYING", &S::endAction, "EndActionBox", 0, kReadAtUse),
        Typed("ADDITIONAL", "PAUSE", &S::pause, "PauseEdit", IntegerField::Pause),
        Shown("ADDITIONAL", "TIME_STAMP", &S::timeStamp, ControlKind::CheckItem, "TimeStampCheckBox"),
        ValueList("ADDITIONAL", "PACE", &S::pace, "PaceBox", {std::begin(kPaces), std::end(kPaces)}),
        Editable("SAVE", "FOURCC", &S::fourcc, "FourccBox", TypedRule::AsTyped),
        Editable("SAVE", "FPS", &S::saveFps, "FpsBox", TypedRule::SaveFps),
        CaptionList("SAVE", "PICTURE_FORMAT", &S::pictureFormat, "FormatBox"),
        Shown("SAVE", "FFMPEG", &S::ffmpegPath, ControlKind::ShownText, "FfmpegEdit"),
        Editable("SAVE", "BITRATE", &S::bitrate, "BitrateBox", TypedRule::Integer, IntegerField::Bitrate),
        Stored("MAP", "LATITUDE", &S::mapLatitude),
        Stored("MAP", "LONGITUDE", &S::mapLongitude),
        Stored("MAP", "ZOOM", &S::mapZoom),
        Stored("MAP", "KEY", &S::mapKey),
        Stored("MAP", "SITE", &S::mapSite),
        Typed("PLAYER", "SHIFT_BACK", &S::shiftBack, "ShiftBackEdit", IntegerField::ShiftBack),
    };
}

}  // namespace

std::span<const SettingField> SettingFields() {
    // A function-local static, built once on first use; the returned span points into it for the
    // rest of the program.
    static const std::vector<SettingField> fields = MakeFields();
    return fields;
}

PlayerSettings SettingsFromIni(const IniFile& ini) {
    // Starts from the defaults, and each reader receives the current member as its fallback, so a
    // missing key keeps the default.
    PlayerSettings s;
    for (const SettingField& f : SettingFields()) {
        if (f.storedAsCaption) {
            const auto stored = ini.Value(f.section, f.key);
            // A missing key is passed as nullopt, which PictureFormatFromText reads as JPEG.
            SetIntegerValue(f, s, stored ? PictureFormatFromText(*stored) : PictureFormatFromText(std::nullopt));
            continue;
        }
        std::visit([&](auto member) {
            using T = std::remove_reference_t<decltype(s.*member)>;
            if constexpr (std::is_same_v<T, int>) s.*member = ReadInteger(ini, f.section, f.key, s.*member);
            else if constexpr (std::is_same_v<T, bool>) s.*member = ReadBool(ini, f.section, f.key, s.*member);
            else if constexpr (std::is_same_v<T, double>) s.*member = ReadReal(ini, f.section, f.key, s.*member);
            else s.*member = ReadText(ini, f.section, f.key, s.*member);
        }, f.member);
    }
    return s;
}

IniFile SettingsToIni(const PlayerSettings& settings) {
    IniFile ini;
    // Every row is written, including values equal to their defaults.
    for (const SettingField& f : SettingFields()) ini.Set(f.section, f.key, FieldText(f, settings));
    return ini;
}

std::string FieldText(const SettingField& field, const PlayerSettings& s) {
    // A position outside 0..2 is written as "JPEG" by PictureFormatCaption's default branch.
    if (field.storedAsCaption) return std::string(PictureFormatCaption(IntegerValue(field, s)));
    return std::visit([&](auto member) -> std::string {
        using T = std::remove_cvref_t<decltype(s.*member)>;
        if constexpr (std::is_same_v<T, int>) return std::to_string(s.*member);
        else if constexpr (std::is_same_v<T, bool>) return s.*member ? "1" : "0";
        else if constexpr (std::is_same_v<T, double>) return FormatDecimal(s.*member);
        else return s.*member;
    }, field.member);
}

// std::get throws std::bad_variant_access unless the member type matches the rule: Integer needs
// int, SaveFps double, AsTyped string. Every row in the table matches. The returned text is the
// kept value, so "abc" typed into WidthEdit comes back as "1280".
std::string KeepTyped(const SettingField& field, PlayerSettings& s, std::string_view typed) {
    switch (field.rule) {
        case TypedRule::Integer: SetIntegerValue(field, s, ApplyFieldRule(field.integerRule, typed)); break;
        case TypedRule::SaveFps: s.*std::get<double S::*>(field.member) = ApplyFpsRule(typed); break;
        case TypedRule::AsTyped: s.*std::get<std::string S::*>(field.member) = std::string(typed); break;
    }
    return FieldText(field, s);
}

bool RuleRunsOnEveryChange(const SettingField& field) {
    // Only Blocks and Pause set onEveryChange; the bitrate list uses TypedRule::Integer, yet its
    // rule runs only when it is left.
    return field.rule == TypedRule::Integer && RuleOf(field.integerRule).onEveryChange;
}

int IntegerValue(const SettingField& field, const PlayerSettings& s) {
    // Throws std::bad_variant_access for a row whose member is not an int.
    return s.*std::get<int S::*>(field.member);
}

void SetIntegerValue(const SettingField& field, PlayerSettings& s, int value) {
    s.*std::get<int S::*>(field.member) = value;
}

// Example: frameStep 3 with offset 1 gives position 2. Pace 8 is found at index 3 of the choices,
// while a pace outside the list gives -1.
int ShownListPosition(const SettingField& field, int value, int count) {
    int position = value - field.listOffset;
    if (!field.choices.empty()) {
        const auto found = std::find(field.choices.begin(), field.choices.end(), value);
        position = found == field.choices.end() ? -1 : static_cast<int>(found - field.choices.begin());
    }
    return position >= 0 && position < count ? position : -1;
}

int ListValue(const SettingField& field, int position) {
    // Lists without choices are not range-checked here: the position plus the offset is returned
    // as is.
    if (field.choices.empty()) return position + field.listOffset;
    return position >= 0 && position < static_cast<int>(field.choices.size()) ? field.choices[position]
                                                                               : field.choices.front();
}

int ShownChoice(const SettingField& field, int value) {
    const auto found = std::find(field.choices.begin(), field.choices.end(), value);
    // An unlisted value such as rotation 45 shows the first item, index 0.
    return found == field.choices.end() ? 0 : static_cast<int>(found - field.choices.begin());
}

bool SameValue(const SettingField& field, const PlayerSettings& a, const PlayerSettings& b) {
    // Compares only this row's member; doubles are compared with exact ==.
    return std::visit([&](auto member) { return a.*member == b.*member; }, field.member);
}

}  // namespace quiltor::desktop
