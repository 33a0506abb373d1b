#pragma once
// The settings as one table: each row names its INI section and key, its field of
// PlayerSettings, the control that shows it and the rule a typed value passes. Loading,
// saving, showing and reading back all walk this table.

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "settings/ini_file.h"
#include "settings/player_settings.h"

namespace quiltor::desktop {

using SettingMember = std::variant<int PlayerSettings::*, bool PlayerSettings::*, double PlayerSettings::*,
                                   std::string PlayerSettings::*>;

// How the main window shows a setting; the control is found by its object name.
enum class ControlKind {
    None,          // not shown in the main window (the map's centre and zoom)
    TypedField,    // a line edit whose text passes the row's rule
    List,          // a drop-down list; value = position + listOffset, or choices[position]
    EditableList,  // a drop-down list with typed text that passes the row's rule when left
    Choice,        // checkable buttons or menu items, named controlName + value, one checked
    CheckItem,     // a checkable menu item or a check box
    ColorSwatch,   // a frame painted in the colour; a press opens the colour dialog
    ShownText,     // shows the value; typing into it does not change the setting
};

// The rule a typed text passes before the setting takes it.
enum class TypedRule { AsTyped, Integer, SaveFps };

struct SettingField {
    SettingField(const char* section, const char* key, SettingMember member)
        : section(section), key(key), member(member) {}

    const char* section;
    const char* key;
    SettingMember member;
    ControlKind control = ControlKind::None;
    const char* controlName = "";
    TypedRule rule = TypedRule::AsTyped;
    IntegerField integerRule = IntegerField::OutputWidth;  // with TypedRule::Integer
    int listOffset = 0;
    std::vector<int> choices;           // the values of a Choice, the first one shown for any other;
                                        // of a List, its entries' values in list order
    bool readAtUse = false;             // a List whose value is read from the list when used
    bool storedAsCaption = false;       // the picture format: the INI keeps the entry's caption
};

// Every setting in the INI file's order.
std::span<const SettingField> SettingFields();

PlayerSettings SettingsFromIni(const IniFile& ini);
IniFile SettingsToIni(const PlayerSettings& settings);

// The value as the INI file and a text control show it.
std::string FieldText(const SettingField& field, const PlayerSettings& settings);
// Puts a typed text through the row's rule into the record; returns the text kept.
std::string KeepTyped(const SettingField& field, PlayerSettings& settings, std::string_view typed);
// True when the rule runs on every change of the text (blocks, pause); else on leaving.
bool RuleRunsOnEveryChange(const SettingField& field);

// Integer members of the List and Choice rows.
int IntegerValue(const SettingField& field, const PlayerSettings& settings);
void SetIntegerValue(const SettingField& field, PlayerSettings& settings, int value);
// The position a List shows for a value: -1 (nothing chosen) when outside 0..count-1
// or none of its entries' values.
int ShownListPosition(const SettingField& field, int value, int count);
// The value of a List's entry at `position`.
int ListValue(const SettingField& field, int position);
// The index of the Choice item shown checked: the value's own, else the first.
int ShownChoice(const SettingField& field, int value);

bool SameValue(const SettingField& field, const PlayerSettings& a, const PlayerSettings& b);

}  // namespace quiltor::desktop
