#include "gridpresenter/window_keys.h"

namespace quiltor {

namespace {

// X key symbols of the arrows, on their own block and on the keypad.
constexpr int kLeft = 0xff51, kUp = 0xff52, kRight = 0xff53, kDown = 0xff54;
constexpr int kPadLeft = 0xff96, kPadUp = 0xff97, kPadRight = 0xff98, kPadDown = 0xff99;

}  // namespace

WindowKey WindowKeyOf(int code) {
    using ipc::PresenterKey;
    switch (code) {
        case ' ': return {PresenterKey::Space};
        case 27: return {PresenterKey::Escape};
        case kLeft:
        case kPadLeft: return {PresenterKey::Left};
        case kRight:
        case kPadRight: return {PresenterKey::Right};
        case kUp:
        case kPadUp: return {PresenterKey::Up};
        case kDown:
        case kPadDown: return {PresenterKey::Down};
        case 'f':
        case 'F': return {std::nullopt, true};
        default: return {};
    }
}

}  // namespace quiltor
